// A simulated thermal recorder on two pseudo-terminals: the command line
// (one-byte commands and answers) and the head device (blocks of 36 dot
// lines of 104 bytes). It keeps the paper it printed, line by line, and
// can run out of paper or be busy on request.
//
// Protocol as the recorder speaks it:
// 1. 'V' answers 'v', 0x01 and six version digits; 'y' answers 'y' with
//    paper, 'n' without; 'B', 'K' and the speed letters are echoed in lower
//    case ('B' answers 'n' without paper); 'H' starts a job.
// 2. In a job the recorder sends 'O' whenever it can take a block: after
//    'H' and after each whole block, once the block has printed (at the
//    paper's speed when paced). Without paper it sends 'n' instead and owes
//    the 'O' until the paper is back.
// 3. Other bytes (the key board's commands share the line) are ignored.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CThermalRecorderSimulator {
public:
    CThermalRecorderSimulator(int commandMaster, int headMaster);
    ~CThermalRecorderSimulator();
    CThermalRecorderSimulator(const CThermalRecorderSimulator&) = delete;
    CThermalRecorderSimulator& operator=(const CThermalRecorderSimulator&) = delete;

    void Start();
    void Stop();

    void SetPaperOut(bool out);
    // The paper runs out once this many more blocks have printed.
    void SetPaperOutAfterBlocks(int blocks);
    // The next 'O' comes this much later.
    void SetBusy(int milliseconds);
    // Prints at the paper speed of the speed letter (640 or 800 lines a
    // second) instead of at once.
    void SetPaced(bool paced);

    // Lines printed so far, 104 bytes each.
    std::vector<uint8_t> Paper() const;
    void ClearPaper();
    // The lines printed so far with the pitch each was printed at (lines
    // per millimetre, by the speed letter in force), taken off the paper
    // in one step.
    struct Printed {
        std::vector<uint8_t> lines;
        std::vector<uint8_t> linesPerMm; // one a line
    };
    Printed TakePaper();
    int Blocks() const { return m_blocks; }
    bool PaperOut() const { return m_paperOut; }
    // Milliseconds since the last block (a large number before the first).
    long long IdleMs() const;
    // The longest time between two blocks of the paper printed since it
    // was last cleared or taken (0 before the second block): the desktop
    // cuts the paper into strips at pauses of two seconds.
    long long LongestPauseMs() const;

private:
    void Run();
    void Answer(uint8_t byte);
    void OfferReady();

    int m_command;
    int m_head;
    std::thread m_thread;
    std::atomic<bool> m_stop {false};
    mutable std::mutex m_lock;
    std::vector<uint8_t> m_paper;
    std::vector<uint8_t> m_pitches; // lines per millimetre of each line of m_paper
    std::vector<uint8_t> m_pending;
    std::atomic<bool> m_paperOut {false};
    std::atomic<int> m_outAfter {-1};
    std::atomic<int> m_busyMs {0};
    std::atomic<bool> m_paced {false};
    std::atomic<int> m_blocks {0};
    bool m_inJob = false;
    bool m_owesReady = false;
    int m_linesPerSecond = 800;
    uint8_t m_linesPerMm = 32; // the line pitch of the last speed letter
    std::chrono::steady_clock::time_point m_readyAt {};
    std::atomic<long long> m_lastBlockMs {0};
    long long m_paperLastBlockMs = 0; // guarded by m_lock, as the paper
    long long m_longestPauseMs = 0;
};
