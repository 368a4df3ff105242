#include "cart/desktop/EcgBoardSimulator.h"

#include <chrono>
#include <cmath>
#include <poll.h>
#include <unistd.h>

namespace {

double Wave(double t, double centre, double width, double height)
{
    const double x = (t - centre) / width;
    return height * std::exp(-x * x);
}

} // namespace

void SyntheticEcg::Frame(int64_t n, int leads[8], bool& pace) const
{
    const double period = 60.0 / (heartRate > 0 ? heartRate : 60);
    const double t = std::fmod(double(n) / 400.0, period);
    // Millivolts of a lead-II-like complex.
    const double p = Wave(t, 0.10, 0.025, 0.15);
    const double q = Wave(t, 0.235, 0.008, -0.10);
    const double r = Wave(t, 0.25, 0.010, 1.20);
    const double s = Wave(t, 0.265, 0.008, -0.25);
    const double tw = Wave(t, 0.48, 0.05, 0.30);
    const double complexMv = p + q + r + s + tw;
    static const double scale[8] = {0.7, 1.0, -0.5, 0.3, 0.8, 1.2, 1.1, 0.9};
    for (int k = 0; k < 8; ++k)
        leads[k] = int(std::lround(400.0 * complexMv * scale[k]));
    pace = false;
    if (paced) {
        const int64_t frameInBeat = int64_t(t * 400.0);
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
    const int iii = ii - i;
    int channels[8];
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

CEcgBoardSimulator::CEcgBoardSimulator(CPtyDevice* device) : m_device(device ? device : &m_own) {}

CEcgBoardSimulator::~CEcgBoardSimulator()
{
    Stop();
}

void CEcgBoardSimulator::Start()
{
    if (m_thread.joinable() || !IsOpen())
        return;
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
}

void CEcgBoardSimulator::Stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void CEcgBoardSimulator::SetSource(Source source)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_source = std::move(source);
}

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

void CEcgBoardSimulator::Run()
{
    using Clock = std::chrono::steady_clock;
    const int fd = m_device->Master();
    Clock::time_point started;
    int64_t n = 0;
    while (!m_stop) {
        // Commands: 0x15 or 0x14 start, 0x16 stop; everything else (the
        // 1298 board's version query among them) gets no answer.
        pollfd p {fd, POLLIN, 0};
        const int wait = m_streaming ? 0 : 20;
        if (poll(&p, 1, wait) > 0 && (p.revents & POLLIN)) {
            uint8_t buffer[64];
            const ssize_t got = read(fd, buffer, sizeof buffer);
            for (ssize_t i = 0; i < got; ++i) {
                const uint8_t byte = buffer[i];
                {
                    std::lock_guard<std::mutex> guard(m_lock);
                    m_commands.push_back(byte);
                }
                if ((byte == 0x15 || byte == 0x14) && !m_streaming) {
                    m_streaming = true;
                    started = Clock::now();
                    n = 0;
                } else if (byte == 0x16) {
                    m_streaming = false;
                }
            }
        }
        if (!m_streaming)
            continue;
        // Frames due by now, at 400 a second from the start.
        const int64_t due =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count() / 2500;
        std::vector<uint8_t> out;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            out.swap(m_garbage);
            for (; n < due && out.size() < 4096; ++n) {
                int leads[8];
                bool pace = false;
                if (m_source)
                    m_source(n, leads, pace);
                else
                    m_ecg.Frame(n, leads, pace);
                const RawFrame record = LegacyRecordOf(leads, pace);
                const uint16_t status = m_status.load();
                uint8_t bytes[kLegacyFrameBytes];
                PackFrameOld(record, LeadStatus {uint8_t(status & 0xFF), uint8_t(status >> 8)}, bytes);
                out.insert(out.end(), bytes, bytes + kLegacyFrameBytes);
            }
        }
        if (!m_cut && !out.empty()) {
            size_t done = 0;
            while (done < out.size()) {
                const ssize_t w = write(fd, out.data() + done, out.size() - done);
                if (w <= 0)
                    break;
                done += size_t(w);
            }
        }
        m_sent = n;
        std::this_thread::sleep_until(started + std::chrono::microseconds((n + 1) * 2500));
    }
}
