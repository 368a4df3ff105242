/*
 * Carries a user message through wx's event system, either queued for later or handled at once
 * with an answer for the sender.
 */
#include "workstation/core/ui/UserMessageEvent.h"

wxDEFINE_EVENT(EVT_USER_MESSAGE, CUserMessageEvent);

CUserMessageEvent::CUserMessageEvent(const UserMessage& message)
    : wxEvent(message.number, EVT_USER_MESSAGE), m_message(message)
{}

void PostUserMessage(wxEvtHandler* target, const UserMessage& message)
{
    // The event is made on the heap because wxQueueEvent takes ownership of it.
    if (target != nullptr)
        wxQueueEvent(target, new CUserMessageEvent(message));
}

void PostUserMessage(wxEvtHandler* target, int number, std::intptr_t wParam, std::intptr_t lParam)
{
    UserMessage message;
    message.number = number;
    message.wParam = wParam;
    message.lParam = lParam;
    PostUserMessage(target, message);
}

long SendUserMessage(wxEvtHandler* target, const UserMessage& message)
{
    if (target == nullptr)
        return 0;
    CUserMessageEvent event(message);
    // A handler that calls Skip makes this false, so the sender gets 0 even if that handler set a
    // result.
    if (!target->ProcessEvent(event))
        return 0;
    return event.Result();
}

long SendUserMessage(wxEvtHandler* target, int number, std::intptr_t wParam, std::intptr_t lParam)
{
    UserMessage message;
    message.number = number;
    message.wParam = wParam;
    message.lParam = lParam;
    return SendUserMessage(target, message);
}
