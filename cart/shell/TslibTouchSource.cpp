#include "cart/shell/TouchSource.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <tslib.h>

namespace {

class CTslibTouchSource : public CTouchSource {
public:
    explicit CTslibTouchSource(tsdev* device) : m_device(device) {}
    ~CTslibTouchSource() override { ts_close(m_device); }

    int Descriptors(int fds[2]) const override
    {
        const int fd = ts_fd(m_device);
        if (fd <= 0)
            return 0;
        fds[0] = fd;
        return 1;
    }

    int Read(TouchSample& sample) override
    {
        ts_sample raw {};
        const int count = ts_read(m_device, &raw, 1);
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
    tsdev* m_device;
};

} // namespace

std::unique_ptr<CTouchSource> OpenTslibTouch(const char* device)
{
    tsdev* ts = ts_open(device, 0);
    if (ts == nullptr) {
        std::fprintf(stderr, "ts_open(): %s\n", std::strerror(errno));
        std::fprintf(stderr, "ts_open() error\n");
        return nullptr;
    }
    if (ts_config(ts) != 0) {
        std::fprintf(stderr, "ts_config(): %s\n", std::strerror(errno));
        std::fprintf(stderr, "ts_config() error\n");
        ts_close(ts);
        return nullptr;
    }
    return std::make_unique<CTslibTouchSource>(ts);
}
