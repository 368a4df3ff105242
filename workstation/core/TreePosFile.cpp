#include "workstation/core/TreePosFile.h"

#include "platform/AtomicFile.h"
#include "workstation/core/LittleEndian.h"

#include <algorithm>
#include <cstdint>
#include <fstream>

namespace {

constexpr size_t kTreePosBytes = 16;
// A rectangle counts as on a screen when at least this much of it shows
// there, enough to grab and drag it back.
constexpr int kVisibleWidth_px = 40;
constexpr int kVisibleHeight_px = 20;

bool ShowsOn(const ScreenRect& rect, const ScreenRect& screen)
{
    const int w = std::min(rect.right, screen.right) - std::max(rect.left, screen.left);
    const int h = std::min(rect.bottom, screen.bottom) - std::max(rect.top, screen.top);
    return w >= std::min(kVisibleWidth_px, rect.Width()) && h >= std::min(kVisibleHeight_px, rect.Height()) && w > 0 &&
           h > 0;
}

// Moves (and if need be shrinks) the rectangle so that it lies inside screen.
ScreenRect MoveOnto(const ScreenRect& rect, const ScreenRect& screen)
{
    const int width = std::min(rect.Width(), screen.Width());
    const int height = std::min(rect.Height(), screen.Height());
    const int left = std::clamp(rect.left, screen.left, screen.right - width);
    const int top = std::clamp(rect.top, screen.top, screen.bottom - height);
    return {left, top, left + width, top + height};
}

// Results: how far the rectangle's centre lies outside the screen (0 inside).
int64_t DistanceTo(const ScreenRect& rect, const ScreenRect& screen)
{
    const int64_t x = (static_cast<int64_t>(rect.left) + rect.right) / 2;
    const int64_t y = (static_cast<int64_t>(rect.top) + rect.bottom) / 2;
    const int64_t dx = x < screen.left ? screen.left - x : (x > screen.right ? x - screen.right : 0);
    const int64_t dy = y < screen.top ? screen.top - y : (y > screen.bottom ? y - screen.bottom : 0);
    return dx * dx + dy * dy;
}

} // namespace

bool SaveTreePos(const std::string& path, const ScreenRect& rect)
{
    uint8_t bytes[kTreePosBytes];
    le::PutI32(bytes, 0, rect.left);
    le::PutI32(bytes, 4, rect.top);
    le::PutI32(bytes, 8, rect.Width());
    le::PutI32(bytes, 12, rect.Height());
    return WriteFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

bool LoadTreePos(const std::string& path, ScreenRect& out, const ScreenRect& minimum,
                 const std::vector<ScreenRect>& screens)
{
    std::string data;
    if (ReadWholeFile(path, data) != FileReadResult::Ok)
        return false;
    uint8_t bytes[kTreePosBytes] = {};
    std::copy_n(data.begin(), std::min(data.size(), kTreePosBytes), bytes); // missing bytes stay 0
    const int64_t left = le::GetI32(bytes, 0);
    const int64_t top = le::GetI32(bytes, 4);
    int64_t width = le::GetI32(bytes, 8);
    const int64_t height = le::GetI32(bytes, 12);
    if (width < minimum.Width())
        width = minimum.Width();
    // Sums that leave the int range are no position a window ever had.
    if (height <= 0 || left + width > INT32_MAX || top + height > INT32_MAX)
        return false;
    ScreenRect rect {static_cast<int>(left), static_cast<int>(top), static_cast<int>(left + width),
                     static_cast<int>(top + height)};
    if (!screens.empty() &&
        std::none_of(screens.begin(), screens.end(), [&](const ScreenRect& screen) { return ShowsOn(rect, screen); }))
        rect = MoveOnto(
            rect, *std::min_element(screens.begin(), screens.end(), [&](const ScreenRect& a, const ScreenRect& b) {
                return DistanceTo(rect, a) < DistanceTo(rect, b);
            }));
    out = rect;
    return true;
}
