#pragma once

// The document of an analysis module on the current case. It keeps no case
// data of its own: its views read and write the case files. Opening sets
// its title; closing has its views save what they hold while their windows
// still exist, then sets the open module to -1 and has the start page
// opened again (every module, T-wave alternans too).

#include <wx/docview.h>

#include <memory>
#include <string>

class CCaseReadState;
class CModuleHost;
struct ModuleDescriptor;

class CModuleDoc : public wxDocument {
public:
    CModuleDoc() = default;

    // Refuses (false) without a host or a lead count above 0.
    bool OnNewDocument() override;
    bool OnCloseDocument() override;
    // Nothing asks to be saved: the views save their files themselves.
    bool IsModified() const override { return false; }

    CModuleHost* Host() const;
    const ModuleDescriptor* Module() const;
    int LeadCount() const { return m_leadCount; }
    // The case ID, the patient's name and the module's name.
    std::string MakeTitle() const;

    // The case as the document's windows read and save it
    // (casestore/CaseReadState.h); null before the first load.
    const std::shared_ptr<CCaseReadState>& CaseState() const { return m_case; }
    // Reads the state of the host's case folder now (every load of the
    // views: the opening and each re-analysis). Results: false (why says
    // why) when the folder cannot be held or copied; the state read before
    // stays.
    virtual bool OpenCaseState(std::string* why = nullptr);

private:
    std::shared_ptr<CCaseReadState> m_case;
    int m_leadCount = 0;
    bool m_closed = false;

    wxDECLARE_DYNAMIC_CLASS(CModuleDoc);
};
