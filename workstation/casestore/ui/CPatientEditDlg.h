#pragma once

// The patient data of a stored case, edited from the case manager's Modify
// Selected Patient. The case ID, check time, lead systems and deletion mark
// stay as stored; OK refuses an age or case number the new-case page would
// refuse and keeps the dialog open on it.

#include "workstation/casestore/CaseInfo.h"

#include <wx/dialog.h>

#include <string>
#include <vector>

class wxChoice;
class wxComboBox;
class wxDatePickerCtrl;
class wxTextCtrl;

class CPatientEditDlg : public wxDialog {
public:
    CPatientEditDlg(wxWindow* parent, const CASE_INFO& record, const std::vector<std::string>& offices,
                    const std::vector<std::string>& physicians);

    // The record with the edits; valid after OK.
    const CASE_INFO& Record() const { return m_record; }

    // Takes the fields into the record. Results: false (with the field
    // focused and `problem` set) when one is refused.
    bool TakeFields(std::string& problem);

    wxTextCtrl* NameEdit() const { return m_name; }
    wxTextCtrl* AgeEdit() const { return m_age; }
    wxTextCtrl* CaseNumberEdit() const { return m_caseNo; }
    wxTextCtrl* RemarkEdit() const { return m_remark; }

private:
    CASE_INFO m_record;
    wxTextCtrl *m_name = nullptr, *m_age = nullptr, *m_height = nullptr, *m_weight = nullptr;
    wxTextCtrl *m_door = nullptr, *m_bed = nullptr, *m_caseNo = nullptr, *m_inHospital = nullptr;
    wxTextCtrl *m_idCard = nullptr, *m_insure = nullptr, *m_tel = nullptr, *m_address = nullptr;
    wxTextCtrl *m_physicianTel = nullptr, *m_remark = nullptr;
    wxChoice *m_sex = nullptr, *m_pace = nullptr;
    wxComboBox *m_office = nullptr, *m_physician = nullptr;
    wxDatePickerCtrl* m_birthday = nullptr;
};
