// The cart's raw touch module: one touch panel may be split over two Linux
// input event devices and may report with the multi-touch event codes.
// Events are read from both devices into one current x, y and pressure; a
// synchronisation event makes a sample. Devices without synchronisation
// events get the older behaviour on the first device only.
#pragma once

#include <tslib.h>

#include <linux/input.h>

#include <cstddef>
#include <sys/types.h>

// Where input events come from: two event devices, or a script in tests.
class ITouchEventSource {
public:
    virtual ~ITouchEventSource() = default;
    // Results: true with the event-type bits of a device (0 first, 1 second).
    virtual bool EventTypes(int device, unsigned long* bits) = 0;
    // Waits without time-out until a device is readable. Results: false
    // when the wait fails; first/second tell which are readable.
    virtual bool WaitReadable(bool* first, bool* second) = 0;
    // Results: the bytes read (sizeof *event for a whole event).
    virtual ssize_t ReadEvent(int device, struct input_event* event) = 0;
};

// Two descriptors (the second 0 or negative when unused).
class CFdTouchSource : public ITouchEventSource {
public:
    CFdTouchSource(int fd1, int fd2) : m_fd1(fd1), m_fd2(fd2) {}
    bool EventTypes(int device, unsigned long* bits) override;
    bool WaitReadable(bool* first, bool* second) override;
    ssize_t ReadEvent(int device, struct input_event* event) override;

private:
    int m_fd1;
    int m_fd2;
};

class CTouchRawInput {
public:
    explicit CTouchRawInput(ITouchEventSource* source) : m_source(source) {}

    // Reads up to count samples. Results: the number made; 0 when the wait
    // failed; -1 on a short or failed read before any sample.
    int Read(struct ts_sample* samples, int count);

    bool ReportsSync() const { return m_sync; }

private:
    int ReadWithoutSync(struct ts_sample* samples, int count);
    int ReadWithSync(struct ts_sample* samples, int count);
    void Emit(struct ts_sample* samples, int* made, const struct timeval& time, int x, int y, unsigned pressure);

    ITouchEventSource* m_source;
    int m_x = 0;
    int m_y = 0;
    unsigned m_pressure = 0;
    bool m_sync = false;
};
