#pragma once

// A virtual X screen of its own size for one test process: Xvfb picks a
// free display and names it on a pipe, so parallel tests never collide.
// With a window manager the screen behaves as a desktop does: frames get
// their title bars and are maximised for real.

#include "platform/ChildProcess.h"
#include "platform/tests/DyingWithTest.h"

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <poll.h>
#include <unistd.h>

class VirtualScreen {
public:
    VirtualScreen(int width, int height)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        if (m_server.Start(DyingWithTest(
                {"/usr/bin/Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"}))) {
            ::close(fds[1]);
            std::string number;
            pollfd wait {fds[0], POLLIN, 0};
            char c = 0;
            while (::poll(&wait, 1, 20000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n')
                number += c;
            if (!number.empty()) {
                m_display = ":" + number;
                setenv("DISPLAY", m_display.c_str(), 1);
            }
        } else {
            ::close(fds[1]);
        }
        ::close(fds[0]);
    }
    ~VirtualScreen()
    {
        m_windowManager.Stop(3000);
        m_server.Stop(3000);
    }
    bool IsUp() const { return !m_display.empty(); }

    // Starts the window manager on the screen. Results: false when it is
    // not installed or did not start.
    bool StartWindowManager(const std::string& program = "/usr/bin/openbox")
    {
        if (!IsUp() || ::access(program.c_str(), X_OK) != 0 || !m_windowManager.Start(DyingWithTest({program})))
            return false;
        // It takes the screen within moments; frames made before it would
        // miss their decorations.
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        return m_windowManager.IsRunning();
    }

private:
    CChildProcess m_server;
    CChildProcess m_windowManager;
    std::string m_display;
};
