#pragma once

// The document of an analysis module on the current case. It keeps no case
// data of its own: its views read and write the case files. Opening sets
// its title; closing has its views save what they hold while their windows
// still exist, then sets the open module to -1 and has the start page
// opened again (every module, T-wave alternans too).

#include <wx/docview.h>

#include <string>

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

private:
    int m_leadCount = 0;
    bool m_closed = false;

    wxDECLARE_DYNAMIC_CLASS(CModuleDoc);
};
