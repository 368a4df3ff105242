// Case numbers, statement texts and the case record of a cart case.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/AdoDatabase.h"
#include "platform/tests/TempFolder.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/casestore/NewCase.h"
#include "workstation/casestore/tests/CaseTestSupport.h"
#include "workstation/casestore/tests/support/CaseExchangeProbe.h"
#include "workstation/download/CartDownloadLink.h"
#include "workstation/download/CaseImport.h"
#include "workstation/interchange/CaseImport.h"

namespace fs = std::filesystem;

// The next number follows the one passed in and passes over both rows and folders already taken.
TEST(CaseNumbers, ContinueFromTheNumericMaximumPastTakenFolders)
{
    TempFolder temp;
    std::string programDir = temp.Path() + "/";
    CADODatabase db;
    ASSERT_TRUE(OpenCaseDatabase(db, programDir));
    EXPECT_EQ(HighestCaseNumber(db), 0);
    // A text sort would put 0000099 above 0000150 only by luck; the number decides.
    for (const char* id : {"0000150", "0000099", "07-0000123"})
        ASSERT_TRUE(db.Execute("INSERT INTO CaseManage (CaseID) VALUES (?)", {std::string(id)}));
    EXPECT_EQ(HighestCaseNumber(db), 150);
    int number = 150;
    // Taken on disk alone: no row holds 0000151, yet it must be passed over.
    fs::create_directories(temp.Path() + "/Archive/0000151");
    EXPECT_EQ(NextFreeCaseId(db, temp.Path() + "/Archive", number, ""), "0000152");
    // After 122 comes 123, which the row 07-0000123 holds, so 124 is given. The prefix 7 is
    // written with two digits.
    number = 122;
    EXPECT_EQ(NextFreeCaseId(db, temp.Path() + "/Archive", number, "7"), "07-0000124");
}

// Case 0000003's folder removed and the case table's indexes emptied (the
// page check passes): the numbers were read through an index, and 0000003,
// which the table holds, was given again. Every road that gives a new case
// number reads the table's own rows, whatever its indexes lack.
TEST(CaseNumbers, NoRoadGivesANumberTheTableHoldsWhateverItsIndexesLack)
{
    using Next = std::function<std::string(CADODatabase&, const std::string& archive)>;
    // The roads have different signatures, so each is wrapped to take a database and an archive
    // folder and return the number it would give.
    const std::pair<const char*, Next> roads[] = {
        {"New Patient",
         [](CADODatabase& db, const std::string& archive) {
             std::string id, error;
             EXPECT_TRUE(NextCaseId(db, archive + "/", "", id, error)) << error;
             return id;
         }},
        {"import", [](CADODatabase& db, const std::string& archive) { return NextFreeCaseId(db, archive + "/", 0); }},
        {"download",
         [](CADODatabase& db, const std::string& archive) {
             int number = HighestCaseNumber(db);
             return NextFreeCaseId(db, archive, number, "");
         }},
    };
    TempFolder made;
    {
        // The inner block closes the database before its file is copied below.
        CADODatabase db;
        ASSERT_TRUE(OpenCaseDatabase(db, made.Path() + "/"));
        for (int n = 1; n <= 3; ++n)
            ASSERT_TRUE(InsertCase(db, MakeCase("000000" + std::to_string(n))));
    }
    // Each index alone, and the two the tester emptied together.
    std::vector<std::vector<std::string>> emptied = {{"CaseManage_CaseID", "CaseManage_Deleted"}};
    // Each index gets a set of its own, beside the pair already in the list.
    for (const EmptiableObject& object : EmptiableObjects(made / kCaseDatabaseFile))
        if (object.type == "index")
            emptied.push_back({object.name});
    // The pair and at least three single indexes; fewer would mean the search found too little to
    // test.
    ASSERT_GE(emptied.size(), 4u);
    for (const std::vector<std::string>& indexes : emptied) {
        for (const auto& [road, next] : roads) {
            SCOPED_TRACE(std::string(road) + ", emptied " + indexes.front() + (indexes.size() > 1 ? " and more" : ""));
            // Each road and each set starts from a fresh copy, so damage from one round does not
            // reach the next.
            TempFolder program;
            fs::copy_file(made / kCaseDatabaseFile, program / kCaseDatabaseFile);
            // Without a folder 0000003, only the table can tell that the number is taken.
            for (const char* id : {"0000001", "0000002"})
                fs::create_directories(program / (std::string("Archive/") + id));
            for (const std::string& index : indexes)
                ASSERT_TRUE(EmptyIndexLeaf(program / kCaseDatabaseFile, index));
            CADODatabase db;
            // Opened read-only, so the emptied indexes stay as they are while the number is
            // sought.
            ASSERT_TRUE(db.Open(program / kCaseDatabaseFile, CADODatabase::OpenMode::ReadOnly));
            EXPECT_EQ(next(db, program / "Archive"), "0000004");
        }
    }
}

// An id sorts by its prefix first and its number second; one without a prefix has prefix 0. So (1,
// 7) comes before (1, 41), and (0, 41) before (1, 7).
TEST(CaseNumbers, PrefixedIdsCompareWhole)
{
    EXPECT_LT(CaseIdOrder("01-0000007"), CaseIdOrder("01-0000041"));
    EXPECT_LT(CaseIdOrder("0000041"), CaseIdOrder("01-0000007"));
    EXPECT_EQ(CaseIdOrder("0000041"), std::make_pair(0, 41));
}

TEST(StatementTexts, CodesAndBitsBecomeCatalogueTexts)
{
    const std::string catalogue = "str0=Zero;\r\nstr2=Two;\r\nstr15=Fifteen;\r\nstr7=Seven\r\n";
    // Code 0 adds nothing even though the catalogue has str0, and 99 has no entry, so three texts
    // remain in the order of the codes.
    std::string codes = "2:0:15:7:99:";
    ASSERT_TRUE(ExpandStatementCodes(catalogue, codes));
    EXPECT_EQ(codes, "Two;\r\nFifteen;\r\nSeven ");
    std::string empty;
    EXPECT_FALSE(ExpandStatementCodes(catalogue, empty));
    EXPECT_EQ(LookupStatementText(catalogue, 15), "Fifteen;");
    // The str7 entry lacks its closing semicolon: the expansion still takes its text, but the
    // lookup by number gives none.
    EXPECT_EQ(LookupStatementText(catalogue, 7), "");
    EXPECT_EQ(LookupStatementText(catalogue, 4), "");
}

TEST(CaseRecordFromCart, TimeIsIsoAndBirthdayFollowsTheAge)
{
    // The birth year is the year of the recording less the age, 2019 - 40 = 1979. An age that is
    // zero, missing or negative gives 1799 instead.
    struct Row {
        std::string age;
        int birthYear;
    } rows[] = {{"40", 1979}, {"0", 1799}, {"", 1799}, {"-3", 1799}};
    for (const Row& row : rows) {
        tgDEVICECASEINFO record;
        record.szDateTime = std::string("2019-05-06T10:20:30.000");
        record.iAge = row.age;
        record.Sex = std::string("Female");
        record.samplestyle = std::string("3");
        CASE_INFO info;
        FillCaseInfoFromDevice(info, record, "ECG-100");
        EXPECT_EQ(info.CheckTime.wYear, 2019);
        EXPECT_EQ(info.CheckTime.wHour, 10);
        EXPECT_EQ(info.CheckTime.wSecond, 30);
        EXPECT_EQ(info.CaseBirthday.wYear, row.birthYear) << row.age;
        // The cart's text Female is stored as the code 1, and style 3 as 30.
        EXPECT_EQ(info.CaseSex, "1");
        EXPECT_EQ(info.SampleFasion, "30");
    }
    // Another field order and a day the month does not have are both refused.
    SYSTEMTIME t;
    EXPECT_FALSE(ParseIsoDateTime("06/05/2019 10:20:30", t));
    EXPECT_FALSE(ParseIsoDateTime("2019-02-30 10:20:30", t));
}

// A cart count is 1.11111 workstation counts above the 2048 zero line. The
// expected values are worked by hand: 900 x 1.11111 = 999.999, 2048 +
// 999.999 rounds to 3048; -450 gives 2048 - 499.9995 = 1548.0005, 1548;
// 27000 gives 29999.97 + 2048, 32048; 30000 passes the 16-bit top.
TEST(CartSamples, AmplitudeScaleIsOnePointOneOneOneOneOne)
{
    TempFolder temp;
    const std::string source = temp.Path() + "/cart.ecg";
    const std::string target = temp.Path() + "/ecg.kdx";
    // Both ends of the 16-bit range are covered: 30000 would give about 35381 and is held at
    // 32767, while -32768 would give about -34361 and is held at -32768.
    const std::vector<int16_t> cart = {0, 9, -450, 900, 27000, 30000, -32768};
    {
        std::ofstream out(source, std::ios::binary);
        out.write(reinterpret_cast<const char*>(cart.data()), static_cast<std::streamsize>(cart.size() * 2));
    }
    EXPECT_DOUBLE_EQ(kCartAmplitudeScale, 1.11111);
    // One channel already at 1000 Hz keeps its sample count, so input and output can be compared
    // one by one.
    ASSERT_TRUE(ConvertCartSamples(source, target, 1, 1000));
    std::ifstream in(target, std::ios::binary);
    std::vector<int16_t> converted(cart.size());
    in.read(reinterpret_cast<char*>(converted.data()), static_cast<std::streamsize>(converted.size() * 2));
    EXPECT_EQ(converted, (std::vector<int16_t> {2048, 2058, 1548, 3048, 32048, 32767, -32768}));
    EXPECT_FALSE(ConvertCartSamples(temp.Path() + "/missing.ecg", target, 1, 1000));
}

// A case downloaded again while a report reads it: the reader finishes on
// the folder it holds, whole, and the next read finds the new one.
TEST(CaseFolderCommit, ADownloadAgainWaitsForTheCasesReaders)
{
    TempFolder temp;
    const std::string archive = temp.Path() + "/Archive";
    const std::string folder = archive + "/0000007";
    fs::create_directories(folder);
    std::ofstream(folder + "/ecg.kdx") << "first recording";
    // The second recording has no qrs.kdx, so its absence at the end shows that the folder was
    // replaced and not merged.
    std::ofstream(folder + "/qrs.kdx") << "first beats";
    // The new files go into a folder apart from the case's own, which stays as it was until the
    // commit.
    const std::string made = PrepareCaseFolder(archive, "0000007");
    ASSERT_FALSE(made.empty());
    std::ofstream(made + "/ecg.kdx") << "second recording";

    std::string seenRecording, seenBeats;
    bool committed = false;
    // The first function is the write, the second the read it has to wait for; the read must see
    // both old files.
    const bool waited = WriteWaitsForReaders(
        folder, [&] { committed = CommitCaseFolder(archive, "0000007"); },
        [&] {
            std::getline(std::ifstream(folder + "/ecg.kdx"), seenRecording);
            std::getline(std::ifstream(folder + "/qrs.kdx"), seenBeats);
        });
    EXPECT_TRUE(waited) << "the download replaced the folder under its reader";
    EXPECT_EQ(seenRecording, "first recording");
    EXPECT_EQ(seenBeats, "first beats");
    ASSERT_TRUE(committed);
    std::string now;
    std::getline(std::ifstream(folder + "/ecg.kdx"), now);
    EXPECT_EQ(now, "second recording");
    EXPECT_FALSE(fs::exists(folder + "/qrs.kdx"));
    // Nothing of either folder is left beside the case.
    for (const auto& entry : fs::directory_iterator(archive))
        EXPECT_EQ(entry.path().filename(), "0000007");
}
