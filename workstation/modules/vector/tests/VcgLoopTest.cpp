#include "workstation/modules/vector/CCalcVcgPara.h"
#include "workstation/modules/vector/tests/FrankBeatFile.h"

#include "workstation/core/CaseMemberFiles.h"
#include "platform/tests/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

using vcgtest::AddLoop;
using vcgtest::EmptyBeat;
using vcgtest::kCountsPerMv;
using vcgtest::kN;
using vcgtest::kPi;
using vcgtest::Loop;
using vcgtest::LoopPoint;

double AngleDeg(double h, double v)
{
    return std::atan2(v, h) * 180 / kPi;
}

class VcgLoop : public ::testing::Test {
protected:
    VCG_PARAM Run(const vcgtest::FrankBeat& beat, float* shares = nullptr)
    {
        vcgtest::WriteFile(m_paths.diagnose[kFrankLeads], vcgtest::EncodeDiagnosis(beat));
        CCalcVcgPara calc(3, m_paths);
        calc.Calculate();
        m_sampleCount = calc.GetSampleCount();
        if (shares != nullptr && m_sampleCount > 0) {
            std::vector<float> x(m_sampleCount), y(m_sampleCount), z(m_sampleCount);
            int b[6];
            calc.GetLoops(x.data(), y.data(), z.data(), b, shares);
        }
        VCG_PARAM p;
        calc.GetParams(&p);
        return p;
    }

    TempFolder m_folder;
    CasePaths m_paths = MakeCasePaths(m_folder.Path());
    int m_sampleCount = 0;
};

// The QRS loop alone in each plane: its maximum vector, its sense and the
// instantaneous vector 20 ms after onset, against the loop's geometry.
TEST_F(VcgLoop, QrsEllipseGivesItsAxisSenseAndInstantVectors)
{
    struct Case {
        int plane;
        double phi_deg, b;
        const char* rotation; // y (v) runs downward on the display
    };
    const Case cases[] = {
        {0, 30, 120, "CCW"}, {0, 30, -120, "CW"}, {1, 120, 150, "CCW"}, {2, -45, -90, "CW"}, {2, 160, 100, "CCW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("plane " + std::to_string(c.plane) + " phi " + std::to_string(c.phi_deg));
        vcgtest::FrankBeat beat = EmptyBeat();
        const Loop qrs {c.plane, 300, c.b, c.phi_deg, 300, 400};
        AddLoop(beat, qrs);
        const VCG_PARAM p = Run(beat);
        ASSERT_EQ(m_sampleCount, kN);
        const int pl = c.plane;
        EXPECT_NEAR(p.fQrsMax[pl], 600 / kCountsPerMv, 0.01 * 600 / kCountsPerMv);
        EXPECT_NEAR(p.fQrsMaxAngle[pl], c.phi_deg, 2.0);
        EXPECT_STREQ(p.szQrsRotation[pl], c.rotation);

        double h = 0, v = 0;
        LoopPoint(qrs, 0.2, h, v);
        EXPECT_NEAR(p.fQrs20[pl], std::hypot(h, v) / kCountsPerMv, 0.02 * std::hypot(h, v) / kCountsPerMv);
        EXPECT_NEAR(p.fQrs20Angle[pl], AngleDeg(h, v), 2.0);
        LoopPoint(qrs, 0.4, h, v);
        EXPECT_NEAR(p.fQrs40[pl], std::hypot(h, v) / kCountsPerMv, 0.02 * std::hypot(h, v) / kCountsPerMv);
        EXPECT_NEAR(p.fQrs40Angle[pl], AngleDeg(h, v), 2.0);
    }
}

// A QRS loop that is an ellipse in space, tilted so that each plane sees
// its own projection. The expected maximum vector, its angle and the
// quadrant shares of each plane come from the ellipse itself: the largest
// projected sample, and the area swept about the onset, integrated finely
// and split by the quadrant the curve is in.
TEST_F(VcgLoop, SpatialEllipseGivesEachPlanesVectorAndAreas)
{
    const double a = 320, b = 140;
    // Axis toward left, down and back; the second axis across it.
    double u[3] = {2.0, 1.3, 1.0}, w[3] = {-0.8, 1.0, 0.5};
    const auto normalise = [](double(&v)[3]) {
        const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (double& c : v)
            c /= n;
    };
    normalise(u);
    const double along = w[0] * u[0] + w[1] * u[1] + w[2] * u[2];
    for (int k = 0; k < 3; ++k)
        w[k] -= along * u[k];
    normalise(w);
    const auto point = [&](double t, double(&p)[3]) {
        const double th = 2 * kPi * t;
        for (int k = 0; k < 3; ++k)
            p[k] = a * (1 - std::cos(th)) * u[k] + b * std::sin(th) * w[k];
    };
    const int on = 300, off = 400;
    vcgtest::FrankBeat beat = EmptyBeat();
    for (int i = on; i <= off; ++i) {
        double p[3];
        point(static_cast<double>(i - on) / (off - on), p);
        beat.x[i] = static_cast<int16_t>(std::lround(p[0]));
        beat.y[i] = static_cast<int16_t>(std::lround(p[1]));
        beat.z[i] = static_cast<int16_t>(std::lround(p[2]));
    }
    float shares[12] = {};
    const VCG_PARAM r = Run(beat, shares);
    ASSERT_EQ(m_sampleCount, kN);

    const int axes[3][2] = {{0, 1}, {2, 1}, {0, 2}}; // frontal, right sagittal, horizontal
    for (int plane = 0; plane < 3; ++plane) {
        SCOPED_TRACE("plane " + std::to_string(plane));
        const int h = axes[plane][0], v = axes[plane][1];
        double best = 0, bestAngle = 0;
        for (int i = on; i <= off; ++i) {
            double p[3];
            point(static_cast<double>(i - on) / (off - on), p);
            if (std::hypot(p[h], p[v]) > best) {
                best = std::hypot(p[h], p[v]);
                bestAngle = AngleDeg(p[h], p[v]);
            }
        }
        EXPECT_NEAR(r.fQrsMax[plane], best / kCountsPerMv, 0.015 * best / kCountsPerMv);
        EXPECT_NEAR(r.fQrsMaxAngle[plane], bestAngle, 2.0);

        double area[4] = {};
        const int steps = 100000;
        double prev[3];
        point(0, prev);
        for (int s = 1; s <= steps; ++s) {
            double p[3];
            point(static_cast<double>(s) / steps, p);
            const double dh = p[h], dv = p[v];
            const int q = dh >= 0 && dv > 0 ? 0 : dh < 0 && dv >= 0 ? 1 : dh <= 0 && dv < 0 ? 2 : 3;
            area[q] += (prev[h] * dv - prev[v] * dh) / 2;
            std::copy(std::begin(p), std::end(p), std::begin(prev));
        }
        const double total = std::fabs(area[0]) + std::fabs(area[1]) + std::fabs(area[2]) + std::fabs(area[3]);
        for (int q = 0; q < 4; ++q)
            EXPECT_NEAR(shares[4 * plane + q], 100 * std::fabs(area[q]) / total, 1.5) << "quadrant " << q;
    }
}

TEST_F(VcgLoop, QrsTAngleAndRatioFollowTheTwoMaximumVectors)
{
    vcgtest::FrankBeat beat = EmptyBeat();
    AddLoop(beat, {0, 300, 100, 30, 300, 400});
    AddLoop(beat, {0, 100, 30, -40, 500, 700});
    AddLoop(beat, {0, 40, 10, 60, 100, 200});
    const VCG_PARAM p = Run(beat);
    // The smoothed QRS-onset point, the T loop's reference, sits a little
    // off the origin.
    EXPECT_NEAR(p.fTMax[0], 200 / kCountsPerMv, 0.02 * 200 / kCountsPerMv);
    EXPECT_NEAR(p.fTMaxAngle[0], -40, 2.0);
    EXPECT_NEAR(p.fPMax[0], 80 / kCountsPerMv, 0.02 * 80 / kCountsPerMv);
    EXPECT_NEAR(p.fPMaxAngle[0], 60, 2.0);
    EXPECT_NEAR(p.fQrsTAngle[0], 70, 2.0);
    EXPECT_NEAR(p.fQrsTRatio[0], 3.0, 0.05);
}

TEST_F(VcgLoop, QuadrantSharesFollowWhereTheLoopLies)
{
    struct Case {
        double phi_deg;
        int main; // quadrant holding most of the loop
        int mirrorA, mirrorB, empty;
    };
    // A loop symmetric about its axis at 45 degrees spills equally into the
    // two neighbouring quadrants and never reaches the opposite one.
    const Case cases[] = {{45, 0, 1, 3, 2}, {-135, 2, 1, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phi_deg);
        vcgtest::FrankBeat beat = EmptyBeat();
        AddLoop(beat, {0, 300, 60, c.phi_deg, 300, 400});
        float shares[12] = {};
        Run(beat, shares);
        EXPECT_GT(shares[c.main], 90.0f);
        EXPECT_NEAR(shares[c.mirrorA], shares[c.mirrorB], 0.5);
        EXPECT_NEAR(shares[c.empty], 0.0, 1e-3);
        EXPECT_NEAR(shares[0] + shares[1] + shares[2] + shares[3], 100.0, 1e-3);
    }
}

TEST_F(VcgLoop, EdgeBoundariesGiveTheDefinedTexts)
{
    // QRS onset equal to its offset: a figure of eight and no area.
    {
        vcgtest::FrankBeat beat = EmptyBeat();
        AddLoop(beat, {0, 300, 100, 30, 300, 400});
        beat.boundaries[3] = 300;
        float shares[12];
        const VCG_PARAM p = Run(beat, shares);
        for (int pl = 0; pl < 3; ++pl)
            EXPECT_STREQ(p.szQrsRotation[pl], "8");
        for (float s : shares)
            EXPECT_EQ(s, 0.0f);
    }
    // P and T spans under 10 samples read clockwise.
    {
        vcgtest::FrankBeat beat = EmptyBeat();
        AddLoop(beat, {0, 300, 100, 30, 300, 400});
        const int b[6] = {100, 108, 300, 400, 500, 505};
        std::memcpy(beat.boundaries, b, sizeof b);
        const VCG_PARAM p = Run(beat);
        for (int pl = 0; pl < 3; ++pl) {
            EXPECT_STREQ(p.szPRotation[pl], "CW");
            EXPECT_STREQ(p.szTRotation[pl], "CW");
        }
    }
}

// Each maximum is searched inside its own wave. A QRS offset placed at the
// QRS loop's far end once made that sample the T maximum, and a PR segment
// that drifted away from the P onset once counted as P.
TEST_F(VcgLoop, MaximaAreSearchedInsideTheirOwnWave)
{
    vcgtest::FrankBeat beat = EmptyBeat();
    AddLoop(beat, {0, 300, 100, 30, 300, 400});
    AddLoop(beat, {0, 100, 30, -40, 500, 700});
    AddLoop(beat, {0, 40, 10, 60, 100, 200});
    // P on 100, P off 200, QRS on 300: a drift of 150 counts in X between
    // P offset and QRS onset, back to zero long before the onset.
    for (int i = 210; i < 260; ++i)
        beat.x[i] = 150;
    beat.boundaries[3] = 350;
    const VCG_PARAM p = Run(beat);
    EXPECT_NEAR(p.fTMax[0], 200 / kCountsPerMv, 0.02 * 200 / kCountsPerMv);
    EXPECT_NEAR(p.fTMaxAngle[0], -40, 2.0);
    EXPECT_NEAR(p.fPMax[0], 80 / kCountsPerMv, 0.02 * 80 / kCountsPerMv);
    EXPECT_NEAR(p.fPMaxAngle[0], 60, 2.0);
    EXPECT_GT(p.fQrsMax[0], 2.5 * p.fTMax[0]);
}

TEST_F(VcgLoop, FlatTLoopGivesRatioOfQrsAndRightAngle)
{
    // The smoothing feeds on its own output, so a loop's trace dies away
    // only slowly: the reference lies before the loop and the QRS offset and
    // T loop long after it, where the trace is exactly zero again.
    vcgtest::FrankBeat beat = EmptyBeat();
    AddLoop(beat, {0, 300, 100, 30, 310, 390});
    const int b[6] = {100, 200, 300, 600, 650, 750};
    std::memcpy(beat.boundaries, b, sizeof b);
    const VCG_PARAM p = Run(beat);
    EXPECT_NEAR(p.fTMax[0], 0.0, 1e-6);
    EXPECT_FLOAT_EQ(p.fQrsTRatio[0], p.fQrsMax[0]);
    EXPECT_NEAR(p.fQrsTAngle[0], 90.0, 0.01);
}

TEST_F(VcgLoop, RepeatedCalculationGivesTheSameRecord)
{
    vcgtest::FrankBeat beat = EmptyBeat();
    AddLoop(beat, {0, 300, 100, 30, 300, 400});
    AddLoop(beat, {1, 100, 30, -40, 500, 700});
    vcgtest::WriteFile(m_paths.diagnose[kFrankLeads], vcgtest::EncodeDiagnosis(beat));
    CCalcVcgPara calc(3, m_paths);
    calc.Calculate();
    VCG_PARAM first, second;
    calc.GetParams(&first);
    calc.Calculate();
    calc.GetParams(&second);
    uint8_t a[VCG_PARAM::kSize], b[VCG_PARAM::kSize];
    first.Encode(a);
    second.Encode(b);
    EXPECT_EQ(0, std::memcmp(a, b, sizeof a));
}

TEST(VcgAngles, FoldAngleAndClockwiseSteps)
{
    struct Fold {
        float a;
        double dh, dv;
        float expected;
    };
    const Fold folds[] = {
        {0, 0, 0, 0},       {0, -5, 0, 180}, {30, 3, 2, 30},   {30, -3, 2, 150}, {30, 3, -2, -30},
        {30, -3, -2, -150}, {90, 0, 4, 90},  {90, 0, -4, -90}, {0, 5, 0, 0},
    };
    for (const Fold& f : folds)
        EXPECT_FLOAT_EQ(CCalcVcgPara::FoldAngle(f.a, f.dh, f.dv), f.expected) << f.dh << "," << f.dv;

    struct Step {
        float a1, a2;
        int clockwise;
    };
    const Step steps[] = {{170, -170, 1}, {-170, 170, 0}, {10, -10, 0}, {-10, 10, 1},
                          {20, 30, 1},    {30, 20, 0},    {90, -95, 1}, {-95, 95, 0}};
    for (const Step& s : steps)
        EXPECT_EQ(CCalcVcgPara::IsClockwiseStep(s.a1, s.a2), s.clockwise) << s.a1 << " -> " << s.a2;
}

TEST(VcgRotation, TextsAtTheLimitsOfEachLoop)
{
    struct Case {
        int loop, s, h;
        const char* text;
    };
    // h = 10: P "CCW" to 10, "8" to 89, "CW" from 90; QRS "CCW" below 40,
    // "8" 40..60, "CW" above; T "CCW" to 30, "8" to 69, "CW" from 70.
    const Case cases[] = {
        {0, 10, 10, "CCW"}, {0, 11, 10, "8"}, {0, 89, 10, "8"}, {0, 90, 10, "CW"}, {0, 0, 0, "CW"},
        {1, 39, 10, "CCW"}, {1, 40, 10, "8"}, {1, 60, 10, "8"}, {1, 61, 10, "CW"}, {1, 0, 0, "8"},
        {2, 30, 10, "CCW"}, {2, 31, 10, "8"}, {2, 69, 10, "8"}, {2, 70, 10, "CW"}, {2, 0, 0, "CW"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(CCalcVcgPara::RotationText(c.loop, c.s, c.h), c.text) << c.loop << " s " << c.s << " h " << c.h;
}

TEST(VcgQuadrants, PointsOnTheAxesBelongToOneQuadrant)
{
    struct Case {
        double dh, dv;
        int quadrant;
    };
    const Case cases[] = {{1, 1, 0},  {0, 1, 0},  {-1, 1, 1}, {-1, 0, 1}, {-1, -1, 2},
                          {0, -1, 2}, {1, -1, 3}, {1, 0, 3},  {0, 0, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(CCalcVcgPara::Quadrant(c.dh, c.dv), c.quadrant) << c.dh << "," << c.dv;
}

TEST(VcgQuadrants, SectorAreaUsesTheFirstRadiusAndCrossesOnlyTheNegativeAxis)
{
    struct Case {
        double a, b, x, y, area;
    };
    const Case cases[] = {
        {1, 0, 0, 1, kPi / 4},       // a quarter turn
        {2, 0, 0, 1, kPi},           // the first point's radius counts
        {1, -1, 1, 1, kPi / 2},      // across the positive h axis: no wrap
        {-1, 0.01, -1, -0.01, 0.01}, // across the negative h axis, turning on
        {-1, -0.01, -1, 0.01, -0.01},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CCalcVcgPara::SectorArea(c.a, c.b, c.x, c.y), c.area, 1e-5 + 1e-3 * std::fabs(c.area))
            << c.a << "," << c.b << " -> " << c.x << "," << c.y;
}

// From the QRS onset on, vectors are measured from the QRS-onset point: a
// baseline step at the QRS onset is no P vector.
TEST_F(VcgLoop, QrsOnsetSampleIsMeasuredFromItself)
{
    Run(EmptyBeat());
    ASSERT_EQ(m_sampleCount, kN);
    CCalcVcgPara calc(3, m_paths);
    calc.Calculate();
    std::vector<float> x(kN, 0.0f), y(kN, 0.0f), z(kN, 0.0f);
    for (int i = 100; i <= 200; ++i)
        x[i] = static_cast<float>(40 * std::sin(kPi * (i - 100) / 100.0));
    for (int i = 300; i < kN; ++i)
        x[i] = 200;
    const int b[6] = {100, 200, 300, 400, 500, 700};
    VCG_PARAM p;
    ASSERT_TRUE(calc.CalcLoopParams(x.data(), y.data(), z.data(), b, kN, &p));
    EXPECT_NEAR(p.fPMax[0], 40 / kCountsPerMv, 1e-4);
    EXPECT_NEAR(p.fQrsMax[0], 0.0, 1e-6);
}

// A point straight below the reference must read -90, not +90.
TEST_F(VcgLoop, VectorStraightDownReadsMinusNinety)
{
    vcgtest::FrankBeat beat = EmptyBeat();
    for (int i = 300; i <= 400; ++i)
        beat.y[i] = static_cast<int16_t>(-std::lround(400 * std::sin(kPi * (i - 300) / 100.0)));
    const VCG_PARAM p = Run(beat);
    EXPECT_NEAR(p.fQrsMaxAngle[0], -90, 1e-3);
    EXPECT_NEAR(p.fQrsMaxAngle[1], -90, 1e-3);
}

TEST_F(VcgLoop, DamagedOrMissingBeatKeepsTheZeroRecord)
{
    vcgtest::FrankBeat good = EmptyBeat();
    AddLoop(good, {0, 300, 100, 30, 300, 400});
    const std::vector<uint8_t> whole = vcgtest::EncodeDiagnosis(good);

    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool present;
    };
    std::vector<Case> cases;
    cases.push_back({"missing", {}, false});
    cases.push_back({"header only", std::vector<uint8_t>(whole.begin(), whole.begin() + 12), true});
    cases.push_back({"cut in the beat", std::vector<uint8_t>(whole.begin(), whole.begin() + 3000), true});
    cases.push_back(
        {"cut before the boundaries", std::vector<uint8_t>(whole.begin(), whole.begin() + 12 + 6000 + 588 + 20), true});
    auto withInt = [&](size_t at, int32_t v) {
        std::vector<uint8_t> b = whole;
        le::PutI32(b.data(), at, v);
        return b;
    };
    const size_t global = 12 + 6000 + 588;
    cases.push_back({"negative sample count", withInt(4, -1), true});
    cases.push_back({"huge sample count", withInt(4, 0x7fffffff), true});
    cases.push_back({"five channels", withInt(8, 5), true});
    cases.push_back({"T offset past the beat", withInt(global + 32, 1000), true});
    cases.push_back({"negative P onset", withInt(global, -3), true});
    cases.push_back({"QRS onset too late for +40 ms", withInt(global + 16, 960), true});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const CasePaths paths = MakeCasePaths(folder.Path());
        if (c.present)
            vcgtest::WriteFile(paths.diagnose[kFrankLeads], c.bytes);
        CCalcVcgPara calc(3, paths);
        calc.Calculate();
        EXPECT_EQ(calc.GetSampleCount(), 0);
        VCG_PARAM p;
        std::memset(static_cast<void*>(&p), 0x55, sizeof p);
        calc.GetParams(&p);
        uint8_t bytes[VCG_PARAM::kSize];
        p.Encode(bytes);
        for (uint8_t b : bytes)
            ASSERT_EQ(b, 0);
        // The Frank summary is rebuilt when it is not 12 bytes.
        EXPECT_EQ(std::filesystem::file_size(paths.summary[kFrankLeads]), 12u);
    }
}

} // namespace
