// Input scripts of the desktop cart: what a person would do at the window,
// one step a line, run on a thread of its own while the cart runs.
//
//   wait CAPTION           until the active window's caption is CAPTION
//                          (the rest of the line) and it is drawn, as a
//                          person sees it come up (at most 30 seconds)
//   key NAME               a key of the desktop keyboard (DesktopKeys.h)
//   tap X Y                a tap on the touch screen
//   sleep MS               a pause
//   snapshot FILE          the screen as a PNG picture
//   window-snapshot FILE   what the desktop window shows, as a PNG picture
//   echo TEXT              TEXT as a line on the standard output (a sign
//                          for whoever drives the window from outside)
//   wait-file FILE         until FILE exists (a sign from outside; at most
//                          two minutes)
//   wait-pixel X Y RRGGBB  until the screen shows that colour at X, Y (at
//                          most 30 seconds): what a person waits to see
//
// Blank lines and lines starting with '#' are skipped.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct ScriptStep {
    int line = 0;
    std::string command;
    std::string text; // wait: the caption; snapshots, wait-file: the file; echo: the text
    int x = 0;        // key: the Linux key number; tap: x; sleep: milliseconds
    int y = 0;
    uint32_t colour = 0; // wait-pixel: 0xRRGGBB
};

// What the steps act on.
struct ScriptActions {
    std::function<void(int linuxKey)> key;
    std::function<void(int x, int y)> tap;
    std::function<bool(const std::string& file)> snapshot;
    std::function<bool(const std::string& file)> windowSnapshot;
    std::function<std::string()> activeCaption;
    // Results: whether the active window is drawn; none: taken as drawn.
    std::function<bool()> activeDrawn;
    // Results: the screen's 0xRRGGBB colour at x, y; false off the screen.
    std::function<bool(int x, int y, uint32_t& rgb)> pixel;
    std::function<void(const std::string& text)> echo;
};

// Results: true with steps; false with error ("line N: ...") for an
// unknown command, key or number.
bool ParseCartScript(const std::string& text, std::vector<ScriptStep>& steps, std::string* error);

// Runs the steps in order until one fails or stop is set. Results: true
// when every step ran; false with error naming the step that failed.
bool RunCartScript(const std::vector<ScriptStep>& steps, const ScriptActions& actions, const std::atomic<bool>& stop,
                   std::string* error);
