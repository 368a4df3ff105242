#pragma once

// The application as far as the module windows need it, for the window
// tests and benchmarks: a current case, folders, the report list, no
// sending channel and, with a document manager, the module documents.

#include "platform/AtomicFile.h"
#include "workstation/modules/common/ui/CModuleHost.h"
#include "workstation/modules/common/ui/ModuleWindows.h"

#include <wx/docview.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TestModuleHost : public CModuleHost {
public:
    const CASE_INFO& CurrentCase() const override { return info; }
    void CloseAllDocuments() override
    {
        if (manager != nullptr)
            manager->CloseDocuments(true);
    }
    int CurrentModule() const override { return module; }
    void SetCurrentModule(int index) override { module = index; }
    void SetLeadCount(int n) override { leads = n; }
    bool HasModuleWindows(int index) const override { return windows.Find(index) != nullptr; }
    bool OpenModuleDocument(const ModuleDescriptor& m) override
    {
        if (manager == nullptr)
            return false;
        RegisterModuleTemplates(*manager, windows, self.lock());
        return OpenNewDocument(*manager, m.templateIndex) != nullptr;
    }
    void ReopenStartPage() override { ++startPageOpened; }
    std::string ProgramFolder() const override { return programFolder; }
    std::string CaseFolder() const override { return archiveFolder + "/" + info.CaseID; }
    int LeadCount() const override { return leads; }
    bool IsReanalysing() const override { return reanalysing; }
    void TranslateMainMenu() override {}
    CSelWord* WordDialog() const override { return nullptr; }
    std::vector<std::string>& ReportFiles() override { return files; }
    std::vector<std::string>& ReportKinds() override { return kinds; }
    bool SendReport(const std::string&, const std::string&, const std::string&) override { return false; }
    std::string PatientSummary() const override { return info.CaseName; }
    wxFrame* MainWindow() const override { return nullptr; }
    wxDocManager* DocManager() const override { return manager; }
    IProgramStarter& Programs() override { return programs; }
    const CModuleRegistry& Registry() const override { return registry; }
    void CaseStateRead() override
    {
        if (onCaseStateRead)
            onCaseStateRead();
    }
    void CaseUnreadable(const std::string& why) override { unreadable.push_back(why); }
    void CaseNotSaved(const std::string& why) override { notSaved.push_back(why); }

    // A report template (an empty page) of the program folder's
    // ReportTemplate/<templateFolder>. Results: true when written.
    bool AddReportTemplate(const std::string& templateFolder, const std::string& name) const
    {
        const std::string folder = programFolder + "ReportTemplate/" + templateFolder;
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        return WriteFileAtomically(folder + "/" + name + ".rpt", "paper:210,297\r\n");
    }

    CASE_INFO info;
    int module = -1;
    int leads = 12;
    int startPageOpened = 0;
    bool reanalysing = false;  // a re-analysis of the case is running
    std::string programFolder; // with a trailing '/'
    std::string archiveFolder;
    std::vector<std::string> files, kinds;
    COutsidePrograms programs;
    CModuleRegistry registry;
    CModuleWindowRegistry windows;
    wxDocManager* manager = nullptr;
    // Called when a module view has read its case's state, before its load.
    std::function<void()> onCaseStateRead;
    // What the module views said of a case folder they could not hold.
    std::vector<std::string> unreadable;
    // What the module windows said of results they could not save.
    std::vector<std::string> notSaved;
    // The host itself, for the templates it registers.
    std::weak_ptr<CModuleHost> self;
};
