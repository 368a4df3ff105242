/*
 * Tests the editable copy of the settings, the number check of the analysis page and the name
 * lists. A CSettingsCopy is filled with TakeFromStore, edited by field name and written back with
 * PutIntoStore; the static store changes only at that last step, and its files only on
 * SaveSettings. Tests that touch the store use a fixture with its own registry file and program
 * folder. CNameList is tested by itself, with names and phones passed in directly.
 */
#include "workstation/settings/AnalysisLimits.h"
#include "workstation/settings/CNameList.h"
#include "workstation/settings/CSettingsCopy.h"

#include "platform/RegistryStore.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

using Store = CSystemSettingStore;

// The store is static and shared by the whole test process, so each test gets fresh storage and
// starts from the initial values, whatever ran before.
class SettingsCopyTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_registry = std::make_unique<CRegistryStore>(m_temp / "registry");
        Store::SetStorage(m_temp.Path() + "/", m_registry.get());
        Store::RestoreInitialValues();
    }
    void TearDown() override
    {
        // Detach the store before m_registry is destroyed with the fixture; otherwise the static
        // store would keep a pointer to a dead object.
        Store::SetStorage("", nullptr);
        Store::RestoreInitialValues();
    }
    TempFolder m_temp;
    std::unique_ptr<CRegistryStore> m_registry;
};

TEST(SettingsFieldsTable, EveryFieldHasOneMemberAndAUniqueName)
{
    std::set<std::string> names;
    std::set<SettingsPage> pages;
    for (const SettingsField& field : SettingsFields()) {
        // insert reports false in second when the name is already in the set, so a repeated name
        // fails here and is printed.
        EXPECT_TRUE(names.insert(field.name).second) << field.name;
        // The two null tests must differ, so a field with both pointers set fails just like one
        // with neither.
        EXPECT_NE(field.number == nullptr, field.text == nullptr) << field.name;
        pages.insert(field.page);
    }
    EXPECT_EQ(pages.size(), 12u);
    for (const char* name : {"12LeadsData", "Print Style", "PhysicianName10", "OfficeName49", "EditEnable21",
                             "Custom4_Item200", "Custom1_Index", "ReportTitle14", "SmallBk", "PSWD", "Language"})
        EXPECT_EQ(names.count(name), 1u) << name;
    // Report titles start at 1, and the version isn't a field, so a copy can't carry or change it.
    EXPECT_EQ(names.count("ReportTitle0"), 0u);
    EXPECT_EQ(names.count("Versioninfo"), 0u);
}

// Every field survives copy -> store -> save -> load -> copy: OK and reopen
// show the values given.
TEST_F(SettingsCopyTest, EveryFieldRoundTripsThroughTheStoredFiles)
{
    CSettingsCopy copy;
    copy.TakeFromStore();
    // One counter runs through both kinds, so no two fields get the same value, and two fields
    // sharing a stored name would show up. It starts at 3, which puts AgePre out of range wherever
    // it stands in the table. The texts add a non-ASCII letter and a semicolon, which can start a
    // comment in ini files.
    int next = 3;
    for (const SettingsField& field : SettingsFields()) {
        if (field.number)
            ASSERT_TRUE(copy.SetNumber(field.name, next++));
        else
            ASSERT_TRUE(copy.SetText(field.name, field.name + " é;" + std::to_string(next++)));
    }
    copy.PutIntoStore();
    ASSERT_TRUE(Store::SaveSettings());
    // Wipes the values in memory, so what the reload shows must come from the stored files.
    Store::RestoreInitialValues();
    Store::LoadSettings();

    CSettingsCopy reloaded;
    reloaded.TakeFromStore();
    for (const SettingsField& field : SettingsFields()) {
        if (field.number) {
            const int32_t want = field.name == "AgePre" ? 0 : copy.Number(field.name); // AgePre is 0 or 1
            EXPECT_EQ(reloaded.Number(field.name), want) << field.name;
        } else {
            EXPECT_EQ(reloaded.Text(field.name), copy.Text(field.name)) << field.name;
        }
    }
}

TEST_F(SettingsCopyTest, DefaultKeepsWhatUsersTypedAndResetsTheRest)
{
    CSettingsCopy copy;
    copy.TakeFromStore();
    // Mixes fields that the defaults must leave alone, such as names, captions and titles, with
    // fields they must reset, such as CaseIDAdd and the paths.
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>> {{"HospitalName", "City"},
                                                                                       {"PhysicianName3", "Li"},
                                                                                       {"OfficeName7", "Cardio"},
                                                                                       {"Custom2", "Bed"},
                                                                                       {"Custom2_Item5", "A"},
                                                                                       {"ReportTitle3", "T"},
                                                                                       {"SelfPhyName", "Dr."},
                                                                                       {"IP", "10.0.0.2"},
                                                                                       {"CaseIDAdd", "12"},
                                                                                       {"SavePath", "/old"},
                                                                                       {"PrintSavePath", "/x"},
                                                                                       {"Language", "Deutsch"}})
        ASSERT_TRUE(copy.SetText(name, value)) << name;
    copy.SetNumber("FilterPerRate", 12);
    copy.SetNumber("IMPORTMODE", 1);
    copy.SetNumber("IMPORTSOURCE", 0);
    copy.SetNumber("Custom3_Index", 4);
    copy.SetNumber("EditEnable5", 0);
    copy.SetNumber("OfficeNum", 9);

    // The three texts end up in Language, PrintSavePath and SavePath, in that order. The store's
    // own ApplyDefaults takes only the first two and sets a fixed backup folder.
    copy.ApplyDefaults("English", "/home/u/Documents", "/opt/prog/Backup");
    EXPECT_EQ(copy.Text("HospitalName"), "City");
    EXPECT_EQ(copy.Text("PhysicianName3"), "Li");
    EXPECT_EQ(copy.Text("OfficeName7"), "Cardio");
    EXPECT_EQ(copy.Text("Custom2"), "Bed");
    EXPECT_EQ(copy.Text("Custom2_Item5"), "A");
    EXPECT_EQ(copy.Text("ReportTitle3"), "T");
    EXPECT_EQ(copy.Text("SelfPhyName"), "Dr.");
    EXPECT_EQ(copy.Text("IP"), "10.0.0.2");
    // The office number is kept together with the office names, while Custom3_Index goes back to 0
    // even though the pick list entries stay.
    EXPECT_EQ(copy.Number("OfficeNum"), 9);
    EXPECT_EQ(copy.Text("CaseIDAdd"), "");
    EXPECT_EQ(copy.Text("SavePath"), "/opt/prog/Backup"); // no Windows folder
    EXPECT_EQ(copy.Text("PrintSavePath"), "/home/u/Documents");
    EXPECT_EQ(copy.Text("Language"), "English");
    EXPECT_EQ(copy.Number("FilterPerRate"), 78);
    EXPECT_EQ(copy.Number("IMPORTMODE"), 0);
    EXPECT_EQ(copy.Number("IMPORTSOURCE"), 1);
    EXPECT_EQ(copy.Number("Custom3_Index"), 0);
    EXPECT_EQ(copy.Number("EditEnable5"), 1);
    // The store itself is untouched until OK.
    EXPECT_EQ(Store::HospitalName, "");
    EXPECT_EQ(Store::FilterPerRate, 78);
}

// Automatic import is announced once per change, the case list refreshed
// only when the prefix changed.
TEST_F(SettingsCopyTest, ChangesAreReportedOncePerChange)
{
    CSettingsCopy copy;
    copy.TakeFromStore();
    // Nothing was edited since TakeFromStore, so copy and store agree and no change is reported.
    SettingsChanges changes = copy.PutIntoStore();
    EXPECT_FALSE(changes.importMode);
    EXPECT_FALSE(changes.caseIdPrefix);
    copy.SetNumber("IMPORTMODE", 1);
    copy.SetText("CaseIDAdd", "07");
    changes = copy.PutIntoStore();
    EXPECT_TRUE(changes.importMode);
    EXPECT_TRUE(changes.caseIdPrefix);
    EXPECT_EQ(Store::IMPORTMODE, 1);
    // The put before this one brought the store level with the copy, so the same values no longer
    // count as a change.
    changes = copy.PutIntoStore();
    EXPECT_FALSE(changes.importMode);
    EXPECT_FALSE(changes.caseIdPrefix);
}

TEST(AnalysisLimits, AllOrNothing)
{
    // One row holds the six texts as typed, the expected problem and the index of the text at
    // fault, or -1 when all pass. Limits are inclusive: tachycardia takes 100 and 300 but refuses
    // 99 and 301. Blanks around a number and leading zeros are accepted. "-1" is read as a number
    // and is then out of range, while eleven digits are too many to be read as one at all.
    struct Case {
        std::array<std::string, 6> texts;
        NumberProblem problem;
        int field;
    };
    // Order: pause, VE width, premature %, RR RP, tachycardia, bradycardia.
    const Case cases[] = {
        {{"2000", "80", "78", "300", "100", "60"}, NumberProblem::None, -1},
        {{"10000", "10000", "100", "0", "300", "0"}, NumberProblem::None, -1}, // the largest values fit
        {{" 2000 ", "80", "00", "300", "100", "60"}, NumberProblem::None, -1},
        {{"10001", "80", "78", "300", "100", "60"}, NumberProblem::OutOfRange, 0},
        {{"2000", "80", "78", "300", "301", "60"}, NumberProblem::OutOfRange, 4},
        {{"2000", "80", "78", "300", "99", "60"}, NumberProblem::OutOfRange, 4},
        {{"2000", "80", "78", "300", "100", ""}, NumberProblem::NotANumber, 5},
        {{"2000", "80", "12a", "300", "100", "60"}, NumberProblem::NotANumber, 2},
        {{"2000", "-1", "78", "300", "100", "60"}, NumberProblem::OutOfRange, 1},
        {{"2000", "80", "78", "99999999999", "100", "60"}, NumberProblem::NotANumber, 3},
    };
    // The largest accepted value, 10000, has five digits; a shorter edit field would make it
    // impossible to type.
    static_assert(kAnalysisEditLength >= 5);
    for (const Case& c : cases) {
        CSettingsCopy copy;
        copy.TakeFromStore();
        // Kept for the failing rows: the copy must still equal this one afterwards, including the
        // fields whose own texts were good.
        const CSettingsCopy before = copy;
        const AnalysisCheck check = CheckAnalysisNumbers(c.texts, copy);
        EXPECT_EQ(check.problem, c.problem) << c.texts[0] << " " << c.texts[4];
        EXPECT_EQ(check.field, c.field);
        if (c.problem != NumberProblem::None) {
            EXPECT_TRUE(copy == before); // nothing taken from a failed check
        } else {
            // stoi skips leading blanks and stops at trailing ones, so " 2000 " is compared as
            // 2000.
            EXPECT_EQ(copy.Number("FilterLongRR"), std::stoi(c.texts[0]));
            EXPECT_EQ(copy.Number("Bradycardia"), std::stoi(c.texts[5]));
        }
    }
}

TEST(NameList, ElevenPhysiciansAndFiftyOneOfficesAreRefused)
{
    // The second number is what limits the names: with 11 and 10, the eleventh name is refused.
    CNameList physicians(11, 10);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(physicians.Append("Dr " + std::to_string(i), "tel"), ListEditResult::Done);
    EXPECT_EQ(physicians.Append("Dr 10"), ListEditResult::Full);
    // Ten names plus the empty entry that closes the list.
    EXPECT_EQ(physicians.Entries().size(), 11u);

    CNameList offices(50, 50);
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(offices.Append("Office " + std::to_string(i)), ListEditResult::Done);
    EXPECT_EQ(offices.Append("Office 50"), ListEditResult::Full);
    EXPECT_EQ(offices.NameSlots().size(), 50u);
}

TEST(NameList, AppendDeleteAndDuplicates)
{
    CNameList list(11, 10);
    EXPECT_EQ(list.Append(""), ListEditResult::EmptyName);
    ASSERT_EQ(list.Append("Li", "1"), ListEditResult::Done);
    // Names are compared with case: a second "Li" is refused, while "li" on the next line is a new
    // name.
    EXPECT_EQ(list.Append("Li"), ListEditResult::Duplicate);
    ASSERT_EQ(list.Append("li", "2"), ListEditResult::Done);
    ASSERT_EQ(list.Append("Wu", "3"), ListEditResult::Done);
    // Append selects what it added: Li is 0, li is 1 and Wu is 2.
    EXPECT_EQ(list.Index(), 2);

    EXPECT_EQ(list.Delete(0), ListEditResult::Done); // the first: index stays 0
    EXPECT_EQ(list.Index(), 0);
    // The entries moved up, so li is now at 0 and its phone came with it.
    EXPECT_EQ(list.Phone(list.Index()), "2");
    // The list is li, Wu at this point; deleting Wu leaves li selected.
    EXPECT_EQ(list.Delete(1), ListEditResult::Done); // the second: index moves up
    EXPECT_EQ(list.Index(), 0);
    EXPECT_EQ(list.Delete(1), ListEditResult::EmptyName); // the empty entry
    EXPECT_EQ(list.Delete(-1), ListEditResult::NoSelection);
    EXPECT_EQ(list.NameSlots()[0], "li");
    // NameSlots fills the slots behind the last name with empty texts, so a deleted name doesn't
    // linger there.
    EXPECT_EQ(list.NameSlots()[1], "");
}

// A stored list with an empty slot between names: an append used to land
// on the slot of the entry count and overwrite the name stored there.
TEST(NameList, GapsInTheStoredListAreClosedUp)
{
    CNameList list(11, 10);
    // The stored index 4 points at C. Without the two empty slots C stands at 2, so the selection
    // has to move with it. Phone "x" belongs to an empty name and is dropped.
    list.Load({"A", "", "B", "", "C"}, {"a", "x", "b", "", "c"}, 4);
    EXPECT_EQ(list.Entries(), (std::vector<std::string> {"A", "B", "C", ""}));
    EXPECT_EQ(list.Index(), 2);
    EXPECT_EQ(list.Phone(list.Index()), "c");
    ASSERT_EQ(list.Append("D", "d"), ListEditResult::Done);
    const std::vector<std::string> names = list.NameSlots();
    EXPECT_EQ(names[0], "A");
    EXPECT_EQ(names[1], "B");
    EXPECT_EQ(names[2], "C");
    EXPECT_EQ(names[3], "D");
    // B came from slot 2 and brought its own phone along; closing up the names alone would have
    // given it "x".
    EXPECT_EQ(list.PhoneSlots()[1], "b");

    // A phone list shorter than the name list is accepted too.
    list.Load({"A", ""}, {}, 1); // the stored index on an empty slot selects the empty entry
    EXPECT_EQ(list.Index(), 1);
}

} // namespace
