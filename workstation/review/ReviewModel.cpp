/*
 * Holds the Wilson-lead diagnosis of one case while it is reviewed, from reading its files to
 * writing the edits back. Open takes everything from one state of the case folder and sets
 * m_state, which later decides where the conclusion text is saved. The edit methods change the
 * measurements in memory, the row methods turn them into table text, and Remeasure derives
 * measurements and conclusion again from the six edited wave points. SaveOnClose writes the result
 * into a copy of the case, after checking that the files opened are still the current ones. Open
 * has to succeed before the other methods have a case to work on.
 */
#include "workstation/review/ReviewModel.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/review/WaveViewModel.h"

#include "platform/AdoDatabase.h"
#include "platform/AtomicFile.h"
#include "platform/IniFile.h"
#include "workstation/analysis/AnalysisFileCheck.h"
#include "workstation/analysis/BodyAmplitude.h"
#include "workstation/analysis/CWaveDiagnose.h"
#include "workstation/analysis/DiagnosisFile.h"
#include "workstation/analysis/LeadSignal.h"
#include "workstation/core/LeadNames.h"
#include "workstation/core/LittleEndian.h"
#include "workstation/core/ProgramLog.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// Zero-based lead indices. AdviceRows reads index 10, so it asks for more than ten leads first.
constexpr int kV1 = 6;
constexpr int kV5 = 10;
// Counted in characters, not bytes; FirstCharacters does the cutting.
constexpr int kRemarkCharacters = 254;
// Bounds the advice file when it is read, and also gives room beyond the expected text when
// WriteInto reads the diagnosis file again.
constexpr size_t kAdviceFileLimit = size_t {1} << 20;

std::string Printf(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Trimmed(const std::string& text)
{
    const size_t a = text.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return {};
    const size_t b = text.find_last_not_of(" \t\r\n");
    return text.substr(a, b - a + 1);
}

// Drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2. Converting a double outside the
// int range is undefined in C++, so such values are clamped first; the negated test also catches
// NaN, which ends up as INT32_MAX.
int Trunc(double value)
{
    if (!(value > -2147483648.0 && value < 2147483648.0))
        return value < 0 ? INT32_MIN : INT32_MAX;
    return static_cast<int>(value);
}

// The advice file lies beside the diagnosis file and holds the conclusion text of a case that has
// no loaded diagnosis to carry it.
std::string AdvicePath(const CasePaths& paths)
{
    return (std::filesystem::path(paths.diagnose[kWilsonLeads]).parent_path() / CReviewModel::kAdviceFileName).string();
}

// Reads the first 12 bytes of a diagnosis file: mean RR, samples, channels.
bool ReadDiagnosisHeader(const std::string& path, int32_t& samples, int32_t& channels, uintmax_t& size)
{
    std::error_code error;
    size = std::filesystem::file_size(path, error);
    // On failure file_size returns the largest uintmax_t, which would pass the size test, so the
    // error has to be tested too.
    if (error || size < DiagnosisFileLayout::kHeaderSize)
        return false;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    uint8_t header[12];
    const bool ok = std::fread(header, 1, sizeof header, file) == sizeof header;
    std::fclose(file);
    if (!ok)
        return false;
    // Bytes 0 to 3, the mean RR, are skipped here; LoadDiagnosisFile delivers that value.
    samples = le::GetI32(header, 4);
    channels = le::GetI32(header, 8);
    return true;
}

// Settings keys and default limits of one measurement. The low limit is shared by both sexes; the
// high one has a default for each.
struct Limit {
    const char* lowKey;
    const char* highKey;
    double low;
    double maleHigh;
    double femaleHigh;
};

// The position in this table is the index into AbnormalThresholds and the row number in
// AdviceRows. Rows 0 to 9 follow the order of GlobalField, with the axes in whole degrees; rows 10
// and 11 are in mV. The defaults of men and women differ in two rows: QT (440 and 460) and the
// voltage sum (4.0 and 3.5).
constexpr Limit kLimits[12] = {
    {"HRS", "HRE", 60, 100, 100},      {"PDURS", "PDURE", 60, 100, 100},  {"QRSDURS", "QRSDURE", 60, 100, 100},
    {"TDURS", "TDURE", 50, 250, 250},  {"PRS", "PRE", 120, 200, 200},     {"QTS", "QTE", 320, 440, 460},
    {"QTCS", "QTCE", 370, 440, 440},   {"PAXISS", "PAXISE", -30, 90, 90}, {"QRSAXISS", "QRSAXISE", -30, 90, 90},
    {"TAXISS", "TAXISE", -30, 90, 90}, {"RV5S", "RV5E", 0, 2.5, 2.5},     {"RV5ASV1S", "RV5ASV1E", 0, 4.0, 3.5},
};

// Maps a table row to its global measurement; an unknown row reads 0. GlobalFieldPtr must list the
// fields in the same order, or an edit would land in another row than the one shown.
int32_t GlobalField(const GlobalMeasure& g, int row)
{
    const int32_t values[10] = {g.m_nHR,    g.m_nPDur,   g.m_nQRSDur, g.m_nTDur,    g.m_nPR,
                                g.m_nQTDur, g.m_nQTCDur, g.m_nPAxis,  g.m_nQRSAxis, g.m_nTAxis};
    return row >= 0 && row < 10 ? values[row] : 0;
}

int32_t* GlobalFieldPtr(GlobalMeasure& g, int row)
{
    int32_t* fields[10] = {&g.m_nHR,    &g.m_nPDur,   &g.m_nQRSDur, &g.m_nTDur,    &g.m_nPR,
                           &g.m_nQTDur, &g.m_nQTCDur, &g.m_nPAxis,  &g.m_nQRSAxis, &g.m_nTAxis};
    return row >= 0 && row < 10 ? fields[row] : nullptr;
}

// The amplitude with the larger magnitude; the negative one on a tie.
double Dominant(double positive, double negative)
{
    return std::abs(positive) > std::abs(negative) ? positive : negative;
}

double Round2(double value)
{
    // Rounding before the text is made lets 0.125 read 0.13, whatever printf does with an exact
    // tie.
    return std::lround(value * 100.0) / 100.0; // half away from zero
}

std::string IntOrDashes(int value, const char* dashes = "--")
{
    return value == 0 ? dashes : std::to_string(value);
}

// µV: "--" for none, and for more than a body gives.
std::string AmplitudeOrDashes(int32_t uV)
{
    return IsBodyAmplitude(uV) ? IntOrDashes(uV) : "--";
}

} // namespace

AbnormalThresholds LoadAbnormalThresholds(const std::string& iniPath, bool female)
{
    const CIniFile ini(iniPath);
    const std::string section = female ? "FEMALE" : "MALE";
    const auto read = [&](const char* key, double fallback) {
        double value = 0;
        // An entry that is missing, empty or not a number falls back to the default, since
        // ParseNumber refuses all three.
        return ParseNumber(ini.GetString(section, key, ""), value) ? value : fallback;
    };
    AbnormalThresholds t;
    for (int i = 0; i < 12; ++i) {
        t.low[i] = read(kLimits[i].lowKey, kLimits[i].low);
        t.high[i] = read(kLimits[i].highKey, female ? kLimits[i].femaleHigh : kLimits[i].maleHigh);
    }
    // The SV1 limits stand outside the table because row 10 of AdviceRows judges two values, RV5
    // against the table and SV1 against these.
    t.sv1Low = read("SV1S", 0.0);
    t.sv1High = read("SV1E", 1.0);
    return t;
}

// Turns µV into mV and leaves durations as they are. P and T have two deflections, stored in
// either order, so the larger goes to the positive field and the smaller to the negative one. With
// -50 and -120 both fields are negative: -0.05 and -0.12.
LeadValues ComputeLeadValues(const LeadMeasure& m)
{
    LeadValues v;
    v.m_dPPos = std::max(m.m_nPAmp[0], m.m_nPAmp[1]) / 1000.0;
    v.m_dPNeg = std::min(m.m_nPAmp[0], m.m_nPAmp[1]) / 1000.0;
    v.m_dQ = m.m_nQAmp / 1000.0;
    v.m_dR = m.m_nRAmp / 1000.0;
    v.m_dS = m.m_nSAmp / 1000.0;
    v.m_dSTJ = m.m_nST[0] / 1000.0;
    v.m_dTPos = std::max(m.m_nTAmp[0], m.m_nTAmp[1]) / 1000.0;
    v.m_dTNeg = std::min(m.m_nTAmp[0], m.m_nTAmp[1]) / 1000.0;
    v.m_dQDur = m.m_nQDur;
    v.m_dRDur = m.m_nRDur;
    v.m_dSDur = m.m_nSDur;
    return v;
}

// Zero and negative values mean not measured and read as dashes.
std::string FormatA(double value)
{
    return value > 0 ? Printf("%0.0f", value) : "-- ";
}

std::string FormatB(double value)
{
    return value != 0 ? Printf("%5.2f", value) : "--";
}

// The bound of 0.009 lets a value already rounded to 0.01 through and turns 0.00 into dashes. By
// way of AmplitudeText, 5 µV therefore reads 0.01 and 4 µV reads dashes.
std::string FormatC(double value)
{
    return value >= 0.009 || value <= -0.009 ? Printf("%1.2f", value) : "--";
}

// mV, rounded to two decimals; "--" too for more than a body gives (a
// damaged file), judged before the rounding.
std::string AmplitudeText(double mV)
{
    return std::abs(mV) * 1000.0 <= static_cast<double>(kMaxBodyAmplitude_uV) ? FormatC(Round2(mV)) : "--";
}

// Takes tenths of a degree; 0 stands for no axis. With setAxis on, negative angles move up by a
// full turn: -300 becomes -30.0 and then 330.00.
std::string AxisText(int tenths, int setAxis)
{
    if (tenths == 0)
        return "--";
    double a = tenths / 10.0;
    if (a < 0 && setAxis != 0)
        a += 360.0;
    return Printf("%.2f", a);
}

// Accepts the text only when the whole of it, apart from surrounding blanks, is one finite decimal
// number. On failure value keeps what it held, which lets the callers leave their field unchanged.
bool ParseNumber(const std::string& text, double& value)
{
    const std::string t = Trimmed(text);
    if (t.empty())
        return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it, so an older ERANGE would refuse a
    // good number.
    errno = 0;
    const double v = std::strtod(t.c_str(), &end);
    if (end == t.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(v))
        return false;
    // Hexadecimal and the words inf/nan are no measurement values.
    if (t.find_first_of("xXnN") != std::string::npos)
        return false;
    value = v;
    return true;
}

bool ParseInteger(const std::string& text, int& value)
{
    const std::string t = Trimmed(text);
    if (t.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(t.c_str(), &end, 10);
    // Where long has 64 bits the two comparisons catch values beyond int; where it has 32 bits
    // ERANGE does. Text such as 12.5 fails because parsing stops at the point.
    if (end == t.c_str() || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}

// Cuts UTF-8 text after count characters without splitting one. Bytes of the form 10xxxxxx
// continue a character and are not counted; the cut falls before the first byte of the next
// character. For a one-byte, a three-byte and another one-byte character with count 2, the first
// four bytes come back.
std::string FirstCharacters(const std::string& text, size_t count)
{
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (characters == count)
                return text.substr(0, i);
            ++characters;
        }
    }
    return text;
}

namespace {

// The name of a case's file in what the close reports.
std::string FileNameOf(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

} // namespace

// The file must be exactly four bytes, a little-endian byte offset into the filtered recording.
// Otherwise the result is false and offset stays as it was; Open checks the offset against the
// recording's length.
bool ReadStripPosition(const std::string& path, uint64_t& offset)
{
    std::string data;
    if (ReadWholeFile(path, data, nullptr, 64) != FileReadResult::Ok || data.size() != 4)
        return false;
    offset = le::GetU32(reinterpret_cast<const uint8_t*>(data.data()), 0);
    return true;
}

bool WriteStripPosition(const std::string& path, uint32_t offset)
{
    uint8_t bytes[4];
    le::PutU32(bytes, 0, offset);
    return WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes), 4));
}

bool UpdateCaseRemark(CADODatabase& database, const std::string& caseId, const std::string& remark)
{
    // The values are bound in the order of the question marks: the remark first, then the case.
    return database.Execute("UPDATE CaseManage SET CaseRemark = ? WHERE CaseID = ?", {remark, caseId});
}

// Results: false for a lead count outside 1 to 18, a case folder that cannot be read, or a
// recording whose analysis was cut off. A missing or refused diagnosis still opens, with m_state
// telling which, so that the waves can be viewed without measurements.
bool CReviewModel::Open(const CasePaths& casePaths, int leadCount, const ReviewSettings& settings)
{
    // Cleared ahead of the first return, so that a reason left by an earlier case is not taken for
    // this one's.
    m_analysisCut.clear();
    m_unreadable.clear();
    if (leadCount < 1 || leadCount > 18)
        return false;
    // Every file from one state of the folder, the wave pane's too.
    CCaseFolderRead read;
    // An empty result means that the paths do not belong to one case folder, and then there is no
    // single state to read from.
    const std::string folder = CaseFolderOf(casePaths);
    if (folder.empty())
        m_unreadable = "not the files of one case folder: " + casePaths.raw[kWilsonLeads];
    else
        read.Open(folder, &m_unreadable);
    if (!read.IsOpen()) {
        WriteLog("review: " + m_unreadable);
        return false;
    }
    // From here on the paths of the opened read are used, not the caller's, which keeps the files
    // below to the same state of the folder.
    const CasePaths& paths = read.Paths();
    m_paths = paths;
    m_settings = settings;
    m_leadCount = leadCount;
    // One averaged beat for each lead, lead after lead, zeroed until a diagnosis is loaded.
    m_averageBeat.assign(static_cast<size_t>(leadCount) * CWaveDiagnose::kBeatSamples, 0);
    m_leadPoints = {};
    m_leadMeasures = {};
    m_global = GlobalMeasure {};
    m_shapes.Clear();
    m_conclusion.clear();
    m_meanRR = 0;
    m_refusal.clear();
    for (std::string& text : m_adviceOverride)
        text.clear();
    // A recording an analysis cut off left in part is never shown as the whole.
    m_analysisCut = CutAnalysisFile(paths, kWilsonLeads, leadCount);
    if (!m_analysisCut.empty()) {
        WriteLog("review: the analysis of " + paths.raw[kWilsonLeads] + " is incomplete: " + m_analysisCut);
        return false;
    }
    auto waveFiles = std::make_shared<CCaseFileSet>();
    std::string unopened;
    // Wave files that cannot be opened are logged and do not end the opening; the set is kept in
    // either case, as SaveOnClose asks it whether the files are still current.
    if (!waveFiles->Open(wave::WaveFilePaths(paths, kWilsonLeads), &unopened))
        WriteLog("review: " + unopened);
    m_waveFiles = std::move(waveFiles);

    const std::string& diagnosis = paths.diagnose[kWilsonLeads];
    std::error_code error;
    if (!std::filesystem::exists(diagnosis, error)) {
        m_state = DiagnosisState::Missing;
        std::string text;
        // The text ends at the first zero byte; without one, find gives npos and the whole text is
        // taken.
        if (ReadWholeFile(AdvicePath(paths), text, nullptr, kAdviceFileLimit) == FileReadResult::Ok)
            m_conclusion = text.substr(0, text.find('\0'));
    } else {
        int32_t samples = 0, channels = 0;
        uintmax_t size = 0;
        // Set ahead of the checks: a branch that fails has just its reason to add, and a complete
        // load alone changes the state to Loaded.
        m_state = DiagnosisState::Refused;
        if (!ReadDiagnosisHeader(diagnosis, samples, channels, size)) {
            m_refusal = "unreadable or shorter than its header";
        } else if (channels != leadCount || samples != CWaveDiagnose::kBeatSamples) {
            m_refusal =
                "holds " + std::to_string(channels) + " channels for a case of " + std::to_string(leadCount) + " leads";
        } else {
            // Sized for 18 leads, the most Open accepts, whatever the case has; only the part for
            // its own leads is copied on.
            std::vector<int16_t> beat(static_cast<size_t>(18) * CWaveDiagnose::kBeatSamples);
            CWaveDiagnose diagnose(paths);
            diagnose.Init(0, leadCount);
            if (diagnose.LoadDiagnosisFile(diagnosis, beat.data(), m_meanRR, m_leadMeasures.data(), m_global,
                                           m_leadPoints.data(), m_shapes, m_conclusion) == 1) {
                std::copy_n(beat.begin(), m_averageBeat.size(), m_averageBeat.begin());
                m_state = DiagnosisState::Loaded;
            } else {
                m_refusal = "sections incomplete";
            }
        }
        if (m_state == DiagnosisState::Refused)
            WriteLog("review: " + diagnosis + " refused: " + m_refusal);
    }

    uint64_t offset = 0;
    m_stripOffset = 0;
    m_hasStripPosition = false;
    // One frame is a 16-bit sample of each lead, so 24 bytes for 12 leads.
    const uint64_t frameBytes = 2ULL * static_cast<uint64_t>(leadCount);
    const auto filtered = std::filesystem::file_size(paths.filtered[kWilsonLeads], error);
    // A position at or past the end of the filtered recording, or one that cannot be checked
    // because the recording's size is unknown, is ignored and the strip starts at 0.
    if (ReadStripPosition(paths.ecgPos, offset) && !error && offset < filtered) {
        // Rounds down to a whole frame, so that the strip starts with the first lead: with 12
        // leads, offset 100 becomes 96.
        m_stripOffset = offset / frameBytes * frameBytes;
        m_hasStripPosition = true;
    }
    // Has to follow the loading, since the edit points are copied from m_global.
    LoadEditPoints();
    return true;
}

// Copies the six global wave points into the array that is edited. The order is onset and offset
// of P, QRS and T, and StoreEditPoints relies on the same positions.
void CReviewModel::LoadEditPoints()
{
    const int32_t points[kPointCount] = {m_global.m_nPOn,    m_global.m_nPOff, m_global.m_nQrsOn,
                                         m_global.m_nQrsOff, m_global.m_nTOn,  m_global.m_nTOff};
    std::copy(points, points + kPointCount, m_editPoints);
}

void CReviewModel::StoreEditPoints()
{
    m_global.m_nPOn = m_editPoints[0];
    m_global.m_nPOff = m_editPoints[1];
    m_global.m_nQrsOn = m_editPoints[2];
    m_global.m_nQrsOff = m_editPoints[3];
    m_global.m_nTOn = m_editPoints[4];
    m_global.m_nTOff = m_editPoints[5];
}

// Applies edited wave points. They go into m_global first, because FinishWavePoints works on that;
// they are then loaded back, so that the edit points match whatever it left there. MakeConclusion
// comes last, as it needs the finished measurements, and receives m_conclusion for its text.
void CReviewModel::Remeasure()
{
    StoreEditPoints();
    CWaveDiagnose diagnose(m_paths);
    diagnose.Init(0, m_leadCount);
    diagnose.SetInterpretationSettings(m_settings.interpretation);
    diagnose.FinishWavePoints(m_averageBeat.data(), CWaveDiagnose::kBeatSamples, m_leadCount, m_global, m_meanRR);
    LoadEditPoints();
    diagnose.MakeConclusion(m_averageBeat.data(), m_leadPoints.data(), m_leadMeasures.data(), m_global, m_shapes,
                            m_conclusion);
}

// Gives the conclusion text made with SetConclusion forced to 1, whatever the user's setting.
// MakeConclusion gets copies of the measures, global values and shapes, so nothing it writes to
// them reaches the model.
std::string CReviewModel::AutoConclusion() const
{
    InterpretationSettings settings = m_settings.interpretation;
    settings.SetConclusion = 1;
    CWaveDiagnose diagnose(m_paths);
    diagnose.Init(0, m_leadCount);
    diagnose.SetInterpretationSettings(settings);
    auto measures = m_leadMeasures;
    GlobalMeasure global = m_global;
    QrsShapes shapes = m_shapes;
    std::string text;
    diagnose.MakeConclusion(m_averageBeat.data(), m_leadPoints.data(), measures.data(), global, shapes, text);
    return text;
}

// Text key of a row's label; the rows are numbered as in ParamValue and EditParam. An unknown row
// gives an empty key.
const char* CReviewModel::ParamKey(int row)
{
    static const char* const kKeys[kParamRows] = {"IDS_TXT_017", "IDS_TXT_018", "IDS_TXT_019", "IDS_TXT_020",
                                                  "IDS_TXT_042", "IDS_TXT_021", "IDS_TXT_022", "IDS_TXT_023",
                                                  "IDS_TXT_024", "IDS_TXT_025", "IDS_TXT_043", "IDS_TXT_044",
                                                  "IDS_TXT_045", "IDS_TXT_046", "IDS_TXT_047", "IDS_TXT_378"};
    return row >= 0 && row < kParamRows ? kKeys[row] : "";
}

// Kind 1 covers the durations and intervals in rows 1 to 6, kind 2 the axes in rows 7 to 9. For
// kind 0 the unit comes from ParamUnitText.
int CReviewModel::ParamUnitKind(int row)
{
    if (row >= 1 && row <= 6)
        return 1;
    if (row >= 7 && row <= 9)
        return 2;
    return 0;
}

const char* CReviewModel::ParamUnitText(int row)
{
    return row == 0 ? "bpm" : "mV";
}

// Rows 0 to 9 are global and ignore lead; rows from 10 on are amplitudes of one lead in mV. For P
// and T the deflection of larger magnitude is shown.
std::string CReviewModel::ParamValue(int row, int lead) const
{
    if (row >= 0 && row <= 6) {
        const int value = GlobalField(m_global, row);
        return FormatA(row == 0 || value > 0 ? value : 0);
    }
    if (row >= 7 && row <= 9) {
        // Axes are stored in tenths of a degree: 455 reads 45.50, and -300 reads 330.00 when
        // SetAxis is on.
        double a = GlobalField(m_global, row) / 10.0;
        if (a < 0 && m_settings.SetAxis != 0)
            a += 360.0;
        return FormatB(a);
    }
    if (row < 10 || row >= kParamRows || m_leadCount < 1)
        return {};
    // The lead wraps around the lead count, so index 13 of a 12-lead case means lead 1; the check
    // above keeps the divisor from being zero.
    const LeadValues v = ComputeLeadValues(m_leadMeasures[static_cast<size_t>(lead % m_leadCount)]);
    switch (row) {
    case 10:
        return AmplitudeText(Dominant(v.m_dPPos, v.m_dPNeg));
    case 11:
        return AmplitudeText(v.m_dQ);
    case 12:
        return AmplitudeText(v.m_dR);
    case 13:
        return AmplitudeText(v.m_dS);
    case 14:
        return AmplitudeText(Dominant(v.m_dTPos, v.m_dTNeg));
    default:
        return AmplitudeText(std::abs(v.m_dSTJ));
    }
}

// Common end of the three edit methods for rows 0 to 9. Rows 0 to 6 take whole numbers, while the
// axes take degrees and are stored in tenths, so 45.5 becomes 455. Text that does not parse
// returns false and leaves the field alone.
bool CReviewModel::StoreGlobalRow(int row, const std::string& text)
{
    int32_t* field = GlobalFieldPtr(m_global, row);
    if (field == nullptr)
        return false;
    if (row <= 6) {
        int value = 0;
        if (!ParseInteger(text, value))
            return false;
        *field = value;
        return true;
    }
    double value = 0;
    if (!ParseNumber(text, value))
        return false;
    *field = Trunc(value * 10.0);
    return true;
}

// Takes the rows of ParamValue in the units shown there. It changes the stored measurement and
// nothing else: no other value or conclusion is worked out again from it.
bool CReviewModel::EditParam(int row, const std::string& text, int lead)
{
    if (row >= 0 && row <= 9)
        return StoreGlobalRow(row, text);
    if (row < 10 || row >= kParamRows || m_leadCount < 1)
        return false;
    double x = 0;
    if (!ParseNumber(text, x))
        return false;
    LeadMeasure& m = m_leadMeasures[static_cast<size_t>(lead % m_leadCount)];
    // From mV to whole µV, any further fraction dropped: 0.25 gives 250.
    const int micro = Trunc(x * 1000.0);
    switch (row) {
    case 10:
        // Both P deflections get the value, so the table shows it whichever of them it picks; the
        // T wave below is treated likewise.
        m.m_nPAmp[1] = micro;
        m.m_nPAmp[0] = micro;
        break;
    case 11:
        m.m_nQAmp = micro;
        break;
    case 12:
        m.m_nRAmp = micro;
        break;
    case 13:
        m.m_nSAmp = micro;
        break;
    case 14:
        m.m_nTAmp[1] = micro;
        m.m_nTAmp[0] = micro;
        break;
    default:
        m.m_nST[0] = micro;
        break;
    }
    return true;
}

// Builds one lead's table line in fixed columns: name, QRS shape, seven amplitudes from column 2,
// five ST levels from 9, the two T amplitudes at 14 and 15, and nine durations from 16. Amplitudes
// are in µV here, unlike the mV of ParamValue. A lead outside the case gives a line of empty
// cells.
std::vector<std::string> CReviewModel::MeasureRow(int lead) const
{
    std::vector<std::string> cells(kTableColumns);
    if (lead < 0 || lead >= m_leadCount)
        return cells;
    const LeadMeasure& m = m_leadMeasures[static_cast<size_t>(lead)];
    cells[0] = g_leadNames[lead];
    cells[1] = std::string(m_shapes.Of(lead));
    const int pPos = std::max(m.m_nPAmp[0], m.m_nPAmp[1]), pNeg = std::min(m.m_nPAmp[0], m.m_nPAmp[1]);
    const int tPos = std::max(m.m_nTAmp[0], m.m_nTAmp[1]), tNeg = std::min(m.m_nTAmp[0], m.m_nTAmp[1]);
    // Phase durations: where both deflections share a sign, the second one's wins.
    const auto phases = [](const int32_t* amp, const int32_t* dur, int positive, int negative, int& dPos, int& dNeg) {
        dPos = dNeg = 0;
        // Sorts the two durations by the sign of their amplitudes: amplitudes 120 and -40 with
        // durations 60 and 30 give 60 for the positive and 30 for the negative phase. A deflection
        // of zero amplitude adds no duration.
        for (int e = 0; e < 2; ++e) {
            if (amp[e] > 0)
                dPos = dur[e];
            else if (amp[e] < 0)
                dNeg = dur[e];
        }
        if (positive == 0)
            dPos = 0;
        if (negative == 0)
            dNeg = 0;
    };
    int pDurPos = 0, pDurNeg = 0, tDurPos = 0, tDurNeg = 0;
    phases(m.m_nPAmp, m.m_nPWaveDur, pPos, pNeg, pDurPos, pDurNeg);
    phases(m.m_nTAmp, m.m_nTWaveDur, tPos, tNeg, tDurPos, tDurNeg);
    const int amplitudes[] = {pPos, pNeg, m.m_nQAmp, m.m_nRAmp, m.m_nSAmp, m.m_nR2Amp, m.m_nS2Amp};
    for (int i = 0; i < 7; ++i)
        cells[static_cast<size_t>(2 + i)] = AmplitudeOrDashes(amplitudes[i]);
    // An ST level of 0 is a level, but not in the empty record of a lead
    // without signal.
    const bool measured = LeadMeasured(m);
    for (int i = 0; i < 5; ++i)
        cells[static_cast<size_t>(9 + i)] = measured && IsBodyAmplitude(m.m_nST[i]) ? std::to_string(m.m_nST[i]) : "--";
    cells[14] = AmplitudeOrDashes(tPos);
    cells[15] = AmplitudeOrDashes(tNeg);
    const int durations[] = {pDurPos,    pDurNeg,    m.m_nQDur, m.m_nRDur, m.m_nSDur,
                             m.m_nR2Dur, m.m_nS2Dur, tDurPos,   tDurNeg};
    for (int i = 0; i < 9; ++i)
        cells[static_cast<size_t>(16 + i)] = IntOrDashes(durations[i]);
    return cells;
}

// The last three rows, the chest-lead voltages, have no text key and give an empty string, as an
// unknown row does.
const char* CReviewModel::AdviceKey(int row)
{
    static const char* const kKeys[kAdviceRows] = {"IDS_TXT_017",
                                                   "IDS_TXT_018",
                                                   "IDS_TXT_019",
                                                   "IDS_TXT_020",
                                                   "IDS_TXT_010",
                                                   "IDS_TXT_021",
                                                   "IDS_TXT_022",
                                                   "IDS_TXT_023",
                                                   "IDS_TXT_024",
                                                   "IDS_TXT_025",
                                                   "",
                                                   "",
                                                   ""};
    return row >= 0 && row < kAdviceRows ? kKeys[row] : "";
}

std::vector<CReviewModel::AdviceRow> CReviewModel::AdviceRows(const AbnormalThresholds& limits) const
{
    std::vector<AdviceRow> rows(kAdviceRows);
    // A value equal to a limit is normal: with a high limit of 100, a heart rate of 100 passes and
    // 101 is marked.
    const auto outside = [&](int i, double v) { return v > limits.high[i] || v < limits.low[i]; };
    for (int row = 0; row <= 6; ++row) {
        const int value = GlobalField(m_global, row);
        // Below 1 means not measured, which is shown as dashes and not judged. The heart rate is
        // exempt: a rate of 0 is shown as 0 and compared with its limits.
        if (row > 0 && value < 1) {
            rows[static_cast<size_t>(row)].value = "--";
            continue;
        }
        rows[static_cast<size_t>(row)] = {std::to_string(value), outside(row, value)};
    }
    for (int row = 7; row <= 9; ++row) {
        const int tenths = GlobalField(m_global, row);
        // The axis is judged by its signed degrees, not by the text: -300 may read 330.00, yet it
        // is compared as -30 and stays within a low limit of -30.
        rows[static_cast<size_t>(row)] = {AxisText(tenths, m_settings.SetAxis),
                                          tenths != 0 && outside(row, tenths / 10.0)};
    }
    if (m_leadCount > kV5) {
        // Magnitudes in µV, wide; a damaged file's beyond a body read "--".
        const int64_t r = AmplitudeMagnitude(m_leadMeasures[kV5].m_nRAmp);
        const int64_t s = AmplitudeMagnitude(m_leadMeasures[kV1].m_nSAmp);
        const int64_t r1 = AmplitudeMagnitude(m_leadMeasures[kV1].m_nRAmp);
        const int64_t s5 = AmplitudeMagnitude(m_leadMeasures[kV5].m_nSAmp);
        // Less than 10 µV would round to almost nothing in mV, so it counts as no deflection.
        const auto big = [](int64_t v) { return v > 9 && IsBodyAmplitude(v); };
        const auto mV = [](int64_t uV) { return static_cast<double>(uV) / 1000.0; };
        AdviceRow& rs = rows[10];
        std::string rText = "--", sText = "--";
        if (big(r)) {
            rText = Printf("%.2f", mV(r));
            rs.abnormal = outside(10, mV(r));
        }
        if (big(s)) {
            sText = Printf("%.2f", mV(s));
            const double sv = mV(s);
            // One mark serves both halves of the cell: it is set when RV5 or SV1 is out of range.
            // With the default limits, 1800 and 1200 µV read 1.80/1.20 and are marked because SV1
            // exceeds 1.0.
            rs.abnormal = rs.abnormal || sv > limits.sv1High || sv < limits.sv1Low;
        }
        rs.value = rText + "/" + sText;
        rows[11].value = "--";
        // The sum needs both waves; one alone would look like a low total. 1800 and 1200 µV give
        // 3.00.
        if (big(r) && big(s)) {
            const double sum = mV(r + s);
            rows[11] = {Printf("%.2f", sum), outside(11, sum)};
        }
        // RV1 plus SV5 is shown without being judged, as the limits hold no entry for it.
        rows[12].value = big(r1) && big(s5) ? Printf("%.2f", mV(r1 + s5)) : "--";
    } else {
        rows[10].value = "--/--";
        rows[11].value = rows[12].value = "--";
    }
    // Text typed by the user replaces the computed voltages and carries no mark. An empty override
    // brings the computed value back.
    for (int i = 0; i < 3; ++i) {
        if (!m_adviceOverride[i].empty())
            rows[static_cast<size_t>(10 + i)] = {m_adviceOverride[i], false};
    }
    return rows;
}

// Rows 0 to 9 change the measurement itself. Rows 10 to 12 are kept as plain text for AdviceRows;
// WriteInto does not store them, and Open clears them.
bool CReviewModel::EditAdvice(int row, const std::string& text)
{
    if (row >= 0 && row <= 9)
        return StoreGlobalRow(row, text);
    if (row < 10 || row >= kAdviceRows)
        return false;
    m_adviceOverride[row - 10] = text;
    return true;
}

std::vector<std::string> CReviewModel::GlobalValues() const
{
    std::vector<std::string> values(kGlobalRows);
    values[0] = "1000";
    const uint64_t bytes = m_waveFiles != nullptr ? m_waveFiles->Length(m_paths.filtered[kWilsonLeads]) : 0;
    // Two bytes a sample, divided by the leads and by 1000 samples a second: 240000 bytes of 12
    // leads are 10 seconds, a part second being dropped.
    const int seconds = m_leadCount < 1 ? 0 : static_cast<int>(bytes / 2 / m_leadCount / 1000.0);
    values[1] = std::to_string(seconds);
    values[2] = std::to_string(m_global.m_nHR);
    for (int row = 1; row <= 6; ++row) {
        const int v = GlobalField(m_global, row);
        // Two rows, the sampling rate and the length, precede the measurements, hence the shift by
        // 2 that EditGlobal undoes.
        values[static_cast<size_t>(row + 2)] = v < 1 ? "--" : std::to_string(v);
    }
    for (int row = 7; row <= 9; ++row)
        values[static_cast<size_t>(row + 2)] = AxisText(GlobalField(m_global, row), m_settings.SetAxis);
    return values;
}

bool CReviewModel::EditGlobal(int row, const std::string& text)
{
    // The sampling rate and the length cannot be changed; an edit is accepted without effect, so
    // the caller sees no failure.
    if (row == 0 || row == 1)
        return true;
    return StoreGlobalRow(row - 2, text);
}

// Exchanges the set of open files, and with it the state that SaveOnClose later compares with the
// case folder. Null keeps the present set.
void CReviewModel::AdoptWaveFiles(std::shared_ptr<const CCaseFileSet> files)
{
    if (files != nullptr)
        m_waveFiles = std::move(files);
}

// Writes the strip position, the diagnosis and, where needed, the advice file below the given
// paths. A file that fails is added to failures by name and does not stop the others.
void CReviewModel::WriteInto(const CasePaths& into, const std::string& adviceText, uint64_t stripOffset,
                             std::vector<std::string>& failures) const
{
    // The file holds 32 bits, so a larger offset is reported as a failure instead of being stored
    // cut short.
    if (stripOffset > UINT32_MAX || !WriteStripPosition(into.ecgPos, static_cast<uint32_t>(stripOffset)))
        failures.push_back(FileNameOf(into.ecgPos));

    const std::string& path = into.diagnose[kWilsonLeads];
    bool textKept = false;
    if (m_state == DiagnosisState::Loaded) {
        using L = DiagnosisFileLayout;
        const int c = m_leadCount;
        std::string data;
        int32_t samples = 0, channels = 0;
        uintmax_t size = 0;
        // The header and size are tested before the contents are read, because the offsets used
        // below depend on the lead count and must lie inside the file.
        const bool whole = ReadDiagnosisHeader(path, samples, channels, size) && channels == c &&
                           samples == L::kSamples && size >= static_cast<uintmax_t>(L::TextAt(c)) &&
                           ReadWholeFile(path, data, nullptr,
                                         static_cast<size_t>(L::TextAt(c)) + kMaxConclusionBytes + kAdviceFileLimit) ==
                               FileReadResult::Ok;
        if (!whole) {
            failures.push_back(FileNameOf(path));
        } else {
            // Cuts off the old conclusion, which runs from TextAt to the end. Lead measures,
            // global measures and shapes are then overwritten in place, the other sections keep
            // their bytes, and the new text is appended.
            data.resize(static_cast<size_t>(L::TextAt(c)));
            auto* bytes = reinterpret_cast<uint8_t*>(data.data());
            for (int k = 0; k < c; ++k)
                m_leadMeasures[static_cast<size_t>(k)].Encode(bytes + L::LeadMeasuresAt(c) +
                                                              static_cast<int64_t>(LeadMeasure::kSize) * k);
            m_global.Encode(bytes + L::GlobalMeasureAt(c));
            for (int k = 0; k < c; ++k)
                std::copy_n(m_shapes.m_szShape[k], QrsShapes::kShapeSize,
                            data.begin() + L::ShapesAt(c) + static_cast<int64_t>(QrsShapes::kShapeSize) * k);
            data += adviceText;
            if (WriteFileAtomically(path, data))
                textKept = true;
            else
                failures.push_back(FileNameOf(path));
        }
    } else if (m_state == DiagnosisState::Refused) {
        // A refused diagnosis is left untouched and reported, since its sections cannot be relied
        // on for writing; the text goes to the advice file below.
        failures.push_back(FileNameOf(path));
    }
    // The advice file is for cases without a loaded diagnosis. Empty text writes nothing, so an
    // advice file already there stays.
    if (!textKept && m_state != DiagnosisState::Loaded && !adviceText.empty() &&
        !WriteFileAtomically(AdvicePath(into), adviceText))
        failures.push_back(kAdviceFileName);
}

CReviewModel::SaveReport CReviewModel::SaveOnClose(const std::string& adviceText, uint64_t stripOffset)
{
    SaveReport report;
    // Written in one copy of the case and put in place as a whole, checked
    // against the state the copy was made of: a reader never sees the new
    // position beside the old diagnosis, and nothing is written over
    // another analysis put in place since the review opened.
    std::string why;
    bool attempted = false;
    const bool placed = WriteCaseFileSet(
        m_paths,
        [&](const CasePaths& copy) {
            // Starts from an empty list, so that names from an earlier run of this callback are
            // not reported twice.
            report.failures.clear();
            if (m_waveFiles != nullptr && !m_waveFiles->Current()) {
                report.reanalysed = true;
                return false;
            }
            attempted = true;
            WriteInto(copy, adviceText, stripOffset, report.failures);
            // True even when single files failed: what could be written is still handed over, and
            // the failures stay in the report.
            return true;
        },
        &why);
    if (report.reanalysed) {
        // Read once the exchange is done, from what the store recorded.
        report.change = ChangeSinceOpened(*m_waveFiles, CaseFolderOf(m_paths));
        WriteLog("review: the files of the case " + CaseFolderOf(m_paths) + " were replaced (" +
                 ReplacedCaseTextKey(report.change, true) +
                 ") since the review opened; its edits are not written over them");
        // Leaves before the remark is prepared, so the text of a replaced analysis does not reach
        // the case list either.
        return report;
    }
    // Names the case folder when the callback got as far as writing, otherwise the diagnosis file.
    if (!placed)
        report.failures.push_back((attempted ? CaseFolderOf(m_paths) : m_paths.diagnose[kWilsonLeads]) + ": " + why);

    // Hands the shortened remark back in the report; no database is touched here.
    if (m_settings.Remark != 0 && !adviceText.empty()) {
        report.writeRemark = true;
        report.remark = FirstCharacters(adviceText, kRemarkCharacters);
    }
    for (const std::string& failure : report.failures)
        WriteLog("review: could not save " + failure);
    return report;
}

// Chooses the message for a case replaced during the review, with a separate text for the moment
// of closing. SaveOnClose also puts the key into the program log.
const char* ReplacedCaseTextKey(CaseFolderChange change, bool closing)
{
    switch (change) {
    case CaseFolderChange::Restored:
        return closing ? "IDS_TXT_RESTOREDCLOSE" : "IDS_TXT_RESTORED";
    case CaseFolderChange::Downloaded:
        return closing ? "IDS_TXT_DOWNLOADEDCLOSE" : "IDS_TXT_DOWNLOADED";
    case CaseFolderChange::Removed:
        return closing ? "IDS_TXT_REMOVEDCLOSE" : "IDS_TXT_REMOVED";
    // An unrecorded change is reported with the same text as a new analysis.
    case CaseFolderChange::None:
    case CaseFolderChange::Analysed:
        break;
    }
    return closing ? "IDS_TXT_REANALYSEDCLOSE" : "IDS_TXT_REANALYSED";
}
