#pragma once
// Test support: an outside program (such as lrzsz's receiver) on the cart's
// end of the line. It reads the workstation's bytes on its standard input
// and answers on its standard output, through pipes that this side relays;
// pipes keep every byte the program writes, also when it exits at once. The
// program starts with the first tick or bytes it gets.

#include <sys/types.h>

#include "workstation/cartlink/tests/sim/CartSimulator.h"

namespace cartsim {

class CExternalProgramSide : public ICartSide {
public:
    // argv[0] is the program (looked up on PATH); it runs in `workFolder`.
    CExternalProgramSide(std::vector<std::string> argv, std::string workFolder);
    ~CExternalProgramSide() override;
    void OnReceive(const uint8_t* bytes, size_t count, int lineBaud_Hz, CLineOut& out) override;
    void OnTick(Clock::time_point now, CLineOut& out) override;
    // Starts the program now.
    bool Launch();
    // Results: the program's exit status once it ended, -1 while it runs or never ran.
    int ExitStatus();

private:
    std::vector<std::string> m_argv;
    std::string m_folder;
    pid_t m_pid = -1;
    int m_status = -1;
    int m_toProgram = -1;
    int m_fromProgram = -1;
};

} // namespace cartsim
