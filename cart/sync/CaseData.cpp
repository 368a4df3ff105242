// Case data of command 0x88: the recording reduced to the link's rate and
// deflated, a chunk of 1000 frames at a time.
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "cart/acquisition/LiveSampleRing.h"
#include "cart/sync/DavaService.h"

namespace cartsync {

namespace {

// One round reads up to 1000 * 24 = 24000 bytes.
constexpr size_t kChunkFrames = 1000;
constexpr size_t kFrameBytes = 24;
constexpr size_t kOutBytes = 9600;

// Reads on after short reads until n bytes are in or the input ends, so a count below n means end
// of file. The caller relies on this to recognise the last chunk.
ssize_t ReadFull(int fd, uint8_t* buffer, size_t n)
{
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::read(fd, buffer + got, n - got);
        if (r == 0)
            break;
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        got += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

// Carries on after partial writes and interrupted calls. A write of 0 bytes counts as failure,
// which keeps the loop from spinning.
bool WriteFull(int fd, const uint8_t* bytes, size_t n)
{
    while (n > 0) {
        ssize_t w = ::write(fd, bytes, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        bytes += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

} // namespace

// Returns 0 on success, zlib's own code if deflateInit fails, and -1 on a read, write or stream
// error. Both descriptors stay open for the caller.
int CompressCaseData(int inFd, int outFd, int level, bool paced, bool fullRate)
{
    z_stream stream {};
    const int init = deflateInit(&stream, level);
    if (init != Z_OK)
        return init;
    ResetLiveDecimators();
    std::vector<uint8_t> input(kChunkFrames * kFrameBytes);
    std::vector<uint8_t> kept(kChunkFrames * kFrameBytes);
    uint8_t out[kOutBytes];
    bool last = false;
    int result = 0;
    // A recording of exactly 2000 frames takes three rounds: the third reads nothing and just
    // finishes the stream.
    while (!last && result == 0) {
        const ssize_t got = ReadFull(inFd, input.data(), input.size());
        if (got < 0) {
            result = -1;
            break;
        }
        // The division drops an incomplete frame at the end: 2410 bytes give 100 frames and leave
        // 10 bytes out.
        const size_t frames = static_cast<size_t>(got) / kFrameBytes;
        size_t keptBytes = 0;
        for (size_t i = 0; i < frames; ++i) {
            LiveFrame frame;
            std::memcpy(frame.samples, &input[i * kFrameBytes], kFrameBytes);
            // At full rate the decimators are not called at all. Otherwise a paced recording goes
            // through the peak variant, and the index starts again at 0 with each chunk.
            const bool keep = fullRate || (paced ? DecimateLiveFramePeak(frame, static_cast<int32_t>(i))
                                                 : DecimateLiveFrame(frame, static_cast<int32_t>(i))) == 1;
            if (keep) {
                std::memcpy(&kept[keptBytes], frame.samples, kFrameBytes);
                keptBytes += kFrameBytes;
            }
        }
        // A full chunk always leaves at least 400 frames; a shorter one is the end.
        last = frames < kChunkFrames;
        stream.next_in = kept.data();
        stream.avail_in = static_cast<uInt>(keptBytes);
        // A full output buffer may mean that deflate holds more, so it is called again until it
        // leaves room.
        do {
            stream.next_out = out;
            stream.avail_out = sizeof out;
            // Z_BUF_ERROR is no failure here: it comes when the previous call filled the buffer
            // exactly and nothing was left to write.
            if (deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH) == Z_STREAM_ERROR) {
                result = -1;
                break;
            }
            if (!WriteFull(outFd, out, sizeof out - stream.avail_out)) {
                result = -1;
                break;
            }
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return result;
}

} // namespace cartsync
