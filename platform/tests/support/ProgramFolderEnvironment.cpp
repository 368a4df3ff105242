// The analysis tests run with a program folder of their own, so the
// program log they write never lands beside the test executable.
#include "platform/ProgramFolder.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

namespace {

class ProgramFolderEnvironment : public ::testing::Environment {
public:
    void SetUp() override { SetProgramFolder(m_folder.Path()); }
    void TearDown() override { SetProgramFolder(""); }

private:
    TempFolder m_folder;
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new ProgramFolderEnvironment);

} // namespace
