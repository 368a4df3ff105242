/*
 * Collects the thermal head's dot lines into a one-bit image and writes it out as a BMP.
 * image_helper_init takes the session lock, makes the image and hooks the head; each hooked line
 * goes through PlotHeadLine to image_helper_plot, and image_helper_save writes the image, unhooks
 * and releases the session. Every init therefore needs a save on the same thread, since a
 * std::mutex must be unlocked by the thread that locked it.
 */
#include "cart/printer/PrintCapture.h"

#include "cart/base/CartLog.h"
#include "cart/printer/OneBitImage.h"
#include "cart/printer/RecorderLink.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

namespace {

constexpr int kHeadDots = 576;
constexpr size_t kHeadLineBytes = kHeadDots / 8;

struct CaptureState {
    // Held from init to save, as one capture runs at a time.
    std::mutex session;
    // Guards the fields below against a print thread plotting while another
    // thread inits or saves.
    std::mutex fields;
    // Tells save whether there is a session to unlock; a save with no init before it must leave
    // the mutex alone.
    bool sessionHeld = false;
    bool disabled = false;
    Image1* image = nullptr;
    int row = 0;
    uint8_t accumulator[kHeadLineBytes] = {};
    int accumulated = 0;
    int mergeLines = 0;
    std::string folder = "/tmp";
};

CaptureState& State()
{
    static CaptureState state;
    return state;
}

void PlotHeadLine(const uint8_t* line, int bytes)
{
    if (bytes > 0)
        image_helper_plot(line, static_cast<size_t>(bytes));
}

} // namespace

void SetPrintCaptureFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(State().fields);
    State().folder = folder;
}

void image_helper_init()
{
    CaptureState& state = State();
    // The session comes before the fields lock: an init waiting here with fields held would keep
    // the running capture's save from ever finishing.
    state.session.lock();
    std::lock_guard<std::mutex> lock(state.fields);
    state.sessionHeld = true;
    CART_LOG("in image_helper_init\n");
    // The head's lines reach the capture while it records.
    SetHeadLineHook(PlotHeadLine);
    // The variable turns capture off for this and later inits, whatever its value, but the session
    // stays held, so the matching save is still needed.
    if (std::getenv("debug")) {
        state.disabled = true;
        return;
    }
    if (state.disabled)
        return;
    image_free(state.image);
    state.image = image_new(kHeadDots);
    state.row = 0;
    std::memset(state.accumulator, 0, sizeof state.accumulator);
    state.accumulated = 0;
    state.mergeLines = 0;
    CART_LOG("out image_helper_init image=%p\n", static_cast<void*>(state.image));
}

void image_helper_plot(const unsigned char* bytes, size_t count)
{
    CaptureState& state = State();
    std::lock_guard<std::mutex> lock(state.fields);
    if (state.disabled || !state.image || !bytes || count < kHeadLineBytes)
        return;
    for (size_t offset = 0; offset + kHeadLineBytes <= count; offset += kHeadLineBytes) {
        for (size_t i = 0; i < kHeadLineBytes; ++i)
            state.accumulator[i] |= bytes[offset + i];
        ++state.accumulated;
        // With mergeLines at 0 or 1 each head line makes one row; at 4, four lines would be ORed
        // into one.
        if (state.accumulated < state.mergeLines)
            continue;
        for (int d = 0; d < kHeadDots; ++d) {
            if (!(state.accumulator[d / 8] & (0x80u >> (d % 8))))
                continue;
            // Dots are read from the top bit down and mirrored: dot 10 is byte 1, mask 0x20, and
            // lands in column 565.
            Image1* grown = image_set_point(state.image, state.row, kHeadDots - 1 - d);
            if (!grown)
                break; // out of memory: the capture keeps what it has
            state.image = grown;
        }
        ++state.row;
        std::memset(state.accumulator, 0, sizeof state.accumulator);
        state.accumulated = 0;
    }
}

std::string image_helper_save(const char* name)
{
    CaptureState& state = State();
    std::string path;
    {
        std::lock_guard<std::mutex> lock(state.fields);
        CART_LOG("in image_helper_save image=%p\n", static_cast<void*>(state.image));
        if (!state.disabled) {
            if (state.image) {
                char file[256];
                // The seconds are padded to four digits, so 75 seconds past the hour gives
                // pic0075.bmp.
                std::snprintf(file, sizeof file, "/%s%.4ld.bmp", name ? name : "pic",
                              static_cast<long>(std::time(nullptr) % 3600));
                path = state.folder + file;
                if (image_save_bmp(state.image, path.c_str()) != 0)
                    path.clear();
            }
            image_free(state.image);
            state.image = nullptr;
            state.row = 0;
            CART_LOG("out image_helper_save image=%p\n", static_cast<void*>(state.image));
        }
        if (!state.sessionHeld)
            return path;
        state.sessionHeld = false;
        SetHeadLineHook(nullptr);
    }
    state.session.unlock();
    return path;
}
