/*
 * Turns Linux input events into touch samples. CTouchRawInput asks its source which event types
 * the device reports and then takes one of two paths. With synchronisation events it waits on both
 * devices and makes a sample at each of these events and at each release; without them it reads
 * the first device and makes samples at axis, pressure and release events. Position and pressure
 * live in the object between calls, because an input device reports only values that changed. The
 * source must outlive the reader, which keeps a plain pointer to it.
 */
#include "cart/gui/TouchRawInput.h"

#include <cerrno>
#include <cstdio>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The bits lie in an array of words: with 64-bit words, bit 70 is bit 6 of word 1.
bool HasBit(const unsigned long* bits, int bit)
{
    const int perWord = static_cast<int>(sizeof(unsigned long) * 8);
    return (bits[bit / perWord] >> (bit % perWord)) & 1UL;
}

} // namespace

bool CFdTouchSource::EventTypes(int device, unsigned long* bits)
{
    int fd = device == 0 ? m_fd1 : m_fd2;
    if (fd <= 0)
        return false;
    // The size given here must match the array in CTouchRawInput::Read, which the kernel fills.
    return ioctl(fd, EVIOCGBIT(0, sizeof(unsigned long) * ((EV_MAX / (8 * sizeof(unsigned long))) + 1)), bits) >= 0;
}

bool CFdTouchSource::WaitReadable(bool* first, bool* second)
{
    // poll skips a negative descriptor and leaves its revents at 0, so an unused second device is
    // not reported as readable.
    pollfd fds[2] = {{m_fd1, POLLIN, 0}, {m_fd2 > 0 ? m_fd2 : -1, POLLIN, 0}};
    int r;
    do {
        r = poll(fds, 2, -1);
    } while (r < 0 && errno == EINTR);
    if (r <= 0)
        return false;
    *first = (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    *second = (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    // Hang-ups and errors count as readable, so the read that follows meets the failure instead of
    // the caller waiting on.
    return *first || *second;
}

ssize_t CFdTouchSource::ReadEvent(int device, struct input_event* event)
{
    int fd = device == 0 ? m_fd1 : m_fd2;
    ssize_t n;
    do {
        n = read(fd, event, sizeof *event);
    } while (n < 0 && errno == EINTR);
    return n;
}

void CTouchRawInput::Emit(struct ts_sample* samples, int* made, const struct timeval& time, int x, int y,
                          unsigned pressure)
{
    // There must be room at *made. Both read loops check this before each event, and one event
    // makes at most one sample.
    samples[*made].x = x;
    samples[*made].y = y;
    samples[*made].pressure = pressure;
    samples[*made].tv = time;
    ++*made;
}

int CTouchRawInput::Read(struct ts_sample* samples, int count)
{
    if (!samples || count <= 0)
        return 0;
    unsigned long bits[(EV_MAX / (8 * sizeof(unsigned long))) + 1] = {};
    // The second device is asked only when the first gives no answer. Once set, m_sync stays set
    // for the life of the object.
    if (m_source->EventTypes(0, bits) || m_source->EventTypes(1, bits)) {
        if (HasBit(bits, EV_SYN))
            m_sync = true;
    }
    return m_sync ? ReadWithSync(samples, count) : ReadWithoutSync(samples, count);
}

int CTouchRawInput::ReadWithoutSync(struct ts_sample* samples, int count)
{
    int made = 0;
    while (made < count) {
        struct input_event ev {};
        ssize_t n = m_source->ReadEvent(0, &ev);
        if (n < static_cast<ssize_t>(sizeof ev))
            return made > 0 ? made : -1;
        switch (ev.type) {
        case EV_ABS:
            if (ev.code == ABS_X) {
                if (ev.value == 0) {
                    std::fprintf(stderr, "tslib: dropped x = 0\n");
                    break;
                }
                m_x = ev.value;
                // Each axis event makes its own sample with the other axis as last known: on a
                // fresh object, x 100 and then y 200 give (100, 0) and (100, 200).
                Emit(samples, &made, ev.time, m_x, m_y, m_pressure);
            } else if (ev.code == ABS_Y) {
                if (ev.value == 0) {
                    std::fprintf(stderr, "tslib: dropped y = 0\n");
                    break;
                }
                m_y = ev.value;
                Emit(samples, &made, ev.time, m_x, m_y, m_pressure);
            } else if (ev.code == ABS_PRESSURE) {
                m_pressure = static_cast<unsigned>(ev.value);
                Emit(samples, &made, ev.time, m_x, m_y, m_pressure);
            }
            break;
        case EV_KEY:
            if (ev.code == BTN_TOUCH && ev.value == 0) {
                m_pressure = 0;
                Emit(samples, &made, ev.time, 0, 0, 0);
            }
            break;
        default:
            std::fprintf(stderr, "tslib: Unknown event type %d\n", ev.type);
            break;
        }
    }
    return made;
}

int CTouchRawInput::ReadWithSync(struct ts_sample* samples, int count)
{
    int made = 0;
    while (made < count) {
        bool first = false, second = false;
        if (!m_source->WaitReadable(&first, &second))
            return made; // 0 when nothing was made
        struct input_event ev {};
        // The first device goes first when both are readable; the other's event stays queued and
        // the next wait finds it.
        ssize_t n = m_source->ReadEvent(first ? 0 : 1, &ev);
        // Samples already made are handed over first; a lasting failure then shows as -1 at the
        // next call.
        if (n < static_cast<ssize_t>(sizeof ev))
            return made > 0 ? made : -1;
        switch (ev.type) {
        case EV_KEY:
            if (ev.code == BTN_TOUCH) {
                if (ev.value == 0) {
                    // The release ends the contact: the synchronisation
                    // that follows must not report it pressed again.
                    m_pressure = 0;
                    // The synchronisation that follows makes a second sample of pressure 0, which
                    // CPressureThreshold drops because the contact has already ended.
                    Emit(samples, &made, ev.time, 0, 0, 0);
                } else {
                    // A plain press has value 1, just enough for the threshold of 1 set in
                    // ts_config, so panels without pressure events work too.
                    m_pressure = static_cast<unsigned>(ev.value);
                }
            }
            break;
        case EV_SYN:
            // The sample joins whatever either device last reported, so x may come from one and y
            // from the other.
            Emit(samples, &made, ev.time, m_x, m_y, m_pressure);
            break;
        case EV_ABS:
            switch (ev.code) {
            case ABS_X:
            case ABS_MT_POSITION_X:
                m_x = ev.value;
                break;
            case ABS_Y:
            case ABS_MT_POSITION_Y:
                m_y = ev.value;
                break;
            case ABS_PRESSURE:
                m_pressure = static_cast<unsigned>(ev.value);
                std::fprintf(stderr, "pressure-3 value=%d\n", ev.value);
                break;
            case ABS_MT_TRACKING_ID:
                // Contact identifiers start at 0; only -1 ends a contact.
                m_pressure = ev.value >= 0 ? 1 : 0;
                break;
            case ABS_MT_TOOL_TYPE:
            case ABS_MT_BLOB_ID:
                m_pressure = ev.value > 0 ? 1 : 0;
                break;
            case ABS_MT_PRESSURE:
                m_pressure = static_cast<unsigned>(ev.value);
                break;
            default:
                break;
            }
            break;
        default:
            break;
        }
    }
    return made;
}
