/*
 * Keeps two positions in a stored recording, one for playback and one for the shown window, and
 * supplies the layout tables for its waves. LoadReviewCase fills the frames and sets the positions
 * to zero. StepBack, StepForward, First and Last move both positions together, while StepView
 * moves the window alone. During playback the caller passes elapsed frames to Advance, which does
 * not look at the playing flag itself.
 */
#include "cart/archive/ReviewState.h"

#include "platform/AtomicFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kFramesPerColumn[] = {50, 40, 25, 20, 10, 5, 2};
constexpr double kGains[] = {2.5, 5, 10, 20, 40, 10, 20};
// Indexed by row, giving the stored lead; the first six entries must stay in step with
// kCabreraNames.
constexpr int kCabrera[] = {4, 0, 3, 1, 5, 2, 6, 7, 8, 9, 10, 11};
constexpr const char* kStandardNames[] = {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"};
constexpr const char* kCabreraNames[] = {"aVL", "I", "-aVR", "II", "aVF", "III"};
constexpr const char* kRightNames[] = {"V3R", "V4R", "V5R", "V7", "V8", "V9"};

template <typename T>
std::vector<T> ReadWords(const std::string& path)
{
    std::string data;
    // A failed read and an empty file both give an empty vector.
    if (ReadWholeFile(path, data, nullptr, size_t {256} << 20) != FileReadResult::Ok)
        return {};
    // The division drops trailing bytes that do not fill a word.
    std::vector<T> words(data.size() / sizeof(T));
    if (!words.empty())
        std::memcpy(words.data(), data.data(), words.size() * sizeof(T));
    return words;
}

} // namespace

int ReviewState::LastSecond() const
{
    // Rounds a started second up: 12500 frames give 13 seconds, so the result is 12000.
    const int seconds = (FrameCount() + 999) / 1000;
    return std::max(seconds - 1, 0) * 1000;
}

void ReviewState::StepBack()
{
    playPos = playPos < 1000 ? 0 : playPos - 1000;
    viewPos = playPos;
    posChanged = true;
}

void ReviewState::StepForward()
{
    playPos = std::min(playPos + 1000, LastSecond());
    viewPos = playPos;
    posChanged = true;
}

void ReviewState::First()
{
    playPos = viewPos = 0;
    posChanged = true;
}

void ReviewState::Last()
{
    playPos = viewPos = LastSecond();
    posChanged = true;
}

void ReviewState::StepView(bool forward)
{
    if (viewSteps++ == 0)
        viewPos = playPos;
    viewPos = forward ? std::min(viewPos + 1000, LastSecond()) : std::max(viewPos - 1000, 0);
    posChanged = true;
}

void ReviewState::StartPlayback()
{
    playing = true;
    viewSteps = 0;
    posChanged = false;
    sweepStart = playPos;
}

void ReviewState::StopPlayback()
{
    playing = false;
}

void ReviewState::Advance(int elapsedFrames)
{
    const int count = FrameCount();
    if (count == 0 || elapsedFrames <= 0)
        return;
    playPos += elapsedFrames;
    if (playPos >= count) {
        // The overshoot is dropped: 19999 plus 5 in 20000 frames restarts at 0, not 4.
        playPos = 0;
        sweepStart = 0;
    }
    // At speed 4 a sweep is 10 * 969 = 9690 frames, or 4660 in the 12-lead format.
    const int span = FramesPerColumn(speed) * WindowColumns(format);
    if (playPos - sweepStart >= span)
        sweepStart = playPos;
}

int FramesPerColumn(int speed)
{
    return kFramesPerColumn[std::clamp(speed, 0, 6)];
}

int WindowColumns(int format)
{
    return format == 12 ? 466 : 969;
}

double GainFor(int gain, int lead)
{
    const int index = std::clamp(gain, 0, 6);
    // Index 5 gives lead 7 a gain of 5 and lead 0 a gain of 10; index 2 gives both 10.
    return index >= 5 && lead >= 6 ? kGains[index] / 2 : kGains[index];
}

int ShownLead(int row, int leadMode, bool* negated)
{
    const int lead = leadMode == 1 ? kCabrera[row] : row;
    if (negated != nullptr)
        *negated = leadMode == 1 && lead == 3;
    return lead;
}

const char* LeadName(int row, int leadMode, bool recg)
{
    if (row >= 6 && recg)
        return kRightNames[row - 6];
    if (row < 6 && leadMode == 1)
        return kCabreraNames[row];
    return kStandardNames[row];
}

int RowBaseline(int k, int rows)
{
    // Centres the row in its equal share of 419 pixels: row 0 of 3 gives 61 + 69 = 130.
    return 61 + static_cast<int>(static_cast<float>(2 * k + 1) * 419.0f / static_cast<float>(2 * rows));
}

std::string PositionText(int position, int frames)
{
    char text[64];
    std::snprintf(text, sizeof text, "%02d:%02d / %02d:%02d", position / 60000, (position / 1000) % 60, frames / 60000,
                  (frames / 1000) % 60);
    return text;
}

bool LoadReviewCase(ReviewState& state, const std::string& basePath, bool recg)
{
    state.recg = recg;
    state.frames = ReadWords<int16_t>(basePath + (recg ? ".recg" : ".ecg"));
    // Cuts an incomplete last frame, so the size stays a multiple of kFrameLeads.
    state.frames.resize(state.frames.size() / kFrameLeads * kFrameLeads);
    // A missing pace or lost file leaves its vector empty and does not fail the load.
    state.pace = ReadWords<uint8_t>(basePath + ".pace");
    state.lost = ReadWords<uint16_t>(basePath + ".lost");
    state.viewPos = state.playPos = state.sweepStart = 0;
    return !state.frames.empty();
}

bool ReviewState::HoldsPaceMarks() const
{
    return std::any_of(pace.begin(), pace.end(), [](uint8_t mark) { return mark != 0; });
}
