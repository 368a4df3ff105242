/*
 * Turns a touch stroke into a swipe direction and a swipe into a scan code. ClassifyGesture
 * changes the caller's start point and flag only when it finds a swipe, so later points of the
 * same stroke can be passed in until one is far enough away.
 */
#include "cart/shell/Gesture.h"

#include "cart/base/InputCodes.h"

#include <cstdlib>

int ClassifyGesture(StrokePoint& start, const StrokePoint& end, int& gestureFlag)
{
    const int dx = static_cast<int>(end.x) - static_cast<int>(start.x);
    const int dy = static_cast<int>(end.y) - static_cast<int>(start.y);
    if (dx >= -99 && dx <= 99 && dy >= -49 && dy <= 49)
        return kSwipeNone;
    if (start.button != kButtonLeft || end.button != kButtonLeft)
        return kSwipeNone;
    // A stroke counts as horizontal only when it also went far enough
    // across; 60 across and 60 down is a downward swipe.
    int swipe;
    // Equal distances count as horizontal: 100 across and 100 down is a swipe to the right.
    if (std::abs(dy) <= std::abs(dx) && std::abs(dx) > 99)
        swipe = dx > 0 ? kSwipeRight : kSwipeLeft;
    else
        swipe = dy > 0 ? kSwipeDown : kSwipeUp;
    gestureFlag = 1;
    start = StrokePoint {kButtonLeft, end.x, end.y};
    return swipe;
}

int SwipeScanCode(int swipe)
{
    switch (swipe) {
    case kSwipeRight:
        return kScanPause;
    case kSwipeLeft:
        return kScanLeftWin;
    case kSwipeDown:
        return kScanRightWin;
    case kSwipeUp:
        return kScanMenu;
    default:
        return 0;
    }
}
