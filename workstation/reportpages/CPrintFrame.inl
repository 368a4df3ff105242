// The renderer's frame: construction, page layout by page kind and the
// grid. Included by CPrint.h only.

#include "platform/AtomicFile.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/NumberUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

template <typename T>
CPrint<T>::CPrint(const PrintContext& context) : m_context(context)
{
    Init();
}

template <typename T>
void CPrint<T>::Init()
{
    const PrintContext& context = m_context;
    const double s = m_scale;
    m_unitsPerQuarterMm = static_cast<float>(5.91 * s);
    m_fontHeavy65 = MakeFont("Times", 65 * s, 900, false);
    m_fontSmall55 = MakeFont("Times", 55 * s, 0, false);
    m_fontTitle = MakeFont("Times", 260 * s, 900, true);
    m_fontText75 = MakeFont("Times", 75 * s, 400, false);
    m_fontCjk = MakeFont("\xE5\xAE\x8B\xE4\xBD\x93", IsTavrox() ? 90 * s : 110 * s, IsTavrox() ? 400 : 600, false);
    m_fontTiny45 = MakeFont("Times", 45 * s, 200, false);
    m_fontText80 = MakeFont("Times", 80 * s, 400, false);
    m_fontDiag80 = MakeFont("Times", 80 * s, 400, false);
    m_fontNarrow70 = MakeFont("Times", 70 * s, 900, false, 30 * s);
    m_fontBold70 = MakeFont("Times", 70 * s, 900, false);

    static const int kPen[4] = {1, 2, 3, 4};
    static const int kBand[4] = {10, 10, 15, 20};
    const int index = context.settings.waveIndex;
    m_wavePenWidth = 1;
    m_waveBandWidth = 10;
    if (index >= 0 && index < 4) {
        m_wavePenWidth = kPen[index];
        m_waveBandWidth = static_cast<int>(kBand[index] * s);
    }

    CCaseFolderRead held;
    if (context.caseFolder.empty() || !held.Open(context.caseFolder))
        return;
    const CasePaths& paths = held.Paths();
    m_tmpEcgPath = paths.filtered[0];
    m_qrsPath = paths.beats[0];
    m_tmpVcgPath = paths.filtered[1];
    m_vrsPath = paths.beats[1];
    m_tmpVrsPath = paths.beatIndex[1];
    // A summary of any other length than 12 bytes is worked out from the
    // beat and sample files for this job only: a page reads the case, and a
    // file of the case is made only through a writer's stage.
    auto summary = [&](int system, int leads, const char* word, CaseSummary& out) {
        if (!PathExists(paths.filtered[system]))
            return;
        if (!ReadCaseSummary(paths.summary[system], out)) {
            CCalcCom calc(leads, paths);
            calc.Calc(paths.beats[system], paths.filtered[system], word);
            out = calc.Summary();
        }
    };
    int type =
        context.acquisitionBusy ? context.acquisitionLeadMode : LeadingInt(context.currentCase.SampleFasion) / 10;
    // A case record without its lead code counts 12 leads, as its header does.
    const int leads = type == 2 ? 15 : type == 3 ? 18 : 12;
    summary(0, leads, "Wilson", m_wilsonSummary);
    summary(1, 3, "Frank", m_frankSummary);
    if (PathExists(m_tmpEcgPath))
        m_timePanelStep = GetFileLength(m_tmpEcgPath) >= 393216 ? 1 : 2;
}

template <typename T>
CPrint<T>::CPrint(int waveIndex)
{
    m_context.settings.waveIndex = waveIndex;
    Init();
}

template <typename T>
ReportFont CPrint<T>::MakeFont(const std::string& face, double height, int weight, bool italic, double width) const
{
    ReportFont f;
    f.faceName = face;
    f.height = static_cast<int>(height);
    f.weight = weight;
    f.italic = italic;
    (void)width; // the devices lay text out by height alone
    return f;
}

template <typename T>
std::string CPrint<T>::Text(const std::string& key) const
{
    return m_context.text ? m_context.text(key) : EnglishPageText(key);
}

template <typename T>
ReportRect CPrint<T>::InsetRect(const ReportRect& r, int left, int top, int right, int bottom)
{
    return {r.left + left, r.top + top, r.right - right, r.bottom - bottom};
}

template <typename T>
int CPrint<T>::FrameLeft(const ReportRect& page) const
{
    const double q = 118.2 * m_scale;
    int cols = static_cast<int>(page.Width() / q);
    cols -= cols % 3;
    const int c = (page.left + page.right) / 2;
    const int h = RoundToInt((cols / 2) * q + q / 2);
    if (!m_context.settings.b5)
        return c - h;
    return std::abs(c - h) + static_cast<int>(70 * m_scale);
}

template <typename T>
PageRegions& CPrint<T>::LayoutPage(unsigned kind, PageRegions& regions, T* dc, const ReportRect& page, int rows,
                                   int rowFlag)
{
    const double s = m_scale;
    const double q = 118.2 * s;
    auto Q = [&](double n) { return RoundToInt(n * q); };
    const PrintSettings& set = m_context.settings;

    // Frame: whole squares, centred (B5: the same margin on both sides).
    int cols = static_cast<int>(page.Width() / q);
    cols -= cols % 3;
    ReportRect& F = m_frame;
    F.top = page.top + static_cast<int>(95 * s) + 610;
    const int squareRows = static_cast<int>((page.Height() - F.top) / q);
    const int c = (page.left + page.right) / 2;
    const int h = RoundToInt((cols / 2) * q + q / 2);
    if (!set.b5) {
        F.left = c - h;
        F.right = c + h;
    } else {
        F.left = std::abs(c - h) + static_cast<int>(70 * s);
        F.right = page.right - (F.left - page.left);
    }
    F.bottom = static_cast<int>(F.top + squareRows * q - 80);
    if (kind >= 30 && kind <= 34) {
        F.top = page.top;
        F.bottom = page.bottom;
    }
    ReportPen oldPen;
    if (dc)
        oldPen = dc->SelectPen(m_framePen);
    auto line = [&](int x1, int y1, int x2, int y2) {
        if (!dc)
            return;
        dc->MoveTo(x1, y1);
        dc->LineTo(x2, y2);
    };
    auto rect = [&](const ReportRect& r) {
        if (dc)
            dc->Rectangle(r);
    };
    auto fill = [&](const ReportRect& r, uint32_t color) {
        if (dc)
            dc->FillSolidRect(r, color);
    };
    auto transparent = [&] {
        if (dc)
            dc->SetBkMode(kTransparent);
    };
    const int L = F.left, T0 = F.top, R = F.right, B = F.bottom;
    const int blockWidth = set.showRange ? Q(25) : Q(15);
    // The divider between labels and values inside the measurement block.
    auto divider = [&](const ReportRect& block) {
        const int x = set.showRange ? block.left + (block.Width() / 20) * 8 : block.left + block.Width() / 2;
        line(x, block.top, x, block.bottom);
    };
    // Row cells beside the wave area, their separators and the grey column.
    auto rowCells = [&](int n, int top, int left, int right, const ReportRect& grey) {
        const int k = n > 0 ? regions[0].Height() / n : 0;
        for (int i = 3; i < 3 + n && i < static_cast<int>(regions.size()); ++i)
            regions[static_cast<size_t>(i)] = {left, top + (i - 3) * k, right, top + (i - 2) * k};
        transparent();
        fill(grey, m_greyBrush.color);
        for (int i = 3; i < 3 + n - 1 && i < static_cast<int>(regions.size()); ++i)
            line(regions[0].right, regions[static_cast<size_t>(i)].bottom, right,
                 regions[static_cast<size_t>(i)].bottom);
    };

    switch (kind) {
    case 0: {
        const int n = rows + (rowFlag == 2 ? 1 : 0);
        regions[0] = {L, T0, R - Q(6), B - Q(10)};
        regions[1] = {L, B - Q(10), L + blockWidth, B};
        regions[2] = {regions[1].right, B - Q(10), R, B};
        rect(F);
        rowCells(n, T0, R - Q(6), R,
                 {regions[0].right, T0, regions[0].right + (F.Width() - regions[0].Width()) / 2, regions[0].bottom});
        line(regions[0].right, T0, regions[0].right, regions[0].bottom);
        line(L, regions[0].bottom, R, regions[0].bottom);
        line(regions[1].right, regions[0].bottom, regions[1].right, B);
        divider(regions[1]);
        break;
    }
    case 10:
        regions[0] = {L, T0, R, B - Q(10)};
        regions[1] = {L, B - Q(10), L + blockWidth, B};
        regions[2] = {regions[1].right, B - Q(10), R, B};
        rect(F);
        line(L, B - Q(10), R, B - Q(10));
        line(regions[1].right, B - Q(10), regions[1].right, B);
        divider(regions[1]);
        break;
    case 11:
        regions[0] = F;
        rect(F);
        break;
    case 14:
        regions[0] = {L, T0, R - Q(6), B};
        rect(F);
        rowCells(rows, T0, R - Q(6), R,
                 {regions[0].right, T0, regions[0].right + (F.Width() - regions[0].Width()) / 2, regions[0].bottom});
        line(regions[0].right, T0, regions[0].right, regions[0].bottom);
        line(L, regions[0].bottom, R, regions[0].bottom);
        break;
    case 15:
    case 17: {
        const double a = IsTavrox() ? 3.5 : 2.5;
        const int Y = page.top + page.Height() * 7 / 30;
        const int margin = RoundToInt(1.5 * q);
        ReportRect& head = regions[22];
        head.left = page.left + margin;
        head.top = page.top + RoundToInt(a * q);
        head.right = head.left + (set.showRange ? page.Width() * 16 / 50 : page.Width() * 2 / 5);
        head.bottom = Y;
        regions[1] = {head.right, head.top,
                      head.right + (set.showRange ? page.Width() * 49 / 120 : page.Width() * 4 / 15), Y};
        regions[2] = {regions[1].right, head.top, page.right - margin, Y};
        regions[0] = {page.left + margin, Y, kind == 15 ? page.right - margin : page.right - Q(1) - Q(6),
                      page.bottom - margin};
        rect({regions[0].left, head.top, regions[2].right, regions[0].bottom});
        line(regions[0].left, Y, regions[2].right, Y);
        transparent();
        if (kind == 17) {
            const int n = rows + (rowFlag == 2 ? 1 : 0);
            const int k = n > 0 ? regions[0].Height() / n : 0;
            for (int i = 3; i < 3 + n && i < static_cast<int>(regions.size()); ++i)
                regions[static_cast<size_t>(i)] = {regions[0].right, Y + (i - 3) * k, regions[2].right,
                                                   Y + (i - 2) * k};
            fill({regions[0].right, Y, regions[2].right, regions[0].bottom}, m_greyBrush.color);
            for (int i = 3; i < 3 + n - 1 && i < static_cast<int>(regions.size()); ++i)
                line(regions[0].right, regions[static_cast<size_t>(i)].bottom, regions[static_cast<size_t>(i)].right,
                     regions[static_cast<size_t>(i)].bottom);
        }
        line(head.right, head.top, head.right, Y);
        line(regions[1].right, head.top, regions[1].right, Y);
        if (kind == 17)
            line(regions[3].left, Y, regions[3].left, regions[0].bottom);
        divider(regions[1]);
        break;
    }
    case 1:
    case 34: {
        const int m = page.Height() < 6500 ? 30 : 60;
        F.left = static_cast<int>(m * s + page.left);
        F.right = static_cast<int>(page.right - m * s);
        const int l = F.left, r = F.right;
        const int J = F.Width() / 4, K = static_cast<int>(200 * s);
        rect(F);
        regions[0] = {l, F.top, l + J, F.top + J + K};
        regions[1] = {l + J, F.top, l + 2 * J, F.top + J + K};
        regions[2] = {l + 2 * J, F.top, l + 3 * J, F.top + J + K};
        regions[3] = {l + 3 * J, F.top, r, F.top + J + K};
        const int K2 = ((F.Height() - J) * 2) / 3, J3 = F.Width() / 3;
        const int top4 = regions[0].bottom;
        regions[4] = {l, top4, r - F.Width() * 2 / 5, top4 + K2 * 3 / 5};
        regions[5] = {r - F.Width() * 2 / 5, top4, r, regions[4].bottom};
        const int top6 = regions[4].bottom, bottom6 = top6 + (F.bottom - top6) / 2;
        regions[6] = {l, top6, l + J3, bottom6};
        regions[7] = {l + J3, top6, l + 2 * J3, bottom6};
        regions[8] = {l + 2 * J3, top6, r, bottom6};
        regions[9] = {l, bottom6, r, F.bottom};
        static const int kInset[6][4] = {{100, 200, 50, 100}, {50, 200, 50, 100},  {50, 200, 50, 100},
                                         {50, 200, 100, 100}, {100, 150, 50, 200}, {50, 150, 100, 200}};
        for (int i = 0; i < 6; ++i) {
            regions[static_cast<size_t>(i)] = InsetRect(
                regions[static_cast<size_t>(i)], static_cast<int>(kInset[i][0] * s), static_cast<int>(kInset[i][1] * s),
                static_cast<int>(kInset[i][2] * s), static_cast<int>(kInset[i][3] * s));
            rect(regions[static_cast<size_t>(i)]);
        }
        for (int i = 6; i < 9; ++i)
            rect(regions[static_cast<size_t>(i)]);
        break;
    }
    case 2:
    case 31: {
        regions[0] = {L, T0, R - Q(8), B - Q(7)};
        const int k = rows > 0 ? regions[0].Height() / rows : 0;
        for (int i = 1; i <= rows && i < static_cast<int>(regions.size()); ++i)
            regions[static_cast<size_t>(i)] = {regions[0].right, T0 + (i - 1) * k, R, T0 + i * k};
        const int J = F.Width() / 4;
        const size_t b1 = static_cast<size_t>(rows + 1), b2 = static_cast<size_t>(rows + 2),
                     b3 = static_cast<size_t>(rows + 3);
        if (b3 < regions.size()) {
            regions[b1] = {L, regions[0].bottom, L + J, B};
            regions[b2] = {L + J, regions[0].bottom, L + 2 * J, B};
            regions[b3] = {L + 2 * J, regions[0].bottom, L + 4 * J, B};
        }
        rect(F);
        transparent();
        fill({regions[0].right, T0, regions[0].right + ((F.Width() - regions[0].Width()) / 5) * 2, regions[0].bottom},
             m_greyBrush.color);
        for (int i = 1; i < rows && i < static_cast<int>(regions.size()); ++i)
            line(regions[0].right, regions[static_cast<size_t>(i)].bottom, R, regions[static_cast<size_t>(i)].bottom);
        if (b3 < regions.size()) {
            line(regions[b1].right, regions[0].bottom, regions[b1].right, B);
            line(regions[b2].right, regions[0].bottom, regions[b2].right, B);
        }
        line(regions[0].right, T0, regions[0].right, regions[0].bottom);
        line(L, regions[0].bottom, R, regions[0].bottom);
        break;
    }
    case 3: {
        const int H = F.Height();
        regions[0] = {L, T0, R, T0 + H / 3};
        regions[1] = {L, regions[0].bottom, R, T0 + (H / 3) * 2};
        regions[2] = {L, regions[1].bottom + H / 40, L + H / 3 - H / 40, B};
        regions[3] = {regions[2].right, regions[2].top, R, B};
        rect({L, T0, R, regions[1].bottom});
        rect({L, regions[2].top, R, B});
        line(L, regions[0].bottom, R, regions[0].bottom);
        line(regions[2].right, regions[2].top, regions[2].right, B);
        break;
    }
    case 4: {
        const int t0 = T0 + Q(2), rh = (F.Height() - Q(2)) / 6, cw = F.Width() / 3;
        for (int i = 0; i <= 16; ++i)
            regions[static_cast<size_t>(i)] = {L + (i % 3) * cw, t0 + (i / 3) * rh, L + (i % 3 + 1) * cw,
                                               t0 + (i / 3 + 1) * rh};
        regions[14].bottom = B;
        rect(F);
        for (int r = 0; r <= 5; ++r)
            line(L, regions[static_cast<size_t>(3 * r)].top, r == 5 ? regions[16].right : R,
                 regions[static_cast<size_t>(3 * r)].top);
        line(regions[1].right, T0, regions[1].right, B);
        break;
    }
    case 5:
    case 30: {
        const ReportRect A {L, T0, R, B - Q(9)};
        const int rh = A.Height() / 4, cw = F.Width() / 3;
        for (int r = 0; r < 4; ++r) {
            for (int col = 0; col < 3; ++col) {
                ReportRect cell {L + col * cw, T0 + r * rh, L + (col + 1) * cw, T0 + (r + 1) * rh};
                if (col == 2)
                    cell.right = R;
                if (r == 3)
                    cell.bottom = A.bottom;
                regions[static_cast<size_t>(3 * r + col)] = cell;
            }
        }
        const ReportRect A2 {L, A.bottom + static_cast<int>(40 * s), R, B};
        regions[12] = {L, A2.top, L + cw * 2 - static_cast<int>(40 * s), B};
        regions[13] = {regions[12].right, A2.top, R, B};
        rect(A);
        rect(A2);
        for (int r = 1; r <= 3; ++r)
            line(L, T0 + rh * r, R, T0 + rh * r);
        line(L + cw, T0, L + cw, A.bottom);
        line(L + cw * 2, T0, L + cw * 2, A.bottom);
        line(regions[12].right, A2.top, regions[12].right, B);
        break;
    }
    case 6: {
        const int y = B - RoundToInt((cols / 3) * q);
        const int x1 = L + F.Width() / 3, x2 = L + (F.Width() / 3) * 2;
        regions[0] = {L, T0, R, y};
        regions[1] = {L, y, x1, B};
        regions[2] = {x1, y, x2, B};
        regions[3] = {x2, y, R, B};
        rect(F);
        line(L, y, R, y);
        line(x1, y, x1, B);
        line(x2, y, x2, B);
        break;
    }
    case 7:
        regions[0] = {L, T0, R, T0 + F.Width()};
        regions[1] = {L, T0 + F.Width(), R, B};
        rect(F);
        line(L, regions[0].bottom, R, regions[0].bottom);
        break;
    case 8: {
        const int u = squareRows / 7;
        int y[7];
        y[0] = T0;
        for (int j = 1; j <= 6; ++j)
            y[j] = T0 + RoundToInt(j * u * q);
        const int x1 = L + RoundToInt((cols * 2 / 5) * q), x2 = L + RoundToInt((cols * 3 / 5) * q),
                  x3 = L + RoundToInt((cols * 4 / 5) * q);
        for (int band = 0; band < 3; ++band) {
            const int top = y[2 * band], mid = y[2 * band + 1], bottom = y[2 * band + 2];
            const size_t base = static_cast<size_t>(6 * band);
            regions[base] = {L, top, x1, bottom};
            regions[base + 1] = {x1, top, x2, bottom};
            regions[base + 2] = {x2, top, x3, mid};
            regions[base + 3] = {x2, mid, x3, bottom};
            regions[base + 4] = {x3, top, R, mid};
            regions[base + 5] = {x3, mid, R, bottom};
        }
        regions[18] = {L, y[6], R, B};
        rect(F);
        for (int j : {2, 4, 6})
            line(L, y[j], R, y[j]);
        for (int j : {1, 3, 5})
            line(x2, y[j], R, y[j]);
        for (int x : {x1, x2, x3})
            line(x, T0, x, y[6]);
        break;
    }
    case 9: {
        const int half = RoundToInt(q / 2);
        const ReportRect U = InsetRect({L, T0, R, T0 + Q(22)}, half, half, half, half);
        const int k = Q(7);
        for (int j = 0; j < 3; ++j)
            regions[static_cast<size_t>(j)] = {U.left, U.top + j * k, U.left + Q(6), U.top + (j + 1) * k};
        const int J = (U.Width() - regions[0].Width()) / 2;
        for (int j = 0; j < 3; ++j) {
            const ReportRect& row = regions[static_cast<size_t>(j)];
            regions[static_cast<size_t>(j + 3)] = {regions[0].right, row.top, regions[0].right + J, row.bottom};
            regions[static_cast<size_t>(j + 6)] = {regions[3].right, row.top, regions[0].right + 2 * J, row.bottom};
        }
        const int hb = half, m = (squareRows * 2 - 44) / 3;
        regions[9] = {regions[0].left, regions[2].bottom + hb, regions[0].left + Q(18),
                      regions[2].bottom + hb + RoundToInt(m * q)};
        regions[14] = {regions[0].left, regions[9].bottom + hb, regions[9].right, B - hb};
        regions[10] = {regions[9].right + hb, regions[14].top + regions[14].Height() / 4, R - hb, B - hb};
        const int k3 = (regions[10].top - hb - regions[9].top) / 3;
        for (int i = 11; i <= 13; ++i)
            regions[static_cast<size_t>(i)] = {regions[9].right + hb, regions[9].top + (i - 11) * k3, R - hb,
                                               regions[9].top + (i - 10) * k3};
        line(U.left, regions[0].bottom, U.right, regions[0].bottom);
        line(U.left, regions[1].bottom, U.right, regions[1].bottom);
        line(regions[0].right, U.top, regions[0].right, U.bottom);
        line(regions[3].right, U.top, regions[3].right, U.bottom);
        line(regions[11].left, regions[11].bottom, regions[11].right, regions[11].bottom);
        line(regions[12].left, regions[12].bottom, regions[12].right, regions[12].bottom);
        if (dc) {
            // The hollow brush stays selected: the page draws outlines next.
            dc->SelectBrush(m_hollowBrush);
            for (const ReportRect& r : {F, U, regions[9], regions[10], regions[14]})
                dc->Rectangle(r);
            dc->Rectangle(regions[11].left, regions[11].top, regions[13].right, regions[13].bottom);
        }
        break;
    }
    case 12:
    case 33: {
        const int tq = static_cast<int>(q);
        const int R2 = tq > 0 ? F.Height() / tq : 0, C2 = tq > 0 ? F.Width() / tq : 0;
        const int d = static_cast<int>(60 * s);
        const int y1 = T0 + RoundToInt((R2 * 2 / 5) * q) - static_cast<int>(100 * s);
        const int y2 = T0 + RoundToInt((R2 * 4 / 5) * q);
        const int x = L + RoundToInt((C2 / 2) * q);
        regions[0] = {L, T0, R, y1 - d};
        regions[1] = {L, y1, R, y2};
        regions[2] = {L, y2 + d, x, B};
        regions[3] = {x, y2 + d, R, B};
        rect(F);
        if (dc) {
            const ReportBrush old = dc->SelectBrush(ReportBrush {false, Rgb(128, 128, 128)});
            dc->Rectangle(L, y1 - d, R, y1);
            dc->Rectangle(L, y2, R, y2 + d);
            dc->SelectBrush(old);
        }
        line(x, regions[2].top, x, B);
        break;
    }
    case 13:
    case 32:
        regions[0] = {L, T0, R, B - Q(10)};
        regions[1] = {L, B - Q(10), R, B};
        rect(F);
        line(L, regions[1].top, R, regions[1].top);
        break;
    default:
        break;
    }
    if (dc)
        dc->SelectPen(oldPen);
    return regions;
}

template <typename T>
void CPrint<T>::DrawGrid(T* dc, const ReportRect& rect)
{
    const PrintSettings& set = m_context.settings;
    m_dotGrid = set.smallBk ? 1 : 0;
    const double q = 118.2 * m_scale;
    const int d = 2 + std::clamp(set.bkNetIndex, 0, 3);
    if (m_dotGrid) {
        // Dots at every millimetre crossing and every half millimetre
        // along the 5-mm lines.
        // Dot i, j sits at (left + i q/10, top + j q/10) for i and j from 1
        // while inside: on the 5-mm lines (i or j a multiple of 10) every
        // one, a side bigger; elsewhere where both are even. Drawn as rows:
        // the even rows' small dots, then the 5-mm rows and columns.
        const uint32_t color = CaseIsTavrox() ? Rgb(50, 0, 0) : 0;
        int columns = RoundToInt(rect.Width() / q + 1) * 10 - 1;
        int rowCount = RoundToInt(rect.Height() / q + 1) * 10 - 1;
        while (columns > 0 && rect.left + RoundToInt(columns * q / 10) >= rect.right)
            --columns;
        while (rowCount > 0 && rect.top + RoundToInt(rowCount * q / 10) >= rect.bottom)
            --rowCount;
        const double tenth = q / 10;
        for (int j = 2; j <= rowCount; j += 2) {
            if (j % 10 != 0)
                dc->FillDotRow({rect.left + 2 * tenth, rect.top + j * tenth, 2 * tenth, columns / 2, d, false}, color);
        }
        for (int j = 10; j <= rowCount; j += 10)
            dc->FillDotRow({rect.left + tenth, rect.top + j * tenth, tenth, columns, d + 1, false}, color);
        for (int i = 10; i <= columns; i += 10)
            dc->FillDotRow({rect.left + i * tenth, rect.top + tenth, tenth, rowCount, d + 1, true}, color);
        return;
    }
    const ReportPen old = dc->SelectPen(ReportPen {kPenSolid, d, Rgb(192, 192, 192)});
    for (int k = 0; k < RoundToInt(rect.Width() / q); ++k) {
        const int x = rect.left + RoundToInt(k * q);
        dc->MoveTo(x, rect.top + 1);
        dc->LineTo(x, rect.bottom - 1);
    }
    for (int k = 0; k < RoundToInt(rect.Height() / q); ++k) {
        const int y = rect.top + RoundToInt(k * q);
        dc->MoveTo(rect.left + 1, y);
        dc->LineTo(rect.right - 1, y);
    }
    dc->SelectPen(old);
}

template <typename T>
std::string CPrint<T>::ReadReportContext() const
{
    if (m_context.programDir.empty())
        return {};
    std::string text;
    if (ReadWholeFile(m_context.programDir + "/ReportContext.txt", text, nullptr, size_t {1} << 20) !=
        FileReadResult::Ok)
        return {};
    return text;
}
