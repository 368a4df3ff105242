#pragma once

// What the module windows need of the application, without knowing the
// application: the current case, the program folder, the open module and lead
// count, the start page, the main menu, the re-analysis flag, the term
// dialog, the program's report list, the report-sending step and the
// patient summary. The application implements it (its own members stay
// the contracts: m_curModule, m_reanalysing, m_reportFiles ...); tests
// implement it with a plain object.

#include "workstation/modules/common/ModuleOpening.h"
#include "workstation/modules/common/ModuleReportOutput.h"
#include "workstation/modules/common/ModuleSend.h"

#include <string>
#include <vector>

class CSelWord;
class wxDocManager;
class wxFrame;

class CModuleHost : public IModuleShell {
public:
    // The program folder with a trailing '/'. The case's folder is the
    // shell's to know (IModuleShell): the windows read and save their case
    // only through the state their load read (ReadModuleCaseState).
    virtual std::string ProgramFolder() const = 0;
    // The lead count the open module was opened with (g_leadCount).
    virtual int LeadCount() const = 0;
    // Set while the Reanalyse command runs the views' initial update again.
    virtual bool IsReanalysing() const = 0;
    // Translates the main menu again (each module frame after it is made).
    virtual void TranslateMainMenu() = 0;
    // The program's term dialog; null when it has none.
    virtual CSelWord* WordDialog() const = 0;
    // The program's report list (m_reportFiles, m_reportKinds).
    virtual std::vector<std::string>& ReportFiles() = 0;
    virtual std::vector<std::string>& ReportKinds() = 0;
    // The report-sending step (false: nothing was handed over).
    virtual bool SendReport(const std::string& pdf, const std::string& text, const std::string& typeName) = 0;
    // One line of the current patient's name, sex, age and check time.
    virtual std::string PatientSummary() const = 0;
    // The main window: the owner of messages; null when none.
    virtual wxFrame* MainWindow() const = 0;
    virtual wxDocManager* DocManager() const = 0;
    // Where outside programs are started and kept.
    virtual IProgramStarter& Programs() = 0;
    // The module registry (descriptors and the modules' hooks).
    virtual const CModuleRegistry& Registry() const = 0;
    // Called when a module view has read the state of its case, before it
    // loads its data from it (a test's seam; nothing by default).
    virtual void CaseStateRead() {}
    // A module view could not hold the case folder and read nothing; `why`
    // names the folder and the reason. By default a message on the main
    // window.
    virtual void CaseUnreadable(const std::string& why);
    // A module window's results could not be saved; `why` names the file and
    // the reason. By default a message on the main window (the caller has
    // logged it).
    virtual void CaseNotSaved(const std::string& why);
};
