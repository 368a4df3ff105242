/*
 * Runs two child processes: a touch keyboard that follows field focus, and a second keyboard
 * program that Start launches and Stop ends. OnFieldFocus does nothing until Start has set
 * m_followFocus; Stop clears it again and also runs from the destructor.
 */
#include "workstation/core/TouchKeyboard.h"

#include "workstation/core/FileUtils.h"
#include "workstation/core/ProgramLog.h"

#include <unistd.h>
#include <utility>

namespace {

constexpr int kStopWait_ms = 1000;

} // namespace

CTouchKeyboard::CTouchKeyboard(std::string touchKeyboard, std::string onScreenKeyboard)
    : m_touchKeyboard(std::move(touchKeyboard)), m_onScreenKeyboard(std::move(onScreenKeyboard))
{}

CTouchKeyboard::~CTouchKeyboard()
{
    Stop();
}

bool CTouchKeyboard::TouchKeyboardInstalled() const
{
    return !m_touchKeyboard.empty() && ::access(m_touchKeyboard.c_str(), X_OK) == 0;
}

bool CTouchKeyboard::Start(bool autoKeyboard, bool floatKeyboard)
{
    if (!TouchKeyboardInstalled())
        return false;
    // Set before the early return and the launch, so focus following works even when the second
    // program is not wanted or fails to start.
    m_followFocus = autoKeyboard;
    if (!floatKeyboard)
        return false;
    std::string error;
    if (!m_onScreenProcess.Start({m_onScreenKeyboard, kOnScreenKeyboardArgument}, &error)) {
        WriteLog("keyboard program not started: " + error);
        return false;
    }
    return true;
}

bool CTouchKeyboard::OnFieldFocus()
{
    if (!m_followFocus || m_touchProcess.IsRunning() || !TouchKeyboardInstalled())
        return false;
    return m_touchProcess.Start({m_touchKeyboard});
}

bool CTouchKeyboard::OnFieldFocusLost()
{
    return m_touchProcess.Stop(kStopWait_ms);
}

bool CTouchKeyboard::Stop()
{
    m_followFocus = false;
    m_touchProcess.Stop(kStopWait_ms);
    // Only this second result is returned.
    return m_onScreenProcess.Stop(kStopWait_ms);
}
