#pragma once

// Steps run one after another from the event loop, a pause apart; they go
// on inside the loop of a modal dialog as well.

#include <wx/event.h>
#include <wx/timer.h>

#include <functional>
#include <vector>

class PacedSteps : public wxEvtHandler {
public:
    PacedSteps(std::vector<std::function<void()>> steps, int pauseMs)
        : m_steps(std::move(steps)), m_pauseMs(pauseMs), m_timer(this)
    {
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (m_next < m_steps.size())
                m_steps[m_next++]();
            if (m_next < m_steps.size())
                m_timer.StartOnce(m_pauseMs);
        });
    }
    void Start() { m_timer.StartOnce(m_pauseMs); }

private:
    std::vector<std::function<void()>> m_steps;
    int m_pauseMs;
    size_t m_next = 0;
    wxTimer m_timer;
};
