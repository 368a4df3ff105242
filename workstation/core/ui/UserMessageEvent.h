#pragma once

// User messages as wx events. The event's id is the message number, so a
// window binds one message with
//     Bind(EVT_USER_MESSAGE, &Frame::OnSampleEnd, this, WM_SAMPLE_END);
// and the numbers of workstation/core/UserMessages.h stay what they were.

#include "workstation/core/UserMessages.h"

#include <wx/event.h>

class CUserMessageEvent : public wxEvent {
public:
    explicit CUserMessageEvent(const UserMessage& message = UserMessage());

    const UserMessage& Message() const { return m_message; }
    std::intptr_t WParam() const { return m_message.wParam; }
    std::intptr_t LParam() const { return m_message.lParam; }

    // The handler's answer, read by a sender (1 unless a handler says otherwise).
    void SetResult(long result) { m_result = result; }
    long Result() const { return m_result; }

    wxEvent* Clone() const override { return new CUserMessageEvent(*this); }

private:
    UserMessage m_message;
    long m_result = 1;
};

wxDECLARE_EVENT(EVT_USER_MESSAGE, CUserMessageEvent);

// Queues the message for the target; any thread may call it (the text is
// copied with the event).
void PostUserMessage(wxEvtHandler* target, const UserMessage& message);
void PostUserMessage(wxEvtHandler* target, int number, std::intptr_t wParam = 0, std::intptr_t lParam = 0);

// Handles the message at once; interface thread only. Results: the
// handler's answer; 0 when no handler took it.
long SendUserMessage(wxEvtHandler* target, const UserMessage& message);
long SendUserMessage(wxEvtHandler* target, int number, std::intptr_t wParam = 0, std::intptr_t lParam = 0);
