/*
 * Gathers what a 12-lead page shows from one case folder into an EcgPageData. LoadEcgPageData
 * holds the folder open for reading, refuses an analysis that was cut short, and then reads
 * samples, diagnosis, summary, beats, patient record and marks. The order matters: the samples fix
 * the frame count and the patient record gives the device model, and ReadPaceMarks uses both.
 * Samples are required and the diagnosis is if the caller says so; the remaining files may be
 * missing and then leave their fields empty or at their defaults.
 */
#include "workstation/reportpages/EcgPageData.h"
#include "workstation/casestore/StagedCaseFolder.h"

#include "platform/AtomicFile.h"
#include "workstation/analysis/AnalysisFileCheck.h"
#include "workstation/analysis/BeatRecord.h"

#include "workstation/analysis/CWaveDiagnose.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/interchange/ImportedCaseInfo.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace {

constexpr int kBaseline = 2048;
// A 12-lead report never shows more than a minute; a bigger file is cut.
constexpr int64_t kMaxFrames = 60 * 1000;

bool ReadSamples(const std::string& path, int channels, EcgPageData& data, std::string& error)
{
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        error = "cannot read " + path;
        return false;
    }
    // A frame is one 16-bit sample per channel. The division drops an incomplete last frame: with
    // 12 channels a frame is 24 bytes, so 100 bytes hold 4 frames.
    const int64_t frameBytes = 2LL * channels;
    int64_t frames = static_cast<int64_t>(size) / frameBytes;
    // Cut before the buffer is allocated, so an oversized file costs at most 60000 frames of 36
    // bytes with 18 channels.
    if (frames > kMaxFrames)
        frames = kMaxFrames;
    // Also reached by a file that holds less than one frame.
    if (frames <= 0) {
        error = "no samples in " + path;
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(static_cast<size_t>(frames * frameBytes));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        error = "short read in " + path;
        return false;
    }
    data.samples.resize(bytes.size() / 2);
    // Low byte first on any machine; the cast to int16_t brings back the sign.
    for (size_t i = 0; i < data.samples.size(); ++i)
        data.samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    data.frames = static_cast<int>(frames);
    return true;
}

// Takes three 32-bit little-endian numbers from the start of the file. With fewer than 12 bytes
// the summary fields stay as they were.
void ReadSummary(const std::string& path, EcgPageData& data)
{
    std::ifstream in(path, std::ios::binary);
    uint8_t b[12];
    if (!in.read(reinterpret_cast<char*>(b), 12))
        return;
    auto at = [&](int o) {
        // The top byte is widened to unsigned first, because shifting a byte of 0x80 or more by 24
        // does not fit in a signed int.
        return static_cast<int32_t>(b[o] | (b[o + 1] << 8) | (b[o + 2] << 16) | (uint32_t(b[o + 3]) << 24));
    };
    data.summarySeconds = at(0);
    data.summaryBeats = at(4);
    data.summaryHeartRate = at(8);
}

} // namespace

int EcgPageData::Sample(int frame, int lead) const
{
    // Callers may ask for frames before the start or past the end; the trace then runs flat at
    // mid-scale instead of reading outside the vector.
    if (frame < 0 || frame >= frames || lead < 0 || lead >= channels)
        return kBaseline;
    return samples[static_cast<size_t>(frame) * static_cast<size_t>(channels) + static_cast<size_t>(lead)];
}

int HeartRateFromRR(int rr_ms)
{
    if (rr_ms <= 0)
        return 0;
    // A minute has 60000 ms: an interval of 850 ms gives 70.6, shown as 71.
    return static_cast<int>(std::lround(60000.0 / rr_ms));
}

int EcgPageData::HeartRate() const
{
    if (global.m_nHR > 0)
        return global.m_nHR;
    return HeartRateFromRR(meanRR_ms);
}

static void ReadPaceMarks(const CasePaths& paths, EcgPageData& data);

CASE_INFO ReadFolderCaseInfo(const std::string& folder)
{
    CASE_INFO info;
    std::string base = folder;
    // Trailing slashes must go, or "case/" would look for "case/.xml" and leave an empty file name
    // for the case ID. A lone "/" is kept.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    // The record in the folder is read from the folder held.
    if (ReadImportedCaseInfo(base + ".xml", info) != 1) {
        // The record inside the folder is tried only when the one beside it could not be read.
        // LoadEcgPageData calls this with its own read still open, so two reads of one folder can
        // be open at once.
        CCaseFolderRead read;
        if (read.Open(base))
            ReadImportedCaseInfo(read.Paths().caseInfo, info);
    }
    if (info.CaseID.empty())
        info.CaseID = std::filesystem::path(base).filename().string();
    return info;
}

bool LoadEcgPageData(const std::string& folder, int leads, EcgPageData& data, std::string& error, bool requireDiagnosis)
{
    // The lead count sets the frame size, so another number would mix up the channels of the
    // interleaved file.
    if (leads != 12 && leads != 15 && leads != 18) {
        error = "lead count must be 12, 15 or 18";
        return false;
    }
    // Every file from one state of the folder: an analysis put in place
    // meanwhile waits for the read to end.
    CCaseFolderRead read;
    if (!read.Open(folder, &error))
        return false;
    const CasePaths& paths = read.Paths();
    data.channels = leads;
    // A part of the recording left by an analysis cut off is not drawn as the whole.
    const std::string cut = CutAnalysisFile(paths, kWilsonLeads, leads);
    if (!cut.empty()) {
        error = "the analysis of the case is incomplete (" + cut + "); analyse the case again";
        return false;
    }
    if (!ReadSamples(paths.filtered[0], leads, data, error))
        return false;
    // LoadDiagnosisFile fills the averaged beat, the wave points and the shapes too; the page does
    // not use them. The buffers have room for 18 leads whatever the count.
    std::vector<int16_t> beat(static_cast<size_t>(CWaveDiagnose::kBeatSamples) * 18);
    WavePoints points[18];
    QrsShapes shapes;
    CWaveDiagnose diagnose(paths);
    if (diagnose.LoadDiagnosisFile(paths.diagnose[0], beat.data(), data.meanRR_ms, data.measures, data.global, points,
                                   shapes, data.conclusion) != 1) {
        // A failed read may have filled some of the outputs, so all that the page keeps are
        // cleared. With the mean RR at 0 as well, HeartRate gives 0.
        data.global = {};
        for (LeadMeasure& m : data.measures)
            m = {};
        data.meanRR_ms = 0;
        data.conclusion.clear();
        if (requireDiagnosis) {
            error = "cannot read the diagnosis file " + paths.diagnose[0] + " (run the analysis first)";
            return false;
        }
    }
    ReadSummary(paths.summary[0], data);
    data.beats = ReadEcgBeats(paths.beats[0], leads);
    std::error_code ec;
    // For a missing file file_size returns the largest value, which is above 0, so ec has to be
    // tested as well, and after the call.
    data.hasBeatFile = std::filesystem::file_size(paths.beats[0], ec) > 0 && !ec;
    // Has to come before ReadPaceMarks, which passes the device model on to the lead-off layout
    // detection.
    data.patient = ReadFolderCaseInfo(folder);
    ReadPaceMarks(paths, data);
    return true;
}

static void ReadPaceMarks(const CasePaths& paths, EcgPageData& data)
{
    // The marks of a recording still holding its raw file start 1109
    // frames later than the analysis copy's samples.
    std::error_code ec1, ec2;
    const auto raw = std::filesystem::file_size(paths.raw[0], ec1);
    const auto filtered = std::filesystem::file_size(paths.filtered[0], ec2);
    // The sizes differ only while the raw file is still the longer recording. If either size
    // cannot be read, the marks are taken from their start.
    const size_t offset = !ec1 && !ec2 && raw != filtered ? 1109 : 0;
    std::string bytes;
    // The size test keeps begin() + offset inside the text; a file with nothing after the offset
    // leaves pace empty.
    if (ReadWholeFile(paths.pace[0], bytes, nullptr, size_t {64} << 20) == FileReadResult::Ok &&
        bytes.size() > offset) {
        data.pace.assign(bytes.begin() + static_cast<std::ptrdiff_t>(offset), bytes.end());
        if (data.pace.size() > static_cast<size_t>(data.frames))
            data.pace.resize(static_cast<size_t>(data.frames));
    }
    // Reads a file of 16-bit words, low byte first. The offset counts words here, not bytes: 1109
    // skips 2218 bytes. An odd last byte is dropped, and no more words are kept than there are
    // frames.
    auto words = [&](const std::string& path, std::vector<uint16_t>& out, bool leadOff) {
        std::string content;
        if (ReadWholeFile(path, content, nullptr, size_t {128} << 20) != FileReadResult::Ok)
            return;
        // The layout is judged on the whole content, before the offset is applied. An unreadable
        // lead-off file leaves the default layout.
        if (leadOff)
            data.leadOffLayout = DetectLeadOffLayout(path, content, LeadOffLayoutForModel(data.patient.DeviceModel));
        const size_t count = content.size() / 2;
        for (size_t i = offset; i < count && out.size() < static_cast<size_t>(data.frames); ++i)
            out.push_back(static_cast<uint16_t>(static_cast<uint8_t>(content[2 * i]) |
                                                (static_cast<uint8_t>(content[2 * i + 1]) << 8)));
    };
    words(paths.leadOff[0], data.leadOff, true);
    words(paths.overload[0], data.overload, false);
}

std::vector<EcgBeat> ReadEcgBeats(const std::string& path, int channels)
{
    std::vector<EcgBeat> beats;
    std::string bytes;
    // A beat a third of a second for an hour is far below this.
    if (ReadWholeFile(path, bytes, nullptr, size_t {64} << 20) != FileReadResult::Ok)
        return beats;
    // Only whole records count; a rest shorter than one record at the end is ignored.
    const size_t count = bytes.size() / BeatRecord::kSize;
    beats.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const BeatRecord record =
            BeatRecord::Decode(reinterpret_cast<const uint8_t*>(bytes.data()) + i * BeatRecord::kSize);
        beats.push_back({record.m_items[channels > 3 ? 10 : 0].m_nRPos, record.m_nClass});
    }
    return beats;
}

// The kind is the index into the table: 2 gives "V", 23 gives "Del", and 24 is already outside.
std::string BeatKindLabel(int kind)
{
    static const char* const kLabels[24] = {"UNKNOWN", "",   "V",   "S",  "L",  "MISS", "ROnT", "D",
                                            "O",       "A",  "AFB", "AO", "P",  "PFB",  "PO",   "OO",
                                            "O",       "Z1", "Z2",  "Z3", "Z4", "Z5",   "Z6",   "Del"};
    // Kinds come from a file: one outside the table is no index.
    if (kind < 0 || kind >= 24)
        return "UNKNOWN";
    return kLabels[kind];
}
