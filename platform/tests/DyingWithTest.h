#pragma once

// Programs a test starts (servers, screens, the program under test) die
// with the test process, also when a test aborts or returns before it stops
// them: otherwise they run on, holding the test runner's output open until
// its time limit.

#include <string>
#include <unistd.h>
#include <vector>

inline std::vector<std::string> DyingWithTest(std::vector<std::string> argv)
{
    if (::access("/usr/bin/setpriv", X_OK) == 0)
        argv.insert(argv.begin(), {"/usr/bin/setpriv", "--pdeathsig", "KILL", "--"});
    return argv;
}
