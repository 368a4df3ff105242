// The command helper process: runs the cart program's mount, clock and
// reboot commands for it. Usage: tavroa-helper [socket path] [user id]; the
// defaults are the cart's socket and this process's own user.
#include "cart/base/CartPaths.h"
#include "cart/shell/CommandHelperServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

int g_stopPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char byte = 1;
    (void)!write(g_stopPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string socketPath = argc > 1 ? argv[1] : CartPath(CartPathId::HelperSocket);
    uid_t allowed = getuid();
    if (argc > 2) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(argv[2], &end, 10);
        if (end == argv[2] || *end != '\0') {
            std::fprintf(stderr, "bad user id: %s\n", argv[2]);
            return 2;
        }
        allowed = static_cast<uid_t>(value);
    }
    std::signal(SIGPIPE, SIG_IGN);
    CCommandHelperServer server;
    if (server.Start(socketPath, allowed) != 0)
        return 1;
    if (pipe(g_stopPipe) == 0) {
        std::signal(SIGTERM, OnSignal);
        std::signal(SIGINT, OnSignal);
    }
    std::thread stopper([&] {
        char byte;
        if (read(g_stopPipe[0], &byte, 1) == 1)
            server.Stop();
    });
    server.Run();
    OnSignal(0);
    stopper.join();
    return 0;
}
