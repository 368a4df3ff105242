/*
 * Keeps the last 2000 live frames in a ring under a lock of its own, and measures lead amplitudes
 * over them or, while the ring is empty, over the running job's buffer.
 */
#include "cart/printer/RecentFrames.h"

#include "cart/printer/PrintTask.h"
#include "cart/printer/WaveColumns.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

constexpr int kWindowFrames = 2000;

struct Window {
    std::mutex lock;
    std::vector<PrintFrame> frames;
    // The slot to overwrite next, which holds the oldest frame once the ring is full; it stays 0
    // until then, so frame 2001 replaces slot 0.
    size_t next = 0;
};

Window& TheWindow()
{
    static Window window;
    return window;
}

} // namespace

void NoteRecentFrame(const int16_t* frame)
{
    Window& w = TheWindow();
    std::lock_guard<std::mutex> lock(w.lock);
    PrintFrame f;
    std::copy(frame, frame + kPrintLeads, f.lead);
    if (w.frames.size() < kWindowFrames) {
        w.frames.push_back(f);
    } else {
        w.frames[w.next] = f;
        w.next = (w.next + 1) % kWindowFrames;
    }
}

void ClearRecentFrames()
{
    Window& w = TheWindow();
    std::lock_guard<std::mutex> lock(w.lock);
    w.frames.clear();
    w.next = 0;
}

int RecentAmplitudes(int16_t* amplitudes)
{
    Window& w = TheWindow();
    {
        std::lock_guard<std::mutex> lock(w.lock);
        if (!w.frames.empty()) {
            // After the ring has wrapped, the frames are passed in storage order, not in time
            // order.
            FillAmplitudes(w.frames.data(), static_cast<int>(w.frames.size()), amplitudes);
            return static_cast<int>(w.frames.size());
        }
    }
    // The window's lock is already released here, so this function never holds both locks at once.
    std::lock_guard<std::mutex> lock(g_FrameLock);
    const int count = std::min(g_task.nBufDots.load(), kWindowFrames);
    FillAmplitudes(g_task.frames, count, amplitudes);
    return count;
}
