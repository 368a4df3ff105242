/*
 * Turns Linux key numbers into actions of the simulated cart, and key names into Linux key
 * numbers. The result of LinuxKeyNamed can be handed straight to DesktopKeyOf, so a named key and
 * a pressed key end in the same action. Both are plain lookups without state, and the 0 of an
 * unknown name comes out as kind None.
 */
#include "cart/desktop/DesktopKeys.h"

#include <cctype>
#include <linux/input-event-codes.h>

namespace {

struct NamedKey {
    const char* name;
    int code;
};

// Names must stand here in lower case, as LinuxKeyNamed lowers only the name it is given before it
// compares.
constexpr NamedKey kNames[] = {
    {"up", KEY_UP},      {"down", KEY_DOWN},   {"left", KEY_LEFT}, {"right", KEY_RIGHT}, {"enter", KEY_ENTER},
    {"escape", KEY_ESC}, {"space", KEY_SPACE}, {"e", KEY_E},       {"p", KEY_P},         {"m", KEY_M},
    {"f1", KEY_F1},      {"f2", KEY_F2},       {"f3", KEY_F3},     {"f4", KEY_F4},       {"f5", KEY_F5},
    {"f6", KEY_F6},      {"f7", KEY_F7},       {"f8", KEY_F8},     {"f9", KEY_F9},       {"f10", KEY_F10},
    {"f11", KEY_F11},    {"o", KEY_O},         {"b", KEY_B},       {"f12", KEY_F12},
};

} // namespace

DesktopKey DesktopKeyOf(int linuxKey)
{
    switch (linuxKey) {
    case KEY_P:
        return {DesktopKeyKind::Keypad, 2};
    case KEY_ENTER:
        return {DesktopKeyKind::Keypad, 3};
    case KEY_UP:
        return {DesktopKeyKind::Keypad, 5};
    case KEY_DOWN:
        return {DesktopKeyKind::Keypad, 6};
    case KEY_LEFT:
        return {DesktopKeyKind::Keypad, 7};
    case KEY_RIGHT:
        return {DesktopKeyKind::Keypad, 8};
    case KEY_M:
        return {DesktopKeyKind::Keypad, 11};
    case KEY_E:
        return {DesktopKeyKind::Keypad, 13};
    case KEY_F10:
        return {DesktopKeyKind::PowerKey, 0};
    case KEY_F12:
        return {DesktopKeyKind::Snapshot, 0};
    case KEY_F8:
        return {DesktopKeyKind::EcgBoard, 0};
    case KEY_F9:
        return {DesktopKeyKind::EcgBoard, 1};
    case KEY_F11:
        return {DesktopKeyKind::EcgBoard, 2};
    case KEY_O:
        return {DesktopKeyKind::Recorder, 0};
    case KEY_B:
        return {DesktopKeyKind::Recorder, 1};
    default:
        break;
    }
    // F1 to F7 have consecutive Linux key numbers, so the distance from F1 is the status: F3 gives
    // 2.
    if (linuxKey >= KEY_F1 && linuxKey <= KEY_F7)
        return {DesktopKeyKind::Status, static_cast<uint8_t>(linuxKey - KEY_F1)};
    return {};
}

int LinuxKeyNamed(const std::string& name)
{
    std::string lower;
    // The cast to unsigned char keeps tolower defined for bytes above 127, which a signed char
    // would pass as negative numbers.
    for (char c : name)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const NamedKey& k : kNames)
        if (lower == k.name)
            return k.code;
    return 0;
}
