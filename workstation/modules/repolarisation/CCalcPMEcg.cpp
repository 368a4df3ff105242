/*
 * Matches recorded pacemaker pulses to the beats of a case, labels beats with a pacing class and
 * stores the labels next to the programmed parameters and each class's share of the pulses. An
 * analysis takes the parameter record or its defaults, reads the beat list, gathers the pulse
 * marks, then walks beats and marks together in time order; the ratios are counted from the labels
 * at the end. Results live in the object until a save writes them, so classes must be computed or
 * loaded first. The combined analyse-and-save path points m_paths at a staged copy, which makes
 * reading and writing concern the same files.
 */
#include "workstation/modules/repolarisation/CCalcPMEcg.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/AnalysisUnits.h"
#include "workstation/modules/repolarisation/PacingClassFile.h"
#include "workstation/core/LittleEndian.h"
#include "workstation/settings/CSystemSettingStore.h"
#include "platform/AtomicFile.h"
#include "workstation/casestore/CaseReadStateFiles.h"
#include "workstation/casestore/StagedCaseFolder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

namespace {

constexpr int64_t kRecordSize = 504;
// Beats are read 512 at a time, so a block buffer takes 512 * 504 = 258048 bytes however long the
// recording is.
constexpr uint32_t kBlockRecords = 512;

// Byte offsets inside a beat record and its lead items.
constexpr size_t kKindOffset = 0;
constexpr size_t kItemsOffset = 8;
// Lead items follow each other from byte 8, so lead 10 starts at 8 + 24 * 10 = 248. The space
// before the width at byte 440 holds (440 - 8) / 24 = 18 items, and a higher lead index would read
// the width and RR fields as lead data.
constexpr size_t kItemSize = 24;
constexpr size_t kItemPOn = 0;
constexpr size_t kItemRPos = 8;
constexpr size_t kItemQrsOn = 14;
constexpr size_t kItemQrsOff = 16;
constexpr size_t kWidthOffset = 440;
constexpr size_t kRROffset = 448;

// Flagged samples closer than this belong to one pulse.
constexpr int64_t kPulseMerge_samples = 10;

// Borrowed view of one beat record seen from one lead. It owns nothing and checks no bounds, so
// the buffer must outlive it and must not be refilled while it is used. `item` is the byte offset
// of the lead's item, not the lead number.
struct BeatView {
    const uint8_t* record;
    size_t item;

    int32_t Kind() const { return le::GetI32(record, kKindOffset); }
    int64_t Ref() const { return le::GetI32(record, item + kItemRPos); }
    // The wave limits are signed 16-bit distances from the R position of the same lead; adding
    // Ref() makes them absolute sample positions that can be compared with pulse marks.
    int64_t POn() const { return Ref() + le::GetI16(record, item + kItemPOn); }
    int64_t QrsOn() const { return Ref() + le::GetI16(record, item + kItemQrsOn); }
    int64_t QrsEnd() const { return Ref() + le::GetI16(record, item + kItemQrsOff); }
    // Width and RR are stored once per record, so they do not depend on the chosen lead.
    int64_t Width() const { return le::GetI32(record, kWidthOffset); }
    int64_t RR() const { return le::GetI32(record, kRROffset); }
};

// Clears the whole field first and copies at most size - 1 characters, so the text is terminated
// and the bytes behind it are zero when the field goes to disk. `size` must be at least 1.
void CopyText(char* out, size_t size, const char* text)
{
    std::memset(out, 0, size);
    std::strncpy(out, text, size - 1);
}

} // namespace

// Fields not set here, such as the mode, the reserved bytes and the ratios, keep the zero values
// of their member initialisers.
PaceMakerParams PaceMakerParams::Defaults()
{
    PaceMakerParams p;
    p.m_nAVDelay_ms = 200;
    p.m_nAtrialUpper_ms = 500;
    p.m_nAtrialLower_ms = 1000;
    p.m_nVentricularUpper_ms = 500;
    p.m_nVentricularLower_ms = 1000;
    p.m_nPulseWidth_ms = 2;
    p.m_nPulseHeight = 1;
    CopyText(p.m_szType, kTypeSize, "DDD");
    const CalendarDate today = LocalToday();
    p.m_nImplantDay = today.day;
    p.m_nImplantMonth = today.month;
    p.m_nImplantYear = today.year;
    return p;
}

CalendarDate LocalToday()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    // The reentrant call fills the caller's own struct instead of a buffer shared between threads.
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become year 2024, month 1.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// `out` must have room for kSize bytes. The parts join without gaps: ten words end at 40, the type
// at 51, the mode at 57, the reserved bytes at 64 and eight doubles at 128.
void PaceMakerParams::Encode(uint8_t* out) const
{
    std::memset(out, 0, kSize);
    // The position in this list is the file offset divided by 4. Decode has its own list, and the
    // two must stay in the same order.
    const int32_t words[10] = {m_nAVDelay_ms,     m_nImplantDay,     m_nImplantMonth,        m_nImplantYear,
                               m_nAtrialUpper_ms, m_nAtrialLower_ms, m_nVentricularUpper_ms, m_nVentricularLower_ms,
                               m_nPulseWidth_ms,  m_nPulseHeight};
    for (int i = 0; i < 10; ++i)
        le::PutI32(out, 4 * i, words[i]);
    std::memcpy(out + 40, m_szType, kTypeSize);
    std::memcpy(out + 51, m_szMode, kModeSize);
    std::memcpy(out + 57, m_reserved, sizeof m_reserved);
    for (int i = 0; i < 8; ++i)
        le::PutF64(out, 64 + 8 * i, m_dRatios[i]);
}

// Needs kSize readable bytes at `in`; the caller checks the length. Ratios are taken as they stand
// and judged later by PacingRatiosUsable.
PaceMakerParams PaceMakerParams::Decode(const uint8_t* in)
{
    PaceMakerParams p;
    int32_t* words[10] = {&p.m_nAVDelay_ms,          &p.m_nImplantDay,          &p.m_nImplantMonth,
                          &p.m_nImplantYear,         &p.m_nAtrialUpper_ms,      &p.m_nAtrialLower_ms,
                          &p.m_nVentricularUpper_ms, &p.m_nVentricularLower_ms, &p.m_nPulseWidth_ms,
                          &p.m_nPulseHeight};
    for (int i = 0; i < 10; ++i)
        *words[i] = le::GetI32(in, 4 * i);
    std::memcpy(p.m_szType, in + 40, kTypeSize);
    std::memcpy(p.m_szMode, in + 51, kModeSize);
    // A damaged file may lack the terminators; the texts stay C strings.
    p.m_szType[kTypeSize - 1] = '\0';
    p.m_szMode[kModeSize - 1] = '\0';
    // Carried along rather than dropped, so a record that is read and written again keeps these
    // bytes.
    std::memcpy(p.m_reserved, in + 57, sizeof p.m_reserved);
    for (int i = 0; i < 8; ++i)
        p.m_dRatios[i] = le::GetF64(in, 64 + 8 * i);
    return p;
}

// Takes the values once; an object that holds this copy is not affected when the store changes
// during its analysis.
PacingSettings PacingSettings::FromStore()
{
    PacingSettings s;
    s.FilterWilsonChan12 = CSystemSettingStore::FilterWilsonChan12.load();
    s.FilterWilsonChan15 = CSystemSettingStore::FilterWilsonChan15.load();
    s.FilterWilsonChan18 = CSystemSettingStore::FilterWilsonChan18.load();
    s.FilterVEWidth = CSystemSettingStore::FilterVEWidth.load();
    return s;
}

int PacingSettings::AnalysisLead(int leadCount) const
{
    if (leadCount == 15)
        return FilterWilsonChan15;
    if (leadCount == 18)
        return FilterWilsonChan18;
    return FilterWilsonChan12;
}

// Expects eight values when the pointer is not null. A single bad value makes the whole set
// unusable.
bool PacingRatiosUsable(const double* ratios)
{
    return ratios != nullptr && std::all_of(ratios, ratios + PacingClass::kCount,
                                            [](double r) { return std::isfinite(r) && r >= 0.0 && r <= 1.0; });
}

bool ReadPaceMakerParams(const std::string& path, PaceMakerParams& params, bool* ratiosUsable)
{
    analysis::CReadOnlyFile file;
    uint8_t bytes[PaceMakerParams::kSize];
    if (!file.Open(path) || file.Length() != static_cast<int64_t>(sizeof bytes))
        return false;
    if (file.ReadAt(0, bytes, sizeof bytes) != static_cast<int64_t>(sizeof bytes))
        return false;
    // Assigned only after length and read have succeeded, which is what leaves the caller's
    // defaults or earlier values alone on failure.
    params = PaceMakerParams::Decode(bytes);
    const bool usable = PacingRatiosUsable(params.m_dRatios);
    // All eight are zeroed even if just one is bad, so no mix of good and damaged ratios gets out.
    if (!usable)
        std::fill(params.m_dRatios, params.m_dRatios + PacingClass::kCount, 0.0);
    if (ratiosUsable != nullptr)
        *ratiosUsable = usable;
    return true;
}

// Reads the parameter record first and turns to the class file only when the record is whole but
// its ratios are not usable. `ratios` is left untouched when the result is false.
bool ReadPacingRatios(const CasePaths& paths, double ratios[8])
{
    PaceMakerParams params;
    bool usable = false;
    if (!ReadPaceMakerParams(paths.pacePm, params, &usable))
        return false;
    if (usable) {
        std::copy(params.m_dRatios, params.m_dRatios + PacingClass::kCount, ratios);
        return true;
    }
    std::vector<int> classes;
    int pulses = 0;
    if (!ReadPacingClasses(paths, classes, &pulses))
        return false;
    CCalcPMEcg::ComputePacingStatistics(static_cast<int>(classes.size()), pulses, classes.data(), ratios);
    return true;
}

bool WritePaceMakerParams(const std::string& path, const PaceMakerParams& params, std::string* error)
{
    uint8_t bytes[PaceMakerParams::kSize];
    params.Encode(bytes);
    return WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes), error);
}

CCalcPMEcg::CCalcPMEcg(int leadCount, const CasePaths& paths)
    : CCalcPMEcg(leadCount, PacingSettings::FromStore(), paths)
{}

CCalcPMEcg::CCalcPMEcg(int leadCount, const PacingSettings& settings, const CasePaths& paths)
    : m_nLeads(leadCount), m_settings(settings), m_paths(paths)
{}

// The paths are taken from the state in the delegated constructor, before the body moves the
// pointer into m_case. With m_case set, SaveSet saves through the state instead of straight to the
// paths.
CCalcPMEcg::CCalcPMEcg(int leadCount, std::shared_ptr<CCaseReadState> state)
    : CCalcPMEcg(leadCount, state != nullptr ? CCaseReadStateDoor::Paths(*state) : CasePaths {})
{
    m_case = std::move(state);
}

CCalcPMEcg::CCalcPMEcg() = default;

CCalcPMEcg::~CCalcPMEcg() = default;

// Leaves m_params, m_settings and m_paths alone: those are inputs, or are set by the caller around
// this call.
void CCalcPMEcg::ClearResults()
{
    std::fill(m_dRatios, m_dRatios + PacingClass::kCount, 0.0);
    std::fill(m_nClassCounts, m_nClassCounts + PacingClass::kCount, 0);
    m_nPulses = 0;
    m_nLegacyKinds = 0;
    m_labels.clear();
    m_references.clear();
}

bool CCalcPMEcg::Analyse(std::string* error)
{
    PaceMakerParams record;
    // A failed read leaves the record unchanged, so the defaults replace it as a whole and are
    // never mixed with file contents.
    if (!ReadPaceMakerParams(m_paths.pacePm, record))
        record = PaceMakerParams::Defaults();
    m_params = record;
    if (!ClassifyPacedBeats(record)) {
        if (error != nullptr)
            *error = "cannot read " + m_paths.beats[kWilsonLeads];
        return false;
    }
    return true;
}

bool CCalcPMEcg::AnalyseAndSave(std::string* error)
{
    return AnalyseInCopy(nullptr, error);
}

bool CCalcPMEcg::AnalyseAndSave(const PaceMakerParams& params, std::string* error)
{
    return AnalyseInCopy(&params, error);
}

// Shared body of both AnalyseAndSave forms; a null `given` means that the parameters come from the
// staged record.
bool CCalcPMEcg::AnalyseInCopy(const PaceMakerParams* given, std::string* error)
{
    if (m_paths.paceClass.empty() || m_paths.pacePm.empty()) {
        if (error != nullptr)
            *error = "the case has no pacemaker files to write";
        return false;
    }
    // The beats classified and the classes written belong to one copy of
    // the case: an analysis put in place meanwhile is never given classes
    // of the beats it replaced.
    const CasePaths paths = m_paths;
    std::string why;
    const bool saved = SaveSet(
        [&](const CasePaths& staged, std::string& failure) {
            // ClassifyPacedBeats and ReadBeatList take no path argument but read through m_paths,
            // so it has to name the staged copy before they run. It is put back once SaveSet
            // returns, whether or not the save succeeded.
            m_paths = staged;
            PaceMakerParams record;
            if (given != nullptr)
                record = *given;
            else if (!ReadPaceMakerParams(staged.pacePm, record))
                record = PaceMakerParams::Defaults();
            // Must be set before WriteResults, which puts the new ratios into m_params and writes
            // that record.
            m_params = record;
            if (!ClassifyPacedBeats(record)) {
                failure = "cannot read " + staged.beats[kWilsonLeads];
                return false;
            }
            return WriteResults(staged, failure);
        },
        why);
    m_paths = paths;
    if (!saved && error != nullptr)
        *error = paths.pacePm + " and " + paths.paceClass + " are not saved: " + why;
    return saved;
}

bool CCalcPMEcg::LoadOrAnalyse(std::string* error)
{
    bool read = false;
    // Saved classes with an unreadable beat list count as a failure and do not start a new
    // analysis, which would need the same list.
    if (LoadSaved(&read)) {
        if (!read && error != nullptr)
            *error = "cannot read " + m_paths.beats[kWilsonLeads];
        return read;
    }
    return AnalyseAndSave(error);
}

// Everything that can rule the saved data out is read into locals first, so a false result leaves
// the object's earlier classes, ratios and parameters as they were.
bool CCalcPMEcg::LoadSaved(bool* beatsRead)
{
    if (beatsRead != nullptr)
        *beatsRead = false;
    PaceMakerParams record;
    std::vector<int> classes;
    int pulses = 0;
    bool usable = false;
    // Ratios that cannot be are made again, the parameters read kept.
    if (!ReadPaceMakerParams(m_paths.pacePm, record, &usable) || !usable ||
        !ReadPacingClasses(m_paths, classes, &pulses))
        return false;
    // Has to come before the assignments below, since it would wipe the loaded pulses and labels.
    ClearResults();
    m_params = record;
    m_nPulses = pulses;
    m_labels = std::move(classes);
    for (int cls : m_labels)
        if (cls >= PacingClass::kFirst && cls < PacingClass::kFirst + PacingClass::kCount)
            ++m_nClassCounts[cls - PacingClass::kFirst];
    // The ratios the window shows are the ones the report prints: the saved.
    std::copy(record.m_dRatios, record.m_dRatios + PacingClass::kCount, m_dRatios);
    // Fills the references that a later save writes beside the labels. Failure here is reported
    // through beatsRead only; the classes are still loaded.
    const bool read = ReadBeatList();
    if (beatsRead != nullptr)
        *beatsRead = read;
    return true;
}

bool CCalcPMEcg::ReadBeatList()
{
    m_references.clear();
    m_nLegacyKinds = 0;
    const size_t item = kItemsOffset + kItemSize * static_cast<size_t>(AnalysisLead());
    analysis::CReadOnlyFile beats;
    if (!beats.Open(m_paths.beats[kWilsonLeads]))
        return analysis::FileLength(m_paths.beats[kWilsonLeads]) < 0;
    // The division drops an incomplete record at the end: 1300 bytes give 2 records. The cap keeps
    // beat counts within int.
    const int64_t records = std::min<int64_t>(beats.Length() / kRecordSize, INT32_MAX);
    std::vector<uint8_t> block(static_cast<size_t>(kBlockRecords) * kRecordSize);
    for (int64_t first = 0; first < records; first += kBlockRecords) {
        const int64_t n = std::min<int64_t>(kBlockRecords, records - first);
        if (beats.ReadAt(first * kRecordSize, block.data(), static_cast<size_t>(n * kRecordSize)) != n * kRecordSize) {
            // A partial list would look like a shorter recording, so it is thrown away on a read
            // error.
            m_references.clear();
            return false;
        }
        for (int64_t r = 0; r < n; ++r) {
            const BeatView beat {block.data() + static_cast<size_t>(r) * kRecordSize, item};
            m_references.push_back(static_cast<int32_t>(beat.Ref()));
            // Kinds 9 .. 16 are no kind of the analysis or the review: an
            // older version put its classes there.
            const int32_t kind = beat.Kind();
            m_nLegacyKinds += kind >= PacingClass::kFirst && kind < PacingClass::kFirst + PacingClass::kCount ? 1 : 0;
        }
    }
    return true;
}

int CCalcPMEcg::AnalysisLead() const
{
    // The setting is used as an index into the lead items, so an out-of-range value is pulled to
    // the nearest lead instead of reading past them.
    return std::clamp(m_settings.AnalysisLead(m_nLeads), 0, analysis::kMaxChannels - 1);
}

bool CCalcPMEcg::SaveResults(std::string* error)
{
    // The ratios and the classes go in place together: a run cut off
    // between the two once left new ratios beside old classes, or none.
    if (m_paths.paceClass.empty() || m_paths.pacePm.empty()) {
        if (error != nullptr)
            *error = "the case has no pacemaker files to write";
        return false;
    }
    std::string why;
    if (SaveSet([&](const CasePaths& staged, std::string& failure) { return WriteResults(staged, failure); }, why))
        return true;
    if (error != nullptr)
        *error = m_paths.pacePm + " and " + m_paths.paceClass + " are not saved: " + why;
    return false;
}

// Both kinds of save end here and leave their outcome in m_lastSave. With a case state the save
// goes through it, so it can also end in an outcome other than Saved or Failed; without one the
// result is just one of those two.
bool CCalcPMEcg::SaveSet(const std::function<bool(const CasePaths& staged, std::string& why)>& write, std::string& why)
{
    if (m_case != nullptr)
        m_lastSave = CCaseReadStateDoor::Save(*m_case, write, &why);
    else
        m_lastSave = WriteCaseFileSet(m_paths, write, &why) ? CaseSaveOutcome::Saved : CaseSaveOutcome::Failed;
    return m_lastSave == CaseSaveOutcome::Saved;
}

bool CCalcPMEcg::WriteResults(const CasePaths& into, std::string& error)
{
    PacingClassFile classes;
    classes.lead = AnalysisLead();
    classes.pulses = m_nPulses;
    classes.entries.resize(m_references.size());
    // One entry per beat record, pairing its R position with its class. The size test covers a
    // label list shorter than the beat list; such beats get 0.
    for (size_t i = 0; i < m_references.size(); ++i)
        classes.entries[i] = {m_references[i], i < m_labels.size() ? m_labels[i] : 0};
    // The record carries the ratios the object holds, replacing those it was read with. The second
    // file is written only if the first succeeded.
    std::copy(m_dRatios, m_dRatios + PacingClass::kCount, m_params.m_dRatios);
    return WritePaceMakerParams(into.pacePm, m_params, &error) && WritePacingClassFile(into.paceClass, classes, &error);
}

void CCalcPMEcg::ComputePacingStatistics(int beatCount, int markCount, const int* labels, double ratios[8])
{
    // Zeroed before the guard, so the caller gets defined values even without pulses or labels.
    for (int c = 0; c < PacingClass::kCount; ++c)
        ratios[c] = 0.0;
    if (markCount <= 0 || labels == nullptr)
        return;
    for (int c = 0; c < PacingClass::kCount; ++c) {
        int count = 0;
        for (int i = 0; i < beatCount; ++i)
            count += labels[i] == PacingClass::kFirst + c ? 1 : 0;
        // With 200 pulses, 50 beats of class 9 give ratios[0] = 0.25.
        ratios[c] = std::min(1.0, static_cast<double>(count) / static_cast<double>(markCount));
    }
}

// Merges two time-ordered lists, beats and pulse marks, with one index each. Early exits that
// return true leave labels at 0 and the ratios cleared, meaning nothing to classify rather than an
// error.
bool CCalcPMEcg::ClassifyPacedBeats(PaceMakerParams params)
{
    ClearResults();
    const std::string& beatPath = m_paths.beats[kWilsonLeads];
    if (!ReadBeatList())
        return false;
    // Sized before any exit that follows, so labels and references stay parallel even when no
    // pulse is found.
    m_labels.assign(m_references.size(), 0);
    analysis::CReadOnlyFile beats;
    if (!beats.Open(beatPath))
        return true;
    const int64_t recordCount = static_cast<int64_t>(m_references.size());
    if (recordCount <= 0)
        return true;
    // ReadBeatList capped the count at INT32_MAX, so it fits.
    const auto N = static_cast<uint32_t>(recordCount);
    const size_t item = kItemsOffset + kItemSize * static_cast<size_t>(AnalysisLead());
    std::vector<uint8_t> block(static_cast<size_t>(kBlockRecords) * kRecordSize);

    uint8_t firstRecord[kRecordSize];
    uint8_t lastRecord[kRecordSize];
    if (beats.ReadAt(0, firstRecord, kRecordSize) != kRecordSize ||
        beats.ReadAt((recordCount - 1) * kRecordSize, lastRecord, kRecordSize) != kRecordSize)
        return true;

    const int64_t o = analysis::StoredCopyMarkOffset(m_paths.filtered[kWilsonLeads], m_paths.raw[kWilsonLeads]);

    // The pulses between the first and the last beat's P onset.
    std::vector<int64_t> marks;
    {
        // `o` turns beat positions into positions in the pulse file; it is taken off again below,
        // so marks and beats can be compared directly.
        const int64_t scanBegin = BeatView {firstRecord, item}.POn() + o;
        const int64_t scanEnd = BeatView {lastRecord, item}.POn() + o;
        analysis::CReadOnlyFile pace;
        if (scanEnd > scanBegin && pace.Open(m_paths.pace[kWilsonLeads])) {
            // The P onset may lie before the file start and the last beat beyond its end; both are
            // clipped, and an empty range gives no flags.
            const int64_t from = std::max<int64_t>(scanBegin, 0);
            const int64_t to = std::min(scanEnd, pace.Length());
            // Starts at 0, which means no pulse, so bytes a short read does not fill add no marks.
            std::vector<uint8_t> flags(static_cast<size_t>(std::max<int64_t>(to - from, 0)), 0);
            if (!flags.empty() && pace.ReadAt(from, flags.data(), flags.size()) < 0)
                flags.assign(flags.size(), 0);
            for (size_t i = 0; i < flags.size(); ++i) {
                if (flags[i] != 1)
                    continue;
                const int64_t s = from + static_cast<int64_t>(i) - o;
                // The distance is taken from the last mark kept, not from the last flagged sample:
                // flags at 100, 105 and 110 give the single mark 100.
                if (marks.empty() || s - marks.back() > kPulseMerge_samples)
                    marks.push_back(s);
            }
        }
    }
    if (marks.empty())
        return true;

    const int M = static_cast<int>(std::min<size_t>(marks.size(), INT32_MAX));
    m_nPulses = M;
    std::vector<int>& labels = m_labels;
    // Only the first letter selects the rules, so "DDD" follows the 'D' branch. With any letter
    // but D, V or A the pulse count is kept but no beat gets a class.
    const char type = params.m_szType[0];
    // The limits in ms are set against sample distances without conversion, so the arithmetic
    // below counts one sample as one millisecond.
    const double AV = params.m_nAVDelay_ms;
    const double Vu = params.m_nVentricularUpper_ms;
    const double Vl = params.m_nVentricularLower_ms;
    const double VE = m_settings.FilterVEWidth;
    const bool knownType = type == 'D' || type == 'V' || type == 'A';

    // Index of the current pulse. It runs on across blocks and stays below M while the loop is
    // active.
    int j = 0;
    bool ended = !knownType;
    for (uint32_t blockStart = 0; !ended;) {
        uint32_t n = std::min(kBlockRecords, N - blockStart);
        if (n < 2)
            break;
        const int64_t got = beats.ReadAt(static_cast<int64_t>(blockStart) * kRecordSize, block.data(), n * kRecordSize);
        // Only whole records that were really read are used; fewer than two end the walk, because
        // a beat is handled together with its successor.
        n = got > 0 ? static_cast<uint32_t>(std::min<int64_t>(got / kRecordSize, n)) : 0;
        if (n < 2)
            break;
        auto beat = [&](int k) { return BeatView {block.data() + static_cast<size_t>(k) * kRecordSize, item}; };
        auto classify = [&](int k, int cls) { labels[blockStart + k] = cls; };
        // Looking back from the first pulses would give a negative index; it is held at the first
        // mark.
        auto markAt = [&](int index) { return marks[static_cast<size_t>(std::max(index, 0))]; };

        // Stops one short of the block's end so that beat(k + 1) exists. Each pass moves on to the
        // next beat, the next pulse or both, which guarantees that the loop ends.
        for (int k = 0; k <= static_cast<int>(n) - 2;) {
            const BeatView b = beat(k);
            // A beat of kind 7 and the beat after it in the block are passed over without using up
            // a pulse.
            if (b.Kind() == 7 || (k > 0 && beat(k - 1).Kind() == 7)) {
                ++k;
                continue;
            }
            const int64_t m = marks[static_cast<size_t>(j)];
            const int64_t ref = b.Ref();
            // The pulse lies too far behind this beat to concern it, so it waits for a later one.
            if (m >= ref + 160) {
                ++k;
                continue;
            }
            // `consume` moves on to the next pulse; `keep` stays on the same beat, so a later
            // pulse can still label it or replace its label.
            bool consume = false;
            bool keep = false;
            if (type == 'D') {
                if (m > b.QrsEnd() + 30) {
                    // Distance between the neighbours on both sides, with 600 used when the block
                    // has no earlier beat. With limits 500 and 1000 the class needs a value
                    // between 550 and 900.
                    const double I = k > 0 ? static_cast<double>(beat(k + 1).Ref() - beat(k - 1).Ref()) : 600.0;
                    if (Vu * 1.1 < I && I < Vl * 0.9)
                        classify(k, PacingClass::kVUS);
                } else if (m + AV + 200 <= ref) {
                    // Too early for this beat. With an AV delay of 200, a pulse at 1000 is dropped
                    // for an R at 1450, since 1000 + 400 <= 1450.
                    consume = keep = true;
                } else if (m + 150 <= ref) {
                    // Provisional, because the beat is kept. With pulses at 1000 and 1180 and R at
                    // 1250, the first pulse gives kAP; the second comes 180 after it, within 200 +
                    // 50, and changes the label to kDD.
                    classify(k, PacingClass::kAP);
                    consume = keep = true;
                } else {
                    const int64_t p = markAt(j - 1);
                    if (m - p <= AV + 50)
                        classify(k, PacingClass::kDD);
                    else if (b.Width() > VE && ref >= m + 40)
                        classify(k, b.RR() > Vu * 1.4 ? PacingClass::kVP : PacingClass::kAOS);
                    else
                        classify(k, ref <= m + 20 ? PacingClass::kVO : PacingClass::kVFB);
                    consume = true;
                }
            } else if (type == 'V') {
                if (m > b.QrsEnd() + 30) {
                    // A missing earlier pulse or beat gives 0, and the minimum then stays below
                    // any positive lower bound, so no class is set. With limits 500 and 1000 the
                    // accepted range is above 600 up to 800.
                    const int64_t s1 = j > 0 ? m - marks[static_cast<size_t>(j - 1)] : 0;
                    const int64_t s2 = k > 0 ? m - beat(k - 1).QrsOn() : 0;
                    const double x = static_cast<double>(std::min(s1, s2));
                    if (Vu * 1.2 < x && x <= Vl * 0.8)
                        classify(k, PacingClass::kVUS);
                } else if (m + 150 > ref) {
                    int cls = 0;
                    if (b.Width() >= VE && ref >= m + 40)
                        cls = PacingClass::kVP;
                    else
                        cls = ref <= m + 20 ? PacingClass::kVO : PacingClass::kVFB;
                    // Overrides the class just chosen: with a lower limit of 1000, an RR of 1300
                    // or more gives kVOS whatever the width.
                    if (b.RR() >= Vl * 1.3)
                        cls = PacingClass::kVOS;
                    classify(k, cls);
                    consume = true;
                } else {
                    consume = keep = true;
                }
            } else { // 'A'
                // With an AV delay of 200, a pulse 300 before R labels the beat and one 450 before
                // does not. The pulse is used up either way and the beat kept, so the beat index
                // moves on only through the skips above.
                if (m + AV + 200 > ref && m < ref)
                    classify(k, PacingClass::kAP);
                consume = keep = true;
            }

            // Leaving here when the pulses run out keeps marks[j] below within range.
            if (consume && ++j >= M) {
                ended = true;
                break;
            }
            if (type == 'D') {
                // A ventricular beat after a long pause while pulses kept
                // coming was over-sensed.
                const int at = keep ? k - 1 : k;
                if (at >= 0) {
                    int& label = labels[blockStart + at];
                    // With a lower limit of 1000, this needs an RR of at least 1400 and a gap
                    // between the compared pulses of at least 1200. For kDD the comparison goes
                    // back one pulse further than for kVP.
                    if ((label == PacingClass::kVP || label == PacingClass::kDD) && beat(at).RR() >= Vl * 1.4) {
                        const int64_t now = marks[static_cast<size_t>(j)];
                        const int64_t before = markAt(label == PacingClass::kVP ? j - 1 : j - 2);
                        if (now - before >= Vl * 1.2)
                            classify(at, PacingClass::kVOS);
                    }
                }
            }
            if (!keep)
                ++k;
        }
        // The last record of a block was only looked at as a successor, so it becomes the first of
        // the next block. With 1000 beats the blocks start at 0 and 511, and the walk ends at 999
        // with one record left; the final beat thus gets no class.
        blockStart += n - 1;
    }

    ComputePacingStatistics(static_cast<int>(N), M, labels.data(), m_dRatios);
    for (int cls : labels)
        if (cls >= PacingClass::kFirst && cls < PacingClass::kFirst + PacingClass::kCount)
            ++m_nClassCounts[cls - PacingClass::kFirst];
    return true;
}

bool ReadPaceMakerParams(const CCaseReadState& state, PaceMakerParams& params)
{
    return ReadPaceMakerParams(CCaseReadStateDoor::Paths(state).pacePm, params);
}

CaseSaveOutcome SavePaceMakerParams(CCaseReadState& state, const PaceMakerParams& params, std::string* error)
{
    return CCaseReadStateDoor::Save(
        state,
        [&](const CasePaths& staged, std::string& why) { return WritePaceMakerParams(staged.pacePm, params, &why); },
        error);
}

bool HasWilsonMeasurement(const CCaseReadState& state)
{
    // A missing and an empty file both count as not measured.
    return analysis::FileLength(CCaseReadStateDoor::Paths(state).diagnose[kWilsonLeads]) > 0;
}

int WilsonBeatCount(const CCaseReadState& state)
{
    const int64_t length = analysis::FileLength(CCaseReadStateDoor::Paths(state).beats[kWilsonLeads]);
    // Counts whole records in the same way as ReadBeatList, but from the file length alone, and
    // gives 0 when there is no file.
    return length > 0 ? static_cast<int>(std::min<int64_t>(length / kRecordSize, INT32_MAX)) : 0;
}
