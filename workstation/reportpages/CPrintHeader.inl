// Report headers: the framed module header and the 12-lead header block.
// Included by CPrint.h only.

#include <cstdio>

template <typename T>
std::string CPrint<T>::LeadCountText(int reportIndex, bool moduleHeader) const
{
    if (moduleHeader && reportIndex >= 10 && reportIndex <= 13)
        return "3";
    const int type =
        m_context.acquisitionBusy ? m_context.acquisitionLeadMode : LeadingInt(m_context.currentCase.SampleFasion) / 10;
    return type == 2 ? "15" : type == 3 ? "18" : "12";
}

template <typename T>
std::string CPrint<T>::TitleText(int reportIndex, bool moduleHeader) const
{
    const PrintSettings& set = m_context.settings;
    if (!set.useSelfTitle)
        return m_context.hospitalName;
    const int index = moduleHeader ? reportIndex : 0;
    if (index < 0 || index >= static_cast<int>(set.reportTitles.size()))
        return {};
    std::string title = set.reportTitles[static_cast<size_t>(index)];
    if (moduleHeader && (reportIndex < 0 || reportIndex > 13))
        return title;
    const std::string count = LeadCountText(reportIndex, moduleHeader);
    for (size_t at = title.find("{LD}"); at != std::string::npos; at = title.find("{LD}", at + count.size()))
        title.replace(at, 4, count);
    return title;
}

template <typename T>
std::string CPrint<T>::CheckTimeText() const
{
    const SYSTEMTIME& t = m_context.currentCase.CheckTime;
    int order = m_context.dateOrder;
    if (order < 0 || order > 2)
        order = m_context.language == "Chinese" ? 2 : 0;
    char text[64];
    if (order == 2)
        std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                      t.wSecond);
    else
        std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d:%02d", order == 0 ? t.wMonth : t.wDay,
                      order == 0 ? t.wDay : t.wMonth, t.wYear, t.wHour, t.wMinute, t.wSecond);
    std::string result = text;
    if (m_context.settings.printTimeType == 1)
        result.resize(std::min<size_t>(result.size(), 10));
    return result;
}

template <typename T>
std::string CPrint<T>::AgeText() const
{
    const CASE_INFO& c = m_context.currentCase;
    if (LeadingInt(c.CaseAge) <= 0)
        return {};
    std::string age = c.CaseAge;
    if (age.find("\xE5\xB2\x81") == std::string::npos && age.find('Y') == std::string::npos)
        age += Text("IDS_TXT_380");
    if (m_context.settings.agePre && LeadingInt(c.CaseAgeDay) > 0)
        age += c.CaseAgeDay + Text("IDS_TXT_382");
    return age;
}

template <typename T>
std::string CPrint<T>::SexText() const
{
    const std::string& sex = m_context.currentCase.CaseSex;
    if (sex == "0")
        return Text("IDS_TXT_MALE");
    if (sex == "1")
        return Text("IDS_TXT_FEMALE");
    if (sex == "2")
        return {};
    return sex;
}

template <typename T>
std::string CPrint<T>::AdviceText() const
{
    const std::string context = ReadReportContext();
    return context.empty() ? Text("IDS_TXT_REPORTADVICE") : context;
}

// One header cell: label, ":" and value; a value too long for the column is
// wrapped beside its label. An empty label hides the value too.
template <typename T>
void CPrint<T>::WriteLabelledCell(T* dc, int x, int y, int width, int h, const std::string& label,
                                  const std::string& value)
{
    if (label.empty())
        return;
    const std::string whole = label + ":" + value;
    if (dc->GetTextExtent(whole).cx <= width) {
        dc->TextOut(x, y, whole);
        return;
    }
    const std::string head = label + ":";
    dc->TextOut(x, y, head);
    const int start = x + dc->GetTextExtent(head).cx;
    dc->DrawText(value, ReportRect {start, y - h, x + width, y + 2 * h}, kDtWordBreak | kDtNoPrefix | kDtEditControl);
}

template <typename T>
void CPrint<T>::DrawReportHeader(T* dc, const ReportRect& page, const std::string& typeText, int reportIndex)
{
    const double s = m_scale;
    const PrintSettings& set = m_context.settings;
    const CASE_INFO& c = m_context.currentCase;
    dc->SetBkMode(kTransparent);
    const bool pdf = dc->IsPdfDevice();

    // Boxes and shadow before any text (see the drawing order in CPrint.h).
    const int m = page.Height() >= 6500 ? 60 : 30;
    ReportRect V {page.left + static_cast<int>(m * s), page.top + static_cast<int>(60 * s),
                  page.right - static_cast<int>(m * s), 0};
    V.bottom = V.top + static_cast<int>(15 * s) + static_cast<int>(15 * s) + 610;
    ReportRect W = V;
    W.Deflate(static_cast<int>(15 * s), static_cast<int>(15 * s));
    dc->Rectangle(V);
    dc->Rectangle(W);
    dc->MoveTo(V.left + static_cast<int>(s), V.top + static_cast<int>(s));
    dc->LineTo(W.left + static_cast<int>(2 * s), W.top + static_cast<int>(2 * s));
    const ReportBrush oldBrush = dc->SelectBrush(m_blackBrush);
    if (pdf) {
        dc->BeginPath();
        dc->MoveTo(W.right, W.bottom);
        dc->LineTo(W.left, W.bottom);
        dc->LineTo(V.left, V.bottom);
        dc->LineTo(V.right, V.bottom);
        dc->LineTo(V.right, V.top);
        dc->LineTo(W.right, W.top);
        dc->LineTo(W.right, W.bottom);
        dc->EndPath();
        dc->FillPath();
    } else {
        const ReportPen oldPen = dc->SelectPen(m_framePen);
        const ReportPoint bottom[4] = {
            {W.left, W.bottom}, {W.right, W.bottom}, {V.right, V.bottom}, {V.left, V.bottom}};
        const ReportPoint right[4] = {{W.right, W.top}, {V.right, V.top}, {V.right, V.bottom}, {W.right, W.bottom}};
        dc->Polygon(bottom, 4);
        dc->Polygon(right, 4);
        dc->SelectPen(oldPen);
    }
    dc->SelectBrush(oldBrush);

    const ReportFont oldFont = dc->SelectFont(m_fontDiag80);
    const int oldAlign = dc->SetTextAlign(kTaLeft | kTaBottom);
    dc->SetTextColor(0);
    dc->TextOut(FrameLeft(page), page.bottom - 20, AdviceText());

    ReportRect area = W;
    area.Deflate(4, 4);
    dc->SelectFont(m_fontCjk);
    dc->SetTextAlign(kTaCenter | kTaTop);
    dc->TextOut((area.left + area.right) / 2, area.top, TitleText(reportIndex, true));
    area.top += dc->GetTextExtent("WW").cy;
    if (set.printRptType) {
        dc->SetTextAlign(kTaLeft | kTaBottom);
        dc->SetTextColor(Rgb(120, 120, 120));
        dc->SelectFont(m_fontTitle);
        const ReportSize size = dc->GetTextExtent(typeText);
        dc->TextOut(area.left, (area.top + area.bottom) / 2 + size.cy / 2, typeText);
        area.left += size.cx + 5;
        dc->SetTextColor(0);
    } else {
        area.left += dc->GetTextExtent("WW").cx + 5;
    }

    dc->SelectFont(m_fontText75);
    dc->SetTextAlign(kTaLeft | kTaTop);
    const int h = dc->GetTextExtent("W").cy;
    int extras = 0;
    for (size_t i = 0; i < 4; ++i)
        extras += !m_context.extraNames[i].empty() && m_context.extraPrint[i] != 0;
    const bool third = extras > 0;
    auto rowY = [&](int r) { return third ? area.top + r * 2 * h + h / 2 : area.top + r * 3 * h + h; };

    const int cols0 = set.printSN ? 5 : 4;
    const int w0 = area.Width() / cols0;
    const std::pair<std::string, std::string> row0[5] = {{Text("IDS_TXT_109"), c.CaseName},
                                                         {Text("IDS_TXT_112"), c.CaseDoorID},
                                                         {Text("IDS_TXT_110"), SexText()},
                                                         {Text("IDS_TXT_111"), AgeText()},
                                                         {Text("IDS_TXT_114"), c.CaseID}};
    for (int k = 0; k < cols0; ++k)
        WriteLabelledCell(dc, area.left + k * w0, rowY(0), w0, h, row0[k].first, row0[k].second);
    const int w1 = area.Width() / 5;
    const std::pair<std::string, std::string> row1[3] = {
        {Text("IDS_TXT_113"), c.Office}, {Text("IDS_TXT_115"), c.CaseHistoryID}, {Text("IDS_TXT_116"), c.CaseBedID}};
    for (int k = 0; k < 3; ++k)
        WriteLabelledCell(dc, area.left + k * w1, rowY(1), w1, h, row1[k].first, row1[k].second);
    if (set.printTime) {
        const int x = area.left + 2 * w1 + 16 * dc->GetTextExtent("W").cx - (pdf ? 60 : 0);
        WriteLabelledCell(dc, x, rowY(1), area.right - x, h, Text("IDS_TXT_117"), CheckTimeText());
    }
    if (third) {
        const int w2 = area.Width() / 4;
        int slot = 0;
        for (size_t i = 0; i < 4 && slot < 4; ++i) {
            if (m_context.extraNames[i].empty() || m_context.extraPrint[i] == 0)
                continue;
            WriteLabelledCell(dc, area.left + slot * w2, rowY(2), w2, h, m_context.extraNames[i],
                              m_context.extraValues[i]);
            ++slot;
        }
    }
    dc->SelectFont(oldFont);
    dc->SetTextAlign(oldAlign);
}

template <typename T>
void CPrint<T>::DrawEcgReportHeader(T* dc, const ReportRect& block, const ReportRect& page)
{
    const double q = 118.2 * m_scale;
    const PrintSettings& set = m_context.settings;
    const CASE_INFO& c = m_context.currentCase;
    dc->SetBkMode(kTransparent);
    dc->SetTextColor(0);
    const ReportFont oldFont = dc->SelectFont(m_fontDiag80);
    const int oldAlign = dc->SetTextAlign(kTaLeft | kTaTop);
    dc->TextOut(block.left, static_cast<int>(page.bottom - q * 1.4), AdviceText());

    dc->SelectFont(m_fontCjk);
    dc->SetTextAlign(kTaCenter | kTaBottom);
    dc->TextOut((page.left + page.right) / 2, static_cast<int>(page.top + q * (IsTavrox() ? 3.4 : 2.4)),
                TitleText(0, false));

    std::vector<std::string> entries;
    auto add = [&](const std::string& key, const std::string& value) {
        if (value.empty())
            return;
        entries.push_back(Text(key) + ":" + value);
    };
    add("IDS_TXT_109", c.CaseName);
    add("IDS_TXT_110", SexText());
    add("IDS_TXT_111", AgeText());
    if (set.printSN)
        add("IDS_TXT_114", c.CaseID);
    add("IDS_TXT_112", c.CaseDoorID);
    add("IDS_TXT_116", c.CaseBedID);
    if (set.printTime)
        add("IDS_TXT_117", CheckTimeText());
    add("IDS_TXT_113", c.Office);
    add("IDS_TXT_115", c.CaseHistoryID);
    for (size_t i = 0; i < 4; ++i) {
        if (!m_context.extraNames[i].empty() && m_context.extraPrint[i] != 0 && !m_context.extraValues[i].empty())
            entries.push_back(m_context.extraNames[i] + ":" + m_context.extraValues[i]);
    }

    dc->SelectFont(m_fontText75);
    dc->SetTextAlign(kTaLeft | kTaTop);
    const ReportSize w = dc->GetTextExtent("W");
    const int count = static_cast<int>(entries.size());
    const int rows = count / 2 + 2;
    const int slot = (block.Height() / rows) / 2;
    const int rightX = dc->IsPdfDevice() ? block.right - (block.Width() / 7) * 4 : block.right - 25 * w.cx - 10;
    for (int n = 0; n < count; ++n) {
        const bool left = n < rows;
        const int x = left ? block.left + w.cx / 2 : rightX;
        const int y = left ? (2 * (n % rows) + 1) * slot + block.top - w.cy / 2
                           : (2 * ((n + 1) % rows) + 1) * slot + block.top - w.cy / 2;
        dc->TextOut(x, y, entries[static_cast<size_t>(n)]);
    }
    dc->SelectFont(oldFont);
    dc->SetTextAlign(oldAlign);
}
