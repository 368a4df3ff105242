/*
 * Plays the recorder's side of the print dialogue on one thread: Run polls both lines, answers
 * command bytes and cuts the head bytes into whole blocks for the paper. 'H' or a finished block
 * leaves an 'O' owed, which OfferReady sends once the ready time has passed and there is paper.
 * Job, pitch and pending bytes belong to that thread alone; callers steer it through atomics and
 * take the paper under m_lock.
 */
#include "cart/desktop/ThermalRecorderSimulator.h"

#include <algorithm>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr size_t kLineBytes = 104;
constexpr size_t kBlockBytes = 36 * kLineBytes;

// The line pitch that follows a speed letter, lines per millimetre of paper
// (the dots across are 8 a millimetre at every speed).
uint8_t LinesPerMm(uint8_t letter)
{
    switch (letter) {
    case 'T':
    case 'R':
        return 128;
    case 'X':
    case 'Z':
        return 64;
    case 'F':
        return 16;
    default:
        // 'S' lands here, with the same pitch that m_linesPerMm starts with.
        return 32;
    }
}

long long NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

CThermalRecorderSimulator::CThermalRecorderSimulator(int commandMaster, int headMaster)
    : m_command(commandMaster), m_head(headMaster)
{}

CThermalRecorderSimulator::~CThermalRecorderSimulator()
{
    Stop();
}

void CThermalRecorderSimulator::Start()
{
    if (m_thread.joinable())
        return;
    // Cleared before the thread exists; left set by an earlier Stop, it would end Run at once.
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
}

void CThermalRecorderSimulator::Stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void CThermalRecorderSimulator::SetPaperOut(bool out)
{
    m_paperOut = out;
}

void CThermalRecorderSimulator::SetPaperOutAfterBlocks(int blocks)
{
    m_outAfter = blocks;
}

void CThermalRecorderSimulator::SetBusy(int milliseconds)
{
    m_busyMs = milliseconds;
}

void CThermalRecorderSimulator::SetPaced(bool paced)
{
    m_paced = paced;
}

std::vector<uint8_t> CThermalRecorderSimulator::Paper() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_paper;
}

void CThermalRecorderSimulator::ClearPaper()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_paper.clear();
    m_pitches.clear();
    // Zero marks that no block is on this paper yet, so the gap before the next one is not counted
    // as a pause. Bytes of an unfinished block stay in m_pending and go onto the new paper.
    m_paperLastBlockMs = 0;
    m_longestPauseMs = 0;
}

CThermalRecorderSimulator::Printed CThermalRecorderSimulator::TakePaper()
{
    std::lock_guard<std::mutex> lock(m_lock);
    Printed printed;
    // The swaps leave both members empty under one lock, so lines and pitches stay matched.
    printed.lines.swap(m_paper);
    printed.linesPerMm.swap(m_pitches);
    m_paperLastBlockMs = 0;
    m_longestPauseMs = 0;
    return printed;
}

long long CThermalRecorderSimulator::LongestPauseMs() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_longestPauseMs;
}

long long CThermalRecorderSimulator::IdleMs() const
{
    const long long last = m_lastBlockMs;
    // 1 << 40 ms is about 35 years, so a recorder that has not printed reads as long idle.
    return last == 0 ? 1LL << 40 : NowMs() - last;
}

void CThermalRecorderSimulator::Answer(uint8_t byte)
{
    if (write(m_command, &byte, 1) != 1) {
        // The cart closed its port; the next command finds it again.
    }
}

void CThermalRecorderSimulator::OfferReady()
{
    if (!m_owesReady || !m_inJob)
        return;
    // m_owesReady stays set here, so the 'O' goes out once the paper is back.
    if (m_paperOut) {
        // One 'n' per owed 'O'; the watcher's polls learn the rest.
        return;
    }
    if (std::chrono::steady_clock::now() < m_readyAt)
        return;
    m_owesReady = false;
    Answer('O');
}

void CThermalRecorderSimulator::Run()
{
    // Holds back a second unasked 'n' until an 'H' arrives or the paper returns.
    bool toldPaperOut = false;
    while (!m_stop) {
        pollfd fds[2] = {{m_command, POLLIN, 0}, {m_head, POLLIN, 0}};
        // The 2 ms limit keeps the loop turning without input, as ready times and settings from
        // other threads fall due between bytes.
        poll(fds, 2, 2);
        if (fds[0].revents & POLLIN) {
            uint8_t bytes[64];
            const ssize_t n = read(m_command, bytes, sizeof bytes);
            for (ssize_t i = 0; i < n; ++i) {
                const uint8_t b = bytes[i];
                switch (b) {
                case 'V':
                    for (uint8_t answer : {uint8_t('v'), uint8_t(1), uint8_t(2), uint8_t(0), uint8_t(1), uint8_t(5),
                                           uint8_t(0), uint8_t(9)})
                        Answer(answer);
                    break;
                case 'y':
                    Answer(m_paperOut ? 'n' : 'y');
                    break;
                case 'B':
                    Answer(m_paperOut ? 'n' : 'b');
                    break;
                case 'K':
                    Answer('k');
                    break;
                case 'T':
                case 'X':
                    m_linesPerSecond = 640;
                    m_linesPerMm = LinesPerMm(b);
                    // Adding 32 gives the lower-case letter: 'T' is 84, 't' is 116.
                    Answer(static_cast<uint8_t>(b + 32));
                    break;
                case 'R':
                case 'Z':
                case 'S':
                case 'F':
                    m_linesPerSecond = 800;
                    m_linesPerMm = LinesPerMm(b);
                    Answer(static_cast<uint8_t>(b + 32));
                    break;
                case 'H':
                    m_inJob = true;
                    m_owesReady = true;
                    // Ready at once, so with paper the 'O' can follow in this same round.
                    m_readyAt = std::chrono::steady_clock::now();
                    toldPaperOut = false;
                    break;
                default:
                    break;
                }
            }
        }
        if (fds[1].revents & POLLIN) {
            uint8_t bytes[4096];
            const ssize_t n = read(m_head, bytes, sizeof bytes);
            if (n > 0)
                m_pending.insert(m_pending.end(), bytes, bytes + n);
            // Reads do not follow block borders: 4096 bytes make one block of 3744 and leave 352
            // for the next.
            while (m_pending.size() >= kBlockBytes) {
                {
                    std::lock_guard<std::mutex> lock(m_lock);
                    m_paper.insert(m_paper.end(), m_pending.begin(), m_pending.begin() + kBlockBytes);
                    // One entry for each of the 36 lines, at the pitch in force when the block
                    // became whole.
                    m_pitches.insert(m_pitches.end(), kBlockBytes / kLineBytes, m_linesPerMm);
                    const long long now = NowMs();
                    if (m_paperLastBlockMs != 0)
                        m_longestPauseMs = std::max(m_longestPauseMs, now - m_paperLastBlockMs);
                    m_paperLastBlockMs = now;
                }
                m_pending.erase(m_pending.begin(), m_pending.begin() + kBlockBytes);
                ++m_blocks;
                m_lastBlockMs = NowMs();
                m_inJob = true;
                m_owesReady = true;
                auto printed = std::chrono::steady_clock::now();
                // 36 lines take 45 ms at 800 lines a second and 56.25 ms at 640.
                if (m_paced)
                    printed += std::chrono::microseconds(36LL * 1000000 / m_linesPerSecond);
                // The exchange uses the delay up, so one SetBusy holds back a single block.
                const int busy = m_busyMs.exchange(0);
                m_readyAt = printed + std::chrono::milliseconds(busy);
                const int after = m_outAfter;
                // fetch_sub returns the old count: from 2, the first block leaves 1 and the second
                // sees 1 and ends the paper. At 0 or below no countdown runs.
                if (after > 0 && m_outAfter.fetch_sub(1) == 1)
                    m_paperOut = true;
            }
        }
        // Waits for m_readyAt as the 'O' does, so the 'n' does not overtake the block still
        // printing.
        if (m_owesReady && m_inJob && m_paperOut && !toldPaperOut && std::chrono::steady_clock::now() >= m_readyAt) {
            Answer('n');
            toldPaperOut = true;
        }
        if (!m_paperOut)
            toldPaperOut = false;
        OfferReady();
    }
}
