// Measurement records for the interpretation-rule tests: a normal 12-lead
// record (sinus rhythm, normal axis, nothing else) and, per statement code,
// a change that sets the code and a further change just past the code's
// threshold that clears it again.
#pragma once

#include "workstation/analysis/CWaveDiagnose.h"
#include "workstation/analysis/InterpretationRecords.h"
#include "workstation/analysis/MeasureRecords.h"

#include <functional>
#include <initializer_list>
#include <vector>

namespace rulecases {

struct Case {
    LeadMeasure m[lead::kStandard];
    GlobalMeasure g;
    RateLimits limits {60, 100};
    int male = 1;
};

// Results: the flags of the rules over the case, with the shapes built from
// its amplitudes.
inline StatementFlags Evaluate(const Case& c)
{
    CWaveDiagnose d;
    d.Init(0, lead::kStandard);
    QrsShapes shapes;
    d.BuildQrsShapes(c.m, shapes);
    StatementFlags f {};
    CWaveDiagnose::EvaluateRules(c.m, c.g, c.limits, shapes, c.male, f);
    return f;
}

inline void Lead(LeadMeasure& m, int32_t p, int32_t q, int32_t r, int32_t s, int32_t t)
{
    m.m_nPAmp[0] = p;
    m.m_nPWaveDur[0] = p != 0 ? 100 : 0;
    m.m_nQAmp = q;
    m.m_nQDur = q != 0 ? 20 : 0;
    m.m_nRAmp = r;
    m.m_nRDur = 40;
    m.m_nRHalfWidth = 15;
    m.m_nSAmp = s;
    m.m_nSDur = s != 0 ? 30 : 0;
    m.m_nTAmp[0] = t;
    m.m_nTWaveDur[0] = 160;
    m.m_nQRSArea = (r + q + s) * 20;
}

// 75 bpm, PR 160 ms, QRS 90 ms, axis 60 degrees, upright P and T where they
// belong, no Q wave, isoelectric ST.
inline Case Normal()
{
    using namespace lead;
    Case c;
    c.g.m_nHR = 75;
    c.g.m_nPDur = 100;
    c.g.m_nPR = 160;
    c.g.m_nQRSDur = 90;
    c.g.m_nTDur = 160;
    c.g.m_nQTDur = 380;
    c.g.m_nQTCDur = 425;
    c.g.m_nPAxis = 500;
    c.g.m_nQRSAxis = 600;
    c.g.m_nTAxis = 450;
    //              P    Q     R      S     T
    Lead(c.m[I], 80, 0, 800, -100, 250);
    Lead(c.m[II], 120, 0, 1200, -100, 300);
    Lead(c.m[III], 50, 0, 400, -200, 100);
    Lead(c.m[aVR], -80, 0, 100, -900, -250);
    Lead(c.m[aVL], 30, 0, 300, -300, 80);
    Lead(c.m[aVF], 90, 0, 800, -100, 200);
    Lead(c.m[V1], 50, 0, 200, -900, 100);
    Lead(c.m[V2], 60, 0, 400, -1200, 400);
    Lead(c.m[V3], 60, 0, 700, -700, 450);
    Lead(c.m[V4], 70, 0, 1200, -400, 400);
    Lead(c.m[V5], 80, -60, 1400, -200, 350);
    Lead(c.m[V6], 80, -50, 1100, 0, 300);
    return c;
}

inline bool NeverSet(int code)
{
    for (int c : {21, 39, 40, 41, 42, 43, 48, 49, 54, 55, 60, 63, 64, 69, 72, 73, 78, 79, 91, 106})
        if (code == c)
            return true;
    return code >= 114 && code <= 125;
}

// A slow QRS onset (delta wave) in each lead.
inline void SlowOnsetIn(Case& c, std::initializer_list<int> leads)
{
    for (int k : leads) {
        c.m[k].m_nR16ms = c.m[k].m_nRAmp / 8;
        c.m[k].m_nR28ms = c.m[k].m_nRAmp / 4;
    }
}

// A deep, long Q wave with ST 60 ms after J just above or at the lead's
// ST-elevation limit.
inline void QWaveIn(Case& c, int k, int32_t st)
{
    c.m[k].m_nQAmp = -400;
    c.m[k].m_nQDur = 50;
    c.m[k].m_nST[3] = st;
}
inline int32_t StLimit(int k)
{
    return (k == lead::V1 || k == lead::V2 || k == lead::V3) ? 300 : 100;
}
inline void QStUpIn(Case& c, int k)
{
    QWaveIn(c, k, StLimit(k) + 1);
}
inline void QStNoneIn(Case& c, int k)
{
    QWaveIn(c, k, StLimit(k));
}

struct Row {
    int code;
    const char* what;
    std::function<void(Case&)> hit;  // applied to the normal record
    std::function<void(Case&)> miss; // applied after hit
};

inline std::vector<Row> Table()
{
    using namespace lead;
    using L = std::vector<int>; // owned by the lambdas that keep them
    std::vector<Row> t;
    const auto add = [&t](int code, const char* what, std::function<void(Case&)> hit, std::function<void(Case&)> miss) {
        t.push_back(Row {code, what, std::move(hit), std::move(miss)});
    };
    const auto st = [](int k, int32_t v) { return [k, v](Case& c) { c.m[k].m_nST[3] = v; }; };
    const auto up = [](L leads) {
        return [leads](Case& c) {
            for (int k : leads)
                QStUpIn(c, k);
        };
    };
    const auto none = [](L leads) {
        return [leads](Case& c) {
            for (int k : leads)
                QStNoneIn(c, k);
        };
    };
    const auto dep = [](L leads, int32_t v) {
        return [leads, v](Case& c) {
            for (int k : leads)
                c.m[k].m_nST[3] = v;
        };
    };
    const auto axis = [](int32_t a) { return [a](Case& c) { c.g.m_nQRSAxis = a; }; };

    add(
        11, "sinus rhythm", [](Case&) {}, [](Case& c) { c.g.m_nPR = 119; });
    add(
        12, "sinus bradycardia", [](Case& c) { c.g.m_nHR = 59; }, [](Case& c) { c.g.m_nHR = 60; });
    add(
        13, "sinus tachycardia", [](Case& c) { c.g.m_nHR = 101; }, [](Case& c) { c.g.m_nHR = 100; });
    add(
        14, "pre-excitation",
        [](Case& c) {
            SlowOnsetIn(c, {I, II, V5});
            c.g.m_nPR = 120;
            c.m[V1].m_nQRSArea = 100;
        },
        [](Case& c) { c.m[V5].m_nR16ms = c.m[V5].m_nRAmp / 8 + 1; });
    add(
        15, "pre-excitation type A",
        [](Case& c) {
            SlowOnsetIn(c, {I, II, V5});
            c.g.m_nPR = 120;
            c.m[V1].m_nQRSArea = 1;
        },
        [](Case& c) {
            c.m[V1].m_nQRSArea = 0;
            c.m[V2].m_nQRSArea = 100;
        });
    add(
        16, "pre-excitation type B",
        [](Case& c) {
            SlowOnsetIn(c, {I, II, V5});
            c.g.m_nPR = 140;
            c.m[V1].m_nQRSArea = -1;
            c.m[V2].m_nQRSArea = 0;
        },
        [](Case& c) { c.g.m_nPR = 141; });
    add(
        17, "left atrial enlargement",
        [](Case& c) {
            c.m[II].m_nPWaveDur[0] = 111;
            c.g.m_nPR = 100;
            c.g.m_nPDur = 161;
        },
        [](Case& c) { c.g.m_nPDur = 160; });
    add(
        18, "right atrial enlargement",
        [](Case& c) {
            c.m[II].m_nPAmp[0] = 260;
            c.m[III].m_nPAmp[0] = 260;
        },
        [](Case& c) { c.m[III].m_nPAmp[0] = 250; });
    add(
        19, "biatrial enlargement",
        [](Case& c) {
            c.m[II].m_nPAmp[0] = 260;
            c.m[II].m_nPWaveDur[0] = 111;
        },
        [](Case& c) { c.m[II].m_nPWaveDur[0] = 110; });
    add(
        20, "low voltage",
        [](Case& c) {
            for (int k = 0; k < kStandard; ++k) {
                c.m[k].m_nQAmp = 0;
                c.m[k].m_nRAmp = k < V1 ? 300 : 500;
                c.m[k].m_nSAmp = k < V1 ? -199 : -299;
            }
        },
        [](Case& c) { c.m[V4].m_nSAmp = -300; });
    add(
        22, "axis 30 to 90", [](Case&) {}, axis(901));
    add(23, "axis 0 to 30", axis(150), axis(301));
    add(24, "axis -30 to 0", axis(-150), axis(1));
    add(25, "axis -90 to -30", axis(-600), axis(-299));
    add(26, "axis 90 to 120", axis(1000), axis(899));
    add(27, "axis 120 to 180", axis(1500), axis(1199));
    add(28, "axis -180 to -90", axis(-1200), axis(-899));
    add(
        29, "complete RBBB",
        [](Case& c) {
            c.g.m_nQRSDur = 120;
            c.m[V1].m_nR2Dur = 10;
        },
        [](Case& c) { c.g.m_nQRSDur = 119; });
    add(
        30, "complete LBBB",
        [](Case& c) {
            c.g.m_nQRSDur = 130;
            c.m[V6].m_nRDur = 121;
        },
        axis(901));
    add(
        31, "incomplete RBBB",
        [](Case& c) {
            c.g.m_nQRSDur = 110;
            c.m[aVR].m_nR2Dur = 10;
        },
        axis(299));
    add(
        32, "incomplete LBBB",
        [](Case& c) {
            c.g.m_nQRSDur = 110;
            c.m[V5].m_nRDur = 81;
            c.m[V5].m_nRHalfWidth = 41;
        },
        [](Case& c) { c.m[V5].m_nRHalfWidth = 40; });
    add(
        33, "RSR' in V1",
        [](Case& c) {
            c.m[V1].m_nRAmp = 700;
            c.m[V1].m_nSAmp = -600;
            c.m[V1].m_nR2Amp = 900;
        },
        [](Case& c) { c.m[V1].m_nRAmp = 500; });
    add(
        34, "left anterior fascicular block",
        [](Case& c) {
            c.g.m_nQRSAxis = -450;
            c.m[I].m_nQAmp = -100;
            c.m[I].m_nQDur = 19;
            c.m[I].m_nRAmp = 800;
            c.m[I].m_nSAmp = 0;
            c.m[II].m_nRAmp = 300;
            c.m[II].m_nSAmp = -800;
            c.m[III].m_nRAmp = 200;
            c.m[III].m_nSAmp = -1200;
            c.m[aVF].m_nRAmp = 250;
            c.m[aVF].m_nSAmp = -1000;
            c.m[aVL].m_nRAmp = 1000;
            c.m[aVL].m_nSAmp = 0;
        },
        [](Case& c) { c.m[I].m_nQDur = 20; });
    add(
        35, "left posterior fascicular block",
        [](Case& c) {
            c.g.m_nQRSAxis = 1000;
            c.m[I].m_nRAmp = 200;
            c.m[I].m_nSAmp = -800;
            c.m[I].m_nRDur = 15;
            c.m[aVL].m_nRAmp = 200;
            c.m[aVL].m_nSAmp = -600;
            c.m[aVL].m_nRDur = 15;
            for (int k : {II, III, aVF}) {
                c.m[k].m_nQAmp = -100;
                c.m[k].m_nQDur = 20;
                c.m[k].m_nRAmp = 1100;
                c.m[k].m_nSAmp = 0;
            }
            c.m[III].m_nRDur = 50;
        },
        [](Case& c) { c.m[II].m_nQDur = 21; });
    add(
        36, "left ventricular hypertrophy",
        [](Case& c) {
            c.m[V5].m_nRAmp = 2600;
            c.m[V1].m_nSAmp = -1401;
            c.m[I].m_nRAmp = 1600;
            c.m[aVL].m_nRAmp = 1300;
            c.m[aVF].m_nRAmp = 2100;
        },
        [](Case& c) { c.m[V1].m_nSAmp = -1400; });
    add(
        37, "right ventricular hypertrophy",
        [](Case& c) {
            c.m[aVR].m_nRAmp = 500;
            c.m[V1].m_nRAmp = 1100;
            c.m[V1].m_nSAmp = -200;
            c.m[V5].m_nRAmp = 700;
            c.m[V5].m_nSAmp = -800;
            c.m[V1].m_nST[3] = -60;
            c.m[III].m_nST[3] = -60;
        },
        [](Case& c) { c.m[aVR].m_nRAmp = 499; });
    add(
        38, "first-degree AV block", [](Case& c) { c.g.m_nPR = 201; }, [](Case& c) { c.g.m_nPR = 200; });

    add(44, "anteroseptal Q, ST up", up({V1, V2, V3}), st(V3, 300));
    add(45, "two anteroseptal Q, ST up", up({V1, V2}), st(V2, 300));
    add(46, "anteroseptal Q", none({V1, V2, V3}), st(V3, 301));
    add(47, "two anteroseptal Q", none({V1, V2}), st(V2, 301));
    add(50, "anterior Q, ST up", up({V3, V4, V5}), st(V5, 100));
    add(51, "partial anterior Q, ST up", up({V3, V4}), st(V4, 100));
    add(52, "anterior Q", none({V3, V4, V5}), st(V5, 101));
    add(53, "partial anterior Q", none({V3, V4}), st(V4, 101));
    add(56, "extensive anterior Q, ST up", up({V1, V2, V3, V4, V5}), st(V5, 100));
    add(57, "partial extensive anterior Q, ST up", up({V1, V2, V3, V4}), st(V4, 100));
    add(58, "extensive anterior Q", none({V1, V2, V3, V4, V5}), st(V5, 101));
    add(59, "partial extensive anterior Q", none({V1, V2, V3, V4}), st(V4, 101));
    add(61, "anterolateral Q, ST up", up({V4, V5}), st(V5, 100));
    add(62, "anterolateral Q", none({V4, V5}), st(V5, 101));
    add(65, "lateral Q, ST up", up({V4, V5, V6, I, aVL}), st(aVL, 100));
    add(66, "partial lateral Q, ST up", up({V4, V5, V6}), st(V6, 100));
    add(67, "lateral Q", none({V4, V5, V6, I, aVL}), st(aVL, 101));
    add(68, "partial lateral Q", none({V4, V5, V6}), st(V6, 101));
    add(70, "high lateral Q, ST up", up({I, aVL}), st(aVL, 100));
    add(71, "high lateral Q", none({I, aVL}), st(aVL, 101));
    add(74, "inferior Q, ST up", up({II, III, aVF}), st(aVF, 100));
    add(75, "two inferior Q, ST up", up({II, III}), st(III, 100));
    add(76, "inferior Q", none({II, III, aVF}), st(aVF, 101));
    add(77, "two inferior Q", none({II, III}), st(III, 101));
    add(80, "inferior and high lateral Q, ST up", up({I, II, III, aVL, aVF}), st(aVF, 100));
    add(81, "partial inferior and high lateral Q, ST up", up({I, aVL, II}), st(II, 100));
    add(82, "inferior and high lateral Q", none({I, II, III, aVL, aVF}), st(aVF, 101));
    add(83, "partial inferior and high lateral Q", none({I, aVL, II}), st(II, 101));

    // The same fifteen lead patterns in both depression bands; the miss puts
    // one lead on the band's bound.
    struct Pattern {
        int n;
        L leads;
        int missLead;
    };
    const Pattern patterns[] = {
        {1, {V1, V2, V3}, V3},
        {2, {V1, V2}, V2},
        {3, {V3, V4, V5}, V5},
        {4, {V3, V4}, V4},
        {5, {V1, V2, V3, V4, V5}, V5},
        {6, {V1, V2, V4}, V4},
        {7, {V4, V5}, V5},
        {9, {V4, V5, V6, I, aVL}, aVL},
        {10, {V4, V5, V6}, V6},
        {11, {I, aVL}, aVL},
        {12, {II, III, aVF}, aVF},
        {13, {II, III}, III},
        {14, {I, II, III, aVL, aVF}, aVF},
        {15, {I, aVL, II}, II},
    };
    for (const Pattern& p : patterns) {
        add(83 + p.n, "ST depression 50 to 100 uV", dep(p.leads, -75), st(p.missLead, -50));
        add(98 + p.n, "ST depression beyond 100 uV", dep(p.leads, -150), st(p.missLead, -100));
    }

    add(
        126, "T abnormal in three leads",
        [](Case& c) {
            c.m[I].m_nTAmp[0] = -100;
            c.m[II].m_nTAmp[0] = -100;
            c.m[V4].m_nTAmp[0] = 119; // below a tenth of R 1200
        },
        [](Case& c) { c.m[V4].m_nTAmp[0] = 120; });
    return t;
}

} // namespace rulecases
