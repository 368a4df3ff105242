#pragma once

// Window-test helpers of the interchange: the window library started once
// per process, steps run from its event loop, screenshots.

#include "workstation/core/CLanguage.h"
#include "workstation/core/tests/support/ScreenGrab.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/timer.h>
#include <wx/window.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace interchange_ui {

// Runs steps from the event loop, a pause apart; a step that answers false
// is tried again after the next pause, up to a limit.
class Script : public wxEvtHandler {
public:
    explicit Script(std::vector<std::function<bool()>> steps) : m_steps(std::move(steps)), m_timer(this)
    {
        Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (m_next < m_steps.size()) {
                if (m_steps[m_next]())
                    ++m_next;
                else if (++m_tries > 100) {
                    ADD_FAILURE() << "step " << m_next << " never came true";
                    m_next = m_steps.size();
                }
            }
            if (m_next < m_steps.size())
                m_timer.StartOnce(kPause_ms);
            else
                wxTheApp->ExitMainLoop();
        });
    }
    void Start() { m_timer.StartOnce(kPause_ms); }

private:
    static constexpr int kPause_ms = 200;
    std::vector<std::function<bool()>> m_steps;
    size_t m_next = 0;
    int m_tries = 0;
    wxTimer m_timer;
};

// Read from the X server: the toolkit's screen device keeps returning its
// first picture of the screen, which would show one test what an earlier
// one drew.
inline void SaveScreenshot(wxWindow* window, const std::string& name)
{
    std::filesystem::create_directories(ARTIFACT_DIR);
    window->Update();
    GrabScreenRect(window->GetScreenRect())
        .SaveFile(wxString::FromUTF8(std::string(ARTIFACT_DIR) + "/" + name), wxBITMAP_TYPE_PNG);
}

// Starts the window library once per process. A test deletes the windows
// it made before it returns: one left to the next test's event loop would
// be deleted there, and as the program's last window end that loop.
inline bool StartWindows()
{
    static bool started = false;
    if (started)
        return true;
    wxApp::SetInstance(new wxApp);
    static char name[] = "interchange";
    static char* args[] = {name, nullptr};
    int argc = 1;
    if (!wxEntryStart(argc, args))
        return false;
    wxInitAllImageHandlers();
    g_languageDir = std::string(SOURCE_ROOT_DIR) + "/resources/Language";
    started = g_language.Load("English") > 0;
    return started;
}

} // namespace interchange_ui
