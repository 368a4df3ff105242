// The Manual BK job the program gives the settings' backup page: a backup
// set of the program's live case database, marked as made from the page.
#include "workstation/app/commands/SettingsCommands.h"

#include "platform/AdoDatabase.h"
#include "platform/tests/TempFolder.h"
#include "workstation/app/CQuillon2App.h"
#include "workstation/casestore/CaseBackup.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/core/FileUtils.h"

#include <gtest/gtest.h>

#include <filesystem>

// The settings commands link the application object, which names the
// program's wxGetApp; these tests never start it.
CQuillon2App& wxGetApp()
{
    return *static_cast<CQuillon2App*>(wxApp::GetInstance());
}

namespace {

TEST(SettingsBackupJob, MakesAPageSetOfTheProgramsDatabase)
{
    TempFolder program;
    const std::string dir = program.Path() + "/";
    {
        CADODatabase db;
        ASSERT_TRUE(OpenCaseDatabase(db, dir));
    }
    const std::string folder = dir + "chosen";
    ASSERT_TRUE(MakeDirectoryPath(folder));
    ASSERT_TRUE(BackupFromSettingsPage(dir, folder));
    BackupIndex index;
    ASSERT_TRUE(ReadBackupIndex(folder + "/" + MakeBackupName() + ".cmgi", index));
    EXPECT_EQ(index.kind, 1);
    EXPECT_TRUE(PathExists(folder + "/" + MakeBackupName() + ".cmg"));

    // No database: no set made, and the job says so.
    std::filesystem::remove(dir + "CaseManage.db");
    EXPECT_FALSE(BackupFromSettingsPage(dir, folder));
}

} // namespace
