// Touch input as the input engine reads it: one or two descriptors to wait
// on, and one sample a read.
#pragma once

#include <memory>

struct TouchSample {
    int x = 0;
    int y = 0;
    unsigned int pressure = 0;
};

class CTouchSource {
public:
    virtual ~CTouchSource() = default;

    // Descriptors to wait on (at most two); returns how many were stored.
    virtual int Descriptors(int fds[2]) const = 0;

    // Reads one sample. Results: 1 with sample filled; 0 when none was
    // ready; negative on a read error.
    virtual int Read(TouchSample& sample) = 0;
};

// Opens the touch screen through the cart's tslib (device, and the second
// device named by TSLIB_MYTSDEVICE) blocking, and builds its module chain. Results: the source; null when the device cannot
// be opened or configured (reported on the error stream).
std::unique_ptr<CTouchSource> OpenTslibTouch(const char* device);
