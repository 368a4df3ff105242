#pragma once

// What the program tells the user outside its windows' own contents, as the
// window tests read it: the texts the main window's status bar is given, the
// program log, and a failure told with its reason in the status bar, a box
// and the log at once.

#include "platform/AtomicFile.h"
#include "platform/ProgramFolder.h"
#include "workstation/core/UserMessages.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Until SetMainWindowSink(nullptr), every text the main window's status bar
// is given goes to onText; the other messages to the main window are dropped.
inline void SetStatusTextSink(std::function<void(const std::string&)> onText)
{
    SetMainWindowSink([onText = std::move(onText)](const UserMessage& message) {
        if (message.number != WM_STATUS_PROGRESS)
            return;
        const StatusProgressCommand command = DecodeStatusProgress(message);
        if (command.kind == StatusProgressCommand::Kind::Text)
            onText(command.text);
    });
}

// Results: the program log (log/Log.txt of the program folder) as it stands;
// empty when there is none.
inline std::string ProgramLogText()
{
    std::string text;
    ReadWholeFile(ProgramPath("log/Log.txt"), text);
    return text;
}

// Expects a failure told with its reason three ways: the status text begins
// with "<statusHeading>: ", exactly one box was shown and it begins with
// boxHeading, each of them holds the reason, and so does what the program
// log gained past its first `logged` characters. Call it inside
// ASSERT_NO_FATAL_FAILURE: a count of boxes other than one ends the test.
inline void ExpectFailureTold(const std::string& reason, const std::string& status, const std::string& statusHeading,
                              const std::vector<std::string>& boxes, const std::string& boxHeading, size_t logged)
{
    EXPECT_EQ(status.rfind(statusHeading + ": ", 0), 0u) << status;
    EXPECT_NE(status.find(reason), std::string::npos) << status;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind(boxHeading, 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find(reason), std::string::npos) << boxes[0];
    const std::string log = ProgramLogText();
    ASSERT_GE(log.size(), logged);
    EXPECT_NE(log.find(reason, logged), std::string::npos) << log.substr(logged);
}
