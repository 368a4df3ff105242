// A kill during the start-up database backup left its 0-byte temporary copy
// and the engine's journal in the backup folder, still there after a
// restart. The next start removes what a backup that did not end left, and
// never a set.
#include "workstation/casestore/CaseBackup.h"

#include "workstation/casestore/DatabaseRestore.h"
#include "workstation/casestore/tests/CaseTestSupport.h"

#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A process id that has ended.
pid_t EndedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

void Age(const std::string& path, time_t seconds)
{
    const time_t then = ::time(nullptr) - seconds;
    struct timespec times[2] = {{then, 0}, {then, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

} // namespace

TEST(UnfinishedBackups, WhatAKilledBackupLeftGoesAndSetsStay)
{
    TempFolder program;
    SetProgramFolder(program.Path());
    const std::string folder = program / "Backup3";
    fs::create_directories(folder);
    CADODatabase db;
    ASSERT_TRUE(OpenCaseDatabase(db, program.Path() + "/"));
    ASSERT_TRUE(InsertCase(db, MakeCase("0000001")));
    db.Close();
    ASSERT_EQ(BackupCaseDatabase(program.Path(), folder, "cmg261214", 0), 1);

    const std::string dead = std::to_string(EndedProcess());
    const std::string alive = std::to_string(::getppid());
    // As the tester found them after the kill.
    const std::vector<std::string> left = {
        ".cmg261215.cmg." + dead + ".tmp", ".cmg261215.cmg." + dead + ".tmp-journal",
        "cmg261215.cmgi.tmp-Ab3dE6",       // an index's atomic write
        ".cmg261216.cmg." + alive + ".tmp" // another process's, a day old
    };
    for (const std::string& name : left)
        TempFolder::WriteFile(folder + "/" + name, "");
    Age(folder + "/" + left[3], 25 * 60 * 60);
    // A backup of a process that still runs may be in the making.
    const std::string running = ".cmg261217.cmg." + alive + ".tmp";
    TempFolder::WriteFile(folder + "/" + running, "");
    // Names close to those that are not a backup's.
    const std::vector<std::string> kept = {"cmg261214.cmg", "cmg261214.cmgi", ".cmg261215.cmg.12x.tmp",
                                           "notes.tmp",     ".hidden.tmp",    "Settings.ini.tmp-Ab3dE6",
                                           running};
    for (const std::string& name : {kept[2], kept[3], kept[4], kept[5]})
        TempFolder::WriteFile(folder + "/" + name, "");

    EXPECT_EQ(RemoveUnfinishedBackups(folder), 4);
    for (const std::string& name : left)
        EXPECT_FALSE(fs::exists(folder + "/" + name)) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(folder + "/" + name)) << name;
    // The set is whole and still listed.
    const std::vector<BackupSetRow> sets = ListBackupSets(folder);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].stem, "cmg261214");
    EXPECT_EQ(sets[0].index.caseCount, 1);
    EXPECT_NE(TempFolder::ReadFile(program / "log/Log.txt").find("removed 4 files that unfinished database backups"),
              std::string::npos);
    SetProgramFolder("");
}
