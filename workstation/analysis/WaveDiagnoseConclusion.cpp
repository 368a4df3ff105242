// CWaveDiagnose: the conclusion of a case. The first sentence counts the
// beats of the beat-record file by class; the statements come from the
// interpretation rules and the conclusion file of the interface language.
#include "workstation/analysis/CWaveDiagnose.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/BeatIndexEntry.h"
#include "workstation/analysis/ConclusionFile.h"
#include "workstation/analysis/InterpretationRules.h"
#include "workstation/analysis/LeadSignal.h"
#include "workstation/analysis/LittleEndian.h"
#include "workstation/core/CLanguage.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns one measured beat into the conclusion text, along with the lead measures, QRS shape
// strings and rule flags that go with it. MakeConclusion drives the run: it counts the beats,
// measures the leads, clears global P and T values that no lead supports, spells the QRS shapes,
// then evaluates the rules and loads the texts for the flags they set. The measures must be filled
// before the shapes, and the shapes before the rules, since each step reads the one before. With
// three channels or fewer the run ends after the measuring, so the text is the beat sentence
// alone.
constexpr int kRecordsPerBlock = 100;

struct BeatClassCounts {
    int64_t total = 0;
    int64_t normal = 0;    // class 1
    int64_t wide = 0;      // class 2
    int64_t premature = 0; // class 3
};

// Counts the whole records of a beat-record file of `length` bytes by
// class, reading at most one block of records at a time. Results: false
// when the file cannot be read.
bool CountBeatClasses(int64_t length, const BeatFileRead& read, BeatClassCounts& counts)
{
    counts = BeatClassCounts {};
    if (length < 0)
        return false;
    // The division drops an incomplete record at the end of the file. A length of 0 is no failure:
    // it gives zero counts and a true result.
    counts.total = length / static_cast<int64_t>(BeatRecord::kSize);
    std::vector<uint8_t> block(static_cast<size_t>(kRecordsPerBlock) * BeatRecord::kSize);
    for (int64_t first = 0; first < counts.total; first += kRecordsPerBlock) {
        // The last block may be short: 250 records are read as 100, 100 and 50.
        const int64_t n = std::min<int64_t>(kRecordsPerBlock, counts.total - first);
        const size_t bytes = static_cast<size_t>(n) * BeatRecord::kSize;
        // A short read counts as a failure too. The counts are then partly filled, and
        // BeatCountSentence discards them.
        if (read(first * static_cast<int64_t>(BeatRecord::kSize), block.data(), bytes) != static_cast<int64_t>(bytes))
            return false;
        for (int64_t i = 0; i < n; ++i) {
            switch (le::GetI32(block.data(), static_cast<size_t>(i) * BeatRecord::kSize)) {
            case kBeatNormal:
                ++counts.normal;
                break;
            case kBeatWide:
                ++counts.wide;
                break;
            case kBeatPremature:
                ++counts.premature;
                break;
            // Other classes still count in the total, so the three class counts may add up to less
            // than it.
            default:
                break;
            }
        }
    }
    return true;
}

// Results: the first sentence, ended by CR LF. Premature beats are named
// before wide ones.
std::string BeatSentence(const BeatClassCounts& c)
{
    std::string s;
    const auto part = [&](const char* separator, const char* key, int64_t count) {
        s.append(separator).append(g_language.GetString(key)).append(BeatCountText(count));
    };
    // Total and normal are written even when they are 0, while premature and wide beats appear
    // from a count of 1.
    part("", "IDS_TXT_001", c.total);
    part(",", "IDS_TXT_003", c.normal);
    if (c.premature > 0)
        part(",", "IDS_TXT_324", c.premature);
    if (c.wide > 0)
        part(",", "IDS_TXT_325", c.wide);
    return s.append(".\r\n");
}

// Adds one letter of a QRS shape by wave size: nothing below 30 uV, the small form from 30 to 500,
// the large form above 500. A deflection against the expected direction comes out negative and
// adds nothing.
void AppendShapeWave(std::string& s, int32_t amp_uV, bool positive, const char* small, const char* large)
{
    // Widened to 64 bits before the sign change, so that even the lowest 32-bit value can be
    // negated. A Q of -600 becomes 600 and gives "Q".
    const int64_t v = positive ? int64_t {amp_uV} : -int64_t {amp_uV};
    if (v > 500)
        s += large;
    else if (v >= 30)
        s += small;
}

} // namespace

std::string BeatCountSentence(int64_t length, const BeatFileRead& read)
{
    BeatClassCounts counts;
    // An unreadable file gives an empty string, whereas an empty file gives a sentence with zero
    // counts.
    return CountBeatClasses(length, read, counts) ? BeatSentence(counts) : std::string();
}

std::string BeatCountSentence(const std::string& beatPath)
{
    analysis::CReadOnlyFile file;
    if (!file.Open(beatPath))
        return std::string();
    return BeatCountSentence(file.Length(), [&file](int64_t offset, void* buffer, size_t bytes) {
        return file.ReadAt(offset, buffer, bytes);
    });
}

void CWaveDiagnose::MakeConclusion(const int16_t* beat, const WavePoints* leadPoints, LeadMeasure* measures,
                                   GlobalMeasure& global, QrsShapes& shapes, std::string& conclusion,
                                   StatementFlags* flagsOut)
{
    const int ch = m_nChannels;
    StatementFlags flags {};
    // Cleared before the first early return, so a caller never sees flags of an earlier run.
    if (flagsOut != nullptr)
        flagsOut->fill(0);
    if (beat == nullptr || leadPoints == nullptr || measures == nullptr) {
        conclusion.clear();
        return;
    }
    const RateLimits limits {m_interpretation.Bradycardia, m_interpretation.Tachycardia};
    const int male = m_interpretation.MaleFlag();

    // The beats counted are those of the lead system measured.
    conclusion = BeatCountSentence(m_paths.beats[LeadSystemIndex(m_nLeadSystem)]);

    // Fields a lead does not reach must not keep the values of an earlier run.
    std::fill(measures, measures + ch, LeadMeasure {});
    MeasureWaves(beat, leadPoints, measures);

    // Equal on and off points mean that the lead has no such wave. One lead with the wave is
    // enough to keep the global values.
    int withP = 0;
    int withT = 0;
    for (int k = 0; k < ch; ++k) {
        if (leadPoints[k].m_nPOn != leadPoints[k].m_nPOff)
            ++withP;
        if (leadPoints[k].m_nTOn != leadPoints[k].m_nTOff)
            ++withT;
    }
    if (withP == 0) {
        global.m_nPDur = 0;
        global.m_nPR = 0;
        global.m_nPAxis = 0;
    }
    // QT and its corrected value end at the T offset, so they go together with the T wave.
    if (withT == 0) {
        global.m_nTDur = 0;
        global.m_nQTDur = 0;
        global.m_nQTCDur = 0;
        global.m_nTAxis = 0;
    }
    // On this path shapes keeps what the caller had in it and the returned flags stay zero.
    if (ch <= 3)
        return;

    BuildQrsShapes(measures, shapes);
    // The rules read 12 leads; a run of fewer channels lends them empty
    // ones, which hold no signal as a flat lead holds none.
    LeadMeasure standard[lead::kStandard];
    std::copy(measures, measures + std::min(ch, lead::kStandard), standard);
    uint32_t withoutSignal = LeadsWithoutSignal(beat, ch);
    // Bit k stands for lead k. With 8 channels bits 8 to 11 are added; with 12 or more the loop
    // does not run.
    for (int k = ch; k < lead::kStandard; ++k)
        withoutSignal |= 1u << k;
    EvaluateRules(standard, global, limits, shapes, male, flags, withoutSignal);
    if (flagsOut != nullptr)
        *flagsOut = flags;

    std::string statements;
    LoadStatementTexts(flags, statements);
    // The setting governs the text alone: the flags have already been handed out above.
    if (m_interpretation.SetConclusion != 0)
        conclusion += statements;
}

// Spells each lead's QRS in letters from its amplitudes. R 200, S -900 and R' 600 give "rSR'". A
// single negative wave of -800 is stored as both Q and S, so it reads "QS".
void CWaveDiagnose::BuildQrsShapes(const LeadMeasure* measures, QrsShapes& shapes) const
{
    for (int k = 0; k < std::min(m_nChannels, analysis::kMaxChannels); ++k) {
        const LeadMeasure& m = measures[k];
        std::string s;
        AppendShapeWave(s, m.m_nQAmp, false, "q", "Q");
        AppendShapeWave(s, m.m_nRAmp, true, "r", "R");
        AppendShapeWave(s, m.m_nSAmp, false, "s", "S");
        AppendShapeWave(s, m.m_nR2Amp, true, "r'", "R'");
        AppendShapeWave(s, m.m_nS2Amp, false, "s'", "S'");
        // The copy below brings no terminator, so the zeros written here end the string. Seven
        // characters need kShapeSize to be at least 8.
        std::memset(shapes.m_szShape[k], 0, QrsShapes::kShapeSize);
        std::memcpy(shapes.m_szShape[k], s.data(), s.size()); // at most 7 characters
    }
}

void CWaveDiagnose::EvaluateRules(const LeadMeasure* measures, GlobalMeasure global, const RateLimits& limits,
                                  const QrsShapes& shapes, int male, StatementFlags& flags)
{
    // A mask of 0 marks no lead as being without signal.
    EvaluateRules(measures, global, limits, shapes, male, flags, 0);
}

void CWaveDiagnose::EvaluateRules(const LeadMeasure* measures, GlobalMeasure global, const RateLimits& limits,
                                  const QrsShapes& shapes, int male, StatementFlags& flags, uint32_t withoutSignal)
{
    // The rule groups share this run, and with it the same measures, mask and flags.
    rules::RuleRun run(measures, withoutSignal, flags);
    rules::EvaluateRhythmRules(run, global, limits, shapes, male);
    rules::EvaluateChestQWaveRules(run);
    rules::EvaluateQWaveLocalisationRules(run);
    rules::EvaluateStDepressionRules(run);
    rules::EvaluateTWaveRules(run);
}

// Appends to buffer, and leaves it as it was when there is no path or the file cannot be opened or
// read.
void CWaveDiagnose::LoadStatementTexts(const StatementFlags& flags, std::string& buffer)
{
    const std::string path = ConclusionFilePath();
    if (path.empty())
        return;
    analysis::CReadOnlyFile file;
    if (!file.Open(path))
        return;
    const size_t want = static_cast<size_t>(std::min<int64_t>(file.Length(), kConclusionFileReadLimit));
    std::string text(want, '\0');
    const int64_t got = want > 0 ? file.ReadAt(0, text.data(), want) : 0;
    if (got < 0)
        return;
    // Cuts off the zero fill that a short read leaves at the end.
    text.resize(static_cast<size_t>(got));
    // The second argument tells whether text holds the whole file: it is false when the read limit
    // cut the file or the read came back short.
    AppendStatementTexts(
        text, file.Length() <= static_cast<int64_t>(kConclusionFileReadLimit) && got == static_cast<int64_t>(want),
        flags, buffer);
}
