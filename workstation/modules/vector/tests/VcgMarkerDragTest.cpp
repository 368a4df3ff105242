// Dragging a boundary marker on a strip: a press grabs the marker within 8
// pixels, the boundary follows the pointer held in order, and only a release
// inside the strip after a move keeps it (the list and the saved record then
// agree); anything else puts it back.
#include "workstation/modules/vector/CVcgBoundaryEditor.h"
#include "workstation/modules/vector/CVcgMarkerDrag.h"
#include "workstation/modules/vector/CVcgStrip.h"
#include "workstation/modules/vector/tests/FrankBeatFile.h"

#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class VcgMarkerDrag : public ::testing::Test {
protected:
    void SetUp() override
    {
        vcgtest::AddLoop(m_beat, {0, 300, 100, 30, 300, 400});
        vcgtest::AddLoop(m_beat, {0, 100, 30, -40, 500, 700});
        vcgtest::WriteFile(m_paths.diagnose[kFrankLeads], vcgtest::EncodeDiagnosis(m_beat));
        ASSERT_TRUE(m_editor.Load());
        m_strip.SetBeat(m_editor.X().data(), m_editor.Y().data(), m_editor.Z().data(), m_editor.SampleCount(), 100,
                        700);
        ASSERT_TRUE(m_strip.SetSpeed(50));
        m_loaded = m_editor.GetBoundaries();
        m_params = m_editor.Params();
    }
    bool Press(int x) { return m_drag.Press(&m_editor, m_strip, m_editor.GetBoundaries().data(), kWidth, x); }
    bool SameParams() const
    {
        uint8_t a[VCG_PARAM::kSize], b[VCG_PARAM::kSize];
        m_params.Encode(a);
        m_editor.Params().Encode(b);
        return std::memcmp(a, b, sizeof a) == 0;
    }

    // 1000 samples at 0.4 pixel per two samples in 400 pixels: sample 0 at
    // 2 x 400 / 5 - 1000 x 0.2 x 0.4 = 80, a sample every 0.2 pixel, so the
    // boundaries 100 200 300 400 500 700 sit at 100 120 140 160 180 220.
    static constexpr int kWidth = 400;
    TempFolder m_folder;
    CasePaths m_paths = MakeCasePaths(m_folder.Path());
    vcgtest::FrankBeat m_beat = vcgtest::EmptyBeat();
    CVcgBoundaryEditor m_editor {m_paths};
    CVcgStrip m_strip;
    CVcgMarkerDrag m_drag;
    CVcgBoundaryEditor::Boundaries m_loaded {};
    VCG_PARAM m_params;
};

TEST_F(VcgMarkerDrag, APressGrabsOnlyNearAMarker)
{
    EXPECT_FALSE(Press(150)); // 10 pixels from the QRS onset and offset
    EXPECT_FALSE(m_drag.Active());
    EXPECT_TRUE(Press(213)); // 7 pixels left of the T offset
    EXPECT_EQ(m_drag.Marker(), 5);
    EXPECT_EQ(m_editor.Dragged(), 5);
    m_drag.Cancel();
    EXPECT_EQ(m_editor.Dragged(), -1);
}

TEST_F(VcgMarkerDrag, ReleasedInsideAfterAMoveIsKeptAndRecalculated)
{
    ASSERT_TRUE(Press(220));
    EXPECT_TRUE(m_drag.Move(m_strip, kWidth, 200)); // 20 pixels = 100 samples left
    EXPECT_EQ(m_editor.GetBoundaries()[5], 600);
    EXPECT_TRUE(m_drag.Release(true));
    EXPECT_EQ(m_editor.GetBoundaries()[5], 600);
    EXPECT_TRUE(m_editor.Changed());
    EXPECT_FALSE(m_drag.Active());
    // The record is the one of the new boundaries, computed independently.
    VCG_PARAM expected;
    CCalcVcgPara calc(3, m_paths);
    calc.Calculate(false);
    auto b = m_loaded;
    b[5] = 600;
    ASSERT_TRUE(calc.CalcLoopParams(m_editor.X().data(), m_editor.Y().data(), m_editor.Z().data(), b.data(),
                                    m_editor.SampleCount(), &expected));
    uint8_t want[VCG_PARAM::kSize], got[VCG_PARAM::kSize];
    expected.Encode(want);
    m_editor.Params().Encode(got);
    EXPECT_EQ(std::memcmp(want, got, sizeof want), 0);
}

TEST_F(VcgMarkerDrag, ReleasedOutsideOrNeverMovedPutsItBack)
{
    ASSERT_TRUE(Press(220));
    m_drag.Move(m_strip, kWidth, 200);
    EXPECT_FALSE(m_drag.Release(false)); // let go outside the strip
    EXPECT_EQ(m_editor.GetBoundaries(), m_loaded);
    EXPECT_FALSE(m_editor.Changed());
    EXPECT_TRUE(SameParams());

    ASSERT_TRUE(Press(140));
    EXPECT_FALSE(m_drag.Release(true)); // a press without a move
    EXPECT_EQ(m_editor.GetBoundaries(), m_loaded);
    EXPECT_TRUE(SameParams());
}

TEST_F(VcgMarkerDrag, ADraggedBoundaryStopsBeforeItsNeighbour)
{
    ASSERT_TRUE(Press(220));
    m_drag.Move(m_strip, kWidth, 0); // far left of the T onset
    EXPECT_EQ(m_editor.GetBoundaries()[5], 501);
    EXPECT_TRUE(m_drag.Release(true));
    EXPECT_EQ(m_editor.GetBoundaries()[5], 501);
    for (int i = 0; i + 1 < 6; ++i)
        EXPECT_LT(m_editor.GetBoundaries()[i], m_editor.GetBoundaries()[i + 1]);
}

} // namespace
