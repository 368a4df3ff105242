// The review's read of a case and its write-back at the close, beside
// another analysis put in place and beside another reader of the case:
// the read takes every file from one state of the folder, and the close
// puts its files in place as one set, after the readers of the folder.

#include "platform/AtomicFile.h"
#include "workstation/casestore/tests/support/CaseExchangeProbe.h"
#include "workstation/review/ReviewModel.h"
#include "workstation/review/tests/ReviewCaseSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

constexpr size_t kConclusionAt = 26560; // of a 12-lead diagnosis file

std::string Bytes(const std::string& path)
{
    std::string data;
    ReadWholeFile(path, data, nullptr, size_t {1} << 28);
    return data;
}

class ReviewCaseHold : public ::testing::Test {
protected:
    void SetUp() override
    {
        caseFolder = MakeAnalysedCase(folder, "0000001", 12);
        ASSERT_FALSE(caseFolder.empty());
        paths = MakeCasePaths(caseFolder);
        ASSERT_TRUE(WriteStripPosition(paths.ecgPos, 24 * 1000));
    }
    TempFolder folder;
    std::string caseFolder;
    CasePaths paths;
};

} // namespace

// The review judged the analysis files of one analysis and read those of
// the next.
TEST_F(ReviewCaseHold, OpenWaitsForAnExchangeAndReadsTheNewAnalysisWhole)
{
    // The case as a re-analysis cut off left it: its copy of the recording
    // ends after two seconds; the next analysis is whole.
    const std::string copy = Bytes(paths.filtered[kWilsonLeads]);
    ASSERT_GT(copy.size(), 2u * 24000u);
    ASSERT_TRUE(WriteFileAtomically(paths.filtered[kWilsonLeads], copy.substr(0, 2 * 24000)));
    CReviewModel model;
    bool opened = false;
    const CaseExchangeProbe probe = ReadDuringExchange(
        caseFolder,
        [&](const std::string& work) {
            // The next analysis: whole, another conclusion, another strip position.
            const CasePaths next = MakeCasePaths(work);
            std::filesystem::remove(next.filtered[kWilsonLeads]);
            ASSERT_TRUE(WriteFileAtomically(next.filtered[kWilsonLeads], copy));
            std::string diagnosis = Bytes(next.diagnose[kWilsonLeads]);
            ASSERT_GE(diagnosis.size(), kConclusionAt);
            diagnosis.resize(kConclusionAt);
            std::filesystem::remove(next.diagnose[kWilsonLeads]);
            ASSERT_TRUE(WriteFileAtomically(next.diagnose[kWilsonLeads], diagnosis + "Next analysis"));
            std::filesystem::remove(next.ecgPos);
            ASSERT_TRUE(WriteStripPosition(next.ecgPos, 24 * 2000));
        },
        [&] { opened = model.Open(paths, 12, ReviewSettings {}); });
    EXPECT_TRUE(probe.Ok()) << "the review read the case without holding its folder";
    ASSERT_TRUE(opened) << model.Unreadable() << model.AnalysisCut();
    EXPECT_EQ(model.m_conclusion, "Next analysis");
    EXPECT_EQ(model.m_stripOffset, 24u * 2000u);
    ASSERT_NE(model.WaveFiles(), nullptr);
    EXPECT_TRUE(model.WaveFiles()->Current());
}

TEST_F(ReviewCaseHold, OpenOfAFolderThatCannotBeHeldSaysWhyAndReadsNothing)
{
    const std::string gone = folder.Path() + "/0000002";
    CReviewModel model;
    EXPECT_FALSE(model.Open(MakeCasePaths(gone), 12, ReviewSettings {}));
    EXPECT_NE(model.Unreadable().find("cannot open the case folder " + gone), std::string::npos) << model.Unreadable();
    EXPECT_EQ(model.WaveFiles(), nullptr);
    EXPECT_TRUE(model.m_conclusion.empty());
}

// The close wrote the strip position and the diagnosis into the case
// folder one after the other, while a report read the folder.
TEST_F(ReviewCaseHold, TheCloseWaitsForTheReadersAndPutsItsFilesInPlaceTogether)
{
    CReviewModel model;
    ASSERT_TRUE(model.Open(paths, 12, ReviewSettings {}));
    const std::string diagnosis = Bytes(paths.diagnose[kWilsonLeads]);
    const std::string position = Bytes(paths.ecgPos);
    std::string seenDiagnosis, seenPosition;
    CReviewModel::SaveReport report;
    const bool waited = WriteWaitsForReaders(
        caseFolder, [&] { report = model.SaveOnClose("Reviewed", 24 * 3000); },
        [&] {
            seenDiagnosis = Bytes(paths.diagnose[kWilsonLeads]);
            seenPosition = Bytes(paths.ecgPos);
        });
    EXPECT_TRUE(waited) << "the close wrote into the folder while it was read";
    EXPECT_EQ(seenDiagnosis, diagnosis);
    EXPECT_EQ(seenPosition, position);
    EXPECT_TRUE(report.Ok());
    EXPECT_EQ(Bytes(paths.diagnose[kWilsonLeads]).substr(kConclusionAt), "Reviewed");
    uint64_t strip = 0;
    ASSERT_TRUE(ReadStripPosition(paths.ecgPos, strip));
    EXPECT_EQ(strip, 24u * 3000u);
}
