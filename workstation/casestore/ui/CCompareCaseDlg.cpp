#include "workstation/casestore/ui/CCompareCaseDlg.h"

#include "workstation/casestore/CaseCompare.h"
#include "workstation/casestore/ui/CaseManagerTexts.h"
#include "workstation/core/FileUtils.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcbuffer.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace {

const char* const kLeadNames[18] = {"I",  "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3",
                                    "V4", "V5", "V6",  "V3R", "V4R", "V5R", "V7", "V8", "V9"};
constexpr int kLabelColumn = 30;
constexpr int kHeaderHeight = 16;

// Reads up to `bytes` bytes from `offset`; what the file lacks stays zero.
std::vector<char> ReadSpan(const std::string& path, int64_t offset, size_t bytes)
{
    std::vector<char> data(bytes, 0);
    std::ifstream file(path, std::ios::binary);
    if (file && offset >= 0) {
        file.seekg(offset);
        file.read(data.data(), static_cast<std::streamsize>(bytes));
        data.resize(static_cast<size_t>(std::max<std::streamsize>(file.gcount(), 0)));
    } else {
        data.clear();
    }
    return data;
}

} // namespace

bool CCompareWaveView::s_rulerOn = false;

CCompareWaveView::CCompareWaveView(wxWindow* parent)
    : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxBORDER_SIMPLE), m_shown(18, true)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CCompareWaveView::OnPaint, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        UpdateScroll();
        Refresh(false);
        event.Skip();
    });
    for (auto type :
         {wxEVT_SCROLLWIN_TOP, wxEVT_SCROLLWIN_BOTTOM, wxEVT_SCROLLWIN_LINEUP, wxEVT_SCROLLWIN_LINEDOWN,
          wxEVT_SCROLLWIN_PAGEUP, wxEVT_SCROLLWIN_PAGEDOWN, wxEVT_SCROLLWIN_THUMBTRACK, wxEVT_SCROLLWIN_THUMBRELEASE})
        Bind(type, &CCompareWaveView::OnScroll, this);
    Bind(wxEVT_LEFT_DOWN, &CCompareWaveView::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CCompareWaveView::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CCompareWaveView::OnLeftUp, this);
    // Enter and Esc on a pane never close the comparison.
    Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& event) {
        if (event.GetKeyCode() != WXK_RETURN && event.GetKeyCode() != WXK_ESCAPE)
            event.Skip();
    });
}

void CCompareWaveView::SetCase(const CASE_INFO& record, const std::string& dataPath, const std::string& archiveDir)
{
    m_case = record;
    m_dataPath = dataPath;
    m_leadCount = WilsonLeadCount(record.SampleFasion);
    if (m_leadCount == 0)
        m_leadCount = 12;
    m_paceOffset = CasePaceOffset(archiveDir, record.CaseID, dataPath);
    UpdateScroll();
    Refresh(false);
}

void CCompareWaveView::SetSpeed(int speedIndex)
{
    m_speedIndex = speedIndex;
    UpdateScroll();
    Refresh(false);
}

void CCompareWaveView::SetGain(int gainIndex)
{
    m_gainIndex = gainIndex;
    ShowLeadGroup(0);
}

void CCompareWaveView::ShowLeadGroup(int group)
{
    const int groups = CompareGroupCount(m_gainIndex);
    const int size = CompareGroupSize(m_leadCount, groups);
    const int first = group * size;
    const int last = group == groups - 1 ? m_leadCount : first + size;
    for (int i = 0; i < 18; ++i)
        m_shown[i] = groups == 1 ? i < m_leadCount : (i >= first && i < last);
    Refresh(false);
}

wxRect CCompareWaveView::WaveArea() const
{
    const wxSize size = GetClientSize();
    return wxRect(kLabelColumn, 0, std::max(0, size.x - kLabelColumn), size.y);
}

void CCompareWaveView::UpdateScroll()
{
    const wxRect wave = WaveArea();
    if (wave.width <= 0)
        return;
    const int spp = CompareSamplesPerColumn(m_speedIndex);
    const int64_t frames = m_dataPath.empty() ? 0 : static_cast<int64_t>(GetFileLength(m_dataPath)) / 2 / m_leadCount;
    const int data = static_cast<int>(std::min<int64_t>(frames / spp, 1 << 30));
    const int position = std::max(0, GetScrollPos(wxHORIZONTAL));
    SetScrollbar(wxHORIZONTAL, position, wave.width, wave.width / 2 + data);
}

void CCompareWaveView::OnScroll(wxScrollWinEvent& event)
{
    int position = GetScrollPos(wxHORIZONTAL);
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_SCROLLWIN_LINEUP)
        position -= 1;
    else if (type == wxEVT_SCROLLWIN_LINEDOWN)
        position += 1;
    else if (type == wxEVT_SCROLLWIN_PAGEUP)
        position -= 50;
    else if (type == wxEVT_SCROLLWIN_PAGEDOWN)
        position += 50;
    else if (type == wxEVT_SCROLLWIN_THUMBTRACK || type == wxEVT_SCROLLWIN_THUMBRELEASE)
        position = event.GetPosition();
    position = std::clamp(position, 0, std::max(0, GetScrollRange(wxHORIZONTAL) - GetScrollThumb(wxHORIZONTAL)));
    SetScrollPos(wxHORIZONTAL, position);
    Refresh(false);
}

void CCompareWaveView::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    const wxRect wave = WaveArea();
    dc.SetBackground(wxBrush(wxColour(240, 255, 255)));
    dc.Clear();
    // Grid: minor lines every millimetre (4 px), major every 5 mm.
    dc.SetPen(wxPen(wxColour(255, 224, 223)));
    for (int x = wave.x; x <= wave.GetRight(); x += 4)
        if ((x - wave.x) % 20)
            dc.DrawLine(x, wave.y, x, wave.GetBottom() + 1);
    for (int y = wave.y; y <= wave.GetBottom(); y += 4)
        if ((y - wave.y) % 20)
            dc.DrawLine(wave.x, y, wave.GetRight() + 1, y);
    dc.SetPen(wxPen(wxColour(240, 143, 143)));
    for (int x = wave.x; x <= wave.GetRight(); x += 20)
        dc.DrawLine(x, wave.y, x, wave.GetBottom() + 1);
    for (int y = wave.y; y <= wave.GetBottom(); y += 20)
        dc.DrawLine(wave.x, y, wave.GetRight() + 1, y);

    // Header: name and check time.
    dc.SetTextForeground(wxColour(0, 0, 255));
    dc.SetFont(wxFont(wxFontInfo(8).Weight(wxFONTWEIGHT_SEMIBOLD)));
    if (!m_case.CaseID.empty()) {
        char time[40];
        std::snprintf(time, sizeof time, "%04d-%02d-%02d %02d:%02d:%02d", m_case.CheckTime.wYear,
                      m_case.CheckTime.wMonth, m_case.CheckTime.wDay, m_case.CheckTime.wHour, m_case.CheckTime.wMinute,
                      m_case.CheckTime.wSecond);
        dc.DrawText(CaseText("IDS_TXT_109", "Name") + ":" + wxString::FromUTF8(m_case.CaseName) + "  " +
                        CaseText("IDS_TXT_226", "Time") + ":" + time,
                    wave.x + 4, 1);
    }

    // Label column.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(128, 128, 128)));
    dc.DrawRectangle(0, 0, kLabelColumn, size.y);
    std::vector<int> shown;
    for (int i = 0; i < m_leadCount; ++i)
        if (m_shown[i])
            shown.push_back(i);
    const int k = static_cast<int>(shown.size());
    const int traceTop = wave.y + kHeaderHeight, traceHeight = std::max(1, wave.height - kHeaderHeight);
    std::vector<int> baselines(18, 0);
    dc.SetFont(wxFont(wxFontInfo(8).Family(wxFONTFAMILY_SWISS).Weight(wxFONTWEIGHT_SEMIBOLD)));
    dc.SetTextForeground(*wxWHITE);
    for (int j = 0; j < k; ++j) {
        baselines[shown[j]] = traceTop + traceHeight * (2 * j + 1) / (2 * k);
        const wxString name = kLeadNames[shown[j]];
        const wxSize text = dc.GetTextExtent(name);
        dc.DrawText(name, kLabelColumn - text.x - 2, baselines[shown[j]] - text.y / 2);
    }
    if (m_dataPath.empty() || k == 0 || wave.width <= 0)
        return;

    // Traces of the visible span, read only inside the file and clipped to
    // the wave area.
    const int spp = CompareSamplesPerColumn(m_speedIndex);
    const int64_t position = std::max(0, GetScrollPos(wxHORIZONTAL));
    const int64_t fileBytes = static_cast<int64_t>(GetFileLength(m_dataPath));
    const int columns = CompareVisibleColumns(fileBytes, m_leadCount, spp, position, wave.width);
    if (columns <= 0)
        return;
    const int64_t frameBytes = 2 * static_cast<int64_t>(m_leadCount);
    const std::vector<char> raw =
        ReadSpan(m_dataPath, position * spp * frameBytes, static_cast<size_t>(columns) * spp * frameBytes);
    const int framesRead = static_cast<int>(raw.size() / frameBytes);
    const auto* samples = reinterpret_cast<const int16_t*>(raw.data());
    const double scale = 0.09 * CompareGainMm(m_gainIndex) / 10.0;
    wxDCClipper clip(dc, wave);
    dc.SetPen(wxPen(*wxBLACK));
    for (int lead : shown) {
        wxPoint previous;
        for (int c = 0; c < columns && (c + 1) * spp <= framesRead; ++c) {
            const int v = PickColumnValue(samples + static_cast<size_t>(c) * spp * m_leadCount, spp, m_leadCount, lead);
            const int y =
                std::clamp(baselines[lead] - static_cast<int>((v - 2048) * scale), wave.y - 1, wave.GetBottom() + 1);
            const wxPoint point(wave.x + c, y);
            if (c > 0)
                dc.DrawLine(previous, point);
            previous = point;
        }
    }
    // Pace marks of the case's own pace file, shifted by its own offset.
    const std::string pacePath = m_dataPath.substr(0, m_dataPath.rfind('/') + 1) + "pmsW.kdx";
    const std::vector<char> pace =
        ReadSpan(pacePath, position * spp + m_paceOffset, static_cast<size_t>(columns) * spp);
    dc.SetPen(wxPen(wxColour(0, 0, 255)));
    for (size_t s = 0; s < pace.size(); ++s)
        if (pace[s] == 1) {
            const int x = wave.x + static_cast<int>(s / spp);
            dc.DrawLine(x, traceTop, x, traceTop + 6);
        }
    if (m_dragging) {
        dc.SetPen(wxPen(wxColour(160, 160, 0)));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(wxRect(m_rulerStart, m_rulerEnd));
    }
}

void CCompareWaveView::OnLeftDown(wxMouseEvent& event)
{
    if (s_rulerOn && WaveArea().Contains(event.GetPosition())) {
        m_dragging = true;
        m_rulerStart = m_rulerEnd = event.GetPosition();
        CaptureMouse();
    }
    event.Skip();
}

void CCompareWaveView::OnMotion(wxMouseEvent& event)
{
    if (m_dragging) {
        const wxRect wave = WaveArea();
        m_rulerEnd = wxPoint(std::clamp(event.GetX(), wave.x, wave.GetRight()),
                             std::clamp(event.GetY(), wave.y, wave.GetBottom()));
        Refresh(false);
    }
    event.Skip();
}

void CCompareWaveView::OnLeftUp(wxMouseEvent& event)
{
    if (!m_dragging) {
        event.Skip();
        return;
    }
    m_dragging = false;
    if (HasCapture())
        ReleaseMouse();
    Refresh(false);
    if (m_rulerEnd == m_rulerStart)
        return;
    const int w = std::abs(m_rulerEnd.x - m_rulerStart.x) - 1, h = std::abs(m_rulerEnd.y - m_rulerStart.y) - 1;
    const double amplitude = h * 10.0 / CompareGainMm(m_gainIndex) / 40.0;
    const double ms = w * 250.0 / CompareSpeedMm(m_speedIndex);
    wxMessageBox(wxString::Format("%.2f mV   %.0f ms   %d bpm", amplitude, ms, RulerHeartRate(ms)),
                 CaseText("IDS_TXT_256", "Ruler"), wxOK, this);
}

CCompareCaseDlg::CCompareCaseDlg(wxWindow* parent, const std::vector<CASE_INFO>& cases, const std::string& archiveDir)
    : wxDialog(parent, wxID_ANY, CaseText("IDC_COMPAREWAVE", "Compare Cases"), wxDefaultPosition, wxSize(1200, 800),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMAXIMIZE_BOX)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* tools = new wxBoxSizer(wxHORIZONTAL);
    tools->Add(new wxStaticText(this, 1163, CaseText("IDS_TXT_038", "Speed:")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    m_speed = new wxChoice(this, 1165);
    for (const char* speed : {"12.5mm/s", "25.0mm/s", "50.0mm/s"})
        m_speed->Append(speed);
    m_speed->SetSelection(1);
    tools->Add(m_speed, 0, wxALL, 4);
    tools->Add(new wxStaticText(this, 1164, CaseText("IDS_TXT_039", "Gain:")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 4);
    m_gain = new wxChoice(this, 1166);
    for (const char* gain : {"5mm/mV", "10mm/mV", "10mm/mV(2)", "10mm/mV(3)", "10mm/mV(4)", "20mm/mV", "20mm/mV(2)",
                             "20mm/mV(3)", "20mm/mV(4)"})
        m_gain->Append(gain);
    m_gain->SetSelection(1);
    tools->Add(m_gain, 0, wxALL, 4);
    for (int g = 0; g < 4; ++g) {
        auto* button = new wxButton(this, 2093 + g, wxString::Format("%d", g + 1), wxDefaultPosition, wxSize(32, -1));
        button->Disable();
        button->Bind(wxEVT_BUTTON, [this, g](wxCommandEvent&) {
            for (CCompareWaveView* pane : m_panes)
                pane->ShowLeadGroup(g);
        });
        m_groups.push_back(button);
        tools->Add(button, 0, wxALL, 2);
    }
    auto* ruler = new wxButton(this, 2100, CaseText("IDS_TXT_256", "Ruler"));
    ruler->Bind(wxEVT_BUTTON, [](wxCommandEvent&) { CCompareWaveView::s_rulerOn = !CCompareWaveView::s_rulerOn; });
    tools->Add(ruler, 0, wxALL, 2);
    top->Add(tools, 0);

    const int count = std::min<int>(static_cast<int>(cases.size()), kCompareMaxCases);
    const PaneGrid grid = ComparePaneGrid(count);
    if (grid.rows > 0) {
        auto* panes = new wxGridSizer(grid.rows, grid.columns, 2, 2);
        for (int i = 0; i < grid.rows * grid.columns; ++i) {
            auto* pane = new CCompareWaveView(this);
            if (i < count) {
                pane->SetCase(cases[i], CompareDataPath(archiveDir, cases[i].CaseID), archiveDir);
                m_panes.push_back(pane);
            }
            panes->Add(pane, 1, wxEXPAND);
        }
        top->Add(panes, 1, wxEXPAND);
    }
    SetSizer(top);

    m_speed->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        for (CCompareWaveView* pane : m_panes)
            pane->SetSpeed(m_speed->GetSelection());
    });
    m_gain->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        const int index = m_gain->GetSelection();
        const int groups = CompareGroupCount(index);
        for (int g = 0; g < 4; ++g)
            m_groups[g]->Enable(groups > 1 && g < groups);
        for (CCompareWaveView* pane : m_panes)
            pane->SetGain(index);
    });
    Layout();
}
