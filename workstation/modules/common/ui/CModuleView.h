#pragma once

// The view of an analysis module: its windows are made once in the frame,
// and its data are loaded at every initial update. While the Reanalyse
// command runs the initial update again (the host's re-analysis flag), the
// windows stay and only the data are loaded again. The load holds the case
// folder (casestore/StagedCaseFolder.h, rule 6), so every file it reads is
// of one state of the case; what the load must save is saved after, in
// FinishLoad (an exchange waits for the folder's readers).

#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/core/ui/DocTemplates.h"

class CModuleDoc;
class CModuleHost;
struct ModuleDescriptor;

class CModuleView : public CFramedView {
public:
    void OnInitialUpdate() override;

    // Saves what the view holds into the case files (before a re-analysis).
    virtual void SaveData() {}
    // What is kept when the document closes (called once, while the windows
    // still exist): by default what SaveData keeps.
    virtual void SaveOnClose() { SaveData(); }

    CModuleDoc* ModuleDocument() const;
    CModuleHost* Host() const;
    const ModuleDescriptor* Module() const;
    bool WindowsMade() const { return m_windowsMade; }

protected:
    // The one-time set-up: the view's windows in `frame`.
    virtual void CreateWindows(wxWindow* frame) = 0;
    // Loads or computes the data and shows them, reading the case's files
    // at HeldPaths(); saves nothing that is put in place through an
    // exchange (WriteCaseFileSet). Not called when the case folder cannot
    // be held: the host is told why (CModuleHost::CaseUnreadable).
    virtual void LoadData() {}
    // The case's files while LoadData runs (empty at any other time).
    const CasePaths& HeldPaths() const { return m_held.Paths(); }
    // After LoadData, the case folder no longer held: what the load found
    // it must save.
    virtual void FinishLoad() {}

private:
    bool m_windowsMade = false;
    CCaseFolderRead m_held;

    wxDECLARE_ABSTRACT_CLASS(CModuleView);
};
