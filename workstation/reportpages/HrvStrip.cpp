/*
 * Builds the description of a six-row ECG strip from the case's read state and the wave-style
 * settings. It names the sample and beat files to draw from and does not read them; the one case
 * file read here is the saved strip position.
 */
#include "workstation/reportpages/HrvStrip.h"

#include "platform/AtomicFile.h"
#include "platform/IniFile.h"
#include "workstation/analysis/LittleEndian.h"
#include "workstation/casestore/CaseReadStateFiles.h"

#include <algorithm>

WavePrintInfo HrvStripOf(const CCaseReadState& state, int leads, const CIniFile& settings)
{
    const CasePaths& paths = CCaseReadStateDoor::Paths(state);
    WavePrintInfo wave;
    wave.leadCount = leads;
    wave.leadShown.assign(18, 0);
    std::fill(wave.leadShown.begin(), wave.leadShown.begin() + 6, 1);
    std::string position;
    // A file that is unreadable or shorter than four bytes leaves wave.start at its default.
    if (ReadWholeFile(paths.ecgPos, position) == FileReadResult::Ok && position.size() >= 4)
        wave.start = le::GetI32(reinterpret_cast<const uint8_t*>(position.data()), 0);
    wave.sampleFile = paths.filtered[kWilsonLeads];
    wave.beatFile = paths.beats[kWilsonLeads];
    wave.speedIndex = 1;
    wave.gain = 10.0f;
    wave.leadPositions.assign(18, 0.0);
    // Centres of six equal bands as fractions of the height: row 0 gives 1/12, row 5 gives 11/12.
    for (int row = 0; row < 6; ++row)
        wave.leadPositions[static_cast<size_t>(row)] = (2.0 * row + 1) / 12;
    const std::string section = "WAVE_STYLE_" + std::to_string(leads);
    wave.layout.COL = 1;
    wave.layout.ROW = 6;
    wave.layout.ADD = 0;
    wave.layout.ADDLead1 = settings.GetInt(section, "ADDLead1", 1);
    wave.layout.ADDLead2 = settings.GetInt(section, "ADDLead2", 6);
    wave.layout.ADDLead3 = settings.GetInt(section, "ADDLead3", 10);
    wave.layout.SAME = settings.GetInt(section, "SAME", 1);
    wave.layoutFlag = 1;
    wave.singleLead = 1;
    return wave;
}
