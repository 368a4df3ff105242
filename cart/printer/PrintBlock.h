// One block for the recorder: g_nPerSend steps of PRT_POINT bitmap lines
// (always 36 lines of 104 bytes).
#pragma once

#include "cart/printer/PrintBitmap.h"
#include "cart/printer/RecorderLink.h"

#include <cstring>

struct PrintBlock {
    uint8_t bytes[kBlockBytes] = {};
    int steps = 0;

    void Clear()
    {
        std::memset(bytes, 0, sizeof bytes);
        steps = 0;
    }
    bool Full() const { return steps >= g_nPerSend; }
    int Free() const { return g_nPerSend - steps; }
    // Copies PRT_POINT bitmap lines from line on into the next step; lines
    // outside the bitmap stay blank.
    void TakeStep(int line)
    {
        if (steps >= g_nPerSend)
            return;
        for (int k = 0; k < PRT_POINT; ++k) {
            const int source = line + k;
            uint8_t* target = bytes + static_cast<size_t>(steps * PRT_POINT + k) * kLineBytes;
            if (g_drawbmp.bits && source >= 0 && source < g_drawbmp.lines && g_drawbmp.bytesperline == kLineBytes)
                std::memcpy(target, g_drawbmp.bits + static_cast<size_t>(source) * kLineBytes, kLineBytes);
            else
                std::memset(target, 0, kLineBytes);
        }
        ++steps;
    }
    // Waits for 'O', sends and clears. Results: 0; 1 the recorder gave up.
    int Send()
    {
        const int result = SendBlock(bytes);
        steps = 0;
        return result;
    }
};
