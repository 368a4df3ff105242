// Boundary editing of the VCG window: the six boundaries keep their order,
// every accepted move recomputes the record, and closing writes the files
// so that the list shown and the saved record agree.
#include "workstation/modules/vector/CVcgBoundaryEditor.h"
#include "workstation/modules/vector/tests/FrankBeatFile.h"

#include "workstation/analysis/LittleEndian.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

using vcgtest::kCountsPerMv;

std::string Encoded(const VCG_PARAM& p)
{
    std::string bytes(VCG_PARAM::kSize, '\0');
    p.Encode(reinterpret_cast<uint8_t*>(bytes.data()));
    return bytes;
}

class VcgBoundaryEdit : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QRS: an ellipse whose far end (600 counts at 30 degrees) is
        // reached halfway, at sample 350.
        vcgtest::AddLoop(m_beat, m_qrs);
        vcgtest::AddLoop(m_beat, {0, 100, 30, -40, 500, 700});
        vcgtest::WriteFile(m_paths.diagnose[kFrankLeads], vcgtest::EncodeDiagnosis(m_beat));
        ASSERT_TRUE(m_editor.Load());
        m_original = TempFolder::ReadFile(m_paths.diagnose[kFrankLeads]);
    }

    TempFolder m_folder;
    CasePaths m_paths = MakeCasePaths(m_folder.Path());
    vcgtest::FrankBeat m_beat = vcgtest::EmptyBeat(); // 100 200 300 400 500 700
    vcgtest::Loop m_qrs {0, 300, 100, 30, 300, 400};
    CVcgBoundaryEditor m_editor {m_paths};
    std::string m_original;
};

TEST_F(VcgBoundaryEdit, MovesKeepTheOrderOfTheSixBoundaries)
{
    struct Move {
        int which, sample;
        bool accepted;
    };
    // Each move from the loaded 100 200 300 400 500 700 (1000 samples).
    const Move moves[] = {
        {0, 0, true},    {0, 199, true},   {0, 200, false}, {0, -1, false},  {1, 101, true},  {1, 299, true},
        {1, 300, false}, {1, 100, false},  {2, 201, true},  {2, 399, true},  {2, 400, false}, {3, 301, true},
        {3, 300, false}, {3, 500, false},  {4, 401, true},  {4, 700, false}, {5, 501, true},  {5, 999, true},
        {5, 500, false}, {5, 1000, false}, {6, 300, false}, {-1, 0, false},
    };
    for (const Move& m : moves) {
        CVcgBoundaryEditor editor(m_paths);
        ASSERT_TRUE(editor.Load());
        EXPECT_EQ(editor.SetBoundary(m.which, m.sample), m.accepted) << m.which << " -> " << m.sample;
        const auto& b = editor.GetBoundaries();
        for (int i = 0; i + 1 < 6; ++i)
            EXPECT_LT(b[i], b[i + 1]);
        if (m.accepted)
            EXPECT_EQ(b[static_cast<size_t>(m.which)], m.sample);
        else
            EXPECT_EQ(b, editor.LoadedBoundaries());
    }
    // The QRS onset stays 40 samples inside the beat for the 40-ms vector.
    vcgtest::FrankBeat late = vcgtest::EmptyBeat();
    const int b[6] = {100, 200, 300, 980, 985, 990};
    std::memcpy(late.boundaries, b, sizeof b);
    vcgtest::WriteFile(m_paths.diagnose[kFrankLeads], vcgtest::EncodeDiagnosis(late));
    CVcgBoundaryEditor editor(m_paths);
    ASSERT_TRUE(editor.Load());
    int lo = 0, hi = 0;
    ASSERT_TRUE(editor.Range(CCalcVcgPara::kQrsOn, lo, hi));
    EXPECT_EQ(lo, 201);
    EXPECT_EQ(hi, 959);
    EXPECT_FALSE(editor.SetBoundary(CCalcVcgPara::kQrsOn, 960));
}

TEST_F(VcgBoundaryEdit, AnAcceptedMoveRecomputesTheRecord)
{
    EXPECT_NEAR(m_editor.Params().fQrsMax[0], 600 / kCountsPerMv, 0.01 * 600 / kCountsPerMv);
    // QRS offset moved to 330: the loop's largest vector is now at 330.
    ASSERT_TRUE(m_editor.SetBoundary(CCalcVcgPara::kQrsOff, 330));
    double h = 0, v = 0;
    vcgtest::LoopPoint(m_qrs, 0.3, h, v);
    EXPECT_NEAR(m_editor.Params().fQrsMax[0], std::hypot(h, v) / kCountsPerMv, 0.02 * std::hypot(h, v) / kCountsPerMv);
    EXPECT_TRUE(m_editor.Changed());
    // The shares follow the shorter loop: still whole, mostly in I.
    const float* shares = m_editor.Shares();
    EXPECT_NEAR(shares[0] + shares[1] + shares[2] + shares[3], 100.0, 1e-3);
    EXPECT_GT(shares[0], 50.0f);
}

TEST_F(VcgBoundaryEdit, DragIsHeldInsideItsNeighboursAndEndsRecalculatedOrReverted)
{
    const VCG_PARAM before = m_editor.Params();
    // The T offset dragged left past the T onset stops one sample after it.
    ASSERT_TRUE(m_editor.BeginDrag(CCalcVcgPara::kTOff));
    EXPECT_EQ(m_editor.DragTo(50), 501);
    EXPECT_EQ(m_editor.GetBoundaries()[CCalcVcgPara::kTOff], 501);
    // Shown while dragging, not yet measured.
    EXPECT_EQ(Encoded(m_editor.Params()), Encoded(before));
    EXPECT_FALSE(m_editor.SetBoundary(CCalcVcgPara::kPOn, 90)) << "no other move during a drag";
    // Released outside the strip: the boundary goes back, nothing changed.
    EXPECT_FALSE(m_editor.EndDrag(false));
    EXPECT_EQ(m_editor.GetBoundaries()[CCalcVcgPara::kTOff], 700);
    EXPECT_FALSE(m_editor.Changed());

    // Released inside: kept and measured.
    ASSERT_TRUE(m_editor.BeginDrag(CCalcVcgPara::kQrsOff));
    EXPECT_EQ(m_editor.DragTo(2000), 499);
    EXPECT_EQ(m_editor.DragTo(330), 330);
    EXPECT_TRUE(m_editor.EndDrag(true));
    CVcgBoundaryEditor same(m_paths);
    ASSERT_TRUE(same.Load());
    ASSERT_TRUE(same.SetBoundary(CCalcVcgPara::kQrsOff, 330));
    EXPECT_EQ(Encoded(m_editor.Params()), Encoded(same.Params()));
}

TEST_F(VcgBoundaryEdit, ClosingWithoutAChangeLeavesTheDiagnosisFile)
{
    // Moved and moved back counts as no change.
    ASSERT_TRUE(m_editor.SetBoundary(CCalcVcgPara::kQrsOff, 330));
    ASSERT_TRUE(m_editor.SetBoundary(CCalcVcgPara::kQrsOff, 400));
    ASSERT_TRUE(m_editor.Save("prompt"));
    EXPECT_EQ(TempFolder::ReadFile(m_paths.diagnose[kFrankLeads]), m_original);
    const std::string report = TempFolder::ReadFile(m_paths.vcgReport);
    EXPECT_EQ(report.substr(0, VCG_PARAM::kSize), Encoded(m_editor.Params()));
    EXPECT_EQ(report.substr(VCG_PARAM::kSize), "prompt");
}

TEST_F(VcgBoundaryEdit, ClosingAfterAnEditSavesWhatTheListShows)
{
    ASSERT_TRUE(m_editor.SetBoundary(CCalcVcgPara::kQrsOff, 330));
    ASSERT_TRUE(m_editor.SetBoundary(CCalcVcgPara::kTOn, 480));
    ASSERT_TRUE(m_editor.Save(""));
    // The report file holds the record of the list, and the diagnosis file
    // the boundaries it came from: a fresh calculation gives the same.
    EXPECT_EQ(TempFolder::ReadFile(m_paths.vcgReport), Encoded(m_editor.Params()));
    CVcgBoundaryEditor reopened(m_paths);
    ASSERT_TRUE(reopened.Load());
    EXPECT_EQ(reopened.GetBoundaries(), m_editor.GetBoundaries());
    EXPECT_EQ(Encoded(reopened.Params()), Encoded(m_editor.Params()));
    EXPECT_FALSE(reopened.Changed());

    // Only the boundaries and the intervals they give changed: the beat and
    // the lead records are the same bytes.
    const std::string saved = TempFolder::ReadFile(m_paths.diagnose[kFrankLeads]);
    ASSERT_EQ(saved.size(), m_original.size());
    const size_t global = 12 + 6 * 1000 + 588;
    EXPECT_EQ(saved.substr(0, global), m_original.substr(0, global));
    const auto at = [&](size_t offset) { return le::GetI32(reinterpret_cast<const uint8_t*>(saved.data()), offset); };
    EXPECT_EQ(at(global + 20), 330);
    EXPECT_EQ(at(global + 24), 480);
    EXPECT_EQ(at(global + 48), 30) << "QRS duration";
}

TEST(VcgBoundaryEditNoBeat, ACaseWithoutBeatHasNothingToEdit)
{
    TempFolder folder;
    CVcgBoundaryEditor editor(MakeCasePaths(folder.Path()));
    EXPECT_FALSE(editor.Load());
    EXPECT_EQ(editor.SampleCount(), 0);
    EXPECT_FALSE(editor.SetBoundary(0, 10));
    EXPECT_FALSE(editor.BeginDrag(0));
    EXPECT_EQ(editor.DragTo(10), -1);
    EXPECT_TRUE(editor.Save("text"));
    EXPECT_FALSE(std::filesystem::exists(MakeCasePaths(folder.Path()).diagnose[kFrankLeads]));
}

} // namespace
