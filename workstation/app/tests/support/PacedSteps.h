#pragma once

// Steps run one after another from the event loop, a pause apart; they go
// on inside the loop of a modal dialog as well. A waiting step (one that
// answers false) runs again after each pause until it answers true; past
// its time limit the test fails and the steps go on.

#include <wx/event.h>
#include <wx/timer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class PacedSteps : public wxEvtHandler {
public:
    struct Wait {
        std::function<bool()> ready;
        std::string what;    // named in the failure
        int limitMs = 60000; // generous: the machine may be busy
    };

    PacedSteps(std::vector<std::function<void()>> steps, int pauseMs) : m_pauseMs(pauseMs), m_timer(this)
    {
        for (auto& step : steps)
            m_steps.push_back({[step] {
                                   step();
                                   return true;
                               },
                               std::string(), 0});
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
    }
    PacedSteps(std::vector<Wait> steps, int pauseMs) : m_steps(std::move(steps)), m_pauseMs(pauseMs), m_timer(this)
    {
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Tick(); });
    }
    void Start() { m_timer.StartOnce(m_pauseMs); }

private:
    void Tick()
    {
        if (m_next >= m_steps.size())
            return;
        const auto now = std::chrono::steady_clock::now();
        if (!m_waiting) {
            m_waiting = true;
            m_since = now;
        }
        const Wait& step = m_steps[m_next];
        if (step.ready()) {
            ++m_next;
            m_waiting = false;
        } else if (now - m_since > std::chrono::milliseconds(step.limitMs)) {
            ADD_FAILURE() << "waited in vain for " << step.what;
            ++m_next;
            m_waiting = false;
        }
        if (m_next < m_steps.size())
            m_timer.StartOnce(m_pauseMs);
    }

    std::vector<Wait> m_steps;
    int m_pauseMs;
    size_t m_next = 0;
    bool m_waiting = false;
    std::chrono::steady_clock::time_point m_since;
    wxTimer m_timer;
};

using Steps = std::vector<PacedSteps::Wait>;

// A step that runs once.
inline PacedSteps::Wait Do(std::function<void()> step)
{
    return {[step] {
                step();
                return true;
            },
            std::string(), 0};
}

// A step that waits for `ready`, named `what` in the failure.
inline PacedSteps::Wait Until(const std::string& what, std::function<bool()> ready)
{
    return {std::move(ready), what};
}
