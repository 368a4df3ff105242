/*
 * Plays an ECG acquisition board on the master end of a pseudo-terminal. A thread in Run reads
 * command bytes, which switch streaming on and off, and while streaming writes the frames that
 * have fallen due since the stream began. Samples come from a source set by the caller or from
 * SyntheticEcg, and are packed in the legacy format at 400 frames a second or the 1298 format at
 * 1000. The source, the injected bytes and the command log are shared with other threads under
 * m_lock.
 */
#include "cart/desktop/EcgBoardSimulator.h"

#include <chrono>
#include <cmath>
#include <poll.h>
#include <unistd.h>

namespace {

// A bell curve that reaches height at centre and falls to about 37 percent of it one width away.
double Wave(double t, double centre, double width, double height)
{
    const double x = (t - centre) / width;
    return height * std::exp(-x * x);
}

} // namespace

void SyntheticEcg::Frame(int64_t n, int leads[8], bool& pace) const
{
    // The beat and the frame within it in whole frames: a phase taken from a
    // floating remainder lands on either side of a frame boundary now and
    // then, and the beat whose spike frame it skipped would go unpaced.
    const int64_t rate = heartRate > 0 ? heartRate : 60;
    // A minute has 24000 frames at 400 a second. The first frame of a beat is beat * 24000 / rate
    // rounded up: at rate 70, beat 1 starts at frame 343, and frame 342 still belongs to beat 0.
    const int64_t beat = n * rate / 24000;
    const int64_t frameInBeat = n - (beat * 24000 + rate - 1) / rate;
    const double t = double(frameInBeat) / 400.0;
    // Millivolts of a lead-II-like complex.
    const double p = Wave(t, 0.10, 0.025, 0.15);
    const double q = Wave(t, 0.235, 0.008, -0.10);
    const double r = Wave(t, 0.25, 0.010, 1.20);
    const double s = Wave(t, 0.265, 0.008, -0.25);
    const double tw = Wave(t, 0.48, 0.05, 0.30);
    const double complexMv = p + q + r + s + tw;
    static const double scale[8] = {0.7, 1.0, -0.5, 0.3, 0.8, 1.2, 1.1, 0.9};
    // One millivolt is 400 units, so the R peak of 1.2 mV gives about 480 in lead II, whose scale
    // is 1.0.
    for (int k = 0; k < 8; ++k)
        leads[k] = int(std::lround(400.0 * complexMv * scale[k]));
    pace = false;
    if (paced) {
        // Frame 80 of the beat, 20 frames ahead of the R peak at 0.25 s. At 300 beats a minute a
        // beat has just frames 0 to 79 and does not reach it.
        const int64_t spikeAt = int64_t(0.20 * 400.0);
        if (frameInBeat == spikeAt) {
            pace = true;
            for (int k = 0; k < 8; ++k)
                leads[k] += 1200;
        }
    }
}

RawFrame LegacyRecordOf(const int leads[8], bool pace)
{
    // Channel 0 carries III and 1 carries II, both inverted about mid-scale;
    // the chest channels are sent before the central-terminal correction.
    const int i = leads[0];
    const int ii = leads[1];
    // Lead III follows from the other two: I = 280 and II = 400 give 120, and the chest channels
    // below are then lowered by (400 + 120) / 3 = 173.
    const int iii = ii - i;
    int channels[8];
    // Samples are held to the 12-bit range, so a large deflection flattens at the rail instead of
    // wrapping round.
    auto clamp = [](int v) { return v < 0 ? 0 : v > 4095 ? 4095 : v; };
    channels[0] = clamp(kMidScale - iii);
    channels[1] = clamp(kMidScale - ii);
    for (int v = 0; v < 6; ++v)
        channels[2 + v] = clamp(leads[2 + v] + kMidScale - (ii + iii) / 3);
    RawFrame frame;
    EncodeChannels(channels, false, frame);
    frame.pace = pace ? 1 : 0;
    return frame;
}

// Without a device the simulator uses its own. A device passed in is only pointed to and must
// outlive the simulator.
CEcgBoardSimulator::CEcgBoardSimulator(CPtyDevice* device) : m_device(device ? device : &m_own) {}

CEcgBoardSimulator::~CEcgBoardSimulator()
{
    Stop();
}

// Does nothing when the thread already runs or the device is not open. m_stop is cleared before
// the thread starts, or Run would end at once after an earlier Stop.
void CEcgBoardSimulator::Start()
{
    if (m_thread.joinable() || !IsOpen())
        return;
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
}

// Waits for the thread, which looks at m_stop once per pass. m_streaming is left as it is, so a
// board started again resumes sending, with frames numbered from 0.
void CEcgBoardSimulator::Stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

// The source is later called with m_lock held, so it must not call SetSource, InjectGarbage or
// Commands itself: that would deadlock.
void CEcgBoardSimulator::SetSource(Source source)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_source = std::move(source);
}

// The bytes wait here until the next streaming pass, which sends them ahead of its frames.
void CEcgBoardSimulator::InjectGarbage(const std::vector<uint8_t>& bytes)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_garbage.insert(m_garbage.end(), bytes.begin(), bytes.end());
}

std::vector<uint8_t> CEcgBoardSimulator::Commands()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_commands;
}

// Call before Start: Run fixes the frame length once when it begins.
void CEcgBoardSimulator::Use1298(int major, int minor, int patch, bool ads131)
{
    m_is1298 = true;
    m_ads131 = ads131;
    m_version[0] = major;
    m_version[1] = minor;
    m_version[2] = patch;
}

// Handles one byte at a time. The log takes parameter bytes as well as command bytes, in order of
// arrival.
void CEcgBoardSimulator::Command(uint8_t byte, std::vector<uint8_t>& reply)
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_commands.push_back(byte);
    }
    if (!m_is1298) {
        if ((byte == 0x15 || byte == 0x14) && !m_streaming)
            m_streaming = true;
        else if (byte == 0x16)
            m_streaming = false;
        return;
    }
    // 1298 board: single-byte 0x80 and 0xC2, two-byte 0x90 and 0x85, and
    // the seven-byte pace-lead command 0x87.
    if (m_pendingCommand < 0) {
        if (byte == 0x80) {
            reply.insert(reply.end(), {0xF0, uint8_t(m_ads131 ? 0x0A : 0x01), 0x00, 0x00, uint8_t(m_version[0]),
                                       uint8_t(m_version[1]), uint8_t(m_version[2])});
        } else if (byte == 0x90 || byte == 0x85 || byte == 0x87) {
            m_pendingCommand = byte;
        }
        return;
    }
    // The pending command lives in a member, so a command and its parameter may arrive in separate
    // reads. 0x90 0x01 starts the stream and 0x90 0x00 stops it.
    const int command = m_pendingCommand;
    m_pendingCommand = -1;
    if (command == 0x90) {
        if (byte == 0x00)
            m_streaming = false;
        else if (!m_streaming)
            m_streaming = true;
    } else if (command == 0x85) {
        reply.insert(reply.end(), {0xF5, uint8_t(byte & 7)});
    } else if (command == 0x87) {
        reply.insert(reply.end(), {0xEE, 0x07});
    }
}

// Appends the frames from m_nextFrame up to due, with m_lock held by the caller. The size limit
// bounds one pass after a long delay; the remaining frames follow in later passes.
void CEcgBoardSimulator::AppendFrames(int64_t due, std::vector<uint8_t>& out)
{
    for (int64_t& n = m_nextFrame; n < due && out.size() < 8192; ++n) {
        int leads[8];
        bool pace = false;
        // The signal is defined at 400 frames a second, so 1298 frames repeat it: n = 0, 1, 2 take
        // frame 0, n = 3, 4 take frame 1 and n = 5 takes frame 2.
        const int64_t at400 = m_is1298 ? n * 400 / 1000 : n;
        if (m_source)
            m_source(at400, leads, pace);
        else
            m_ecg.Frame(at400, leads, pace);
        // Only the first repeat has a remainder below 400: n = 3 leaves 200 and keeps the mark, n
        // = 4 leaves 600 and loses it.
        if (m_is1298 && n * 400 % 1000 >= 400)
            pace = false; // one mark per 400-per-second frame
        if (!m_is1298) {
            const RawFrame record = LegacyRecordOf(leads, pace);
            const uint16_t status = m_status.load();
            uint8_t bytes[kLegacyFrameBytes];
            PackFrameOld(record, LeadStatus {uint8_t(status & 0xFF), uint8_t(status >> 8)}, bytes);
            out.insert(out.end(), bytes, bytes + kLegacyFrameBytes);
            continue;
        }
        const uint16_t status = m_status1298.load();
        // Status goes out only when it changes, ahead of the frame it applies to. Its bytes are
        // cut to seven bits, so the high bit is set only in the marker.
        if (status != m_sentStatus1298) {
            out.insert(out.end(), {0xB0, uint8_t(status & 0x7F), uint8_t((status >> 8) & 0x7F)});
            m_sentStatus1298 = status;
        }
        const uint16_t over = m_over1298.load();
        if (over != m_sentOver1298) {
            out.insert(out.end(), {0xB4, uint8_t(over & 0x7F), uint8_t((over >> 8) & 0x7F)});
            m_sentOver1298 = over;
        }
        int channels[8];
        auto clamp = [](int v) { return v < 0 ? 0 : v > 4095 ? 4095 : v; };
        channels[0] = clamp(leads[0] + kMidScale);
        channels[1] = clamp(leads[1] + kMidScale);
        for (int v = 0; v < 6; ++v)
            channels[2 + v] = clamp(leads[2 + v] + kMidScale);
        RawFrame record;
        EncodeChannels(channels, true, record);
        uint8_t bytes[15];
        PackFrame1298(record, bytes);
        out.insert(out.end(), bytes, bytes + 15);
        if (pace)
            out.insert(out.end(), {0xB1, 0x00});
    }
}

void CEcgBoardSimulator::Run()
{
    using Clock = std::chrono::steady_clock;
    const int fd = m_device->Master();
    Clock::time_point started;
    const int64_t frameMicros = m_is1298 ? 1000 : 2500;
    bool wasStreaming = false;
    while (!m_stop) {
        pollfd p {fd, POLLIN, 0};
        // While streaming, the sleep at the end of the loop sets the pace, so poll must not wait.
        // When idle, the 20 ms wait limits how long Stop takes to be noticed.
        if (poll(&p, 1, m_streaming ? 0 : 20) > 0 && (p.revents & POLLIN)) {
            uint8_t buffer[64];
            const ssize_t got = read(fd, buffer, sizeof buffer);
            std::vector<uint8_t> reply;
            for (ssize_t i = 0; i < got; ++i)
                Command(buffer[i], reply);
            if (!reply.empty() && write(fd, reply.data(), reply.size()) < 0)
                continue;
        }
        if (!m_streaming) {
            wasStreaming = false;
            continue;
        }
        // A new stream restarts the clock and the frame count. 0xFFFF stands for nothing sent yet,
        // so the first frame is preceded by the current status.
        if (!wasStreaming) {
            wasStreaming = true;
            started = Clock::now();
            m_nextFrame = 0;
            m_sentStatus1298 = m_sentOver1298 = 0xFFFF;
        }
        // Counting from the start time keeps errors from adding up: 10 ms into a legacy stream, 4
        // frames are due, numbers 0 to 3.
        const int64_t due =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count() / frameMicros;
        std::vector<uint8_t> out;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // The swap both puts the injected bytes first and empties their store.
            out.swap(m_garbage);
            AppendFrames(due, out);
        }
        // With the line cut, frames are still made and counted but dropped, so the signal resumes
        // at the present moment, with a gap, once the line is restored.
        if (!m_cut && !out.empty()) {
            size_t done = 0;
            // A write may take only part of the data, so it repeats until done; after an error the
            // rest of this pass is dropped.
            while (done < out.size()) {
                const ssize_t w = write(fd, out.data() + done, out.size() - done);
                if (w <= 0)
                    break;
                done += size_t(w);
            }
        }
        m_sent = m_nextFrame;
        // Frame m_nextFrame falls due at this moment. If the loop is behind, the time is already
        // past and the next pass follows at once.
        std::this_thread::sleep_until(started + std::chrono::microseconds((m_nextFrame + 1) * frameMicros));
    }
}
