/*
 * Builds the form of an analysis module, with the module's panes on the left and a command column
 * on the right, and runs the column's commands. Preview, print, electronic report and send each
 * start from MakeReportJob, which gathers settings, case and conclusion into one job; all but the
 * preview then ask ConfirmConclusion before anything is made. Terms reach the conclusion through
 * OnTermSelected, whether from the glossary list or from the term dialog, which the host owns and
 * this form only borrows. The chosen report template is kept in the program folder and read again
 * for each job.
 */
#include "workstation/modules/common/ui/CModuleFormView.h"

#include "workstation/controls/ui/CGlossaryCombo.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/core/UserMessages.h"
#include "workstation/core/ui/ButtonLabels.h"
#include "workstation/core/ui/TreePosWindows.h"
#include "workstation/core/ui/UserMessageEvent.h"
#include "workstation/modules/common/ui/CModuleHost.h"
#include "workstation/modules/common/ui/CModulePreview.h"
#include "workstation/report/CPrinterDC.h"
#include "workstation/report/PrinterChoice.h"
#include "workstation/report/ReportExportSupport.h"
#include "workstation/report/TermSelection.h"
#include "workstation/report/ui/CSelWord.h"
#include "workstation/reportpages/ReportFiles.h"
#include "workstation/review/PrintStyle.h"
#include "workstation/review/ui/ReviewTexts.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/docview.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

namespace {

using Store = CSystemSettingStore;

// The command column's width where the form has room for it, and its share
// of a narrower form: below that it gives way to the module's panes, down
// to what its own buttons need.
constexpr int kCommandColumnWidth_px = 290;
// With 29 percent the column reaches its full 290 px at a form width of 1000; a form of 800 gives
// it 232.
constexpr int kCommandColumnShare_percent = 29;
// A floor for the conclusion's minimum height only; the box grows with the column.
constexpr int kConclusionLeastHeight_px = 72;

// Why a report is not made: a change of the case since the window read it
// in the user's words, else `error`.
std::string NotMadeReason(CaseSaveOutcome outcome, const std::string& error)
{
    const std::string reason = CaseRefusalReason(outcome);
    return reason.empty() ? error : reason;
}

} // namespace

// An outcome with a text of its own is told here in a box. A plain failure has none and goes to
// the host with `why`. Only Saved returns true, so a caller can go on only after a real save.
bool CModuleFormView::TellSaveOutcome(CaseSaveOutcome outcome, const std::string& why)
{
    const char* key = CaseSaveRefusalKey(outcome);
    if (*key != '\0')
        Ask(wxString::FromUTF8(g_language.GetString(key)), wxOK | wxICON_WARNING);
    else if (outcome == CaseSaveOutcome::Failed)
        m_host.CaseNotSaved(why);
    return outcome == CaseSaveOutcome::Saved;
}

CModuleFormView::CModuleFormView(wxWindow* parent, CModuleHost& host, const ModuleDescriptor& module, int leadCount,
                                 const ModuleFormOptions& options)
    : wxPanel(parent, wxID_ANY), m_host(host), m_module(module), m_leadCount(leadCount),
      m_columnShare_percent(kCommandColumnShare_percent)
{
    m_content = new wxPanel(this, wxID_ANY);
    m_column = new wxPanel(this, wxID_ANY);
    CreateCommandColumn(m_column, options);
    // Measured once the buttons exist, as ColumnWidth never goes below it. The width passed below
    // is 290 * 100 / 29 + 100 = 1100; 29 percent of that is 319, which is capped at 290, so the
    // column starts at its full width or at what its buttons need.
    m_columnNeeds_px = m_column->GetSizer()->CalcMin().x;
    // Until the form has its size, as wide as where it has room.
    m_column->SetMinSize(wxSize(ColumnWidth(kCommandColumnWidth_px * 100 / kCommandColumnShare_percent + 100), -1));
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(m_content, 1, wxEXPAND);
    sizer->Add(m_column, 0, wxEXPAND | wxLEFT, 4);
    SetSizer(sizer);
    // This handler runs before the sizer's layout, so the new column width already counts in the
    // same pass. The minimum size is touched only when it differs.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        const int width = ColumnWidth(event.GetSize().x);
        if (m_column->GetMinSize().x != width)
            m_column->SetMinSize(wxSize(width, -1));
        event.Skip(); // the sizer lays the form out
    });

    Bind(
        EVT_USER_MESSAGE,
        [this](CUserMessageEvent& event) {
            // The event carries the address of the sender's string, which is read here during the
            // call and not kept. A null address adds nothing.
            if (const auto* chosen = reinterpret_cast<const std::string*>(event.WParam()))
                OnTermSelected(*chosen);
            event.SetResult(0);
        },
        WM_TERM_SELECTED);
    m_wordDialog = host.WordDialog();
}

CModuleFormView::~CModuleFormView()
{
    // The term dialog outlives the module: it must not keep sending here.
    if (CSelWord* dialog = m_wordDialog.get(); dialog != nullptr && dialog->Receiver() == this) {
        // Reached only while this form is still the receiver; a dialog that another window has
        // taken over stays as it is.
        dialog->Hide();
        dialog->SetReceiver(nullptr);
    }
}

// m_aboveCommands is the insert position and grows by one per call, so added windows stand in the
// order of the calls, all above the conclusion and report boxes. The column's need is measured
// again because the new window may be wider than the buttons.
void CModuleFormView::AddAboveCommands(wxWindow* window, int flags)
{
    wxSizer* sizer = m_column->GetSizer();
    sizer->Insert(m_aboveCommands++, window, 0, flags, 2);
    m_columnNeeds_px = sizer->CalcMin().x;
    m_column->SetMinSize(wxSize(ColumnWidth(GetSize().x), -1));
    Layout();
}

// The new share takes effect at once for the present form width and again at each later resize.
void CModuleFormView::SetCommandColumnShare(int percent)
{
    m_columnShare_percent = percent;
    m_column->SetMinSize(wxSize(ColumnWidth(GetSize().x), -1));
    Layout();
}

// The share of the form is capped at 290 px, and the column's own need wins over both. At 29
// percent a form of 1200 px gives 348, cut to 290; one of 800 gives 232, but 250 if the buttons
// need 250.
int CModuleFormView::ColumnWidth(int formWidth) const
{
    return std::max(m_columnNeeds_px, std::min(kCommandColumnWidth_px, formWidth * m_columnShare_percent / 100));
}

// The English text stands in when the language has no text for the key, so a missing translation
// never leaves a button or box blank.
wxString CModuleFormView::Text(const char* key, const char* english) const
{
    const std::string text = g_language.GetString(key);
    return wxString::FromUTF8(text.empty() ? english : text);
}

// Fills the column from top to bottom: conclusion box, report buttons, close button. The parts
// left out by the options or the module keep null members, which the command methods test before
// use.
void CModuleFormView::CreateCommandColumn(wxWindow* column, const ModuleFormOptions& options)
{
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    const auto button = [&](wxWindow* parent, int id, const char* key, const char* english) {
        auto* made = new wxButton(parent, id, Text(key, english), wxDefaultPosition, wxSize(-1, -1), wxBU_EXACTFIT);
        KeepRoomAroundLabel(made);
        return made;
    };
    if (options.conclusion) {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, column, Text("IDS_MODULE_CONCLUSION", "Conclusion"));
        wxWindow* owner = box->GetStaticBox();
        m_conclusion =
            new wxTextCtrl(owner, kIdConclusion, wxString(), wxDefaultPosition, wxSize(-1, 160), wxTE_MULTILINE);
        // The same limit bounds AppendSelectedTerms in OnTermSelected, so typed and inserted text
        // obey one length.
        LimitTextLength(m_conclusion, kMaxConclusionChars);
        box->Add(m_conclusion, 1, wxEXPAND | wxALL, 2);
        m_terms = new CGlossaryCombo(owner, kIdTerms, m_host.ProgramFolder());
        m_terms->LoadGlossary();
        // The text and the terms take the column's width; the buttons set it.
        // The text takes the column's height left over, a few lines at least.
        m_conclusion->SetMinSize(wxSize(1, kConclusionLeastHeight_px));
        m_terms->SetMinSize(wxSize(1, -1));
        box->Add(m_terms, 0, wxEXPAND | wxALL, 2);
        auto* terms = new wxGridSizer(2, 2, 2, 2);
        wxButton* insert = button(owner, kIdInsert, "IDS_TXT_INSERTTERM", "Insert");
        wxButton* clear = button(owner, kIdClear, "IDS_MODULE_CLEAR", "Clear");
        wxButton* edit = button(owner, kIdEditDictionary, "IDS_TXT_EDITTERMS", "Edit");
        wxButton* tree = button(owner, kIdDictionary, "IDS_TXT_WORDTREE", "Phrases");
        for (wxButton* b : {insert, clear, edit, tree})
            terms->Add(b, 0, wxEXPAND);
        box->Add(terms, 0, wxEXPAND | wxALL, 2);
        sizer->Add(box, 1, wxEXPAND | wxALL, 2);
        insert->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnInsertString(); });
        clear->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnClear(); });
        edit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnEditDictionary(); });
        tree->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnShowTermDialog(); });
    } else {
        // Takes the height the conclusion box would have used, which keeps the report buttons at
        // the bottom of the column.
        sizer->AddStretchSpacer(1);
    }

    auto* report = new wxStaticBoxSizer(wxVERTICAL, column, Text("IDS_MODULE_REPORT", "Report"));
    wxWindow* owner = report->GetStaticBox();
    auto* grid = new wxGridSizer(2, 2, 2, 2);
    wxButton* preview = button(owner, kIdPreview, "IDS_TXT_PREVIEW", "Preview");
    wxButton* print = button(owner, kIdPrint, "IDS_TXT_PRINT", "Print");
    grid->Add(preview, 0, wxEXPAND);
    grid->Add(print, 0, wxEXPAND);
    preview->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPreview(); });
    print->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPrint(); });
    // The style menu only where the module has templates of its own.
    const bool templates = std::any_of(m_module.parts.begin(), m_module.parts.end(),
                                       [](const ModuleReportPart& p) { return !p.templateFolder.empty(); });
    if (templates) {
        m_printStyle = button(owner, kIdPrintStyle, "IDS_TXT_PRINTSTYLE", "Style");
        grid->Add(m_printStyle, 0, wxEXPAND);
        m_printStyle->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnPrintStyleMenu(); });
    }
    // Both must agree: the options can hide Send for a module that has it, but cannot add it to
    // one that has not.
    if (options.send && m_module.HasSend()) {
        wxButton* send = button(owner, kIdSend, "IDS_MODULE_SEND", "Send");
        grid->Add(send, 0, wxEXPAND);
        send->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSend(); });
    }
    report->Add(grid, 0, wxEXPAND | wxALL, 2);
    sizer->Add(report, 0, wxEXPAND | wxALL, 2);
    if (options.close) {
        wxButton* close = button(column, kIdClose, "IDS_TXT_CLOSE", "Close");
        sizer->Add(close, 0, wxALIGN_RIGHT | wxALL, 4);
        // Closing deletes this form: it runs after the button's event.
        close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { CallAfter([this] { OnCloseCommand(); }); });
    }
    column->SetSizer(sizer);
    // Comes after SetSizer because hiding the style button lays out the column again, which needs
    // the sizer in place.
    UpdatePrintStyleButton();
}

// A form without a conclusion field gives an empty conclusion, so the report and send code need no
// case of their own for it.
std::string CModuleFormView::GetConclusion() const
{
    return m_conclusion != nullptr ? m_conclusion->GetValue().utf8_string() : std::string();
}

void CModuleFormView::SetConclusion(const std::string& text)
{
    // ChangeValue, unlike SetValue, sends no text event, so a text set by the program is not taken
    // for typing.
    if (m_conclusion != nullptr)
        m_conclusion->ChangeValue(wxString::FromUTF8(text));
}

// A set onAsk answers in place of the message box, which lets a caller run the form without one.
// The box returns wxYES, wxOK or wxNO while callers compare with wxID_ values, hence the
// translation; any other answer becomes wxID_CANCEL.
int CModuleFormView::Ask(const wxString& text, long style)
{
    if (onAsk)
        return onAsk(text, style);
    const int answer = wxMessageBox(text, "Corvella", style, this);
    return answer == wxYES ? wxID_YES : answer == wxOK ? wxID_OK : answer == wxNO ? wxID_NO : wxID_CANCEL;
}

void CModuleFormView::OnInsertString()
{
    if (m_terms == nullptr || m_conclusion == nullptr)
        return;
    // The use of a term is counted only if it really went into the conclusion; the glossary is
    // saved in either case.
    const std::string term = m_terms->GetSelectedText();
    if (term.empty())
        return;
    // A term that does not fit the 1000 characters is dropped silently.
    if (OnTermSelected(term))
        m_terms->CountUse(m_terms->GetSelection());
    m_terms->SaveGlossary();
}

void CModuleFormView::OnClear()
{
    SetConclusion(std::string());
}

void CModuleFormView::OnEditDictionary()
{
    if (m_terms == nullptr)
        return;
    // The dialog's result is not looked at: the list is loaded again after OK and Cancel alike, so
    // it follows whatever the dialog wrote.
    CEditTermDlg dialog(nullptr, m_host.ProgramFolder());
    dialog.ShowModal();
    m_terms->LoadGlossary();
}

void CModuleFormView::OnShowTermDialog()
{
    CSelWord* dialog = m_wordDialog.get();
    // A dialog already on screen keeps its receiver; only a hidden one is turned to this form.
    if (dialog == nullptr || dialog->IsShown())
        return;
    // The receiver is set before the dialog shows, so that no choice made in it can go to an
    // earlier window.
    dialog->SetReceiver(this);
    dialog->Show();
}

// The one way by which chosen terms enter the conclusion. The terms are added to a copy of the
// text, so when they do not fit, the field stays as it was and false tells OnInsertString not to
// count the use.
bool CModuleFormView::OnTermSelected(const std::string& chosen)
{
    if (m_conclusion == nullptr)
        return false;
    std::string text = m_conclusion->GetValue().utf8_string();
    if (!AppendSelectedTerms(text, chosen, kMaxConclusionChars))
        return false;
    m_conclusion->ChangeValue(wxString::FromUTF8(text));
    return true;
}

// Places the borrowed dialog beside this form and loads its terms; it neither shows the dialog nor
// makes this form its receiver, which OnShowTermDialog does.
void CModuleFormView::PlaceWordDialog()
{
    CSelWord* dialog = m_wordDialog.get();
    if (dialog == nullptr || m_conclusion == nullptr)
        return;
    // Left of the command column, as high as the form.
    const wxRect form = GetScreenRect();
    // The dialog keeps its width. With the form's right edge at 1400, a column of 290 and a dialog
    // of 300, its left edge comes to 1400 - 290 - 300 = 810.
    const int width = dialog->GetSize().x;
    dialog->SetSize(form.GetRight() - m_column->GetSize().x - width, form.y, width, form.height);
    // Restored after SetSize, so that the computed place does not overwrite what the module's file
    // brings back.
    if (!m_module.treePosFile.empty())
        RestoreWindowTreePos(m_host.ProgramFolder() + m_module.treePosFile, dialog);
    // The file name comes from the language texts, so each language can have its own word tree. A
    // text that is not a plain file name leaves the tree unloaded.
    const std::string termFile = g_language.GetString("IDS_TXT_FILENAME");
    if (IsPlainFileName(termFile))
        dialog->LoadWordTree(m_host.ProgramFolder() + termFile, Store::WordTreeExpand, Store::WordTreeOrder);
}

// Counterpart of PlaceWordDialog, writing the same file that it restores from. False means only
// that this file could not be written; having no dialog or no file to write counts as success.
bool CModuleFormView::ReleaseWordDialog()
{
    CSelWord* dialog = m_wordDialog.get();
    if (dialog == nullptr)
        return true;
    dialog->Hide();
    if (dialog->Receiver() == this)
        dialog->SetReceiver(nullptr);
    return m_module.treePosFile.empty() || SaveWindowTreePos(m_host.ProgramFolder() + m_module.treePosFile, dialog);
}

// The choice is kept by lead count and by the key of the present report part, so two parts of one
// module can use different templates. An empty name means the system template.
std::string CModuleFormView::SelfTemplateName() const
{
    const ModuleReportPart* part = m_module.Part(ReportPart());
    if (part == nullptr)
        return std::string();
    return LoadTemplateChoice(m_host.ProgramFolder(), m_leadCount, part->selfReportKey, part->templateFolder);
}

// Lists the folder anew at each call, so templates added or removed while the form is open are
// noticed at the next call.
std::vector<std::string> CModuleFormView::TemplateFiles() const
{
    const ModuleReportPart* part = m_module.Part(ReportPart());
    if (part == nullptr || part->templateFolder.empty())
        return {};
    return ListReportTemplates(m_host.ProgramFolder(), part->templateFolder);
}

void CModuleFormView::UpdatePrintStyleButton()
{
    if (m_printStyle == nullptr)
        return;
    // With no template files there is nothing to choose from, so the button goes. The test below
    // spares the column a layout when nothing changes.
    const bool show = !TemplateFiles().empty();
    if (m_printStyle->IsShown() == show)
        return;
    m_printStyle->Show(show);
    // The button sits in the report box of the command column.
    if (wxWindow* column = m_printStyle->GetGrandParent())
        column->Layout();
}

// Gathers what a report needs at this moment, so each command sees the present conclusion,
// settings and template. The job points to this form's m_module and to the host's registry and
// must not outlive them. GatherReport comes last, when the common fields are already set; on false
// the reason is in `error`.
bool CModuleFormView::MakeReportJob(ModuleReportJob& job, std::string& error)
{
    // Clears whatever an earlier use left, above all an own template path, which is set below only
    // under a condition.
    job = ModuleReportJob {};
    job.module = &m_module;
    job.part = ReportPart();
    job.info = m_host.CurrentCase();
    job.hospitalName = Store::HospitalName;
    job.caseState = m_case;
    job.leadCount = m_leadCount;
    job.conclusion = GetConclusion();
    job.paper = ModulePaper(m_module, Store::A4);
    job.boxDrawers = &m_host.Registry();
    job.printerPdf.enabled = Store::UsePrinterPDF != 0;
    job.printerPdf.programDir = m_host.ProgramFolder();
    const std::string name = SelfTemplateName();
    // The path stays empty when no own template is chosen, and ConfirmConclusion reads the empty
    // path as the system pages.
    if (const ModuleReportPart* part = job.Part(); part != nullptr && !name.empty()) {
        job.ownTemplate.path = TemplatePath(m_host.ProgramFolder(), part->templateFolder, name);
        job.ownTemplate.checkTime = job.info.CheckTime;
    }
    return GatherReport(job, error);
}

// Asks only when a system page is used and the text overflows its place; a report on an own
// template goes ahead without a question. False means that the user declined, and callers then
// stop without an error box.
bool CModuleFormView::ConfirmConclusion(const ModuleReportJob& job)
{
    if (!job.ownTemplate.path.empty() || ConclusionFits(job))
        return true;
    return Ask(Text("IDS_TXT_DIAGNOSERECTTIP", "The conclusion is longer than its place on the page. Print anyway?"),
               wxYES_NO | wxICON_QUESTION) == wxID_YES;
}

// Modules that do not send their conclusion hand over an empty text, and the report goes without
// one.
std::string CModuleFormView::SendText() const
{
    return m_module.sendText == ModuleSendText::Conclusion ? GetConclusion() : std::string();
}

void CModuleFormView::OnPreview()
{
    if (!HasInstalledPrinter()) {
        Ask(Text("IDS_NOPRINT", "No printer is installed."), wxOK | wxICON_INFORMATION);
        return;
    }
    ModuleReportJob job;
    std::string error;
    std::vector<RgbImage> pages;
    // A failed gathering and a failed drawing both leave `pages` empty, so the one test below
    // handles both, with the reason in `error`.
    if (MakeReportJob(job, error))
        pages = DrawModuleReportPreview(job, 5, error);
    if (pages.empty()) {
        WriteLog(m_module.LogWord(job.Part()) + "no preview: " + error);
        TellNotMade(error);
        return;
    }
    // Print in the preview goes through OnPrint, which gathers a new job and makes its own checks,
    // so the drawn preview pages are not what is printed.
    CModulePreview preview(this, Text("IDS_TXT_PREVIEW", "Preview"), pages);
    if (preview.ShowModal() == wxID_PRINT)
        OnPrint();
}

void CModuleFormView::PrintOnPaper(const ModuleReportJob& job)
{
    std::string printer;
    // The device context serves here only to learn the printer's name, for portrait pages on B5
    // when job.paper is not 0, else on A4. Without one, the name passed on stays empty.
    if (auto dc =
            CreateReportPrinterDC(m_host.ProgramFolder(), kOrientationPortrait, job.paper != 0 ? kPaperB5 : kPaperA4))
        printer = dc->PrinterName();
    int printJob = 0;
    std::string error;
    // A failed paper print returns here, so no electronic report is made for it.
    if (!PrintModuleReport(job, printer, printJob, error)) {
        WriteLog(m_module.LogWord(job.Part()) + "printing failed: " + error);
        TellNotMade(error);
        return;
    }
    // A paper print also makes the electronic report when asked.
    if (Store::PrintPic != 0)
        PrintElectronicReport();
}

void CModuleFormView::PrintElectronicReport()
{
    std::string why;
    // ExportElectronicReport leaves `why` empty when the user declined or has already seen a box,
    // so a failure is not told twice.
    if (!ExportElectronicReport(&why) && !why.empty())
        Ask(wxString::FromUTF8(MakeReportNotMadeTexts(why).box), wxOK | wxICON_ERROR);
}

// For failures the user must notice: the status line and a box get their texts from the same
// reason. The log line is left to the caller, who knows which step failed.
void CModuleFormView::TellNotMade(const std::string& why)
{
    const ReportNotMadeTexts texts = MakeReportNotMadeTexts(why);
    PostStatusText(texts.status);
    Ask(wxString::FromUTF8(texts.box), wxOK | wxICON_ERROR);
}

// Logs and sets the status line but opens no box, since its callers show one themselves or pass
// the reason on.
void CModuleFormView::ReportNotMade(const wxString& why)
{
    WriteLog(m_module.LogWord(m_module.Part(ReportPart())) + "no report: " + why.utf8_string());
    PostStatusText(MakeReportNotMadeTexts(why.utf8_string()).status);
}

void CModuleFormView::OnPrint()
{
    if (!HasInstalledPrinter()) {
        const wxString why = Text("IDS_NOPRINT", "No printer is installed.");
        ReportNotMade(why);
        Ask(why, wxOK | wxICON_INFORMATION);
        return;
    }
    // With NoPaper set nothing goes to the printer, and the report file is made only if PrintPic
    // asks for it. Otherwise PrintOnPaper makes that file itself after a successful print, so it
    // is never made twice.
    if (Store::NoPaper != 0) {
        if (Store::PrintPic != 0)
            PrintElectronicReport();
        return;
    }
    ModuleReportJob job;
    std::string error;
    if (!MakeReportJob(job, error)) {
        WriteLog(m_module.LogWord(m_module.Part(ReportPart())) + "printing failed: " + error);
        TellNotMade(error);
        return;
    }
    if (ConfirmConclusion(job))
        PrintOnPaper(job);
}

// Writes the report file and sees to its follow-up. On false, a filled `why` is for the caller to
// show, while an empty one means that the user declined or was told here. True means that the file
// was made, even if the case XML was not updated or the program to notify did not start.
bool CModuleFormView::ExportElectronicReport(std::string* why)
{
    ModuleReportJob job;
    std::string error;
    // True only while the job is gathered, so that code called from MakeReportJob can tell this
    // path from printing; it is cleared before the result is looked at.
    m_makingElectronic = true;
    const bool gathered = MakeReportJob(job, error);
    m_makingElectronic = false;
    // Cleared ahead of the first return, so text from an earlier call cannot pass for a reason.
    if (why != nullptr)
        why->clear();
    if (!gathered) {
        ReportNotMade(wxString::FromUTF8(error));
        if (why != nullptr)
            *why = error;
        return false;
    }
    const std::string log = m_module.LogWord(job.Part());
    if (!ConfirmConclusion(job)) {
        WriteLog(log + "结论超限，点击了“取消”结束操作。");
        return false;
    }
    ModuleFileSettings settings;
    settings.saveFolder = Store::PrintSavePath;
    settings.picType = Store::PicRptType;
    settings.fileSaveName = Store::FileSaveName;
    settings.smallBk = Store::SmallBk != 0;
    settings.writeAecg = Store::CreateaEcg != 0;
    settings.notifyProgram = Store::UseExe2 != 0;
    settings.program = Store::OutExeFile2;
    ModuleFileOutcome outcome;
    bool made = false;
    {
        // The progress object lives in this block only, so it is gone before a message box opens
        // below.
        CReportProgress progress(Text("IDS_TXT_PRINT", "Printing...").utf8_string());
        made = WriteModuleReportFile(job, settings, m_host.Programs(), outcome, error);
        progress.Made(made);
        progress.End(made ? Text("IDS_TXT_PRINTSUCCEED", "The report was made.").utf8_string()
                          : MakeReportNotMadeTexts(NotMadeReason(outcome.caseSave, error)).status);
    }
    if (!made) {
        WriteLog(log + "no report file: " + error);
        // A case changed since the window read it: the report is not made,
        // and the box says why in the user's words.
        if (const std::string reason = CaseRefusalReason(outcome.caseSave); !reason.empty()) {
            // `why` stays empty on this way out, which keeps PrintElectronicReport from opening a
            // second box.
            Ask(wxString::FromUTF8(MakeReportNotMadeTexts(reason).box), wxOK | wxICON_WARNING);
            return false;
        }
        if (why != nullptr)
            *why = error;
        return false;
    }
    if (outcome.caseSave == CaseSaveOutcome::Failed)
        WriteLog(log + "the case XML was not brought up to date: " + outcome.infoRefused);
    for (const std::string& file : outcome.reports)
        WriteLog(log + "report file " + file);
    // The report already exists at this point, so a program that did not start is logged and told
    // but does not turn the result into a failure.
    if (settings.notifyProgram && !outcome.programStarted && !outcome.programError.empty()) {
        WriteLog(log + "the program " + settings.program + " did not start: " + outcome.programError);
        Ask(Text("IDS_TXT_OUTEXEFAIL", "The program named for report files could not be started:") + "\n" +
                wxString::FromUTF8(settings.program),
            wxOK | wxICON_ERROR);
    }
    return true;
}

void CModuleFormView::OnSend()
{
    if (!m_module.HasSend())
        return;
    WriteLog("\r\n " + m_module.logName + "发送开始");
    // An earlier report leads to a question first, and any answer but OK ends here before a job is
    // gathered. Without a case state there is no count, so nothing is asked.
    if (m_case != nullptr && ModuleReportCount(*m_case, m_module) > 0 &&
        Ask(Text("IDS_TXT_REPORTTIP", "A PDF report of this case was made before. Make another one?"),
            wxOK | wxCANCEL | wxICON_QUESTION) != wxID_OK)
        return;
    ModuleReportJob job;
    std::string error;
    if (!MakeReportJob(job, error)) {
        const ReportNotMadeTexts texts = MakeReportNotMadeTexts(error, true);
        WriteLog(m_module.logName + "模块: PDF文件生成失败了. " + error);
        PostStatusText(texts.status);
        Ask(wxString::FromUTF8(texts.box), wxOK | wxICON_ERROR);
        return;
    }
    const ModuleReportPart* part = job.Part();
    // The log names the report part's type where there is one, else the module.
    const std::string type = part != nullptr ? part->typeName : m_module.logName;
    if (!ConfirmConclusion(job)) {
        WriteLog(type + "模块: 结论超限，点击了“取消”结束操作。");
        return;
    }
    WriteLog(type + "模块: 开始生成PDF报告文件...");
    const bool single = Store::SingleReport != 0;
    ModuleSendOutcome outcome;
    bool made = false;
    wxString status;
    {
        CReportProgress progress(Text("IDS_TXT_PRINT", "Printing...").utf8_string());
        // The sending channel belongs to the host and is reached through the callback, whose
        // result says whether the report went out. The host's two report lists are passed along
        // with it.
        made = SendModuleReport(
            job, SendText(), single,
            [this](const std::string& pdf, const std::string& text, const std::string& typeName) {
                return m_host.SendReport(pdf, text, typeName);
            },
            m_host.ReportFiles(), m_host.ReportKinds(), outcome, error);
        progress.Made(made);
        status = made ? Text("IDS_TXT_PRINTSUCCEED", "The report was made.")
                      : wxString::FromUTF8(MakeReportNotMadeTexts(NotMadeReason(outcome.caseSave, error), true).status);
        // The sending result joins the status line only for a report that was made, and not in
        // single report mode.
        if (made && !single)
            status += "   " + (outcome.sent ? Text("IDS_TXT_SENDOK", "Sent.")
                                            : Text(kSendNotAvailableKey,
                                                   "Sending is not available: the report was saved but not sent."));
        progress.End(status.utf8_string());
    }
    if (!made) {
        WriteLog(type + "模块: PDF文件生成失败了. " + error);
        Ask(wxString::FromUTF8(MakeReportNotMadeTexts(NotMadeReason(outcome.caseSave, error), true).box),
            wxOK | wxICON_ERROR);
        return;
    }
    WriteLog(type + "模块: PDF文件生成成功了.");
    // Sent, but its count could not go into the case.
    if (outcome.sent && !outcome.counted)
        TellSaveOutcome(outcome.caseSave, "the report count of " + m_module.logName + " is not saved");
    // Never "sent" for a report that went nowhere.
    if (!outcome.sent)
        Ask(Text(kSendNotAvailableKey, "Sending is not available: the report was saved but not sent."),
            wxOK | wxICON_INFORMATION);
    // Without a document of its own, as in a form shown by itself, there is no title to change.
    if (wxDocument* doc = OwnDocument())
        doc->SetTitle(wxString::FromUTF8(m_host.PatientSummary()));
}

// Fills the menu and returns the id of its system item, which may differ from the module's command
// number. Exactly one state is shown: an own template is checked if it is the chosen one, else the
// system item.
int CModuleFormView::BuildPrintStyleMenu(wxMenu& menu)
{
    // Without a command of the module, 40205 is used, which becomes the id 40205 - 20000 = 20205.
    const int system = m_module.systemTemplateCommand != 0 ? m_module.systemTemplateCommand : 40205;
    // Command numbers above 0x7fff are moved down for the toolkit.
    const int systemId = system >= 0x7fff ? system - 20000 : system;
    menu.AppendCheckItem(systemId, Text("IDS_MODULE_SYSTEMTEMPLATE", "System template"));
    // Kept in a member because an item's id holds only its index in this list; OnSelectOwnTemplate
    // looks the path up here when the choice comes.
    m_templateFiles = TemplateFiles();
    const std::string chosen = SelfTemplateName();
    bool checked = false;
    if (!m_templateFiles.empty()) {
        menu.AppendSeparator();
        auto* own = new wxMenu;
        for (size_t i = 0; i < m_templateFiles.size(); ++i) {
            const std::string name = TemplateName(m_templateFiles[i]);
            own->AppendCheckItem(kIdOwnTemplate + static_cast<int>(i), wxString::FromUTF8(name));
            if (name == chosen) {
                own->Check(kIdOwnTemplate + static_cast<int>(i), true);
                checked = true;
            }
        }
        menu.AppendSubMenu(own, Text("IDS_TXT_SELFRPT_TEMPLATE", "Report template"));
    }
    // Also reached when the chosen template's file is gone: the menu then shows the system
    // template, though the kept choice is not changed here.
    if (!checked)
        menu.Check(systemId, true);
    // One handler serves the whole id range and subtracts its start, so the third template arrives
    // as index 2.
    menu.Bind(
        wxEVT_MENU, [this](wxCommandEvent& event) { OnSelectOwnTemplate(event.GetId() - kIdOwnTemplate); },
        kIdOwnTemplate, kIdOwnTemplate + kMaxTemplates - 1);
    menu.Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { OnSystemTemplate(); }, systemId);
    return systemId;
}

void CModuleFormView::OnPrintStyleMenu()
{
    if (m_module.Part(ReportPart()) == nullptr || m_printStyle == nullptr)
        return;
    wxMenu menu;
    BuildPrintStyleMenu(menu);
    // GetRect is relative to the button's parent, so the parent must open the menu for it to
    // appear at the button's lower left corner.
    const wxRect at = m_printStyle->GetRect();
    m_printStyle->GetParent()->PopupMenu(&menu, at.GetLeft(), at.GetBottom());
}

void CModuleFormView::OnSelectOwnTemplate(int index)
{
    // The part is asked for again, so the choice is stored for the one that is current when the
    // item is picked.
    const ModuleReportPart* part = m_module.Part(ReportPart());
    if (part == nullptr || index < 0 || static_cast<size_t>(index) >= m_templateFiles.size())
        return;
    const std::string& path = m_templateFiles[static_cast<size_t>(index)];
    // A template removed since the menu was made changes nothing.
    if (!PathExists(path))
        return;
    if (!SaveTemplateChoice(m_host.ProgramFolder(), m_leadCount, part->selfReportKey, TemplateName(path)))
        WriteLog(m_module.LogWord(part) + "the template choice could not be kept");
}

void CModuleFormView::OnSystemTemplate()
{
    const ModuleReportPart* part = m_module.Part(ReportPart());
    // Storing an empty name takes back an own choice, as MakeReportJob sets no template path for
    // an empty name.
    if (part != nullptr && !SaveTemplateChoice(m_host.ProgramFolder(), m_leadCount, part->selfReportKey, ""))
        WriteLog(m_module.LogWord(part) + "the template choice could not be kept");
}

// The form has no link to its document, so it looks through the manager's documents for a view
// whose frame contains this form. Null without a manager or when the form stands in no document's
// frame.
wxDocument* CModuleFormView::OwnDocument()
{
    wxDocManager* manager = m_host.DocManager();
    if (manager == nullptr)
        return nullptr;
    for (wxDocument* doc : manager->GetDocumentsVector())
        for (wxView* view : doc->GetViewsVector())
            if (view->GetFrame() != nullptr && view->GetFrame()->IsDescendant(this))
                return doc;
    return nullptr;
}

void CModuleFormView::OnCloseCommand()
{
    // A document found means that the manager exists, so it is not tested again. The close deletes
    // this form, so nothing of it may be used after the call.
    if (wxDocument* doc = OwnDocument())
        m_host.DocManager()->CloseDocument(doc);
}
