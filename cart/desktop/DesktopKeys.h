// The desktop keyboard as the cart's key board: which key of a PC keyboard
// stands for which key of the cart, and the key names of input scripts.
//
//   Arrow keys, Enter   the key board's arrows and Enter
//   E, P, M             the key board's E (new recording), P and M
//   F10                 the power key (power board)
//   F1 ... F7           the power board reports status 0 ... 6 (battery)
//   F8                  the simulated acquisition board: V2 and LL electrodes off / on
//   F9                  the simulated acquisition board: pace pulses on / off
//   F11                 the simulated acquisition board: line cut / restored
//   F12                 a snapshot of the screen
//   O                   the simulated thermal recorder: paper out / paper back
//   B                   the simulated thermal recorder: busy for two seconds
#pragma once

#include <cstdint>
#include <string>

enum class DesktopKeyKind {
    None,
    Keypad,   // value: the key board's key number (packet 0x83)
    PowerKey, // the power board's power key (packet 0x82 0x00)
    Status,   // value: a power board status report (packet 0x81)
    Snapshot,
    EcgBoard, // value: 0 lead-off, 1 pacing, 2 cut line (each a toggle)
    Recorder, // value: 0 paper out / back (a toggle), 1 busy
};

struct DesktopKey {
    DesktopKeyKind kind = DesktopKeyKind::None;
    uint8_t value = 0;
};

// What a key (Linux key number) does; None for keys the cart has no use for.
DesktopKey DesktopKeyOf(int linuxKey);

// The Linux key number of a key name ("Up", "Enter", "E", "F10"; any
// case). Results: 0 for an unknown name.
int LinuxKeyNamed(const std::string& name);
