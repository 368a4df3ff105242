#pragma once

// A language file of a test loaded as g_language for the test's life; the
// language folder and texts before it come back afterwards.

#include "platform/tests/TempFolder.h"
#include "workstation/core/CLanguage.h"

#include <gtest/gtest.h>

#include <string>

class TestLanguage {
public:
    TestLanguage(const TempFolder& folder, const std::string& text) : m_savedDir(g_languageDir)
    {
        TempFolder::WriteFile(folder / "Test.ini", text);
        g_languageDir = folder.Path();
        EXPECT_GT(g_language.Load("Test"), 0);
    }
    ~TestLanguage()
    {
        g_languageDir = m_savedDir;
        g_language.Load("");
    }
    TestLanguage(const TestLanguage&) = delete;
    TestLanguage& operator=(const TestLanguage&) = delete;

private:
    std::string m_savedDir;
};
