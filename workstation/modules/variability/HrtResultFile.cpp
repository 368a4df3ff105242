/*
 * Turns turbulence results into a fixed 456-byte record and back, and decides whether a stored
 * record can be reused. Results go from CCalcHRT into HrtFileContents and from there to bytes.
 * MakeHrtFile and LoadOrMakeHrtFile compute and write in one go; FindHrtFile only reads or
 * computes, and its outcome and contents then go to StoreHrtFile, which changes the case. The
 * current event lives in the CCalcHRT object, so taking a stored record or stepping also moves
 * that object.
 */
#include "workstation/modules/variability/HrtResultFile.h"

#include "workstation/analysis/LittleEndian.h"
#include "platform/AtomicFile.h"
#include "workstation/casestore/CaseReadStateFiles.h"
#include "workstation/casestore/StagedCaseFolder.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace {

void PutWindow(uint8_t* p, size_t off, const HrtFileContents::Window& window)
{
    for (size_t k = 0; k < window.size(); ++k)
        le::PutU32(p, off + 4 * k, window[k]);
}

HrtFileContents::Window GetWindow(const uint8_t* p, size_t off)
{
    HrtFileContents::Window window {};
    for (size_t k = 0; k < window.size(); ++k)
        window[k] = le::GetU32(p, off + 4 * k);
    return window;
}

// Copies a window that holds all 23 values; anything else stays zero.
void TakeWindow(const std::vector<uint32_t>& values, HrtFileContents::Window& window)
{
    // The array has a fixed length, so copying a longer vector would write past its end, and a
    // shorter one would leave a half-filled window.
    if (values.size() == window.size())
        std::copy(values.begin(), values.end(), window.begin());
}

// Shared by the averaged window and single events, so both get their values by the same steps.
// When CalcMeanInterval fails, heartRate and deviation keep what result already held, which is why
// callers pass a fresh one.
void CalcWindowResult(CCalcHRT& calc, const std::vector<uint32_t>& rr, int firstRecord, HrtResult& result)
{
    calc.CalcOnset(rr, result.to, kHrtPrematurePos);
    int start = 0;
    calc.CalcSlope(rr, result.ts, result.intercept, start, kHrtPrematurePos);
    result.slopeStart = start;
    int heartRate = 0;
    double deviation = 0.0;
    if (calc.CalcMeanInterval(rr, firstRecord, heartRate, deviation)) {
        result.heartRate = heartRate;
        result.deviation = deviation;
    }
}

} // namespace

void HrtFileContents::Encode(uint8_t* out) const
{
    le::PutI32(out, 0, eventIndex);
    le::PutI32(out, 4, eventCount);
    event.Encode(out + 8);
    average.Encode(out + 48);
    // Each window takes 23 * 4 = 92 bytes, so the offsets run 88, 180, 272, 364 and the last
    // window ends at 456. Decode must use the same offsets and the same order: largest, mean,
    // smallest.
    PutWindow(out, 88, eventRR);
    PutWindow(out, 180, maxRR);
    PutWindow(out, 272, meanRR);
    PutWindow(out, 364, minRR);
}

HrtFileContents HrtFileContents::Decode(const uint8_t* in)
{
    HrtFileContents c;
    c.eventIndex = le::GetI32(in, 0);
    c.eventCount = le::GetI32(in, 4);
    c.event = HrtResult::Decode(in + 8);
    c.average = HrtResult::Decode(in + 48);
    c.eventRR = GetWindow(in, 88);
    c.maxRR = GetWindow(in, 180);
    c.meanRR = GetWindow(in, 272);
    c.minRR = GetWindow(in, 364);
    return c;
}

bool ComputeHrtFile(CCalcHRT& calc, HrtFileContents& contents)
{
    // Cleared before anything can fail, so values of an earlier case or event never remain in a
    // window that cannot be filled this time.
    contents = HrtFileContents {};
    const int eventCount = calc.GetEventCount();
    if (eventCount <= 0)
        return false;
    contents.eventCount = eventCount;

    std::vector<uint32_t> mean;
    std::vector<uint32_t> maximum;
    std::vector<uint32_t> minimum;
    if (calc.CollectAllIntervals(mean, maximum, minimum)) {
        // Rate and deviation of the averaged window come from its own values.
        CalcWindowResult(calc, mean, 0, contents.average);
        TakeWindow(mean, contents.meanRR);
        TakeWindow(maximum, contents.maxRR);
        TakeWindow(minimum, contents.minRR);
        // TO is the mean of the events' onsets and TS is taken on the
        // averaged tachogram in full precision, not on its whole-ms copy.
        std::vector<double> window;
        double onset = 0.0;
        // Replaces only onset, slope, intercept and slope start; rate and deviation stay as worked
        // out from the whole-ms mean above. If this step fails, the whole-ms results remain for
        // all of them.
        if (calc.AverageEvents(window, onset)) {
            HrtResult& average = contents.average;
            average.to = onset;
            int start = 0;
            calc.CalcSlope(window, average.ts, average.intercept, start, kHrtPrematurePos);
            average.slopeStart = start;
        }
    }

    std::vector<uint32_t> rr;
    // An event window that cannot be read leaves the event part zero, but the function still
    // returns true: the averages and the event index are kept.
    if (calc.ReadEventIntervals(rr)) {
        CalcWindowResult(calc, rr, calc.GetCurrentEventBeat(), contents.event);
        TakeWindow(rr, contents.eventRR);
    }
    contents.eventIndex = calc.GetCurrentEvent();
    return true;
}

bool StepHrtFile(CCalcHRT& calc, int step, HrtFileContents& contents)
{
    std::vector<uint32_t> rr;
    if (!calc.StepEvent(rr, step) || rr.size() != contents.eventRR.size())
        return false;
    // A new result rather than contents.event, so a rate that cannot be worked out is not left
    // over from the event shown before. contents is first touched after the window has proved
    // complete.
    HrtResult result;
    CalcWindowResult(calc, rr, calc.GetCurrentEventBeat(), result);
    contents.event = result;
    TakeWindow(rr, contents.eventRR);
    contents.eventIndex = calc.GetCurrentEvent();
    return true;
}

bool WriteHrtFile(const std::string& path, const HrtFileContents& contents, std::string* error)
{
    if (path.empty()) {
        if (error != nullptr)
            *error = "hrt.kdx has no path";
        return false;
    }
    uint8_t bytes[HrtFileContents::kSize];
    contents.Encode(bytes);
    // The length is passed explicitly because the record is binary and its zero bytes would end a
    // C string early.
    return WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes), error);
}

CaseSaveOutcome SaveHrtFile(CCaseReadState& state, const HrtFileContents& contents, std::string* error)
{
    return CCaseReadStateDoor::Save(
        state, [&](const CasePaths& staged, std::string& why) { return WriteHrtFile(staged.hrt, contents, &why); },
        error);
}

bool ReadHrtFile(const std::string& path, HrtFileContents& contents)
{
    std::string data;
    // Decode reads up to byte 456 without knowing the length, so the size has to be checked first.
    // On failure contents is left alone.
    if (ReadWholeFile(path, data) != FileReadResult::Ok || data.size() != HrtFileContents::kSize)
        return false;
    contents = HrtFileContents::Decode(reinterpret_cast<const uint8_t*>(data.data()));
    return true;
}

namespace {

HrtFileOutcome ComputeAndWrite(CCalcHRT& calc, const std::string& path, HrtFileContents& contents)
{
    if (path.empty())
        return HrtFileOutcome::Failed;
    if (!ComputeHrtFile(calc, contents)) {
        std::error_code ec;
        // With an error code the call does not throw, and a file that was already absent sets no
        // error, so that case also counts as Removed.
        std::filesystem::remove(path, ec);
        return ec ? HrtFileOutcome::Failed : HrtFileOutcome::Removed;
    }
    return WriteHrtFile(path, contents) ? HrtFileOutcome::Written : HrtFileOutcome::Failed;
}

} // namespace

HrtFileOutcome MakeHrtFile(int leadCount, const std::string& path, const CasePaths& paths)
{
    CCalcHRT calc(leadCount, paths);
    HrtFileContents contents;
    return ComputeAndWrite(calc, path.empty() ? paths.hrt : path, contents);
}

namespace {

// Results: whether the file at path belongs to calc's events, taken into
// contents with its event current.
bool TakeStoredHrtFile(CCalcHRT& calc, const std::string& path, HrtFileContents& contents)
{
    HrtFileContents stored;
    // The order matters: SetCurrentEvent changes calc, so it runs only after the file has been
    // read and its event count matches. A file stored with 12 events is passed over when calc now
    // has 13, and calc keeps its current event.
    if (calc.GetEventCount() > 0 && ReadHrtFile(path, stored) && stored.eventCount == calc.GetEventCount() &&
        calc.SetCurrentEvent(stored.eventIndex)) {
        contents = stored;
        return true;
    }
    return false;
}

} // namespace

HrtFileOutcome LoadOrMakeHrtFile(CCalcHRT& calc, const std::string& path, HrtFileContents& contents)
{
    if (TakeStoredHrtFile(calc, path, contents))
        return HrtFileOutcome::Read;
    return ComputeAndWrite(calc, path, contents);
}

HrtFileOutcome FindHrtFile(CCalcHRT& calc, const std::string& path, HrtFileContents& contents)
{
    if (TakeStoredHrtFile(calc, path, contents))
        return HrtFileOutcome::Read;
    return ComputeHrtFile(calc, contents) ? HrtFileOutcome::Written : HrtFileOutcome::Removed;
}

HrtFileOutcome FindHrtFile(CCalcHRT& calc, const CCaseReadState& state, HrtFileContents& contents)
{
    return FindHrtFile(calc, CCaseReadStateDoor::Paths(state).hrt, contents);
}

CaseSaveOutcome StoreHrtFile(CCaseReadState& state, HrtFileOutcome found, const HrtFileContents& contents,
                             std::string* error)
{
    if (found == HrtFileOutcome::Written)
        return SaveHrtFile(state, contents, error);
    std::error_code ec;
    // A case without the file has nothing to remove: no stage is made.
    if (found != HrtFileOutcome::Removed || !std::filesystem::exists(CCaseReadStateDoor::Paths(state).hrt, ec))
        return CaseSaveOutcome::Saved;
    return CCaseReadStateDoor::Save(
        state,
        [&](const CasePaths& staged, std::string& why) {
            // remove returns false with ec clear when the staged file is already gone, which is as
            // good as removing it; only a set ec fails the save. The call resets ec, so nothing
            // from the exists check carries over.
            if (std::filesystem::remove(staged.hrt, ec) || !ec)
                return true;
            why = "cannot remove " + staged.hrt + ": " + ec.message();
            return false;
        },
        error);
}
