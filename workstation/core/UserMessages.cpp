/*
 * Carries messages to whatever sink is installed for the main window, and packs and unpacks their
 * parameters. The posting helpers all end in PostMainWindowMessage, which runs the sink in the
 * caller's thread while holding the mutex that also guards installing it. That mutex is not
 * recursive, so a sink must not post a message or install another sink from inside its own call.
 * The Make functions and the Decode functions share bit layouts and have to change together.
 */
#include "workstation/core/UserMessages.h"

#include <mutex>
#include <utility>

namespace {

std::mutex& SinkMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Built on first use, so a post from another static object's constructor still finds a valid,
// empty sink.
UserMessageSink& Sink()
{
    static UserMessageSink sink;
    return sink;
}

} // namespace

void SetMainWindowSink(UserMessageSink sink)
{
    std::lock_guard<std::mutex> lock(SinkMutex());
    Sink() = std::move(sink);
}

bool PostMainWindowMessage(const UserMessage& message)
{
    // The sink is called under the lock, so it cannot be removed (and its
    // window destroyed) while a worker is inside it.
    std::lock_guard<std::mutex> lock(SinkMutex());
    if (!Sink())
        return false;
    Sink()(message);
    return true;
}

bool PostMainWindowMessage(int number, std::intptr_t wParam, std::intptr_t lParam)
{
    UserMessage message;
    message.number = number;
    message.wParam = wParam;
    message.lParam = lParam;
    return PostMainWindowMessage(message);
}

StatusProgressCommand DecodeStatusProgress(const UserMessage& message)
{
    using Kind = StatusProgressCommand::Kind;
    StatusProgressCommand command;
    const auto value = static_cast<int>(message.lParam);
    switch (message.wParam) {
    case kProgressShow:
        command.kind = message.lParam == 0 ? Kind::Hide : Kind::Show;
        break;
    case kProgressRange: {
        const auto bits = static_cast<std::uint32_t>(message.lParam);
        command.kind = Kind::Range;
        command.lower = static_cast<int>(bits & 0xFFFFu);
        command.upper = static_cast<int>((bits >> 16) & 0xFFFFu);
        break;
    }
    case kProgressText:
        command.kind = Kind::Text;
        command.text = message.text;
        break;
    case kProgressOffset:
        command.kind = Kind::Offset;
        command.value = value;
        break;
    case kProgressSetPos:
        command.kind = Kind::SetPos;
        command.value = value;
        break;
    case kProgressStepIt:
        command.kind = Kind::StepIt;
        break;
    case kProgressSetStep:
        command.kind = Kind::SetStep;
        command.value = value;
        break;
    default:
        break;
    }
    return command;
}

bool PostStatusProgress(int op, std::intptr_t value)
{
    return PostMainWindowMessage(WM_STATUS_PROGRESS, op, value);
}

bool PostStatusText(const std::string& text)
{
    UserMessage message;
    message.number = WM_STATUS_PROGRESS;
    message.wParam = kProgressText;
    message.text = text;
    return PostMainWindowMessage(message);
}

std::intptr_t MakeProgressRange(int lower, int upper)
{
    // Each limit is masked to 16 bits first, so an oversized or negative one cannot spill into the
    // other half: 0 and 100 give 0x640000, while an upper limit of 70000 arrives as 4464.
    const auto bits = (static_cast<std::uint32_t>(upper & 0xFFFF) << 16) | static_cast<std::uint32_t>(lower & 0xFFFF);
    return static_cast<std::intptr_t>(bits);
}

SampleEnd DecodeSampleEnd(std::intptr_t lParam)
{
    const auto bits = static_cast<std::uint32_t>(lParam);
    SampleEnd end;
    // Any nonzero high half means go on: 0x10001 decodes to goOn true and part 1.
    end.goOn = ((bits >> 16) & 0xFFFFu) != 0;
    end.part = static_cast<int>(bits & 0xFFFFu);
    return end;
}

std::intptr_t MakeSampleEnd(bool goOn, int part)
{
    return static_cast<std::intptr_t>((static_cast<std::uint32_t>(goOn ? 1 : 0) << 16) |
                                      static_cast<std::uint32_t>(part & 0xFFFF));
}
