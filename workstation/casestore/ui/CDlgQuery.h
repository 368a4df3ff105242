#pragma once

#include "workstation/casestore/CaseFilter.h"

#include <wx/dialog.h>

#include <string>

class CADODatabase;
struct CaseManagerContext;
class wxCheckBox;
class wxChoice;
class wxComboBox;
class wxDatePickerCtrl;
class wxListBox;
class wxRadioBox;
class wxTextCtrl;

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
    wxTextCtrl *m_name = nullptr, *m_caseNo = nullptr, *m_snMin = nullptr, *m_snMax = nullptr, *m_remark = nullptr;
    wxTextCtrl *m_ageMin = nullptr, *m_ageMax = nullptr;
    wxChoice* m_sex = nullptr;
    wxComboBox *m_office = nullptr, *m_doctor = nullptr;
    wxCheckBox *m_checkAge = nullptr, *m_checkTime = nullptr;
    wxDatePickerCtrl *m_timeMin = nullptr, *m_timeMax = nullptr;
    wxRadioBox* m_lead = nullptr;
};
