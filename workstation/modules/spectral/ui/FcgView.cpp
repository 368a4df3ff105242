/*
 * Drives the FCG module window from loading a case to saving and printing it, with the calculation
 * and view state kept in one CFcgSpectra that the view lends to the form and the form to its four
 * tabs. CreateWindows builds the form, and LoadData then prepares the calculation, restores the
 * saved view, reads the pair's spectra and passes the axis angle to the wheel. Tabs report changes
 * through callbacks that repaint all of them, as they draw from the same state. Saving and report
 * building need the calculation that loading creates: without it SaveData has nothing to do and
 * GatherReport fails.
 */
#include "workstation/modules/spectral/ui/FcgView.h"

#include "workstation/core/CLanguage.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/core/ui/CDrawnTexts.h"
#include "workstation/modules/common/ui/CModuleDoc.h"
#include "workstation/modules/common/ui/CModuleHost.h"
#include "workstation/modules/spectral/FcgPages.h"
#include "workstation/modules/spectral/FcgViewState.h"
#include "workstation/report/CRasterSurface.h"
#include "workstation/report/CReportGenerator.h"
#include "workstation/reportpages/CPrint.h"
#include "workstation/reportpages/FcgBoxes.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

constexpr double kPi = 3.14159265358979323846;

// An empty lookup falls back to the English text, so a missing translation never leaves a blank
// label. Both strings are taken as UTF-8.
wxString FcgText(const char* key, const char* english)
{
    const std::string text = g_language.GetString(key);
    return wxString::FromUTF8(text.empty() ? english : text);
}

bool FileExists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

} // namespace

// The cardiac-axis wheel: the frontal plane's circle with its degree
// marks, the QRS axis as a blue ray with an arc from 0 degrees, and its
// value (0 .. 360 with the setting SetAxis) beside the circle.
class CFcgAxisWheel : public wxWindow, public CDrawnTexts {
public:
    // At 112 pixels Radius gives 112 / 2 - 14 = 42, just its upper limit, so a taller wheel would
    // only gain empty space.
    static constexpr int kHeight_px = 112;

    explicit CFcgAxisWheel(wxWindow* parent) : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(-1, kHeight_px))
    {
        // wxAutoBufferedPaintDC requires this style; Draw then has to paint the whole background
        // itself.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        // As wide as the circle and the widest value beside it need.
        wxClientDC dc(this);
        dc.SetFont(ValueFont());
        int texts = dc.GetTextExtent(Caption()).x;
        // The minimum width is set only once, so it must also hold for later angles and a changed
        // axis setting. Both settings are measured at about -180 and +180 degrees, where sign and
        // three digits make the text long.
        for (const bool setAxis : {false, true})
            for (const double angle_rad : {-3.14, 3.14})
                texts = std::max(texts, dc.GetTextExtent(ValueText(angle_rad, setAxis)).x);
        SetMinSize(wxSize(TextLeft(Radius(kHeight_px)) + texts + 6, kHeight_px));
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxAutoBufferedPaintDC dc(this);
            Draw(dc);
        });
    }
    // Takes radians. NaN or infinity becomes 0, because Draw converts the cosine and sine to int,
    // which is undefined for such values.
    void SetAngle(double angle_rad)
    {
        m_angle = std::isfinite(angle_rad) ? angle_rad : 0.0;
        Refresh();
    }

private:
    // Leaves 14 pixels above and below the circle for the degree labels, within 10 to 42: a height
    // of 60 gives 16, a height of 40 gives 10 instead of 6.
    static int Radius(int height) { return std::max(10, std::min(height / 2 - 14, 42)); }
    // The 32 pixels left of the circle hold the 180 label, whose centre Draw puts at cx - r - 16,
    // which is x = 16 for every radius.
    static int CentreX(int radius) { return 12 + radius + 20; }
    static int TextLeft(int radius) { return CentreX(radius) + radius + 28; }
    static wxFont ValueFont() { return wxFont(wxFontInfo(wxSize(0, 14)).Family(wxFONTFAMILY_SWISS).Bold()); }
    static wxString Caption() { return FcgText("IDS_TXT_169", "QRS axis:"); }
    // Uses the formatter of the printed page, so wheel and report write the same angle alike. The
    // constructor measures with this function too, so a longer text also widens the wheel.
    static wxString ValueText(double angle_rad, bool setAxis)
    {
        return wxString::FromUTF8(CPrint<CReportDC>::FcgAxisText(angle_rad, setAxis) +
                                  g_language.GetString("IDS_TXT_026"));
    }

    void Draw(wxDC& dc)
    {
        ForgetDrawnTexts();
        dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
        dc.Clear();
        const wxSize size = GetClientSize();
        const int r = Radius(size.y);
        const int cx = CentreX(r), cy = size.y / 2;
        // Read at each paint, so a changed setting shows at the next repaint without a new
        // SetAngle.
        const bool setAxis = CSystemSettingStore::SetAxis != 0;
        dc.SetPen(wxPen(wxColour(90, 90, 90)));
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.DrawCircle(cx, cy, r);
        dc.DrawLine(cx - r, cy, cx + r, cy);
        dc.DrawLine(cx, cy - r, cx, cy + r);
        dc.SetFont(wxFont(wxFontInfo(wxSize(0, 11)).Family(wxFONTFAMILY_SWISS)));
        dc.SetTextForeground(*wxBLACK);
        // Centres the text on the given point, so the offsets below are distances from the circle
        // to the middle of a label.
        const auto label = [&](const wxString& text, int x, int y) {
            const wxSize e = dc.GetTextExtent(text);
            DrawKeptText(dc, text, x - e.x / 2, y - e.y / 2);
        };
        label("0", cx + r + 8, cy);
        label(setAxis ? "270" : "-90", cx, cy - r - 7);
        label("+90", cx, cy + r + 7);
        label(wxString::FromUTF8(setAxis ? "180"
                                         : "\xC2\xB1"
                                           "180"),
              cx - r - 16, cy);
        // The axis: screen y points down, so positive angles turn clockwise.
        const int ax = cx + static_cast<int>(std::cos(m_angle) * r), ay = cy + static_cast<int>(std::sin(m_angle) * r);
        dc.SetPen(wxPen(wxColour(0, 0, 255), 2));
        dc.DrawLine(cx, cy, ax, ay);
        // With SetAxis a negative angle is drawn the long way round: -90 degrees becomes an arc of
        // 270. The smaller radius, 5 instead of 10 pixels for r = 42, sets it apart from the arc
        // of a positive angle.
        const int ar = setAxis && m_angle < 0 ? r / 8 : r / 4;
        const wxPoint p(cx + static_cast<int>(std::cos(m_angle) * ar), cy + static_cast<int>(std::sin(m_angle) * ar));
        const wxPoint q(cx + ar, cy);
        dc.SetPen(wxPen(wxColour(0, 0, 255), 1));
        // DrawArc fills its sector with the current brush; a solid one would cover the cross lines
        // and part of the axis ray.
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        // wxDC arcs run counter-clockwise on the screen, as the page's do.
        if (m_angle > 0 || setAxis)
            dc.DrawArc(p, q, wxPoint(cx, cy));
        else if (m_angle < 0)
            dc.DrawArc(q, p, wxPoint(cx, cy));
        dc.SetFont(ValueFont());
        DrawKeptText(dc, Caption(), TextLeft(r), cy - 18);
        DrawKeptText(dc, ValueText(m_angle, setAxis), TextLeft(r), cy + 2);
    }

    // In radians and always finite; 0 until the first SetAngle.
    double m_angle = 0.0;
};

// --- The form ----------------------------------------------------------------

CFcgForm::CFcgForm(wxWindow* parent, CModuleHost& host, const ModuleDescriptor& module, int leadCount,
                   const ModuleFormOptions& options, CFcgSpectra& spectra)
    : CModuleFormView(parent, host, module, leadCount, options), m_spectra(spectra)
{
    wxPanel* content = ContentPanel();
    content->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
    m_notebook = new wxNotebook(content, kIdTabs);
    // The order is fixed: the index is also the tab number given to CFcgTabView, the place in
    // m_tabs and the row of kStatus in OnTabChanged.
    static const char* const kTabKeys[4][2] = {{"IDS_TXT_073", "Lead scores"},
                                               {"IDS_TXT_074", "Lead pair"},
                                               {"IDS_TXT_075", "Limb leads"},
                                               {"IDS_TXT_076", "Chest leads"}};
    for (int tab = 0; tab < 4; ++tab) {
        // The notebook is the parent and destroys the views; m_tabs only points to them.
        auto* view = new CFcgTabView(m_notebook, m_spectra, tab);
        view->onScoresChanged = [this] { RefreshTabs(); };
        view->onPairChanged = [this] { RefreshTabs(); };
        m_tabs[static_cast<size_t>(tab)] = view;
        m_notebook->AddPage(view, FcgText(kTabKeys[tab][0], kTabKeys[tab][1]), tab == 0);
    }
    // Bound after the pages are added, so a selection event sent while adding them does not reach
    // OnTabChanged during construction.
    m_notebook->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, &CFcgForm::OnTabChanged, this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_notebook, 1, wxEXPAND | wxALL, 2);
    content->SetSizer(sizer);
    // The wheel and the findings command head the right-hand column, as the
    // axis picture heads it in the dialog: the tabs keep the form's height.
    m_wheel = new CFcgAxisWheel(CommandColumn());
    m_findings = new wxButton(CommandColumn(), kIdFindings, FcgText("IDS_FCG_FINDINGS", "Findings to conclusion"));
    m_findings->SetToolTip(
        FcgText("IDS_FCG_FINDINGS_TIP", "Replace the conclusion by the finding of the current scores"));
    m_findings->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { TakeFindings(); });
    AddAboveCommands(m_wheel, wxEXPAND | wxALL);
    AddAboveCommands(m_findings, wxEXPAND | wxALL);
}

// The first load of a form makes a new calculation even if the shared state still holds one; later
// loads keep the object and only give it the current case state. The order matters: the saved view
// is restored after Init and Analyse, and the popup items and pair spectra depend on the lead pair
// it leaves.
void CFcgForm::LoadData(bool reanalysing)
{
    const bool first = !m_loaded;
    m_loaded = true;
    // Every load reads the state the view read: the lead pairs chosen later
    // are transformed from it too.
    if (!m_spectra.calc || first)
        m_spectra.calc = std::make_unique<CCalcFcg>(LeadCount(), CaseState());
    else
        m_spectra.calc->UseCase(CaseState());
    CCalcFcg& calc = *m_spectra.calc;
    calc.Init(LeadCount());
    m_spectra.parameterFile = calc.HasParamFile();
    calc.Analyse();
    // Without a readable header no saved view is applied, and the load goes on.
    FcgParamHeader header;
    if (calc.ReadParamHeader(header))
        fcg_view::RestoreSavedView(calc, header);
    // The lowest bit of an item is the sign, which starts at 0 here. Chest leads count from 6, so
    // lead 10 gives item 8, while limb lead 1 gives item 2.
    m_spectra.limbItem = 2 * calc.m_nLeadB;
    m_spectra.chestItem = 2 * (calc.m_nLeadA - 6);
    // The curves need the pair's full spectra only; a lead chosen later is
    // transformed when it is chosen.
    m_spectra.spectraRead = calc.LoadPairSpectra();
    // Opened, the plots show the whole of every spectrum (a saved zoom
    // could cut the peaks off).
    if (first) {
        // Both values must be set before FitScaleToRows, which starts from the opening scale. A
        // later load leaves them alone, so a zoom chosen by the user does not turn back into a
        // fitted scale.
        m_spectra.scaleFollowsSize = true;
        m_spectra.openedScale = calc.m_dScale;
        m_tabs[2]->FitScaleToRows();
    }
    m_readError.clear();
    if (!m_spectra.spectraRead) {
        // Spectra of samples that could not be read would be zeros that look
        // like a flat recording: nothing is computed, and the user is told.
        m_readError =
            FcgText("IDS_TXT_433", "The ECG samples of this case cannot be read for the FCG spectra.").utf8_string();
        WriteLog("FCG模块: " + m_readError);
        // A set onAsk takes the message at once. Otherwise the box waits for CallAfter, because a
        // modal box here would run its own event loop while the form is only half loaded.
        if (onAsk)
            onAsk(wxString::FromUTF8(m_readError), wxOK | wxICON_ERROR);
        else
            CallAfter([this] { wxMessageBox(wxString::FromUTF8(m_readError), "Corvella", wxOK | wxICON_ERROR, this); });
    }
    // Converted from degrees, so 90 becomes about 1.571. The value is kept because GatherReport
    // prints the same axis.
    m_axisAngle_rad = calc.ReadMeasureAngle() * kPi / 180.0;
    m_wheel->SetAngle(m_axisAngle_rad);
    // The stored text: on opening always, after a re-analysis only when the
    // findings are the analysis's to write.
    if (first || (reanalysing && CSystemSettingStore::SetFcgCondition != 0)) {
        // The text ends at its first zero byte; without one, find returns npos and substr keeps it
        // all. A missing case state gives an empty conclusion.
        std::string text = CaseState() != nullptr ? ReadFcgFindingText(*CaseState()) : std::string();
        SetConclusion(text.substr(0, text.find('\0')));
    }
    m_findings->Enable(CSystemSettingStore::SetFcgCondition != 0);
    RefreshTabs();
}

// Returns true only if the word dialog was released and the case was saved. A failed release does
// not stop the save, and the outcome is passed to TellSaveOutcome on success as well.
bool CFcgForm::SaveData()
{
    if (!m_spectra.calc)
        return true;
    bool saved = ReleaseWordDialog();
    // The view's parameters and the conclusion go in place together, onto
    // the case the window read.
    std::string why;
    const CaseSaveOutcome outcome = m_spectra.calc->SaveViewAndConclusion(GetConclusion(), &why);
    if (outcome != CaseSaveOutcome::Saved) {
        WriteLog("FCG模块: the parameters and the conclusion of case " + Host().CurrentCase().CaseID +
                 " are not saved: " + why);
        saved = false;
    }
    TellSaveOutcome(outcome, why);
    return saved;
}

void CFcgForm::TakeFindings()
{
    if (m_spectra.calc)
        SetConclusion(m_spectra.calc->FindingsText(g_language));
}

// An index outside 0 to 3 is ignored. The tab is read back from the notebook, since selecting the
// current one sends no event and a change may be refused.
void CFcgForm::SelectTab(int tab)
{
    if (tab >= 0 && tab < 4 && tab != m_notebook->GetSelection())
        m_notebook->SetSelection(static_cast<size_t>(tab));
    m_tab = m_notebook->GetSelection();
    UpdatePrintStyleButton();
}

void CFcgForm::OnTabChanged(wxBookCtrlEvent& event)
{
    m_tab = event.GetSelection();
    // Pages A and B have template folders of their own.
    UpdatePrintStyleButton();
    static const char* const kStatus[4][2] = {
        {"IDS_TXT_079", "Scores of the leads; red lamps: abnormal"},
        {"IDS_TXT_078", "Click the coloured boxes to choose the lead pair"},
        {"IDS_TXT_077", "Drag the orange marker; left click zooms in, right out"},
        {"IDS_TXT_077", "Drag the orange marker; left click zooms in, right out"}};
    // The selection is -1 when the notebook has no current page, which must not index the tables.
    if (m_tab >= 0 && m_tab < 4) {
        if (wxFrame* main = Host().MainWindow(); main != nullptr && main->GetStatusBar() != nullptr)
            main->SetStatusText(FcgText(kStatus[m_tab][0], kStatus[m_tab][1]));
        m_tabs[static_cast<size_t>(m_tab)]->Refresh();
    }
    // Lets the notebook's own handling of the page change run too.
    event.Skip();
}

void CFcgForm::RefreshTabs()
{
    for (CFcgTabView* view : m_tabs)
        view->Refresh();
}

// Part 1 is page B and any other part page A. Without a calculation it sets the error text and
// leaves the job unchanged.
bool CFcgForm::GatherReport(ModuleReportJob& job, std::string& error)
{
    if (!m_spectra.calc) {
        error = "no FCG analysis";
        return false;
    }
    const bool pageB = job.part == 1;
    FcgPageData page;
    page.parameterFile = m_spectra.parameterFile;
    // Spectra are asked for only on page B, and only if they were read, so a failed read does not
    // print as curves.
    FillFcgPage(page, *m_spectra.calc, pageB && m_spectra.spectraRead);
    FcgPrintInputs in = MakeFcgPrintInputs(page);
    // These three fields must be set before the two callbacks below take their copies of the
    // inputs.
    in.axisAngle_rad = m_axisAngle_rad;
    in.findingsText = job.conclusion;
    in.physicianName = job.info.PhysicianName;
    PrintContext context = ModulePageContext(job);
    context.programDir = Host().ProgramFolder();
    job.pageCount = 1;
    // Both callbacks capture by value, because they run after this function has returned and its
    // locals are gone.
    job.ownTemplate.fillBox = [params = MakeFcgBoxParams(in)](CReportGenerator& engine, int element, int) {
        engine.SetBoxFcgParams(element, params, 0);
    };
    job.drawPage = [in, context, pageB](CReportDC& dc, const ReportRect& rect, int) {
        CPrint<CReportDC> print(context);
        print.DrawFcgPage(&dc, rect, pageB, in);
        return true;
    };
    return true;
}

// Only page A with a conclusion is measured; other jobs count as fitting, and so does one whose
// picture cannot be created, so a failed measurement does not report an overlong text.
bool CFcgForm::ConclusionFits(const ModuleReportJob& job) const
{
    if (job.part != 0 || job.conclusion.empty())
        return true;
    // Measured on a picture of a fifth of the page, as the page lays it out.
    const ReportRect page = ModulePageRect(job.paper);
    CRasterSurface dc;
    if (!dc.Create(page.Width() / 5, page.Height() / 5))
        return true;
    // The window keeps the full page's units while the viewport has the picture's pixels: a page
    // of 2100 by 2970 units is laid out unchanged on 420 by 594 pixels.
    dc.SetMapMode(kMapIsotropic);
    dc.SetWindowExt(page.Width(), page.Height());
    dc.SetViewportExt(dc.Width(), dc.Height());
    PrintContext context = PrintContextFromStore();
    context.currentCase = job.info;
    CPrint<CReportDC> print(context);
    PageRegions regions {};
    print.LayoutPage(3, regions, nullptr, page, 12, 0);
    return print.DiagnosisTextFits(&dc, regions[3], job.conclusion, 0) == 1;
}

// --- The view ----------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(CFcgView, CModuleView);

// Without host, module or document no form is made, which is why the methods below check m_form.
// The form is a child of the frame but keeps a reference to m_spectra, so the view's state must
// outlive it.
void CFcgView::CreateWindows(wxWindow* frame)
{
    CModuleHost* host = Host();
    const ModuleDescriptor* module = Module();
    CModuleDoc* doc = ModuleDocument();
    if (host == nullptr || module == nullptr || doc == nullptr)
        return;
    WriteLog("\r\n********FCG模块*************");
    m_form = new CFcgForm(frame, *host, *module, doc->LeadCount(), ModuleFormOptions {true, module->showsSend, true},
                          m_spectra);
    if (wxSizer* sizer = frame->GetSizer())
        sizer->Add(m_form, 1, wxEXPAND);
    // Runs from the event loop, after the present call has finished. Queued on the form itself,
    // the call is dropped if the form is destroyed first.
    m_form->CallAfter([form = m_form] { form->PlaceWordDialog(); });
}

void CFcgView::LoadData()
{
    if (m_form != nullptr)
        m_form->LoadData(Host() != nullptr && Host()->IsReanalysing());
}

// The result is not passed on; the form has already logged a failed save and handed its outcome to
// TellSaveOutcome.
void CFcgView::SaveData()
{
    if (m_form != nullptr)
        m_form->SaveData();
}

CModuleFormView* CFcgView::CaseForm() const
{
    return m_form;
}
