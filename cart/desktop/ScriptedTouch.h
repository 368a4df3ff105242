// Touch samples pushed from any thread (the desktop window's mouse, an
// input script, a test); a pipe byte per sample wakes the input engine's
// wait.
#pragma once

#include "cart/shell/TouchSource.h"

#include <deque>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

class ScriptedTouch : public CTouchSource {
public:
    ScriptedTouch()
    {
        if (pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            m_pipe[0] = m_pipe[1] = -1;
    }
    ~ScriptedTouch() override
    {
        close(m_pipe[0]);
        close(m_pipe[1]);
    }
    void Push(int x, int y, unsigned pressure)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_samples.push_back({x, y, pressure});
        }
        const char byte = 1;
        (void)!write(m_pipe[1], &byte, 1);
    }
    // A press and a release at one point.
    void Tap(int x, int y)
    {
        Push(x, y, 1);
        Push(x, y, 0);
    }
    int Descriptors(int fds[2]) const override
    {
        fds[0] = m_pipe[0];
        return 1;
    }
    int Read(TouchSample& sample) override
    {
        char byte;
        if (read(m_pipe[0], &byte, 1) != 1)
            return 0;
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_samples.empty())
            return 0;
        sample = m_samples.front();
        m_samples.pop_front();
        return 1;
    }

private:
    int m_pipe[2];
    std::mutex m_lock;
    std::deque<TouchSample> m_samples;
};
