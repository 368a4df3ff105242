/*
 * Runs the HRV module's window: the view creates the form, and the form loads the case into one
 * calculation that the plot panes, the table of measures, the facts and the report share. Load()
 * has to run before the other steps have anything to work on; it replaces the calculation as a
 * whole, so a report gathered earlier goes on with the one it holds. Saving writes the calculator
 * kept by Load() together with the conclusion text. The table works out its height from its width
 * and asks the form for a new layout when that changes.
 */
#include "workstation/modules/variability/ui/CHRVView.h"

#include "workstation/analysis/LittleEndian.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/interchange/CaseInfoExport.h"
#include "workstation/modules/common/ui/CFlowGridSizer.h"
#include "workstation/modules/common/ui/CModuleDoc.h"
#include "workstation/modules/common/ui/CModuleHost.h"
#include "workstation/modules/variability/HrvInterpretation.h"
#include "workstation/modules/variability/ui/CHRVDotView.h"
#include "workstation/report/CReportGenerator.h"
#include "workstation/reportpages/CPrint.h"
#include "workstation/reportpages/HrvStrip.h"
#include "workstation/review/ui/ReviewTexts.h"

#include "platform/AtomicFile.h"
#include "platform/IniFile.h"

#include <algorithm>

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

wxIMPLEMENT_DYNAMIC_CLASS(CHRVView, CModuleView);

namespace {

const char* const kParamNames[kHrvParamCount] = {"SDNN",       "rMSSD", "SDSD",  "pNN10", "pNN20",
                                                 "pNN30",      "pNN40", "pNN50", "pNN60", "pNN70",
                                                 "TotalPower", "VLF",   "LF",    "HF",    "LF/HF"};

wxString Unit(int param)
{
    const wxString ms = ReviewText("IDC_UNIT_MM");
    // The comparisons rest on the order of the measures, the same as in kParamNames: times first,
    // then percentages, then powers, with the ratio last. A measure inserted elsewhere would get
    // the wrong unit.
    if (param <= kHrvSDSD)
        return ms;
    if (param <= kHrvPNN70)
        return "%";
    if (param == kHrvLFHF)
        return wxString();
    return ms + wxString::FromUTF8("\xC2\xB2");
}

// The renderer's context for the module's page: the settings and texts of
// the program, the job's case as the window read it.
PrintContext PageContext(const CModuleHost& host, const ModuleReportJob& job)
{
    PrintContext context = ModulePageContext(job);
    context.programDir = host.ProgramFolder();
    return context;
}

} // namespace

// --- the table ---------------------------------------------------------------

CHrvParamTable::CHrvParamTable(wxWindow* parent) : wxWindow(parent, wxID_ANY)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // 720 is a starting width until the first size event: nine measures a row, so two rows.
    SetMinSize(wxSize(200, NeededHeight(720)));
    Bind(wxEVT_PAINT, &CHrvParamTable::OnPaint, this);
    // The rows follow the width: the form lays itself out again when the
    // table needs another height.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        const int height = NeededHeight(event.GetSize().x);
        // Comparing with the height already asked for ends the cycle: the new layout sends another
        // size event, which then finds nothing to change. The layout is put off with CallAfter
        // because the parent may be in the middle of its own.
        if (height != GetMinSize().y) {
            SetMinSize(wxSize(200, height));
            CallAfter([this] {
                if (GetParent() != nullptr)
                    GetParent()->Layout();
            });
        }
        event.Skip();
    });
    // Fills in names, units and dashes, so the table can be painted before a case is loaded.
    SetValues(nullptr, kHrvCaveatNone, false);
}

void CHrvParamTable::SetValues(const double* params, unsigned caveats, bool computed)
{
    for (int k = 0; k < kHrvParamCount; ++k) {
        auto& cell = m_cells[static_cast<size_t>(k)];
        cell[0] = kParamNames[k];
        // The null test has to stand before HrvHasRatio, which is handed the array. A missing
        // ratio shows dashes while the other measures keep their values.
        const bool shown = computed && params != nullptr && (k != kHrvLFHF || HrvHasRatio(params));
        cell[1] = shown ? wxString::Format("%.2f", params[k]) : wxString("--");
        // OnPaint looks for this closing star to draw the value in red, so the mark has to stay at
        // the end of the text.
        if (shown && HrvParamHasCaveat(caveats, k))
            cell[1] += " *";
        cell[2] = Unit(k);
    }
    Refresh(false);
}

wxFont CHrvParamTable::TableFont()
{
    return wxFont(wxFontInfo(wxSize(0, 13)).Family(wxFONTFAMILY_SWISS));
}

int CHrvParamTable::LineHeight() const
{
    // wxClientDC wants a window that is not const. The font and the 3 extra pixels have to match
    // OnPaint, or the rows would not fit the height asked for.
    wxClientDC dc(const_cast<CHrvParamTable*>(this));
    dc.SetFont(TableFont());
    return dc.GetTextExtent("Hg").y + 3;
}

int CHrvParamTable::PerRow(int width)
{
    // At least one, so the divisions by the result hold at width 0 too; a width of 720 gives nine.
    return std::clamp(width / 78, 1, static_cast<int>(kHrvParamCount));
}

int CHrvParamTable::NeededHeight(int width) const
{
    const int perRow = PerRow(width);
    // Rounds up: 15 measures at nine a row give (15 + 8) / 9 = 2 rows, each three lines high.
    const int rows = (kHrvParamCount + perRow - 1) / perRow;
    return rows * 3 * LineHeight() + 2;
}

void CHrvParamTable::OnPaint(wxPaintEvent&)
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    const wxSize size = GetClientSize();
    dc.SetFont(TableFont());
    const int lineHeight = dc.GetTextExtent("Hg").y + 3;
    // As many measures a row as fit at 78 pixels each.
    const int perRow = PerRow(size.x);
    // The division's remainder stays white at the right edge: 725 pixels hold nine cells of 80 and
    // 5 left over.
    const int cellWidth = size.x / perRow;
    dc.SetPen(wxPen(wxColour(160, 160, 160)));
    for (int k = 0; k < kHrvParamCount; ++k) {
        const int row = k / perRow, column = k % perRow;
        const int x = column * cellWidth, y = row * 3 * lineHeight;
        dc.SetBrush(wxBrush(wxColour(225, 230, 240)));
        // One pixel wider and higher than the cell, so neighbours share a border line instead of
        // drawing a double one.
        dc.DrawRectangle(x, y, cellWidth + 1, lineHeight + 1);
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.DrawRectangle(x, y + lineHeight, cellWidth + 1, 2 * lineHeight + 1);
        const auto& cell = m_cells[static_cast<size_t>(k)];
        for (int line = 0; line < 3; ++line) {
            const wxSize text = dc.GetTextExtent(cell[static_cast<size_t>(line)]);
            dc.SetTextForeground(line == 1 && cell[1].EndsWith("*") ? wxColour(180, 0, 0) : *wxBLACK);
            dc.DrawText(cell[static_cast<size_t>(line)], x + (cellWidth - text.x) / 2, y + line * lineHeight + 1);
        }
    }
}

// --- the form ----------------------------------------------------------------

CHRVForm::CHRVForm(wxWindow* parent, CModuleHost& host, const ModuleDescriptor& module, int leadCount)
    : CModuleFormView(parent, host, module, leadCount, ModuleFormOptions {true, module.showsSend, true})
{
    wxPanel* content = ContentPanel();
    m_tabs = new wxNotebook(content, wxID_ANY);
    auto* first = new wxPanel(m_tabs, wxID_ANY);
    auto* grid = new wxGridSizer(2, 3, 2, 2);
    // A pane's place in m_panes equals its Kind; the link between trend and tachogram relies on 7
    // and 6.
    m_panes[0] = new CHRVDotView1(first);
    m_panes[1] = new CHRVDotView2(first);
    m_panes[2] = new CHRVDotView3(first);
    m_panes[3] = new CHRVDotView4(first);
    m_panes[4] = new CHRVDotView5(first);
    m_panes[5] = new CHRVDotView6(first);
    for (int i = 0; i < 6; ++i)
        grid->Add(m_panes[static_cast<size_t>(i)], 1, wxEXPAND);
    first->SetSizer(grid);
    auto* second = new wxPanel(m_tabs, wxID_ANY);
    auto* stack = new wxBoxSizer(wxVERTICAL);
    m_panes[6] = new CHRVDotView7(second);
    m_panes[7] = new CHRVDotView8(second);
    stack->Add(m_panes[6], 1, wxEXPAND | wxBOTTOM, 2);
    stack->Add(m_panes[7], 1, wxEXPAND);
    second->SetSizer(stack);
    m_tabs->AddPage(first, ReviewText("IDS_TXT_105"), true);
    m_tabs->AddPage(second, ReviewText("IDS_TXT_106"));
    // A segment chosen on the trend is the tachogram's.
    m_panes[7]->onSegmentChosen = [this](int segment) { m_panes[6]->SetSelectedSegment(segment); };

    // Four facts a row where the form has room, fewer where it has not.
    auto* info = new CFlowGridSizer(4, 2, 8);
    for (size_t i = 0; i < m_info.size(); ++i) {
        m_info[i] = new wxStaticText(content, wxID_ANY, wxString());
        info->Add(m_info[i], 0, wxALIGN_CENTRE_VERTICAL);
    }
    m_table = new CHrvParamTable(content);
    m_caveats = new wxStaticText(content, wxID_ANY, wxString());
    m_caveats->SetForegroundColour(wxColour(180, 0, 0));

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // The tabs alone have a proportion, so they take the height left by the rows below and give
    // way when the table or the caveats grow.
    sizer->Add(m_tabs, 1, wxEXPAND | wxALL, 2);
    sizer->Add(info, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 4);
    sizer->Add(m_table, 0, wxEXPAND | wxALL, 4);
    sizer->Add(m_caveats, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);
    content->SetSizer(sizer);
}

CHRVForm::~CHRVForm()
{
    // The term dialog's place is kept when the module closes.
    ReleaseWordDialog();
}

void CHRVForm::Load()
{
    // A new object is filled before the panes get it, so a paint or a report still holding the old
    // one sees no half-loaded values. Without a case it stays as constructed and the panes show
    // that.
    auto display = std::make_shared<HrvDisplay>();
    std::unique_ptr<CCalcHRV> calc;
    if (CaseState() != nullptr)
        LoadHrvDisplay(LeadCount(), *CaseState(), *display, &calc);
    // Replaced even when no case was read: the old calculator goes, and Save() cannot write it
    // into another case.
    m_calc = std::move(calc);
    m_display = display;
    for (CHRVDotView* pane : m_panes)
        pane->SetDisplay(m_display);
    // One beat makes no interval, so the measures count as computed from two beats on.
    m_table->SetValues(m_display->results.params, m_display->caveats, m_display->beatCount > 1);
    wxString caveats;
    for (const std::string& key : HrvCaveatKeys(m_display->caveats))
        caveats += (caveats.empty() ? "* " : "\n* ") +
                   wxString::FromUTF8(FillHrvCaveat(g_language.GetString(key), m_display->duration_s));
    m_caveats->SetLabel(caveats);
    ShowSampleInfo();
    // A re-analysis keeps what the box holds (the view saved it first).
    if (!Host().IsReanalysing())
        SetConclusion(CaseState() != nullptr ? ReadHrvConclusion(*CaseState()) : std::string());
    // The caveats may now take more or fewer lines, which moves the rows above them.
    ContentPanel()->Layout();
}

void CHRVForm::ShowSampleInfo()
{
    const SYSTEMTIME& t = Host().CurrentCase().CheckTime;
    const HrvDisplay& d = *m_display;
    const wxString values[4][2] = {
        {ReviewText("IDS_TXT_125"), wxString::Format("%02d:%02d:%02d", t.wHour, t.wMinute, t.wSecond)},
        {ReviewText("IDS_TXT_126"), wxString::Format("%ds", d.summary.m_nSeconds)},
        {ReviewText("IDS_TXT_128"), wxString::Format("%d", d.beatCount)},
        {ReviewText("IDS_TXT_129"), wxString::Format("%d", d.summary.m_nMeanHR) + ReviewText("IDS_TXT_107")},
    };
    // The first two values are fixed texts, not read from the case; these four fill the labels
    // after the first four.
    const wxString more[4][2] = {
        {ReviewText("IDS_TXT_127"), "1000Hz"},
        {ReviewText("IDS_TXT_130"), "Wilson"},
        {ReviewText("IDS_TXT_HRV_NN"), wxString::Format("%d", d.nnCount)},
        {ReviewText("IDS_TXT_HRV_EXCLUDED"), wxString::Format("%d", d.excludedCount)},
    };
    for (size_t i = 0; i < 4; ++i) {
        m_info[i]->SetLabel(values[i][0] + ": " + values[i][1]);
        m_info[i + 4]->SetLabel(more[i][0] + ": " + more[i][1]);
    }
}

wxString CHRVForm::InfoText() const
{
    wxString text;
    for (const wxStaticText* label : m_info)
        text += label->GetLabel() + "\n";
    return text;
}

wxString CHRVForm::CaveatText() const
{
    return m_caveats->GetLabel();
}

bool CHRVForm::Save()
{
    // Nothing calculated means nothing to write, which counts as success so that the caller can go
    // on.
    if (!m_calc || CaseState() == nullptr)
        return true;
    std::string why;
    const CaseSaveOutcome saved = SaveHrvFile(*m_calc, *CaseState(), GetConclusion(), &why);
    if (saved != CaseSaveOutcome::Saved)
        WriteLog("HRV模块: the HRV results could not be written: " + why);
    return TellSaveOutcome(saved, why);
}

bool CHRVForm::GatherReport(ModuleReportJob& job, std::string& error)
{
    if (!m_display) {
        error = "no HRV results";
        return false;
    }
    // The drawing functions below hold shared pointers and copies instead of the form, so the job
    // can still draw after a new Load() or once the form is gone.
    const std::shared_ptr<const HrvDisplay> display = m_display;
    const PrintContext context = PageContext(Host(), job);
    const std::string conclusion = job.conclusion;
    job.pageCount = 1;
    job.drawPage = [display, context, conclusion](CReportDC& dc, const ReportRect& page, int) {
        CPrint<CReportDC> renderer(context);
        renderer.DrawHrvPage(&dc, page, *display, conclusion, false);
        return true;
    };
    // A bare pointer into the calculation, used in this call alone; the functions stored in the
    // job capture the shared pointer instead.
    const double* p = display->results.params;
    auto values = std::make_shared<HrvValues>();
    values->totalPower = p[kHrvTotalPower];
    values->lfPower = p[kHrvLF];
    values->hfPower = p[kHrvHF];
    values->lfHfRatio = p[kHrvLFHF];
    values->sdnn = p[kHrvSDNN];
    values->rmssd = p[kHrvRMSSD];
    job.hrvValues = values;
    job.aecg = true;

    // Own templates: the interpretation placeholders of the text elements
    // and the HRV boxes, from the shown calculation.
    const std::string templateName = SelfTemplateName();
    const int leads = LeadCount();
    // The strip is of the state the window read, kept while the job draws.
    const std::shared_ptr<const CCaseReadState> state = CaseState();
    const auto settings = std::make_shared<const CIniFile>(Host().ProgramFolder() + "Settings.ini");
    job.ownTemplate.fillBox = [display, conclusion, leads, templateName, state, settings](CReportGenerator& engine,
                                                                                          int element, int kind) {
        // The kind decides what the box gets: 0 the wave strip, 19 the conclusion and the lead
        // count, 9 .. 11 the measures and the interval series. Other kinds are left as the engine
        // has them.
        if (kind == 0) {
            if (state != nullptr)
                engine.SetBoxWavePrintInfo(element, HrvStripOf(*state, leads, *settings), 0);
            return;
        }
        HrvPrintParams params;
        if (kind == 19) {
            params.hrvText = conclusion;
            params.hrvPageValue1 = leads;
        } else if (kind == 9 || kind == 10 || kind == 11) {
            // Copies kHrvParamCount values, so hrvResults has to have room for that many.
            std::copy(display->results.params, display->results.params + kHrvParamCount, params.hrvResults.begin());
            params.rrCount = static_cast<int>(display->results.rr.size());
            params.rrSeries.assign(display->results.rr.begin(), display->results.rr.end());
            // A digit 1 anywhere in the template's name selects mode 1, so a name ending in 10
            // does too; without one it is mode 2.
            params.hrvDisplayMode = templateName.find('1') != std::string::npos ? 1 : 2;
        } else {
            return;
        }
        engine.SetBoxHrvParams(element, params, 0);
    };
    // The interpretation texts of HRVResult.ini and the norms' words.
    const auto ini = std::make_shared<const CIniFile>(Host().ProgramFolder() + "HRVResult.ini");
    job.ownTemplate.fillText = [display, ini](const std::string& text) {
        return FillHrvPlaceholders(text, display->results.params, *ini);
    };
    return true;
}

bool CHRVForm::ConclusionFits(const ModuleReportJob& job) const
{
    if (job.conclusion.empty())
        return true;
    // The diagnosis region of the built-in page, measured on a picture
    // surface of the page.
    const ReportRect page = ModulePageRect(job.paper);
    CPrint<CReportDC> renderer(PageContext(Host(), job));
    PageRegions regions {};
    renderer.LayoutPage(1, regions, nullptr, page, 12, 0);
    // The check runs as a drawing: a copy of the job gets a drawPage that measures the text and
    // paints nothing, while the caller's job keeps its own. The function captures local variables
    // by reference, so it must not be called after this method returns.
    ModuleReportJob probe = job;
    // Starts as true, so a preview that fails before it calls drawPage counts as fitting; its
    // error text is not passed on.
    bool fits = true;
    probe.drawPage = [&](CReportDC& dc, const ReportRect&, int) {
        fits = renderer.DiagnosisTextFits(&dc, regions[9], job.conclusion, 0) != 0;
        return true;
    };
    std::string error;
    DrawModuleReportPreview(probe, 20, error);
    return fits;
}

// --- the view ----------------------------------------------------------------

void CHRVView::CreateWindows(wxWindow* frame)
{
    CModuleHost* host = Host();
    const ModuleDescriptor* module = Module();
    // Leaves m_form null, which LoadData() and SaveData() test before they use it.
    if (host == nullptr || module == nullptr)
        return;
    m_form = new CHRVForm(frame, *host, *module, ModuleDocument()->LeadCount());
    if (wxSizer* sizer = frame->GetSizer())
        sizer->Add(m_form, 1, wxEXPAND);
    // Counterpart of ReleaseWordDialog() in the form's destructor.
    m_form->PlaceWordDialog();
}

void CHRVView::LoadData()
{
    if (m_form != nullptr)
        m_form->Load();
}

void CHRVView::SaveData()
{
    if (m_form == nullptr)
        return;
    // The result is dropped here because Save() has already logged a failure and passed the
    // outcome to TellSaveOutcome().
    m_form->Save();
}
