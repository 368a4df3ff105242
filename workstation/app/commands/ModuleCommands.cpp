/*
 * Opens, refreshes and saves the analysis modules shown as documents of the application.
 * CAppModuleHost presents the application to the module code, and HostOf finds the host that
 * existing module templates share or makes a new one. RunModuleCommand passes a command number to
 * OpenModule, which works through that host, and turns a failure into a message. Refreshing and
 * saving walk the open documents and touch only those that belong to a module template.
 */
#include "workstation/app/commands/ModuleCommands.h"

#include "workstation/core/CLanguage.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/LeadNames.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/app/CMainFrame.h"
#include "workstation/app/CQuillon2App.h"
#include "workstation/modules/catalog/ModuleCatalog.h"
#include "workstation/modules/catalog/ui/ModuleWindowCatalog.h"
#include "workstation/modules/common/ui/CModuleHost.h"
#include "workstation/modules/common/ui/CModuleView.h"
#include "workstation/modules/common/ui/ModuleWindows.h"
#include "workstation/report/ReportExportSupport.h"
#include "workstation/report/ui/CSelWord.h"

#include <wx/msgdlg.h>

#include <memory>

namespace {

// The application seen by the module windows.
class CAppModuleHost : public CModuleHost {
public:
    // Both registries are filled here, so a host can look up modules and their windows as soon as
    // it exists.
    explicit CAppModuleHost(CQuillon2App& app) : m_app(app)
    {
        RegisterModuleEntries(m_registry);
        RegisterModuleWindows(m_windows);
    }

    const CModuleWindowRegistry& Windows() const { return m_windows; }
    // Has to be called right after the host is put into its shared pointer; without it
    // OpenModuleDocument finds no owner and returns false.
    void SetSelf(const std::shared_ptr<CAppModuleHost>& self) { m_self = self; }

    const CASE_INFO& CurrentCase() const override { return m_app.m_curCase; }
    void CloseAllDocuments() override
    {
        if (wxDocManager* manager = m_app.GetDocManager())
            manager->CloseDocuments(true);
    }
    int CurrentModule() const override { return m_app.m_curModule; }
    void SetCurrentModule(int index) override { m_app.m_curModule = index; }
    void SetLeadCount(int leads) override { g_leadCount = leads; }
    bool HasModuleWindows(int index) const override { return m_windows.Find(index) != nullptr; }
    bool OpenModuleDocument(const ModuleDescriptor& module) override
    {
        wxDocManager* manager = m_app.GetDocManager();
        const std::shared_ptr<CAppModuleHost> self = m_self.lock();
        if (manager == nullptr || !self)
            return false;
        // The case paths are set and the templates registered before the document is created,
        // because OpenNewDocument picks its template by index. Passing self gives the templates a
        // share in the host.
        SetCurrentCasePaths();
        RegisterModuleTemplates(*manager, m_windows, self);
        return OpenNewDocument(*manager, module.templateIndex) != nullptr;
    }
    void ReopenStartPage() override
    {
        // After the closing document has gone.
        CQuillon2App& app = m_app;
        // The call is queued for the event loop. The lambda captures the application and not this
        // host, so it does not depend on the host still existing when it runs.
        app.CallAfter([&app] { app.ReopenStartPage(); });
    }
    std::string ProgramFolder() const override { return m_app.m_appDir; }
    std::string CaseFolder() const override { return m_app.m_archiveDir + "/" + CurrentCase().CaseID; }
    int LeadCount() const override { return g_leadCount; }
    bool IsReanalysing() const override { return m_app.m_reanalysing != 0; }
    void TranslateMainMenu() override { m_app.TranslateMainMenu(); }
    // Null when the dialog does not exist or is of another type, so callers have to check.
    CSelWord* WordDialog() const override { return dynamic_cast<CSelWord*>(m_app.m_pSelWord); }
    std::vector<std::string>& ReportFiles() override { return m_app.m_reportFiles; }
    std::vector<std::string>& ReportKinds() override { return m_app.m_reportKinds; }
    bool SendReport(const std::string& pdf, const std::string&, const std::string&) override
    {
        return ::SendReport(pdf, std::string(), std::string(), 0, 0);
    }
    std::string PatientSummary() const override { return BuildPatientSummary(m_app.m_curCase, g_language); }
    wxFrame* MainWindow() const override { return m_app.GetMainFrame(); }
    wxDocManager* DocManager() const override { return m_app.GetDocManager(); }
    IProgramStarter& Programs() override { return m_programs; }
    const CModuleRegistry& Registry() const override { return m_registry; }

private:
    // Held by reference: the application must outlive the host and the templates that share it.
    CQuillon2App& m_app;
    CModuleRegistry m_registry;
    CModuleWindowRegistry m_windows;
    COutsidePrograms m_programs;
    // Weak, because an owning pointer to itself would keep the host alive for ever.
    std::weak_ptr<CAppModuleHost> m_self;
};

// The host the module templates carry; a new one before the first module
// opens (the templates then keep it).
std::shared_ptr<CAppModuleHost> HostOf(CQuillon2App& app)
{
    // Searches the registered templates for one that carries a host of this type. If there is
    // none, or no document manager, the new host belongs only to the caller until templates take a
    // share, and goes away with the caller's pointer if opening stops earlier.
    if (wxDocManager* manager = app.GetDocManager()) {
        for (wxObject* object : manager->GetTemplates())
            if (auto* tmpl = dynamic_cast<CModuleDocTemplate*>(object))
                if (auto host = std::dynamic_pointer_cast<CAppModuleHost>(tmpl->SharedHost()))
                    return host;
    }
    auto host = std::make_shared<CAppModuleHost>(app);
    host->SetSelf(host);
    return host;
}

// Looks the key up in the language table and falls back to the given English when the answer is
// empty.
wxString Text(const char* key, const char* english)
{
    const std::string text = g_language.GetString(key);
    return wxString::FromUTF8(text.empty() ? english : text);
}

} // namespace

void RunModuleCommand(CQuillon2App& app, int number)
{
    // The local pointer keeps the host alive for the whole command, even if no template takes it.
    const std::shared_ptr<CAppModuleHost> host = HostOf(app);
    // Looked up here only for the messages. An unknown number gives null, and the name then stays
    // empty.
    const ModuleDescriptor* module = host->Registry().FindByCommand(number);
    std::string why;
    const ModuleOpenResult result = OpenModule(*host, host->Registry(), number, &why);
    if (result == ModuleOpenResult::Opened)
        return;
    const wxString name = module != nullptr ? Text(module->titleKey.c_str(), module->title.c_str()) : wxString();
    wxString text;
    // Each listed failure chooses its own text; the cases other than a missing case selection also
    // write to the log.
    switch (result) {
    case ModuleOpenResult::NoCase:
        text = Text("IDS_TXT_NOCASE", "Choose a case first.");
        break;
    case ModuleOpenResult::NotAvailable:
        WriteLog("module command " + std::to_string(number) + ": the module's windows are not in this version");
        text = Text("IDS_MODULE_NOTAVAILABLE", "This analysis module is not in this version yet:") + " " + name;
        break;
    case ModuleOpenResult::AnalysisCut:
        WriteLog("module command " + std::to_string(number) + ": the analysis of case " + app.m_curCase.CaseID +
                 " is incomplete: " + why);
        text = Text("IDS_TXT_ANALYSISCUT", "The analysis of this case was cut off before it was complete.");
        break;
    case ModuleOpenResult::Unreadable:
        WriteLog("module command " + std::to_string(number) + ": " + why);
        // The reason from OpenModule is itself the message here, read as UTF-8.
        text = wxString::FromUTF8(why);
        break;
    case ModuleOpenResult::Failed:
        WriteLog("module command " + std::to_string(number) + ": the module could not be opened");
        text = Text("IDS_MODULE_OPENFAILED", "The analysis module could not be opened:") + " " + name;
        break;
    // Results not listed above end the command without a message.
    default:
        return;
    }
    wxMessageBox(text, "Corvella", wxOK | wxICON_INFORMATION, app.GetMainFrame());
}

// Rebuilds the open module views from the current data. It runs each module view's initial update
// again and then tells all views of that document to update, so these see the reloaded state.
void RefreshOpenModule(CQuillon2App& app)
{
    wxDocManager* manager = app.GetDocManager();
    if (manager == nullptr)
        return;
    // The flag is 1 during the walk so that the host's IsReanalysing answers true to the views.
    // The earlier value is put back at the end, which keeps a reanalysis already in progress
    // marked as such.
    const int reanalysing = app.m_reanalysing;
    app.m_reanalysing = 1;
    for (wxDocument* doc : manager->GetDocumentsVector()) {
        // Documents without a module template, such as the start page, are skipped.
        if (ModuleTemplateOf(doc) == nullptr)
            continue;
        for (wxView* view : doc->GetViewsVector())
            if (auto* module = dynamic_cast<CModuleView*>(view))
                module->OnInitialUpdate();
        doc->UpdateAllViews();
    }
    app.m_reanalysing = reanalysing;
}

// Calls SaveData on each module view of the open module documents; views of other types are passed
// over.
void SaveOpenModule(CQuillon2App& app)
{
    wxDocManager* manager = app.GetDocManager();
    if (manager == nullptr)
        return;
    for (wxDocument* doc : manager->GetDocumentsVector()) {
        if (ModuleTemplateOf(doc) == nullptr)
            continue;
        for (wxView* view : doc->GetViewsVector())
            if (auto* module = dynamic_cast<CModuleView*>(view))
                module->SaveData();
    }
}

// Only stores the three functions; the host is first made when a module command runs.
void JoinModuleCommands(CommandWindows& windows)
{
    windows.saveModule = SaveOpenModule;
    windows.openModule = RunModuleCommand;
    windows.refreshModule = RefreshOpenModule;
}
