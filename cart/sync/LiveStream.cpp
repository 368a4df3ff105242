// The live stream of command 0x90: frames from the live ring to the peer,
// one at a time on the USB link, in batches over the network.
#include <chrono>
#include <thread>

#include "cart/acquisition/LiveSampleRing.h"
#include "cart/sync/DavaService.h"
#include "cartproto/SyncCommands.h"

namespace cartsync {

namespace sc = cartproto::sync;

namespace {

// A network send waits for this many frames, so a frame can lag by the time the ring takes to
// deliver 512.
constexpr size_t kBatchFrames = 512;

} // namespace

// Holds the link's thread until the peer stops it, the link fails, the stop flag is set or the
// ring stops streaming. A turn handles one waiting peer byte or else one frame, so commands go
// ahead of samples.
bool CDavaService::StartStream()
{
    const bool wifi = m_transport == SyncTransport::Wifi;
    if (!RequestActivity(1, 0x10001, 20))
        return Send(sc::kRefuse);
    LiveSampleRing& ring = *m_hooks.ring;
    ring.Start();
    if (!Send(sc::kStartStream))
        return false;
    m_framesSent = 0;
    const int statusEvery = g_DavaState.bTestMode.load() ? sc::kFullRate : sc::kReducedRate;
    std::vector<uint8_t> batch;
    batch.reserve(kBatchFrames * sc::kLiveFrameBytes);
    bool peerStopped = false;
    while (!m_lost && !(m_hooks.stop && m_hooks.stop->load())) {
        {
            // The lock covers just the flag, not the sends below, so a slow peer does not hold up
            // other users of the ring.
            std::lock_guard<std::mutex> guard(ring.lock);
            if (!ring.bStreaming)
                break;
        }
        const int waiting = m_link.BytesWaiting();
        if (waiting < 0) {
            m_lost = true;
            break;
        }
        if (waiting > 0) {
            uint8_t byte = 0;
            if (m_link.Read(&byte, 1) < 0) {
                m_lost = true;
                break;
            }
            if (byte == sc::kStop) {
                peerStopped = true;
                break;
            }
            // Bit 3 is dropped by the mask: 0xA5 and 0xAD both give 5.
            if (byte >= 0xA0 && byte <= 0xAF) {
                if (m_hooks.setLiveSendRate)
                    m_hooks.setLiveSendRate(byte & 7);
            } else if (byte == sc::kStartStream) {
                Send(sc::kStartStream);
            } else if (!wifi && byte == sc::kPrintKey) {
                if (g_DavaState.testPrint.load() == 0 && m_hooks.pressPrintKey)
                    m_hooks.pressPrintKey();
            } else if (!wifi && byte == sc::kTestPrint) {
                TestPrint();
            }
            continue;
        }
        LiveFrame frame;
        uint8_t pace = 0;
        uint16_t leadOff = 0, overload = 0;
        bool gap = false;
        if (!ring.Read(frame, pace, leadOff, overload, gap)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        uint8_t bytes[sc::kLiveFrameBytes];
        sc::BuildLiveFrame(frame.samples, pace != 0, bytes);
        const bool statusDue = m_framesSent % statusEvery == 0;
        uint8_t status[sc::kStatusBytes] = {};
        if (statusDue) {
            uint8_t a = 0, b = 0;
            if (m_hooks.leadStatus)
                m_hooks.leadStatus(a, b);
            sc::BuildStatusPacket(a, b, m_hooks.gatherState ? m_hooks.gatherState() : 0, status);
        }
        if (wifi) {
            batch.insert(batch.end(), bytes, bytes + sizeof bytes);
            // The status goes out at once, ahead of the batch that still holds its frame; on USB
            // it follows the frame.
            if (statusDue)
                Send(std::vector<uint8_t>(status, status + sizeof status));
            if (batch.size() >= kBatchFrames * sc::kLiveFrameBytes) {
                Send(batch);
                batch.clear();
            }
        } else {
            Send(std::vector<uint8_t>(bytes, bytes + sizeof bytes));
            if (statusDue)
                Send(std::vector<uint8_t>(status, status + sizeof status));
        }
        // Counts frames taken from the ring, so on Wi-Fi it can run up to 511 ahead of those sent.
        ++m_framesSent;
    }
    // Frames taken from the ring are the peer's: a last short batch goes too.
    if (wifi && !m_lost && !batch.empty())
        Send(batch);
    // On a working USB link the flag is left alone, because its state after the return to the main
    // screen decides below whether kStreamEnd is sent.
    if (wifi || m_lost) {
        std::lock_guard<std::mutex> guard(ring.lock);
        ring.bStreaming = 0;
    }
    (void)peerStopped;
    // Also runs after a lost link, so the cart is still asked to leave the acquisition screen
    // before false is returned.
    const bool stopped = RequestActivity(0, 1, wifi ? 15 : 20);
    if (m_lost)
        return false;
    // The end of the acquisition clears the streaming flag; on the USB link
    // this loop, the port's only writer, tells the peer.
    if (!wifi) {
        std::lock_guard<std::mutex> guard(ring.lock);
        if (!ring.bStreaming)
            batch.assign(1, sc::kStreamEnd);
        else
            batch.clear();
    }
    if (!wifi && !batch.empty())
        Send(batch);
    // kRefuse here tells the peer that the main screen was not reached within the allowed tries.
    return Send(stopped ? sc::kStop : sc::kRefuse);
}

} // namespace cartsync
