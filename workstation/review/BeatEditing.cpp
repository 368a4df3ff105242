/*
 * Edits beat records as an array in memory: the whole file is decoded, one record is changed,
 * added or removed, and the array is encoded and written back. RR and RR percent of up to two
 * following beats are worked out again, because both are relative to the beat before. A new beat
 * gets wave points from the samples around it when they can be read. Refreshing the summary and
 * recounting the conclusion's first line are separate steps that read the beat file after it was
 * rewritten.
 */
#include "workstation/review/BeatEditing.h"

#include "platform/AtomicFile.h"
#include "workstation/analysis/BeatIndexEntry.h"
#include "workstation/analysis/BeatRecord.h"
#include "workstation/analysis/CCalcCom.h"
#include "workstation/analysis/CWaveDiagnose.h"
#include "workstation/core/CLanguage.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/core/CaseDataReads.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

constexpr size_t kMaxBeatFileBytes = size_t {200000} * BeatRecord::kSize;

// The position in lead item 0 stands for the whole beat; the distances between beats below use no
// other lead.
int Position(const BeatRecord& r)
{
    return r.m_items[0].m_nRPos;
}

// The wave points of a new beat from its 1000-sample window, when the
// recording holds 400 samples before and 600 after it.
void MeasureNewBeat(const std::string& samplePath, int leadCount, BeatRecord& record)
{
    const int s = Position(record);
    std::error_code error;
    const auto bytes = std::filesystem::file_size(samplePath, error);
    // Two bytes a sample, leads interleaved: 24000 bytes of 12 leads are 1000 frames. A size that
    // cannot be read counts as 0 frames, which ends the measurement below.
    const int64_t frames = error ? 0 : static_cast<int64_t>(bytes / (2ULL * static_cast<uint64_t>(leadCount)));
    // The window runs from s - 400 to s + 599, so s = 400 in 1000 frames just fits. Otherwise the
    // record keeps the bare positions the caller gave it.
    if (s <= 399 || s + 600 > frames)
        return;
    std::vector<int16_t> window(static_cast<size_t>(CWaveDiagnose::kBeatSamples) * leadCount);
    const uint32_t want = static_cast<uint32_t>(window.size() * 2);
    if (ReadSampleBlock(samplePath, window.data(), static_cast<uint32_t>((s - 400) * 2 * leadCount), want, leadCount) !=
        want)
        return;
    CWaveDiagnose diagnose;
    diagnose.Init(leadCount > 3 ? 0 : 1, leadCount);
    GlobalMeasure global;
    diagnose.FindWavePoints(window.data(), static_cast<int16_t>(record.m_nRR), global);
    WavePoints points[18];
    for (int k = 0; k < leadCount && k < 18; ++k)
        points[k] = global.Points();
    BeatIndexEntry entry;
    entry.m_nRPos = s;
    entry.m_nRR = static_cast<int16_t>(std::clamp(record.m_nRR, 0, 32767));
    entry.m_nRRPercent = static_cast<int16_t>(std::clamp(static_cast<int>(record.m_dRRPercent), 0, 32767));
    entry.m_nClass = record.m_nClass;
    // The entry carries RR and percent limited to 16 bits, an RR of 40000 as 32767; the full
    // values are kept here and put back after the call.
    const int rr = record.m_nRR;
    const double percent = record.m_dRRPercent;
    diagnose.FillBeatRecord(window.data(), record, entry, points);
    record.m_nRR = rr;
    record.m_dRRPercent = percent;
    record.m_nQrsWidth = record.m_items[0].m_sQrsOff - record.m_items[0].m_sQrsOn;
}

} // namespace

int BeatKindForKey(char key)
{
    static const char kKeys[] = "UNVSLMRDO";
    const char* at = std::strchr(kKeys, key);
    // strchr also finds the closing NUL, hence the separate test. 'V' gives 2, a small 'v' gives
    // -1.
    return key != '\0' && at != nullptr ? static_cast<int>(at - kKeys) : -1;
}

bool EditBeatFile(const std::string& beatPath, const std::string& samplePath, int leadCount, BeatEdit op, int index,
                  int kind, int sample)
{
    if (leadCount < 1 || leadCount > 18)
        return false;
    std::string data;
    const FileReadResult read = ReadWholeFile(beatPath, data, nullptr, kMaxBeatFileBytes);
    // Only an insert may start without a file; its first beat then creates it.
    if (read == FileReadResult::Error || (read == FileReadResult::Missing && op != BeatEdit::Insert))
        return false;
    // The division counts whole records; bytes of an incomplete last one are not decoded and so
    // not written back.
    std::vector<BeatRecord> records(data.size() / BeatRecord::kSize);
    for (size_t i = 0; i < records.size(); ++i)
        records[i] = BeatRecord::Decode(reinterpret_cast<const uint8_t*>(data.data()) + i * BeatRecord::kSize);
    const int count = static_cast<int>(records.size());

    switch (op) {
    case BeatEdit::Relabel:
        if (index < 0 || index >= count)
            return false;
        records[static_cast<size_t>(index)].m_nClass = kind;
        break;
    case BeatEdit::Delete: {
        if (index < 0 || index >= count)
            return false;
        const BeatRecord gone = records[static_cast<size_t>(index)];
        if (index + 1 < count) {
            BeatRecord& next = records[static_cast<size_t>(index + 1)];
            // The percent goes first, as it needs the old RR of the next beat. The RR before the
            // deleted beat is implied by its percent: with RR 400 at 50 % and a next RR of 1200,
            // the result is 1600 * 50 / 400 = 200 %, which is 1600 against 800.
            next.m_dRRPercent =
                static_cast<double>(gone.m_nRR + next.m_nRR) * gone.m_dRRPercent / std::max(gone.m_nRR, 1);
            next.m_nRR = gone.m_nRR + next.m_nRR;
            if (index + 2 < count) {
                BeatRecord& after = records[static_cast<size_t>(index + 2)];
                after.m_dRRPercent = after.m_nRR * 100.0 / std::max(next.m_nRR, 1);
            }
        }
        records.erase(records.begin() + index);
        break;
    }
    case BeatEdit::Insert: {
        if (index < 0 || index > count || sample < 0)
            return false;
        // The beat before serves as the template, at index 0 the first record, so fields not set
        // below come from a neighbour.
        BeatRecord beat = count > 0 ? records[static_cast<size_t>(std::max(index - 1, 0))] : BeatRecord {};
        if (index > 0) {
            const int previous = Position(records[static_cast<size_t>(index - 1)]);
            // beat.m_nRR is still the previous beat's RR here, so the percent must come before the
            // new RR. Previous beat at 5000 with RR 800, sample 5600: 75 % and RR 600.
            beat.m_dRRPercent = (sample - previous) * 100.0 / std::max(beat.m_nRR, 1);
            beat.m_nRR = sample - previous;
        } else {
            beat.m_dRRPercent = 100.0;
            beat.m_nRR = 1000;
        }
        for (int k = 0; k < 18; ++k) {
            // The neighbour's wave points must not stay in the new beat when MeasureNewBeat
            // returns early.
            beat.m_items[k] = BeatLeadItem {};
            if (k < leadCount)
                beat.m_items[k].m_nRPos = sample;
        }
        std::fill(std::begin(beat.m_sST60), std::end(beat.m_sST60), 0);
        beat.m_nClass = kind;
        MeasureNewBeat(samplePath, leadCount, beat);
        // Set again because the measurement passes the whole record to FillBeatRecord.
        beat.m_nClass = kind;
        if (index < count) {
            BeatRecord& next = records[static_cast<size_t>(index)];
            // Continuing with sample 5600 and RR 600, a next beat at 6400 gets RR 800 and 133.3 %.
            // The beat after it keeps its RR, but its percent changes with the new RR of the next
            // one.
            next.m_dRRPercent = (Position(next) - sample) * 100.0 / std::max(beat.m_nRR, 1);
            next.m_nRR = Position(next) - sample;
            if (index + 1 < count) {
                BeatRecord& after = records[static_cast<size_t>(index + 1)];
                after.m_dRRPercent = (Position(after) - Position(next)) * 100.0 / std::max(next.m_nRR, 1);
            }
        }
        // Comes last, because the indices above count in the array without the new beat.
        records.insert(records.begin() + index, beat);
        break;
    }
    }

    std::string out(records.size() * BeatRecord::kSize, '\0');
    for (size_t i = 0; i < records.size(); ++i)
        records[i].Encode(reinterpret_cast<uint8_t*>(out.data()) + i * BeatRecord::kSize);
    return WriteFileAtomically(beatPath, out);
}

int RefreshCaseSummary(const CasePaths& paths, int leadCount)
{
    const int system = leadCount > 3 ? kWilsonLeads : kFrankLeads;
    CCalcCom calc(leadCount, paths);
    calc.Calc(paths.beats[system], paths.filtered[system], system == kWilsonLeads ? "Wilson" : "Frank");
    if (!calc.SaveSummary(paths.summary[system]))
        return -1;
    return calc.Summary().m_nBeats;
}

std::string RecountConclusion(const std::string& conclusion, const CCaseFileSet& files, const std::string& beatPath)
{
    const std::string lead = g_language.GetString("IDS_TXT_001");
    // An empty lead text would match every conclusion, so it is refused like a first line that
    // differs.
    if (lead.empty() || conclusion.compare(0, lead.size(), lead) != 0 || !files.Has(beatPath))
        return conclusion;
    const std::string sentence = BeatCountSentence(
        static_cast<int64_t>(files.Length(beatPath)), [&](int64_t offset, void* buffer, size_t bytes) {
            return static_cast<int64_t>(files.ReadAt(beatPath, static_cast<uint64_t>(offset), buffer, bytes));
        });
    if (sentence.empty())
        return conclusion;
    // The sentence's own CR LF replaces the line's end, whichever it was.
    const size_t end = conclusion.find('\n');
    // A conclusion of one line without a line end is replaced as a whole.
    return sentence + (end == std::string::npos ? std::string() : conclusion.substr(end + 1));
}
