/*
 * Opens the touch panel, feeds its raw events through a fixed chain of filters and hands out
 * finished samples. ts_open or ts_open_source makes the handle, the first ts_read builds the chain
 * through ts_config if the caller has not done so, and ts_close ends the handle. Samples pass from
 * the source through the raw reader, pressure threshold, variance, dejitter and calibration into a
 * queue in the handle, and reads are served from that queue.
 */
#include "cart/gui/TouchDevice.h"

#include <tslib.h>

#include <cstdio>
#include <deque>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace cartts {

struct TouchDevice {
    struct tsdev* lib = nullptr; // the first device, opened by libts
    int fd2 = 0;
    std::unique_ptr<ITouchEventSource> source;
    std::unique_ptr<CTouchRawInput> raw;
    std::unique_ptr<CPressureThreshold> pthres;
    std::unique_ptr<CVarianceFilter> variance;
    std::unique_ptr<CDejitterFilter> dejitter;
    std::unique_ptr<CLinearCalibration> linear;
    std::deque<struct ts_sample> pending; // made beyond what a read asked for
};

TouchDevice* ts_open(const char* path, int nonblock)
{
    std::printf("%s open %s\n", "ts_open", path ? path : "");
    if (!path)
        return nullptr;
    struct tsdev* lib = ::ts_open(path, nonblock);
    if (!lib)
        return nullptr;
    int fd2 = 0;
    if (const char* second = std::getenv("TSLIB_MYTSDEVICE")) {
        fd2 = open(second, O_RDONLY | O_CLOEXEC | (nonblock ? O_NONBLOCK : 0));
        // The first device is closed again, so a failed call leaves nothing open.
        if (fd2 < 0) {
            ::ts_close(lib);
            return nullptr;
        }
    }
    auto* ts = new TouchDevice;
    ts->lib = lib;
    ts->fd2 = fd2;
    ts->source = std::make_unique<CFdTouchSource>(::ts_fd(lib), fd2);
    return ts;
}

TouchDevice* ts_open_source(std::unique_ptr<ITouchEventSource> source)
{
    if (!source)
        return nullptr;
    auto* ts = new TouchDevice;
    ts->source = std::move(source);
    return ts;
}

int ts_fd(TouchDevice* ts)
{
    return ts && ts->lib ? ::ts_fd(ts->lib) : -1;
}

int ts_fd2(TouchDevice* ts)
{
    return ts ? ts->fd2 : 0;
}

int ts_config(TouchDevice* ts)
{
    if (!ts)
        return -1;
    // Calling this again replaces each stage, so the last position, a held-back jump and the
    // smoothing history are lost, while samples already queued stay.
    ts->raw = std::make_unique<CTouchRawInput>(ts->source.get());
    ts->pthres = std::make_unique<CPressureThreshold>(1);
    ts->variance = std::make_unique<CVarianceFilter>(30);
    ts->dejitter = std::make_unique<CDejitterFilter>(100);
    ts->linear = std::make_unique<CLinearCalibration>();
    const char* calibration = std::getenv("TSLIB_CALIBFILE");
    ts->linear->Load(calibration && *calibration ? calibration : "/etc/pointercal");
    return 0;
}

int ts_read(TouchDevice* ts, struct ts_sample* samples, int count)
{
    if (!ts || !samples || count <= 0)
        return -1;
    if (!ts->raw)
        ts_config(ts);
    // Left-over samples are served before the device is read again. With count 1, a jump held back
    // by the variance filter gives 0; the next read may confirm it and make 2 samples, and the
    // second then waits in the queue.
    if (ts->pending.empty()) {
        TouchSamples batch(static_cast<size_t>(count));
        int made = ts->raw->Read(batch.data(), count);
        if (made <= 0)
            return made;
        batch.resize(static_cast<size_t>(made));
        batch = ts->linear->Process(ts->dejitter->Process(ts->variance->Process(ts->pthres->Process(batch))));
        ts->pending.insert(ts->pending.end(), batch.begin(), batch.end());
    }
    int out = 0;
    while (out < count && !ts->pending.empty()) {
        samples[out++] = ts->pending.front();
        ts->pending.pop_front();
    }
    return out;
}

int ts_close(TouchDevice* ts)
{
    if (!ts)
        return 0;
    // CFdTouchSource does not close its descriptors, so this has to; 0 means there is no second
    // one.
    if (ts->fd2 > 0)
        close(ts->fd2);
    if (ts->lib)
        ::ts_close(ts->lib);
    delete ts;
    return 0;
}

} // namespace cartts
