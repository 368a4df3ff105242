// Closing the TVCG window: the Frank average is rebuilt only when the
// selection or the beats changed, so a window opened and closed leaves
// DiagnoseF.kdx (and the boundaries the VCG window moved) as it was.
#include "workstation/modules/vector/TvcgClose.h"

#include "workstation/modules/vector/CVcgBoundaryEditor.h"
#include "workstation/modules/vector/tests/AnalysedFrankCase.h"

#include "workstation/analysis/BeatIndexEntry.h"
#include "workstation/analysis/BeatRecord.h"
#include "workstation/core/LittleEndian.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

int BeatCount(const CasePaths& paths)
{
    return static_cast<int>(std::filesystem::file_size(paths.beats[kFrankLeads]) / BeatRecord::kSize);
}

class TvcgClose : public ::testing::Test {
protected:
    void SetUp() override
    {
        vcgtest::MakeAnalysedFrankCase(m_case);
        ASSERT_TRUE(m_case.ok);
        ASSERT_GT(BeatCount(m_case.paths), 5);
    }

    vcgtest::AnalysedFrankCase m_case;
};

TEST_F(TvcgClose, ClosingWithoutAChangeLeavesDiagnoseFByteForByte)
{
    const CasePaths& paths = m_case.paths;
    // The VCG window moved the T offset first.
    CVcgBoundaryEditor vcg(paths);
    ASSERT_TRUE(vcg.Load());
    const int tOff = vcg.GetBoundaries()[CCalcVcgPara::kTOff] - 12;
    ASSERT_TRUE(vcg.SetBoundary(CCalcVcgPara::kTOff, tOff));
    ASSERT_TRUE(vcg.Save(""));
    const std::string edited = TempFolder::ReadFile(paths.diagnose[kFrankLeads]);

    // Opened without tvcg.kdx, clicked and clicked back, closed.
    CTvcgBeatSelection selection;
    EXPECT_FALSE(selection.Load(paths.tvcg, BeatCount(paths)));
    ASSERT_TRUE(selection.ClickBeat(2, CTvcgBeatSelection::Click::Plain));
    ASSERT_TRUE(selection.ClickBeat(2, CTvcgBeatSelection::Click::Plain));
    TvcgCloseResult result = SaveTvcgOnClose(paths, selection, InterpretationSettings {});
    EXPECT_TRUE(result.error.empty()) << result.error;
    EXPECT_TRUE(result.selectionSaved);
    EXPECT_FALSE(result.averageRebuilt);
    EXPECT_EQ(TempFolder::ReadFile(paths.diagnose[kFrankLeads]), edited);
    EXPECT_EQ(std::filesystem::file_size(paths.tvcg), 4u * BeatCount(paths));

    // Opened again with its tvcg.kdx and closed: still the same bytes.
    CTvcgBeatSelection again;
    EXPECT_TRUE(again.Load(paths.tvcg, BeatCount(paths)));
    result = SaveTvcgOnClose(paths, again, InterpretationSettings {});
    EXPECT_FALSE(result.averageRebuilt);
    EXPECT_EQ(TempFolder::ReadFile(paths.diagnose[kFrankLeads]), edited);
    CVcgBoundaryEditor reopened(paths);
    ASSERT_TRUE(reopened.Load());
    EXPECT_EQ(reopened.GetBoundaries()[CCalcVcgPara::kTOff], tOff);
}

// With one beat selected the averaged beat is that beat alone: each lead
// of the new DiagnoseF.kdx is the beat's 1000-sample window of the
// analysis copy, moved by one constant (the isoelectric shift).
TEST_F(TvcgClose, OneSelectedBeatBecomesTheAverage)
{
    const CasePaths& paths = m_case.paths;
    CTvcgBeatSelection selection;
    selection.Load(paths.tvcg, BeatCount(paths));
    const int chosen = 4;
    ASSERT_TRUE(selection.ClickBeat(chosen, CTvcgBeatSelection::Click::Plain));
    const TvcgCloseResult result = SaveTvcgOnClose(paths, selection, InterpretationSettings {});
    ASSERT_TRUE(result.error.empty()) << result.error;
    ASSERT_TRUE(result.averageRebuilt);

    // The beat's position in the beat index, which the averager walks.
    const std::string records = TempFolder::ReadFile(paths.beats[kFrankLeads]);
    const BeatRecord record =
        BeatRecord::Decode(reinterpret_cast<const uint8_t*>(records.data()) + chosen * BeatRecord::kSize);
    std::vector<BeatIndexEntry> entries;
    ASSERT_TRUE(ReadBeatIndexFile(paths.beatIndex[kFrankLeads], entries));
    int position = -1;
    for (const BeatIndexEntry& e : entries)
        if (std::abs(e.m_nRPos - record.m_items[0].m_nRPos) <= 50)
            position = e.m_nRPos;
    ASSERT_GE(position, 400);

    const std::string copy = TempFolder::ReadFile(paths.filtered[kFrankLeads]);
    const std::string diagnosis = TempFolder::ReadFile(paths.diagnose[kFrankLeads]);
    const auto* raw = reinterpret_cast<const uint8_t*>(copy.data());
    const auto* avg = reinterpret_cast<const uint8_t*>(diagnosis.data());
    ASSERT_GE(copy.size(), static_cast<size_t>(position + 600) * 6);
    for (int lead = 0; lead < 3; ++lead) {
        const int shift = le::GetI16(avg, 12 + 2 * lead) - le::GetI16(raw, 6 * (position - 400) + 2 * lead);
        for (int i = 0; i < 1000; ++i) {
            const int a = le::GetI16(avg, 12 + 6 * i + 2 * lead);
            const int r = le::GetI16(raw, 6 * (position - 400 + i) + 2 * lead);
            ASSERT_EQ(a - r, shift) << "lead " << lead << " sample " << i;
        }
    }
    // The VCG window then reads the new beat.
    CVcgBoundaryEditor vcg(paths);
    EXPECT_TRUE(vcg.Load());
}

TEST_F(TvcgClose, AverageIsKeptWhenItCannotBeRebuilt)
{
    const CasePaths& paths = m_case.paths;
    const std::string before = TempFolder::ReadFile(paths.diagnose[kFrankLeads]);
    std::filesystem::remove(paths.filtered[kFrankLeads]);
    CTvcgBeatSelection selection;
    selection.Load(paths.tvcg, BeatCount(paths));
    selection.SetAll(true);
    const TvcgCloseResult result = SaveTvcgOnClose(paths, selection, InterpretationSettings {});
    EXPECT_FALSE(result.averageRebuilt);
    EXPECT_NE(result.error.find(paths.diagnose[kFrankLeads]), std::string::npos) << result.error;
    EXPECT_EQ(TempFolder::ReadFile(paths.diagnose[kFrankLeads]), before);
}

} // namespace
