/*
 * Prepares analysis runs and drives the re-analysis of a stored recording. BeginAnalysis must come
 * first: it fixes the lead system and channel count, sizes and clears the rings and resets
 * corrector, filters and detector. Reanalyse then reads the raw file in runs of blocks with their
 * pace marks, and either feeds the detector alone or hands the blocks to a StoredFront that
 * rebuilds the analysis copy. Both paths share the object's rings and counters, so a second run
 * needs a new BeginAnalysis.
 */
#include "workstation/analysis/CWaveAnalyze.h"

#include "workstation/analysis/AnalysisFileIo.h"
#include "workstation/analysis/CAnalysisReporter.h"
#include "workstation/analysis/FilterCoefficients.h"
#include "workstation/analysis/LittleEndian.h"
#include "workstation/analysis/StoredFront.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

std::atomic<int> g_bNeedBaseline {0};

namespace {

// A stored recording shorter than this is not analysed.
constexpr int kMinStoredRecording_ms = 6000;
// Blocks of the raw recording (and their pace marks) read with one call.
constexpr int kBlocksPerRead = 16;
// A re-analysis of a recording from this length on runs the stages before
// the detector on a thread of their own; for shorter ones starting it and
// the larger rings cost more than the overlap gains.
constexpr int kThreadedRecording_ms = 60000;

} // namespace

CWaveAnalyze::CWaveAnalyze(const CasePaths& paths, const AnalysisSettings& settings, CAnalysisReporter* reporter)
    : m_paths(paths), m_settings(settings), m_reporter(reporter ? reporter : &NullAnalysisReporter())
{
    m_analyze.SetFiles(m_paths.beatIndex, m_paths.filtered);
    m_analyze.SetReclassifyLimits(m_settings.FilterPerRate, m_settings.FilterLongRR);
    m_analyze.SetReporter(m_reporter);
    ConfigureFilters();
}

CWaveAnalyze::~CWaveAnalyze() = default;

void CWaveAnalyze::Log(const std::string& text) const
{
    m_reporter->Log(text);
}

int CWaveAnalyze::DelayEmg() const
{
    return m_settings.EmgType == 0 ? 16 : 12;
}

int CWaveAnalyze::DelayPower() const
{
    return m_nMainsType == 0 ? 1 : 3;
}

int CWaveAnalyze::ChainCopyStart() const
{
    // The stages ahead of the output: 8 samples of pace look-ahead, the
    // baseline warm-up, the EMG delay and the output warm-up.
    return kCopyStartInput - kPaceWindow - kBaselineWarmUp - DelayEmg() - (kOutputWarmUp + 1);
}

void CWaveAnalyze::BeginAnalysis(int leadSystem, int channels, int mainsType, int filterMethod, int baseFilterOn,
                                 int powerFilterOn, int emgFilterOn, int detectLead, int /*reserved*/, int writeFiles)
{
    // Set before anything else, since the mid-scale and the choice of output files below depend on
    // it.
    m_nLeadSystem = LeadSystemIndex(leadSystem);
    m_nMidScale = static_cast<int16_t>(m_nLeadSystem == 1 ? analysis::kFrankMidScale : analysis::kWilsonMidScale);
    m_nChannels = std::clamp(channels, 1, analysis::kMaxChannels);
    m_nFrames = m_nAnaInd = m_nBaseInd = m_nDetInd = m_nOutput = 0;
    m_nCurR = m_nPrevR = 0;
    m_useSegment = m_segmentReady = false;
    m_nSegStart = m_nBlockFill = m_nEmgInd = 0;
    m_nSegStage = -1;
    m_nSegPos = 0;
    m_nBeatSlot = -1;
    m_paceHold = false;
    m_copyWriteFailed = false;
    m_createFailed = false;
    m_writeFailure = {};

    const size_t ch = static_cast<size_t>(m_nChannels);
    // An earlier threaded re-analysis may have left larger rings; the assignments below bring them
    // back to kRing rows, and the flag has to agree with that.
    m_threadedRings = false;
    m_paceMarks.assign(kRing, 0);
    m_raw.assign(kRing * ch, 0);
    m_repaired.assign(kRing * ch, 0);
    m_detRing.assign(kRing * ch, 0);
    m_emgRing.assign(kRing * ch, 0);
    m_detInput.assign(kRing * ch, 0);
    m_segPower.assign(kSegment * ch, 0);
    m_segEmg.assign(kSegment * ch, 0);
    m_segBoth.assign(kSegment * ch, 0);
    m_segOutA.assign(kSegment * ch, 0);
    m_segOutB.assign(kSegment * ch, 0);
    m_segOutC.assign(kSegment * ch, 0);
    m_block.assign(kBlock * ch, 0);
    m_blockBytes.assign(kBlock * ch * 2, 0);

    m_nMainsType = mainsType;
    m_nFilterMethod = filterMethod;
    SetBaseFilterOn(baseFilterOn);
    SetPowerFilterOn(powerFilterOn);
    SetEmgFilterOn(emgFilterOn);
    m_writeFiles = writeFiles;

    // Emptying the files also steers Reanalyse, which finds no data in them and runs the whole
    // chain. With writeFiles at 0, files that hold data stay and can shorten or skip the
    // re-analysis.
    if (m_writeFiles) {
        if (!analysis::CreateEmptyFile(m_paths.filtered[m_nLeadSystem]))
            Log("Cannot create the analysis copy " + m_paths.filtered[m_nLeadSystem]);
        if (!analysis::CreateEmptyFile(m_paths.beatIndex[m_nLeadSystem]))
            Log("Cannot create the beat index " + m_paths.beatIndex[m_nLeadSystem]);
    }

    BaselineCorrect(nullptr, nullptr, 0, 1, m_nChannels);
    // Has to follow the assignments of channels, mid-scale, mains type and method, all of which it
    // reads.
    ConfigureFilters();
    // Every copy this run makes comes from the filter chain, whatever the
    // switches; Reanalyse changes the shift when it only detects.
    m_analyze.Init(m_nChannels, detectLead, m_writeFiles, ChainCopyStart());
}

bool CWaveAnalyze::UseThreadedRings()
{
    // Resizing clears the rings and changes which row an index falls on, so samples already stored
    // would be lost.
    if (m_nFrames != 0)
        return false;
    const size_t ch = static_cast<size_t>(m_nChannels);
    m_paceMarks.assign(kThreadedFrontRing, 0);
    for (std::vector<int16_t>* ring : {&m_raw, &m_repaired, &m_emgRing, &m_detInput})
        ring->assign(kThreadedFrontRing * ch, 0);
    // Last: every ring has its rows by now.
    m_threadedRings = true;
    return true;
}

void CWaveAnalyze::GetHeartRate(int* rate) const
{
    if (rate)
        *rate = m_analyze.m_nHeartRate;
}

void CWaveAnalyze::ConfigureFilters()
{
    // The order matters: SetChannels drops the coefficients, and SetCoefficients fills the
    // histories with the mid-scale, so both settings come before the load. Reloading also clears
    // what an earlier run left in the histories.
    for (CDynFilter* f : {&m_filterPower, &m_filterPowerSeg, &m_filterEmg, &m_filterEmgSeg}) {
        f->SetChannels(m_nChannels);
        f->SetRate(analysis::kSampleRate_Hz);
        f->SetMidScale(m_nMidScale);
    }
    const FilterCoefficientSet& emg = EmgCoefficientsFor(m_settings.EmgType);
    m_filterEmg.EnableIIR(1);
    m_filterEmg.SetCoefficients(emg.count, emg.a, emg.b);
    // The segment filter takes the 36 Hz set whatever EmgType says; only the running filter
    // follows the setting.
    const FilterCoefficientSet& emg36 = EmgCoefficients36Hz();
    m_filterEmgSeg.EnableIIR(1);
    m_filterEmgSeg.SetCoefficients(emg36.count, emg36.a, emg36.b);
    if (m_nFilterMethod == 0) {
        const FilterCoefficientSet& power = PowerCoefficientsFor(m_nMainsType);
        for (CDynFilter* f : {&m_filterPower, &m_filterPowerSeg}) {
            f->EnableIIR(1);
            f->SetCoefficients(power.count, power.a, power.b);
        }
    } else {
        // A disabled filter returns 0 from Filter and writes nothing to its output.
        m_filterPower.EnableIIR(0);
        m_filterPowerSeg.EnableIIR(0);
    }
}

void CWaveAnalyze::BaselineCorrect(const int16_t* in, int16_t* out, int mode, int reset, int channels)
{
    // A reset wins over the sample: nothing is corrected in that call, and null pointers are fine.
    if (reset) {
        m_baseline.Reset();
        return;
    }
    if (in && out)
        m_baseline.Correct(in, out, mode, channels);
}

void CWaveAnalyze::Reanalyse(int /*unused*/)
{
    const int ch = m_nChannels;
    const int ls = m_nLeadSystem;
    if (m_raw.empty()) {
        Log("Re-analysis without BeginAnalysis");
        return;
    }
    std::vector<uint8_t> rawBytes(static_cast<size_t>(kBlock) * ch * 2, 0);
    std::vector<int16_t> block(static_cast<size_t>(kBlock) * ch, 0);
    uint8_t pace[kBlock] = {};

    const std::string& rawPath = m_paths.raw[ls];
    const int64_t rawLength = analysis::FileLength(rawPath);
    // Counts one sample per millisecond: 12 channels need 12 * 2 * 6000 = 144000 bytes.
    if (rawLength < static_cast<int64_t>(ch) * 2 * kMinStoredRecording_ms) {
        m_reporter->ShowMessage("IDS_TXT_1025");
        return;
    }
    if (rawLength > kMaxRecordingBytes) {
        m_reporter->ShowMessage(kRecordingTooLongText);
        Log("Not analysed: the raw recording " + rawPath + " is longer than " + std::to_string(kMaxRecordingBytes) +
            " bytes");
        return;
    }

    m_reporter->ShowProgressBar(true);
    m_reporter->SetProgressRange(0, 100);
    m_reporter->SetStatusText("IDS_TXT_337", ch > 3 ? "ECG" : "VCG");
    m_reporter->SetProgressStep(5);

    const std::string& copyPath = m_paths.filtered[ls];
    const std::string& indexPath = m_paths.beatIndex[ls];
    const bool copyExisted = analysis::FileHasData(copyPath);
    const bool indexExisted = analysis::FileHasData(indexPath);
    // Three cases: with data in both files nothing is analysed; with only the copy present the
    // detector runs alone on the raw samples; without the copy the whole chain runs and writes it.
    if (!(copyExisted && indexExisted)) {
        analysis::CReadOnlyFile raw;
        analysis::CReadOnlyFile paceFile;
        if (!raw.Open(rawPath)) {
            Log("Cannot open the raw recording " + rawPath);
        } else {
            // Not fatal: pace is written only while this file is open, so it keeps its initial
            // zeros.
            if (!paceFile.Open(m_paths.pace[ls]))
                Log("No pace marks in " + m_paths.pace[ls] + "; none assumed");
            if (!copyExisted && !analysis::CreateEmptyFile(copyPath)) {
                // errno is taken before Log, which could change it. The run goes on, and
                // WriteFailed reports the loss afterwards.
                NoteWriteFailure(copyPath, errno);
                m_createFailed = true;
                Log("Cannot create the analysis copy " + copyPath);
            }
            if (!indexExisted && !analysis::CreateEmptyFile(indexPath)) {
                NoteWriteFailure(indexPath, errno);
                m_createFailed = true;
                Log("Cannot create the beat index " + indexPath);
            }
            BaselineCorrect(nullptr, nullptr, 0, 1, ch);
            if (copyExisted) {
                // Detection runs on the raw samples. A byte copy of the raw
                // file is indexed as it is; a copy the chain made starts
                // where the chain's output reached the file.
                const bool rawCopy = analysis::FileLength(copyPath) == rawLength;
                // Comparing lengths is enough, because a copy made by the chain starts late and
                // holds whole blocks only, so it is shorter than the raw file.
                m_analyze.m_nShiftSamples = rawCopy ? 0 : ChainCopyStart();
            }
            // Runs of blocks are read at once; each block is analysed and
            // reported as if read alone.
            const int64_t blockBytes = static_cast<int64_t>(rawBytes.size());
            // No larger than the recording: fresh memory costs page faults.
            const int64_t runBlocks = std::clamp<int64_t>((rawLength + blockBytes - 1) / blockBytes, 1, kBlocksPerRead);
            // blockBytes was taken from the size before this call, when the buffer held one block.
            // At 12 channels a block is 24000 bytes, so a 144000-byte recording is read as 6
            // blocks and a long one 16 at a time.
            rawBytes.resize(static_cast<size_t>(blockBytes * runBlocks));
            std::vector<uint8_t> paceRun(static_cast<size_t>(kBlock * runBlocks));
            int64_t rawOffset = 0;
            std::optional<StoredFront> front;
            if (!copyExisted) {
                // The length test comes first, so short recordings keep their small rings. The
                // rings must have grown before the front is created, as growing replaces the
                // memory it works on.
                const bool threaded =
                    rawLength >= static_cast<int64_t>(ch) * 2 * kThreadedRecording_ms && UseThreadedRings();
                front.emplace(*this, ReadSwitches(Chain::Stored), threaded);
            }
            for (bool more = true; more;) {
                const int64_t run = raw.ReadAt(rawOffset, rawBytes.data(), rawBytes.size());
                if (run <= 0)
                    break;
                // A short read is the last one. If the recording ends exactly on a full read, the
                // next read returns 0 and leaves the loop.
                more = run == static_cast<int64_t>(rawBytes.size());
                // The pace marks of the run's blocks, as far as the file has them.
                int64_t paceLeft = 0;
                // Pace marks take one byte per sample: at 12 channels, raw offset 384000 is block
                // 16 and pace offset 16000. This must be read before the inner loop advances
                // rawOffset.
                if (paceFile.IsOpen())
                    paceLeft = std::max<int64_t>(
                        paceFile.ReadAt(rawOffset / blockBytes * kBlock, paceRun.data(), paceRun.size()), 0);
                for (int64_t first = 0; first < run; first += blockBytes) {
                    const int64_t got = std::min(blockBytes, run - first);
                    rawOffset += got;
                    m_reporter->SetProgressPos(
                        static_cast<int>(static_cast<double>(rawOffset) * 100.0 / static_cast<double>(rawLength)));
                    if (paceFile.IsOpen()) {
                        // If 2500 marks are left, the blocks take 1000, 1000, 500 and then 0.
                        const int64_t paceGot = std::clamp<int64_t>(paceLeft, 0, kBlock);
                        std::copy_n(paceRun.begin() + static_cast<ptrdiff_t>(first / blockBytes * kBlock), paceGot,
                                    pace);
                        paceLeft -= paceGot;
                        // Past the end of a short pace file there are no marks:
                        // the last block's must not repeat.
                        std::fill(pace + paceGot, pace + kBlock, uint8_t {0});
                    }
                    // Bytes of an incomplete last sample are dropped: 5000 bytes at 12 channels
                    // make 208 samples.
                    const int samples = static_cast<int>(got / 2 / ch);
                    if (copyExisted) {
                        le::DecodeSamples(rawBytes.data() + first, block.data(), static_cast<size_t>(samples) * ch);
                        for (int i = 0; i < samples; ++i)
                            DetectStoredSample(&block[static_cast<size_t>(i) * ch], pace[i]);
                    } else {
                        // Samples, pace marks and count must all be in place before Submit hands
                        // the run over; each block asks for a new run.
                        StoredRun& next = front->NextRun();
                        le::DecodeSamples(rawBytes.data() + first, next.samples.data(),
                                          static_cast<size_t>(samples) * ch);
                        std::copy_n(pace, samples, next.pace);
                        next.count = samples;
                        front->Submit();
                    }
                }
            }
            // Reached after a short read and after a failed one alike, so every front that was
            // created is finished.
            if (front)
                front->Finish();
        }
    }

    m_reporter->ShowProgressBar(false);
    m_reporter->SetStatusText("", "");
}

void CWaveAnalyze::ResetDetector()
{
    // Trimming first keeps beats beyond the copy's end out of the reclassification.
    m_analyze.TrimBeatIndex();
    m_analyze.ReclassifyBeats();
}

int CWaveAnalyze::GetBeatCount() const
{
    const int64_t length = analysis::FileLength(m_paths.beatIndex[m_nLeadSystem]);
    if (length <= 0)
        return 0;
    // Rounds down, so an incomplete last entry is not counted: 100 bytes hold 3 beats of 28 bytes.
    return static_cast<int>(length / static_cast<int64_t>(BeatIndexEntry::kSize));
}
