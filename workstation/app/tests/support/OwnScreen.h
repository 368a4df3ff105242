#pragma once

// A test body run in a process of its own on a virtual 1024x768 screen (or
// one of another size) under a window manager, as a new user's desk has it
// (or without one).

#include "workstation/app/tests/support/VirtualScreen.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

constexpr int kOwnScreenWidth = 1024;
constexpr int kOwnScreenHeight = 768;

// Runs `body` in a child process with a 1024x768 screen (or `width` x
// `height`) and its window manager of its own and ends it with the body's verdict, its failures told
// on standard error, which the test program shows when the child fails.
// The toolkit keeps state from one start of the program to the next that a
// second start in the same process trips over (a header control's drawing
// crashed), so every start of the program gets a process of its own.
[[noreturn]] inline void RunOnOwnScreen(const std::function<void()>& body, bool windowManager = true,
                                        int width = kOwnScreenWidth, int height = kOwnScreenHeight)
{
    ::testing::TestPartResultArray results;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        VirtualScreen screen(width, height);
        EXPECT_TRUE(screen.IsUp()) << "Xvfb did not start";
        if (windowManager) {
            EXPECT_TRUE(screen.StartWindowManager()) << "openbox did not start (scripts/setup installs it)";
        }
        if (results.size() == 0)
            body();
    }
    bool failed = false;
    for (int i = 0; i < results.size(); ++i) {
        const ::testing::TestPartResult& result = results.GetTestPartResult(i);
        if (!result.failed())
            continue;
        failed = true;
        std::fprintf(stderr, "%s:%d: %s\n", result.file_name() != nullptr ? result.file_name() : "",
                     result.line_number(), result.message());
    }
    std::fflush(stderr);
    std::_Exit(failed ? 1 : 0);
}

#define EXPECT_ON_OWN_SCREEN(body) EXPECT_EXIT(RunOnOwnScreen([&] { body; }), ::testing::ExitedWithCode(0), "")
// The same on a screen of `width` x `height`.
#define EXPECT_ON_SCREEN_OF(width, height, body)                                                                       \
    EXPECT_EXIT(RunOnOwnScreen([&] { body; }, true, width, height), ::testing::ExitedWithCode(0), "")
