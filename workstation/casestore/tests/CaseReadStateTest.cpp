// The state of a case a window reads and saves onto: its reads stay of the
// state it opened whatever is put in place, and a save goes in place only
// while the case holds the analysis it read, else it says why (analysed
// again, replaced, removed) and writes nothing.

#include "platform/AtomicFile.h"
#include "platform/tests/TempFolder.h"
#include "workstation/casestore/CaseReadState.h"
#include "workstation/casestore/CaseReadStateFiles.h"
#include "workstation/casestore/InterruptedWork.h"
#include "workstation/casestore/StagedCaseFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Files = std::map<std::string, std::string>;

std::string Bytes(const std::string& path)
{
    std::string data;
    ReadWholeFile(path, data);
    return data;
}

class CaseReadStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = archive.Path() + "/0000007";
        paths = MakeCasePaths(folder);
        MakeCaseFolder();
    }

    void MakeCaseFolder()
    {
        fs::create_directories(folder);
        for (const auto& [path, data] : Files {{paths.raw[kWilsonLeads], "the recording"},
                                               {paths.filtered[kWilsonLeads], "first copy"},
                                               {paths.beats[kWilsonLeads], "first beats"},
                                               {paths.hrv, "first hrv"}})
            ASSERT_TRUE(WriteFileAtomically(path, data));
    }

    // Every name in the archive folder.
    std::vector<std::string> RootNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(archive.Path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // What a re-analysis does: the files in `changes` replaced in a copy of
    // the folder put in place.
    void PutAnalysisInPlace(const Files& changes)
    {
        CStagedCaseFolder stage;
        ASSERT_TRUE(stage.Begin(folder, kAnalysisStageKind));
        for (const auto& [name, data] : changes)
            ASSERT_TRUE(WriteFileAtomically(stage.Work() + "/" + name, data));
        std::string why;
        ASSERT_TRUE(stage.Commit(&why)) << why;
    }

    // What a restore from a backup does: a whole new folder of the same
    // files put in the case folder's place.
    void RestoreCase()
    {
        const std::string made = archive.Path() + "/restored";
        fs::copy(folder, made);
        ASSERT_TRUE(PutCaseFolderInPlace(made, folder, made + "-old", kReplacedByRestore));
        fs::remove_all(made + "-old");
    }

    // A save of hrt.kdx holding `text` onto the state.
    static CaseSaveOutcome SaveHrt(CCaseReadState& state, const std::string& text, std::string* why = nullptr)
    {
        return CCaseReadStateDoor::Save(
            state, [&](const CasePaths& staged, std::string&) { return WriteFileAtomically(staged.hrt, text); }, why);
    }

    TempFolder archive;
    std::string folder;
    CasePaths paths;
};

} // namespace

TEST_F(CaseReadStateTest, ItsReadsStayOfTheStateOpenedAndItsCopyGoesWithIt)
{
    {
        CCaseReadState state;
        ASSERT_TRUE(state.Open(folder + "/"));
        EXPECT_EQ(state.CaseFolder(), folder);
        const CasePaths& read = CCaseReadStateDoor::Paths(state);
        EXPECT_NE(read.beats[kWilsonLeads], paths.beats[kWilsonLeads]);
        ASSERT_EQ(RootNames().size(), 2u);
        EXPECT_EQ(RootNames()[1].rfind(std::string("~") + kViewStageKind + "-0000007-", 0), 0u) << RootNames()[1];

        PutAnalysisInPlace({{"qrs.kdx", "second beats"}, {"tmpecg.kdx", "second copy"}, {"commonW.kdx", "summary"}});
        EXPECT_EQ(Bytes(paths.beats[kWilsonLeads]), "second beats");
        EXPECT_EQ(Bytes(read.beats[kWilsonLeads]), "first beats");
        EXPECT_EQ(Bytes(read.filtered[kWilsonLeads]), "first copy");
        EXPECT_FALSE(fs::exists(read.summary[kWilsonLeads]));
        EXPECT_EQ(state.Since(), CaseChange::Reanalysed);
        // A message of the copy names the case folder the user knows.
        EXPECT_EQ(CCaseReadStateDoor::AsCaseFolder(state, "cannot write " + read.hrt), "cannot write " + paths.hrt);
    }
    EXPECT_EQ(RootNames(), std::vector<std::string> {"0000007"});

    CCaseReadState none;
    EXPECT_FALSE(none.Open(archive.Path() + "/0000008"));
    EXPECT_FALSE(none.IsOpen());
    EXPECT_EQ(none.Since(), CaseChange::Removed);
    EXPECT_EQ(RootNames(), std::vector<std::string> {"0000007"});
}

// The QT window closed after a re-analysis rewrote the new beat file with
// the marks of the old; the HRT window's close after its case folder was
// removed wrote nothing and told nothing.
TEST_F(CaseReadStateTest, ASaveGoesOnlyOntoTheAnalysisReadAndSaysWhyNot)
{
    const struct {
        const char* what;
        std::function<void()> meanwhile;
        CaseSaveOutcome outcome;
        const char* key;
    } cases[] = {
        {"nothing", [] {}, CaseSaveOutcome::Saved, ""},
        {"another module's result",
         [this] {
             PutAnalysisInPlace({{"hrv.kdx", "other hrv"}});
         },
         CaseSaveOutcome::Saved, ""},
        {"a re-analysis",
         [this] {
             PutAnalysisInPlace({{"qrs.kdx", "second beats"}});
         },
         CaseSaveOutcome::Reanalysed, "IDS_TXT_REANALYSEDCLOSE"},
        {"a summary made",
         [this] {
             PutAnalysisInPlace({{"commonW.kdx", "summary"}});
         },
         CaseSaveOutcome::Reanalysed, "IDS_TXT_REANALYSEDCLOSE"},
        {"a restore", [this] { RestoreCase(); }, CaseSaveOutcome::Replaced, "IDS_TXT_CASEREPLACEDCLOSE"},
        {"a removal", [this] { fs::remove_all(folder); }, CaseSaveOutcome::Removed, "IDS_TXT_CASEREMOVEDCLOSE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        MakeCaseFolder();
        CCaseReadState state;
        ASSERT_TRUE(state.Open(folder));
        c.meanwhile();
        const std::string beats = Bytes(paths.beats[kWilsonLeads]);
        std::string why;
        EXPECT_EQ(SaveHrt(state, "the window's hrt", &why), c.outcome) << why;
        EXPECT_STREQ(CaseSaveRefusalKey(c.outcome), c.key);
        if (c.outcome == CaseSaveOutcome::Saved) {
            EXPECT_EQ(Bytes(paths.hrt), "the window's hrt");
            continue;
        }
        EXPECT_NE(why.find(folder), std::string::npos) << why;
        EXPECT_EQ(why, CaseSaveRefusalText(c.outcome, folder));
        EXPECT_FALSE(fs::exists(paths.hrt));
        EXPECT_EQ(Bytes(paths.beats[kWilsonLeads]), beats);
        // Told every time, never put in place later.
        EXPECT_EQ(SaveHrt(state, "again"), c.outcome);
        EXPECT_FALSE(fs::exists(paths.hrt));
    }
}

TEST_F(CaseReadStateTest, WhatASaveWroteIsTheStatesOwn)
{
    CCaseReadState state;
    ASSERT_TRUE(state.Open(folder));
    const CasePaths& read = CCaseReadStateDoor::Paths(state);
    // The QT window writes its marks into the beat file: its next save goes
    // onto the file it wrote, and it reads that file.
    ASSERT_EQ(CCaseReadStateDoor::Save(state,
                                       [](const CasePaths& staged, std::string&) {
                                           return WriteFileAtomically(staged.beats[kWilsonLeads], "marked beats") &&
                                                  WriteFileAtomically(staged.hrt, "first hrt");
                                       }),
              CaseSaveOutcome::Saved);
    EXPECT_EQ(Bytes(paths.beats[kWilsonLeads]), "marked beats");
    EXPECT_EQ(Bytes(read.beats[kWilsonLeads]), "marked beats");
    EXPECT_EQ(Bytes(read.hrt), "first hrt");
    EXPECT_EQ(state.Since(), CaseChange::None);
    // A save that writes what the case holds puts nothing in place.
    ASSERT_EQ(SaveHrt(state, "first hrt"), CaseSaveOutcome::Saved);
    EXPECT_EQ(SaveHrt(state, "second hrt"), CaseSaveOutcome::Saved);
    EXPECT_EQ(Bytes(paths.hrt), "second hrt");
    EXPECT_EQ(Bytes(read.hrt), "second hrt");
    // A file the save removes goes from the copy too.
    ASSERT_EQ(
        CCaseReadStateDoor::Save(state, [](const CasePaths& staged, std::string&) { return fs::remove(staged.hrt); }),
        CaseSaveOutcome::Saved);
    EXPECT_FALSE(fs::exists(paths.hrt));
    EXPECT_FALSE(fs::exists(read.hrt));
    // A write that fails puts nothing in place and says so.
    std::string why;
    EXPECT_EQ(CCaseReadStateDoor::Save(
                  state,
                  [](const CasePaths& staged, std::string& reason) {
                      WriteFileAtomically(staged.hrt, "half");
                      reason = "the disk is full";
                      return false;
                  },
                  &why),
              CaseSaveOutcome::Failed);
    EXPECT_NE(why.find("the disk is full"), std::string::npos) << why;
    EXPECT_NE(why.find(folder), std::string::npos) << why;
    EXPECT_FALSE(fs::exists(paths.hrt));
    EXPECT_FALSE(fs::exists(read.hrt));
}

// A module result another window or program wrote while the window was
// open (the module tool's pacemaker classes, a report counted by a second
// program) was written over by the window's save without a word: a save
// refuses when any file it would make, replace or remove is no longer the
// one the state read, and says which; a file it leaves alone may change.
TEST_F(CaseReadStateTest, ASaveWritesOverNoFileAnotherWriterChangedSinceTheRead)
{
    const struct {
        const char* what;
        std::string name;        // of the file another writer changes meanwhile
        const char* written;     // what it writes there; null: it removes the file
        CaseSaveOutcome outcome; // of the window's save of hrt.kdx, Rptlog.ini and hrv.kdx's removal
    } cases[] = {
        {"the result the save replaces", "hrt.kdx", "tool's hrt", CaseSaveOutcome::Rewritten},
        {"a result the save makes", "Rptlog.ini", "[RPT_TYPE_NUM]\nHRT=4\n", CaseSaveOutcome::Rewritten},
        {"the result the save removes", "hrv.kdx", "tool's hrv", CaseSaveOutcome::Rewritten},
        // Nothing left for the save to remove: it removes nothing.
        {"a result removed that the save removes too", "hrv.kdx", nullptr, CaseSaveOutcome::Saved},
        {"a result the save leaves alone", "pacepm.kdx", "tool's pacemaker", CaseSaveOutcome::Saved},
        {"the case information", "0000007.xml", "<CaseInfo/>", CaseSaveOutcome::Saved},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(folder);
        MakeCaseFolder();
        ASSERT_TRUE(WriteFileAtomically(paths.hrt, "first hrt"));
        CCaseReadState state;
        ASSERT_TRUE(state.Open(folder));
        // Another writer's set put in place, as the module tool puts it.
        {
            CStagedCaseFolder stage;
            ASSERT_TRUE(stage.Begin(folder, kModuleStageKind));
            const std::string path = stage.Work() + "/" + c.name;
            if (c.written != nullptr)
                ASSERT_TRUE(WriteFileAtomically(path, c.written));
            else
                ASSERT_TRUE(fs::remove(path));
            ASSERT_TRUE(stage.Commit());
        }
        EXPECT_EQ(state.Since(), CaseChange::None) << "no analysis changed";
        Files before;
        for (const auto& entry : fs::directory_iterator(folder))
            before[entry.path().filename().string()] = Bytes(entry.path().string());
        std::string why;
        const CaseSaveOutcome outcome = CCaseReadStateDoor::Save(
            state,
            [](const CasePaths& staged, std::string&) {
                return WriteFileAtomically(staged.hrt, "the window's hrt") &&
                       WriteFileAtomically(CaseFolderOf(staged) + "/Rptlog.ini", "[RPT_TYPE_NUM]\nHRT=1\n") &&
                       (fs::remove(staged.hrv) || !fs::exists(staged.hrv));
            },
            &why);
        EXPECT_EQ(outcome, c.outcome) << why;
        Files after;
        for (const auto& entry : fs::directory_iterator(folder))
            after[entry.path().filename().string()] = Bytes(entry.path().string());
        if (c.outcome == CaseSaveOutcome::Saved) {
            EXPECT_EQ(Bytes(paths.hrt), "the window's hrt");
            EXPECT_FALSE(fs::exists(paths.hrv));
            EXPECT_EQ(after[c.name], before[c.name]);
            continue;
        }
        EXPECT_STREQ(CaseSaveRefusalKey(outcome), "IDS_TXT_CASEREWRITTENCLOSE");
        EXPECT_EQ(why, CaseSaveRefusalText(outcome, folder, c.name));
        EXPECT_NE(why.find(folder + "/" + c.name), std::string::npos) << why;
        EXPECT_TRUE(after == before) << "written over another writer's file";
        // Told every time.
        EXPECT_EQ(CCaseReadStateDoor::Save(state,
                                           [](const CasePaths& staged, std::string&) {
                                               return WriteFileAtomically(CaseFolderOf(staged) + "/Rptlog.ini",
                                                                          "again") &&
                                                      WriteFileAtomically(staged.hrt, "again") &&
                                                      (fs::remove(staged.hrv) || !fs::exists(staged.hrv));
                                           }),
                  CaseSaveOutcome::Rewritten);
    }
}

// Files of the folder that are no member of the case (its information XML,
// a report and its count) are the state's own once a save put them in
// place, as its members are: the next save goes onto them.
TEST_F(CaseReadStateTest, EveryFileASaveWroteIsTheStatesOwn)
{
    CCaseReadState state;
    ASSERT_TRUE(state.Open(folder));
    const std::string copy = CCaseReadStateDoor::Folder(state);
    for (const char* count : {"1", "2"}) {
        SCOPED_TRACE(count);
        ASSERT_EQ(CCaseReadStateDoor::Save(state,
                                           [&](const CasePaths& staged, std::string&) {
                                               return WriteFileAtomically(CaseFolderOf(staged) + "/Rptlog.ini",
                                                                          count) &&
                                                      WriteFileAtomically(CaseFolderOf(staged) + "/HRT.pdf", count);
                                           }),
                  CaseSaveOutcome::Saved);
        EXPECT_EQ(Bytes(folder + "/Rptlog.ini"), count);
        EXPECT_EQ(Bytes(copy + "/Rptlog.ini"), count);
        EXPECT_EQ(Bytes(copy + "/HRT.pdf"), count);
    }
    // None waits in the copy once the set is in place.
    for (const auto& entry : fs::directory_iterator(copy))
        EXPECT_NE(entry.path().extension(), ".saved") << entry.path();
}

// A re-analysis put in place while the save worked on its copy: the save
// does its work again on the new state, finds the analysis changed, and
// leaves the other writer's files alone.
TEST_F(CaseReadStateTest, ASecondWriterPutInPlaceDuringTheSaveIsNotWrittenOver)
{
    CCaseReadState state;
    ASSERT_TRUE(state.Open(folder));
    int calls = 0;
    std::string why;
    const CaseSaveOutcome saved = CCaseReadStateDoor::Save(
        state,
        [&](const CasePaths& staged, std::string&) {
            if (calls++ == 0)
                PutAnalysisInPlace({{"qrs.kdx", "second beats"}});
            return WriteFileAtomically(staged.hrt, "the window's hrt");
        },
        &why);
    EXPECT_EQ(saved, CaseSaveOutcome::Reanalysed) << why;
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(Bytes(paths.beats[kWilsonLeads]), "second beats");
    EXPECT_FALSE(fs::exists(paths.hrt));
}

// A program killed while a window was open, or while it saved, leaves a
// copy and a stage beside the case: start-up clears them, the case as it
// was; a live program's copy stays.
TEST_F(CaseReadStateTest, AKilledProgramsCopiesAreClearedAtStartUp)
{
    for (const bool saving : {false, true}) {
        SCOPED_TRACE(saving ? "killed while saving" : "killed with the window open");
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            CCaseReadState state;
            if (!state.Open(folder))
                _exit(1);
            if (saving)
                CCaseReadStateDoor::Save(state, [](const CasePaths& staged, std::string&) {
                    WriteFileAtomically(staged.hrt, "half saved");
                    _exit(0); // no destructor runs, as in a killed process
                    return true;
                });
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(RootNames().size(), saving ? 3u : 2u);
        EXPECT_EQ(RemoveInterruptedStages(archive.Path()).stagesRemoved, saving ? 2 : 1);
        EXPECT_EQ(RootNames(), std::vector<std::string> {"0000007"});
        EXPECT_FALSE(fs::exists(paths.hrt));

        CCaseReadState live;
        ASSERT_TRUE(live.Open(folder));
        EXPECT_EQ(RemoveInterruptedStages(archive.Path()).stagesRemoved, 0);
        EXPECT_EQ(RootNames().size(), 2u) << "the live window's copy stays";
        EXPECT_EQ(Bytes(CCaseReadStateDoor::Paths(live).beats[kWilsonLeads]), "first beats");
    }
}
