/*
 * Wraps a tslib device handle as a CTouchSource. OpenTslibTouch opens and configures the handle,
 * and only when both succeed does a source take ownership of it and close it on destruction.
 */
#include "cart/shell/TouchSource.h"

#include "cart/gui/TouchDevice.h"

#include <cstdio>
#include <tslib.h>

namespace {

// The touch screen through the cart's tslib changes (one or two devices).
class CTslibTouchSource : public CTouchSource {
public:
    explicit CTslibTouchSource(cartts::TouchDevice* device) : m_device(device) {}
    ~CTslibTouchSource() override { cartts::ts_close(m_device); }

    int Descriptors(int fds[2]) const override
    {
        int count = 0;
        // Only positive descriptors are stored, packed from fds[0], so a second device alone still
        // lands in the first slot.
        const int first = cartts::ts_fd(m_device);
        if (first > 0)
            fds[count++] = first;
        const int second = cartts::ts_fd2(m_device);
        if (second > 0)
            fds[count++] = second;
        return count;
    }

    int Read(TouchSample& sample) override
    {
        ts_sample raw {};
        // Asks for a single sample. The caller's sample is written only when the result is 1.
        const int count = cartts::ts_read(m_device, &raw, 1);
        if (count < 0)
            return -1;
        if (count == 0)
            return 0;
        sample.x = raw.x;
        sample.y = raw.y;
        sample.pressure = raw.pressure;
        return 1;
    }

private:
    cartts::TouchDevice* m_device;
};

} // namespace

std::unique_ptr<CTouchSource> OpenTslibTouch(const char* device)
{
    cartts::TouchDevice* ts = cartts::ts_open(device, 0);
    if (ts == nullptr) {
        std::perror("ts_open()");
        std::fprintf(stderr, "ts_open() error\n");
        return nullptr;
    }
    if (cartts::ts_config(ts) != 0) {
        std::perror("ts_config()");
        std::fprintf(stderr, "ts_config() error\n");
        // No source owns the handle yet, so it has to be closed here.
        cartts::ts_close(ts);
        return nullptr;
    }
    return std::make_unique<CTslibTouchSource>(ts);
}
