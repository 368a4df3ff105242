// The boxes start-up's settling of the case database shows, by what they
// tell: a box that tells only of success ("8 of the 8 case folders are
// listed again as cases.") is no warning; one that tells of anything lost
// or left undone is. The success boxes came with a warning's icon.
#include "workstation/casestore/CaseDatabaseCheck.h"

#include "platform/ProgramFolder.h"
#include "workstation/casestore/CaseBackup.h"
#include "workstation/casestore/tests/CaseTestSupport.h"
#include "workstation/core/CLanguage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

enum class Tone { Warning, Success };

// Answers every question alike and keeps each box told with its tone.
class ToneUser : public CStartupQuestions {
public:
    explicit ToneUser(Answer reply) : m_reply(reply) {}
    Answer Tell(const std::string& text) override
    {
        told.emplace_back(Tone::Warning, text);
        return Answer::Yes;
    }
    Answer Inform(const std::string& text) override
    {
        told.emplace_back(Tone::Success, text);
        return Answer::Yes;
    }
    Answer Ask(const std::string& text) override
    {
        asked.push_back(text);
        return m_reply;
    }
    std::vector<std::pair<Tone, std::string>> told;
    std::vector<std::string> asked;

private:
    Answer m_reply;
};

std::string ToneName(Tone tone)
{
    return tone == Tone::Success ? "success" : "warning";
}

// One program folder as a road of the settling finds it.
class Folder {
public:
    Folder() { SetProgramFolder(m_temp.Path()); }
    ~Folder() { SetProgramFolder(""); }
    std::string Dir() const { return m_temp.Path() + "/"; }
    std::string Backups() const { return m_temp / "backup"; }

    // The database with cases 1 .. count.
    void Store(int count)
    {
        CADODatabase db;
        ASSERT_TRUE(OpenCaseDatabase(db, Dir())) << db.GetLastError();
        for (int n = 1; n <= count; ++n)
            ASSERT_TRUE(InsertCase(db, MakeCase(NumberedCaseId(n), "Patient " + std::to_string(n))));
    }
    // A backup set of the database as it is, then the database gone.
    void BackUpAndLose()
    {
        fs::create_directories(Backups());
        ASSERT_EQ(BackupCaseDatabase(Dir(), Backups(), "cmg240201", 0), 1);
        fs::remove(Dir() + kCaseDatabaseFile);
    }
    // Case folders 1 .. count with a Wilson recording, but for `gone`.
    void CaseFolders(int count, int gone = 0)
    {
        for (int n = 1; n <= count; ++n)
            if (n != gone) {
                fs::create_directories(m_temp / ("Archive/" + NumberedCaseId(n)));
                TempFolder::WriteFile(m_temp / ("Archive/" + NumberedCaseId(n) + "/ecg.kdx"), std::string(64, '\0'));
            }
    }

private:
    TempFolder m_temp;
};

} // namespace

TEST(StartupBoxTone, ABoxThatTellsOnlyOfSuccessIsNoWarning)
{
    ShippedEnglish english;
    struct Road {
        const char* what;
        std::function<void(Folder&)> make;
        CStartupQuestions::Answer reply;
        std::vector<std::pair<Tone, std::string>> told;
    };
    const Road roads[] = {
        {"a lost database's case folders listed again",
         [](Folder& f) { f.CaseFolders(8); },
         CStartupQuestions::Answer::Yes,
         {{Tone::Success, "8 of the 8 case folders are listed again as cases."}}},
        {"a lost database's one case folder listed again",
         [](Folder& f) { f.CaseFolders(1); },
         CStartupQuestions::Answer::Yes,
         {{Tone::Success, "The case folder is listed again as a case."}}},
        {"listing them again declined", [](Folder& f) { f.CaseFolders(3); }, CStartupQuestions::Answer::No, {}},
        {"a lost database restored from the backup holding its cases",
         [](Folder& f) {
             f.Store(2);
             f.BackUpAndLose();
             f.CaseFolders(2);
         },
         CStartupQuestions::Answer::Yes,
         {{Tone::Success, "The database backup of 24-02-01 is restored: 2 cases."}}},
        {"a lost database restored, the case folder the backup lacks listed again",
         [](Folder& f) {
             f.Store(2);
             f.BackUpAndLose();
             f.CaseFolders(3);
         },
         CStartupQuestions::Answer::Yes,
         {{Tone::Success, "The case folder is listed again as a case."}}},
        {"a lost database restored, a case of it without its folder",
         [](Folder& f) {
             f.Store(2);
             f.BackUpAndLose();
             f.CaseFolders(2, 2);
         },
         CStartupQuestions::Answer::Yes,
         {{Tone::Warning, "The database backup of 24-02-01 is restored: 2 cases.\n\nThe database lists 1 case whose "
                          "folder is missing from Archive: 0000002."}}},
        {"cases whose folders went",
         [](Folder& f) {
             f.Store(3);
             f.CaseFolders(3, 2);
         },
         CStartupQuestions::Answer::Yes,
         {{Tone::Warning, "The database lists 1 case whose folder is missing from Archive: 0000002."}}},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        Folder folder;
        road.make(folder);
        const CaseDatabaseFinding finding = ExamineCaseDatabase(folder.Dir(), MakeDate(2024, 5, 6, 7, 8, 9));
        CADODatabase db;
        ASSERT_TRUE(OpenCaseDatabase(db, folder.Dir())) << db.GetLastError();
        ToneUser user(road.reply);
        SettleCaseDatabase(db, finding, folder.Dir(), folder.Backups(), user);
        ASSERT_EQ(user.told.size(), road.told.size());
        for (size_t i = 0; i < road.told.size(); ++i) {
            // The box's text begins with what the road tells.
            EXPECT_EQ(user.told[i].second.rfind(road.told[i].second, 0), 0u) << user.told[i].second;
            EXPECT_EQ(ToneName(user.told[i].first), ToneName(road.told[i].first)) << user.told[i].second;
        }
    }
}
