// Swipes on the touch screen.
#pragma once

#include <cstdint>

struct StrokePoint {
    uint16_t button = 0;
    uint16_t x = 0;
    uint16_t y = 0;
};

enum SwipeKind : int {
    kSwipeNone = -1,
    kSwipeRight = 1,
    kSwipeLeft = 2,
    kSwipeDown = 3,
    kSwipeUp = 4,
};

// Classifies the stroke from start to end. A swipe needs the left button
// held at both points and a move beyond 99 pixels across or 49 pixels down
// or up; it is horizontal when it went at least as far across as down and
// far enough across, else vertical. On a swipe,
// gestureFlag becomes 1 and start moves to the end point, so a long stroke
// gives one more swipe for every further stretch. Results: SwipeKind.
int ClassifyGesture(StrokePoint& start, const StrokePoint& end, int& gestureFlag);

// The key-up scan code of a swipe; 0 for kSwipeNone.
int SwipeScanCode(int swipe);
