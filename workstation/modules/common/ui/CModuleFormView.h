#pragma once

// The form of an analysis module's view with the commands every module
// form shares: the conclusion built from dictionary terms (Insert, Clear,
// Edit Dictionary, the multilevel dictionary of the program's term
// dialog), Preview, Print (paper and/or the electronic report by the
// NoPaper and PrintPic settings), the print style (the built-in page or
// one of the user's own templates), Send where the module shows it, and
// Close. The module's own panes go into ContentPanel(); the commands sit
// in a column on the right, so that everything stays reachable at
// 1024 x 768. The column gives way to the panes in a narrow form, down to
// what its buttons need.
//
// A module derives from it and implements GatherReport, which gives the
// job the pages (and template boxes) of what the view shows.

#include "workstation/casestore/CaseReadState.h"
#include "workstation/modules/common/ModuleReportOutput.h"

#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/weakref.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CGlossaryCombo;
class CModuleHost;
class CSelWord;
class wxButton;
class wxDocument;
class wxMenu;
class wxStaticBoxSizer;
class wxTextCtrl;

struct ModuleFormOptions {
    bool conclusion = true; // the conclusion box with its term commands
    bool send = false;      // the Send button (the module's descriptor says)
    bool close = true;      // the Close button
};

class CModuleFormView : public wxPanel {
public:
    static constexpr size_t kMaxConclusionChars = 1000;
    // Ids of the common commands.
    enum : int {
        kIdConclusion = 229,
        kIdInsert = 230,
        kIdClear = 231,
        kIdEditDictionary = 232,
        kIdPreview = 233,
        kIdPrint = 234,
        kIdTerms = 236,
        kIdSend = 242,
        kIdClose = 2069,
        kIdDictionary = 2272,
        kIdPrintStyle = 2273,
        kIdOwnTemplate = 480, // 480 ... 495
    };

    CModuleFormView(wxWindow* parent, CModuleHost& host, const ModuleDescriptor& module, int leadCount,
                    const ModuleFormOptions& options);
    ~CModuleFormView() override;

    // Where the module puts its own panes.
    wxPanel* ContentPanel() const { return m_content; }
    // The command column, parent of what a module adds above the commands.
    wxPanel* CommandColumn() const { return m_column; }
    // Puts a window made in the command column above the column's commands
    // (FCG's axis wheel), the column at least as wide as it needs.
    void AddAboveCommands(wxWindow* window, int flags);

    std::string GetConclusion() const;
    void SetConclusion(const std::string& text);

    // The common commands (public for the menus of the modules and tests).
    void OnInsertString();
    void OnClear();
    void OnEditDictionary();
    void OnShowTermDialog();
    // A text chosen in the term dialog: added on a new line when it fits.
    // Results: true when added.
    bool OnTermSelected(const std::string& text);
    void OnPreview();
    void OnPrint();
    void OnSend();
    void OnPrintStyleMenu();
    // The print-style menu: the system template, then the own templates (at
    // most 16) in a submenu, the chosen one checked. Results: the menu's id
    // of the system template.
    int BuildPrintStyleMenu(wxMenu& menu);
    void OnSelectOwnTemplate(int index);
    void OnSystemTemplate();
    // The Close button: closes the module's document.
    virtual void OnCloseCommand();

    // The report part the view shows now (FCG: by its tab).
    virtual int ReportPart() const { return 0; }
    // The own template's name of the shown part; empty for the built-in page.
    std::string SelfTemplateName() const;
    // The .rpt files offered for the shown part (at most 16).
    std::vector<std::string> TemplateFiles() const;
    // Shows the print-style button while the shown part's template folder
    // holds a template, hides it otherwise (a module whose part changes
    // calls it again).
    void UpdatePrintStyleButton();

    // The report of what the view shows: the common fields filled, then
    // GatherReport. Results: false with the reason when nothing can be drawn.
    bool MakeReportJob(ModuleReportJob& job, std::string& error);
    // Writes the electronic report, with progress and status in the main
    // window (a report not made with its reason). Results: true when a
    // report file was written; otherwise why in `why`, empty when the user
    // cancelled.
    bool ExportElectronicReport(std::string* why = nullptr);

    // Places the term dialog beside the view (or where it was left) and
    // loads its term tree; hides it and keeps its place when the view goes.
    void PlaceWordDialog();
    bool ReleaseWordDialog();

    const ModuleDescriptor& Module() const { return m_module; }
    CModuleHost& Host() const { return m_host; }
    // The case the form shows, as its view's load read it
    // (casestore/CaseReadState.h): every later read and every save of the
    // form goes through it. Null before the first load.
    const std::shared_ptr<CCaseReadState>& CaseState() const { return m_case; }
    void SetCaseState(std::shared_ptr<CCaseReadState> state) { m_case = std::move(state); }
    // A save refused because the case changed under the form (analysed
    // again, replaced or removed) says so in a box; the store logged it. A
    // file that could not be written is told through the host with `why`.
    // Results: whether the save put its files in place.
    bool TellSaveOutcome(CaseSaveOutcome outcome, const std::string& why = {});
    int LeadCount() const { return m_leadCount; }

    // What a window test answers instead of a modal question or message
    // (null: the real dialogs). Results for questions: wxID_YES, wxID_OK ...
    std::function<int(const wxString& text, long style)> onAsk;

    // A dialog of the form whose OK saves into the case (the pacemaker
    // parameters), made as its command makes it; the command shows it
    // modally. Each is left by Cancel, Escape and its close box whatever
    // its OK met, writing nothing then; a refused save is told in one box.
    struct SavingDialog {
        std::string name;
        // The language key of the words that name what was not saved, which
        // head the box of a refused save.
        const char* notSavedKey;
        std::function<std::unique_ptr<wxDialog>()> make;
    };
    // Every such dialog of the form (none: the form saves only at its close).
    virtual std::vector<SavingDialog> SavingDialogs() { return {}; }

protected:
    // A module whose panes need more of a narrow form takes it from the
    // command column: the column's share of the form, in percent.
    void SetCommandColumnShare(int percent);

    // The pages (and template inputs) of what the view shows: the module
    // sets job.drawPage and job.pageCount, and where it has them
    // job.ownTemplate.fillBox, job.hrvValues, job.aecg.
    virtual bool GatherReport(ModuleReportJob& job, std::string& error) = 0;
    // Whether the conclusion fits its region on the built-in page.
    virtual bool ConclusionFits(const ModuleReportJob& /*job*/) const { return true; }
    // The text Send hands over (the descriptor says which).
    virtual std::string SendText() const;
    // True while GatherReport gathers the electronic report (not paper,
    // preview or Send): a module whose file shows more than its paper can
    // tell the two apart.
    bool MakingElectronicReport() const { return m_makingElectronic; }

private:
    void CreateCommandColumn(wxWindow* column, const ModuleFormOptions& options);
    // The command column's width in a form `formWidth` wide.
    int ColumnWidth(int formWidth) const;
    int Ask(const wxString& text, long style);
    // Asks when the conclusion is too long for the page. Results: true to go on.
    bool ConfirmConclusion(const ModuleReportJob& job);
    void PrintOnPaper(const ModuleReportJob& job);
    // A report that is not made says so and why in the status bar, where an
    // earlier report's "made" must not stay, and in the log.
    void ReportNotMade(const wxString& why);
    // A report that could not be made: the status bar's line and one box,
    // with why.
    void TellNotMade(const std::string& why);
    // The electronic report of a Print, with the box that tells why when it
    // was not made.
    void PrintElectronicReport();
    wxString Text(const char* key, const char* english) const;
    // The document whose frame holds this form; null when none.
    wxDocument* OwnDocument();

    CModuleHost& m_host;
    const ModuleDescriptor& m_module;
    int m_leadCount;
    std::shared_ptr<CCaseReadState> m_case;
    wxPanel* m_content = nullptr;
    wxPanel* m_column = nullptr;
    int m_columnNeeds_px = 0;   // what the column's buttons need
    int m_columnShare_percent;  // of a narrow form
    size_t m_aboveCommands = 0; // windows the module put above them
    wxTextCtrl* m_conclusion = nullptr;
    CGlossaryCombo* m_terms = nullptr;
    wxButton* m_printStyle = nullptr;
    wxWeakRef<CSelWord> m_wordDialog;
    std::vector<std::string> m_templateFiles; // of the last print-style menu
    bool m_makingElectronic = false;
};
