// The blocks of the 12-lead page: diagnosis, lead names, measurement table,
// the diagnosis fit test and the automatic gain. Included by CPrint.h only.

#include "workstation/core/LeadNames.h"
#include "workstation/report/PictureFile.h"

#include <climits>
#include <cmath>

// A signature picture fitted into box, centred along the spare direction;
// a picture that cannot be loaded draws nothing.
template <typename T>
void CPrint<T>::DrawSignature(T* dc, const std::string& path, const ReportRect& box)
{
    RgbImage image;
    if (!LoadPictureFile(path, image) || image.IsEmpty())
        return;
    const double fx = static_cast<double>(box.Width()) / image.width;
    const double fy = static_cast<double>(box.Height()) / image.height;
    const double f = std::min(fx, fy);
    ReportRect dest = box;
    if (fx > fy) {
        const int off = static_cast<int>((box.Width() - image.width * f) / 2);
        dest.left += off;
        dest.right -= off;
    } else {
        const int off = static_cast<int>((box.Height() - image.height * f) / 2);
        dest.top += off;
        dest.bottom -= off;
    }
    dc->DrawImage(dest, image);
}

template <typename T>
void CPrint<T>::DrawDiagnosisBlock(T* dc, const ReportRect& B, const std::string& diagnosisText,
                                   const std::string& doctorName, const double* paceStats)
{
    const PrintSettings& set = m_context.settings;
    const int u = static_cast<int>(25 * m_scale);
    const bool paced = paceStats != nullptr;
    const std::string& casePace = m_context.currentCase.CasePace;
    const bool panel = paced && (casePace == "1" || casePace == "0");
    // The panel's dividing line before any text (drawing order, CPrint.h).
    if (panel) {
        const int x = set.b5 ? B.left + 34 * u : B.left + 50 * u;
        const ReportPen old = dc->SelectPen(m_thinPen);
        dc->MoveTo(x, B.top);
        dc->LineTo(x, B.bottom);
        dc->SelectPen(old);
    }
    const ReportFont oldFont = dc->SelectFont(m_fontDiag80);
    const int oldAlign = dc->SetTextAlign(kTaLeft | kTaBottom);
    dc->SetBkMode(kTransparent);
    dc->SetTextColor(0);
    const int h = dc->GetTextMetrics().height;
    const int textLeft = !paced ? B.left + u : set.b5 ? B.left + h + 36 * u : B.left + h + 50 * u;
    dc->TextOut(textLeft, B.top + h + u, set.printSelfAdvTip ? set.selfAdvTip : Text("IDS_TXT_REPORTDIAG"));

    dc->SetTextAlign(kTaRight | kTaBottom);
    std::string label = set.printSelfPhyName ? set.selfPhyName : Text("IDS_TXT_118");
    const std::string& doctorPicture = m_context.doctorSignPicture;
    if (!doctorPicture.empty() && PathExists(doctorPicture)) {
        const int c = dc->GetTextExtent("\xE5\x8C\xBB\xE7\x94\x9F\xE7\xAD\xBE\xE5\x90\x8D\xE7\xAD\xBE\xE5\x90\x8D").cx;
        const int sw = set.doubleSign ? c * 4 / 5 : c;
        const ReportRect S {B.right - sw, B.bottom - c / 2, B.right - 20, B.bottom - 20};
        std::string picture = doctorPicture;
        std::string first = label;
        if (set.doubleSign) {
            picture = set.doctorSignPath;
            first = Text("IDS_TXT_SHDCOTOR");
        }
        if (!set.doubleSign || PathExists(picture))
            DrawSignature(dc, picture, S);
        dc->TextOut(B.right - sw, B.bottom - u, first);
        if (set.doubleSign) {
            const double f = set.b5 ? 1.4 : 1.6;
            const int g = set.b5 ? 0 : 10;
            const ReportRect S2 {static_cast<int>(S.left - c * f) - g, B.bottom - c / 2, S.left - c * 2 / 3 - 20,
                                 B.bottom - 20};
            DrawSignature(dc, doctorPicture, S2);
            dc->TextOut(S2.left, B.bottom - u, label);
        }
    } else if (doctorName.empty()) {
        dc->TextOut(B.right - u - static_cast<int>(400 * m_scale), B.bottom - u, label);
    } else {
        dc->TextOut(B.right - u, B.bottom - u, label + doctorName);
    }

    dc->SetTextAlign(kTaLeft | kTaTop);
    const ReportRect D {textLeft, B.top + h + 2 * u, paced && set.b5 ? B.right - 2 * u : B.right - 5 * u,
                        B.bottom - h - 2 * u};
    dc->DrawText(diagnosisText, D, kDtWordBreak | kDtNoPrefix | kDtEditControl);

    dc->SelectFont(m_fontText80);
    if (panel) {
        static const char* const kLabels[8] = {"DD:", "AP:", "AOS:", "VP:", "VUS:", "VOS:", "VFB:", "VO:"};
        dc->TextOut(B.left + u, B.top + u, Text("IDS_TXT375"));
        const int k = set.b5 ? 16 : 30;
        for (int n = 0; n < 8; ++n) {
            const std::string value =
                casePace == "1" && std::isfinite(paceStats[n]) ? DoubleToText(paceStats[n] * 100, 2) + "%" : "- --";
            const int r = n < 4 ? n + 1 : n - 3;
            const int top = B.top + 4 * u + r * (3 * u + h);
            const int bottom = B.bottom - r * (h - 3 * u);
            const ReportRect cell = n < 4 ? ReportRect {B.left + u, top, B.right - 5 * u, bottom}
                                          : ReportRect {B.left + k * u, top, B.right - k * u, bottom};
            dc->DrawText(std::string(kLabels[n]) + "  " + value, cell, kDtLeft | kDtWordBreak | kDtEditControl);
        }
    }
    dc->SelectFont(oldFont);
    dc->SetTextAlign(oldAlign);
}

template <typename T>
void CPrint<T>::DrawLeadNames(T* dc, const PageRegions& regions, int first, int end, int divisor, int rowFlag)
{
    const ReportFont oldFont = dc->SelectFont(MakeFont("Times", 200 * m_scale, 900, false));
    dc->SetTextColor(Rgb(128, 128, 128));
    const int oldAlign = dc->SetTextAlign(kTaBottom | kTaCenter);
    const int h = dc->GetTextMetrics().height;
    auto write = [&](int i, const std::string& name) {
        if (i < 0 || i >= static_cast<int>(regions.size()) || divisor == 0)
            return;
        const ReportRect& cell = regions[static_cast<size_t>(i)];
        dc->TextOut(cell.left + cell.Width() / divisor, cell.bottom - (cell.Height() - h) / 2, name);
    };
    for (int i = first; i < end; ++i) {
        const int lead = i - first;
        if (lead >= 0 && lead < kLeadNameCount)
            write(i, g_leadNames[lead]);
    }
    if (rowFlag == 2)
        write(end, "P");
    dc->SetTextAlign(oldAlign);
    dc->SelectFont(oldFont);
}

template <typename T>
void CPrint<T>::DrawMeasurementTable(T* dc, const ReportRect& B, const GlobalMeasure& global, const LeadMeasure* leads,
                                     int lengthSeconds)
{
    const PrintSettings& set = m_context.settings;
    EcgTableInput input;
    input.global = global;
    input.leads = leads;
    input.lengthSeconds = lengthSeconds;
    input.showRange = set.showRange;
    input.setAxis = set.setAxis;
    input.sexCode = m_context.currentCase.CaseSex;
    input.ranges = m_context.ranges;
    input.text = m_context.text ? m_context.text : EcgTextLookup(EnglishPageText);
    const EcgMeasurementTable table = BuildEcgMeasurementTable(input);

    const int u = static_cast<int>(25 * m_scale);
    const ReportFont oldFont = dc->SelectFont(m_fontText80);
    dc->SetTextColor(0);
    const int c = set.showRange ? (B.Width() / 20) * 8 : B.Width() / 2;
    for (int r = 0; r < 7; ++r) {
        const int y = B.top + (B.Height() / 15) * (2 * r + 2);
        dc->SetTextAlign(kTaLeft | kTaBottom);
        dc->TextOut(B.left + u, y, table.left[r].label);
        dc->TextOut(B.left + c + u, y, table.right[r].label);
        dc->SetTextAlign(kTaRight | kTaBottom);
        dc->TextOut(B.left + c - u, y, table.left[r].Text());
        dc->TextOut(B.right - u, y, table.right[r].Text());
    }
    dc->SetTextAlign(kTaLeft | kTaTop);
    dc->SelectFont(oldFont);
}

template <typename T>
int CPrint<T>::DiagnosisTextFits(T* dc, const ReportRect& B, const std::string& text, int withWaves)
{
    const ReportFont oldFont = dc->SelectFont(m_fontDiag80);
    const int h = dc->GetTextMetrics().height;
    const int u = static_cast<int>(25 * m_scale);
    ReportRect A;
    if (withWaves == 0)
        A = {B.left + u, B.top + h + 2 * u, B.right - 5 * u, B.bottom - h - 2 * u};
    else if (m_context.settings.b5)
        A = {B.left + 36 * u + h, B.top + h + 2 * u, B.right - 2 * u, B.bottom - h - 2 * u};
    else
        A = {B.left + 50 * u + h, B.top + h + 2 * u, B.right - 5 * u, B.bottom - h - 2 * u};
    const int oldAlign = dc->SetTextAlign(kTaLeft | kTaTop);
    // The devices measure nothing in a rectangle without height.
    ReportRect R {0, 0, A.Width(), 1 << 20};
    dc->DrawText(text, R, kDtCalcRect | kDtWordBreak | kDtNoPrefix | kDtEditControl);
    dc->SetTextAlign(oldAlign);
    dc->SelectFont(oldFont);
    return text.empty() || R.Height() <= A.Height() ? 1 : 0;
}

template <typename T>
bool CPrint<T>::TextFits(T* dc, const ReportRect& box, const std::string& text, const ReportFont& font)
{
    const ReportFont old = dc->SelectFont(font);
    ReportRect r {0, 0, box.Width(), 1 << 20};
    dc->DrawText(text, r, kDtCalcRect | kDtWordBreak | kDtNoPrefix | kDtEditControl);
    dc->SelectFont(old);
    return r.Height() <= box.Height();
}

template <typename T>
int CPrint<T>::ChooseAutoGain(int n, const ReportRect& area, const std::vector<int>& showFlags, int startFrame,
                              const EcgPageData& data, int speedIndex, double currentGain, const WaveStyle& style) const
{
    static const int kCandidates[3] = {5, 10, 20};
    int start = 0;
    for (int i = 0; i < 3; ++i)
        if (kCandidates[i] == static_cast<int>(currentGain))
            start = i;
    if (start == 0 || n < 1)
        return 5;
    const double q = 118.2 * m_scale;
    const double speed = PaperSpeed(speedIndex);
    const int perWidth = RoundToInt(area.Width() / q * (5 / speed * 1000));
    const int available = startFrame < data.frames ? data.frames - std::max(0, startFrame) : 0;
    const int count = std::max(0, std::min(perWidth, available));
    auto sample = [&](int i, int channel) { return data.Sample(startFrame + i, channel); };
    auto shown = [&](int row) {
        return row >= static_cast<int>(showFlags.size()) || showFlags[static_cast<size_t>(row)] != 0;
    };
    const int skip = static_cast<int>(25 / speed * 10 * 30);

    // Peak-to-peak of each counted row in counts, the same for every gain.
    std::vector<int> spans;
    if (style.COL <= 1) {
        for (int r = 0; r < n; ++r) {
            if (!shown(r) || count == 0) {
                spans.push_back(0);
                continue;
            }
            int hi = sample(0, r), lo = hi;
            for (int i = 0; i < count; ++i) {
                hi = std::max(hi, sample(i, r));
                lo = std::min(lo, sample(i, r));
            }
            spans.push_back(shown(r) ? hi - lo : 0);
        }
    } else {
        const int columns = style.COL, rowCount = style.ROW;
        for (int r = 0; r < rowCount + style.ADD; ++r) {
            if (!shown(r) || count == 0)
                continue;
            const bool main = r < rowCount;
            int channel = main ? r : style.AddedLead(r - rowCount);
            if (channel < 0 || channel >= n)
                continue;
            const int span = main && style.SAME ? std::min(perWidth, columns * count) : count;
            const int step = std::max(1, span / columns);
            int hi = sample(0, channel), lo = hi;
            for (int l = skip, i = skip; l < span; ++l, ++i) {
                if (main && l % step == 0) {
                    channel += rowCount;
                    if (channel >= n)
                        break;
                    if (style.SAME)
                        i = 0;
                    l += skip;
                    i += skip;
                    if (l >= span)
                        break;
                }
                if (i >= count)
                    continue;
                hi = std::max(hi, sample(i, channel));
                lo = std::min(lo, sample(i, channel));
            }
            spans.push_back(hi - lo);
        }
    }
    for (int k = start; k >= 1; --k) {
        const int g = kCandidates[k];
        int total = 0;
        for (int span : spans)
            total = static_cast<int>(total + span * g / 10.0 * 0.09 * (q / 20));
        if (total < area.Height())
            return g;
    }
    return 5;
}
