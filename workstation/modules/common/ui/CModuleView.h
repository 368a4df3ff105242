#pragma once

// The view of an analysis module: its windows are made once in the frame,
// and its data are loaded at every initial update. While the Reanalyse
// command runs the initial update again (the host's re-analysis flag), the
// windows stay and only the data are loaded again. Every load first reads
// the state of the case its windows show and save onto
// (casestore/CaseReadState.h): what they read, then and later, is of that
// one state, whatever is put in place meanwhile; what the load must save
// is saved after, in FinishLoad.

#include "workstation/core/ui/DocTemplates.h"

#include <memory>

class CCaseReadState;
class CModuleDoc;
class CModuleFormView;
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
    // The view's form, which every load hands the case's state; null when
    // the view has none.
    virtual CModuleFormView* CaseForm() const { return nullptr; }
    CModuleHost* Host() const;
    const ModuleDescriptor* Module() const;
    bool WindowsMade() const { return m_windowsMade; }

protected:
    // The one-time set-up: the view's windows in `frame`.
    virtual void CreateWindows(wxWindow* frame) = 0;
    // Loads or computes the data from State() and shows them; saves
    // nothing. Not called when the case's state cannot be read: the host
    // is told why (CModuleHost::CaseUnreadable).
    virtual void LoadData() {}
    // The case as this load read it (never null while LoadData and
    // FinishLoad run).
    std::shared_ptr<CCaseReadState> State() const;
    // After LoadData: what the load found it must save.
    virtual void FinishLoad() {}

private:
    bool m_windowsMade = false;

    wxDECLARE_ABSTRACT_CLASS(CModuleView);
};
