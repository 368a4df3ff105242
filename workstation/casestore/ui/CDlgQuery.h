#pragma once

#include "workstation/casestore/ui/CaseFilterFields.h"

#include <wx/dialog.h>

#include <string>

class CADODatabase;
struct CaseManagerContext;
class wxListBox;

// The saved case filters: add, rename, save, delete, and choose the
// default. Its whole effect is the files of the CaseFilter folder.
class CDlgQuery : public wxDialog {
public:
    CDlgQuery(wxWindow* parent, CADODatabase& db, const CaseManagerContext& context);

    // Asks for a filter name until it is valid and free, or cancelled.
    // Result: false when cancelled.
    bool AskName(const std::string& initial, std::string& name);
    void ShowFilter(const CaseFilter& filter);
    CaseFilter CollectFilter() const;
    wxListBox* GetFilterList() const { return m_filters; }

private:
    void FillList();
    std::string Selected() const;
    void Message(const char* key, const char* english);

    std::string m_folder;
    SYSTEMTIME m_oldest;
    wxListBox* m_filters = nullptr;
    CaseFilterFields m_fields;
};
