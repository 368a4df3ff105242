// The cart's touch device: tslib's calls with the cart's changes. The
// handle carries a second descriptor (TSLIB_MYTSDEVICE names the second
// device), the raw module reads both, and the module chain is built in:
// raw input, "pthres pmin=1", "variance delta=30", "dejitter delta=100",
// "linear" (calibration from TSLIB_CALIBFILE, default "/etc/pointercal").
//
// The first device is opened through libts. libts offers no way to put a
// raw module of one's own under its filter modules, so the chain runs here.
#pragma once

#include "cart/gui/TouchFilters.h"
#include "cart/gui/TouchRawInput.h"

#include <memory>

struct tsdev;

namespace cartts {

struct TouchDevice;

// Prints "ts_open open <path>", opens the path (non-blocking when asked)
// and, when TSLIB_MYTSDEVICE is set, that device the same way. Results:
// the handle; null when either open fails.
TouchDevice* ts_open(const char* path, int nonblock);
// The same over any event source (tests, simulated panels).
TouchDevice* ts_open_source(std::unique_ptr<ITouchEventSource> source);
// Results: the first descriptor (-1 for a scripted source).
int ts_fd(TouchDevice* ts);
// Results: the second descriptor; 0 when no second device is used.
int ts_fd2(TouchDevice* ts);
// Builds the module chain. Results: 0.
int ts_config(TouchDevice* ts);
// Reads up to count samples through the chain. Results: the samples
// made (possibly 0 when the chain held them back); -1 on a read error.
int ts_read(TouchDevice* ts, struct ts_sample* samples, int count);
// Closes both devices and frees the handle. Results: 0.
int ts_close(TouchDevice* ts);

} // namespace cartts
