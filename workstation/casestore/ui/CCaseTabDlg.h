#pragma once
// The new-case dialog: the patient's data and the lead systems to record
// (page one), the case remark (page two). It also edits a stored case
// (modify) and opens a new recording of a stored patient (resample).

#include "workstation/casestore/CaseInfo.h"
#include "workstation/casestore/NewCase.h"

#include <wx/dialog.h>
#include <wx/panel.h>

#include <string>
#include <vector>

class CADODatabase;
class CGlossaryCombo;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxComboBox;
class wxDatePickerCtrl;
class wxNotebook;
class wxSpinCtrl;
class wxTextCtrl;
class wxTimePickerCtrl;

// What the dialog reads of the program around it.
struct NewCaseContext {
    CADODatabase* db = nullptr;
    std::string programDir; // with a trailing '/'
    std::string archiveDir; // no trailing '/'
    bool resampleMode = false;
    std::vector<std::string> physicianNames; // 11 slots
    std::vector<std::string> physicianPhones;
    int physicianIndex = 0;
    std::vector<std::string> officeNames; // 50 slots
    int officeIndex = 0;
    std::string customCaptions[4];
    std::vector<std::vector<std::string>> customItems; // 4 lists
    int customIndex[4] = {};
};

class wxFlexGridSizer;

class CCaseInfoDlg : public wxPanel {
public:
    CCaseInfoDlg(wxWindow* parent, const NewCaseContext& context, int modify, const CASE_INFO* stored);

    // Numbers a new case. Results: false (with `error`) when no case ID
    // could be found; the dialog must not open then.
    bool InitNewCase(std::string& error);
    void InitExistingCase();
    // OK of the page. Results: false when a field is refused (the dialog
    // stays open on it; `message` says which).
    bool Accept(std::string& message);
    // Results: true when at least one lead system was chosen.
    bool CollectLeadChoice();

    // Lays the fields out `pairs` label-and-field pairs a row (2 at first).
    void SetFieldPairsPerRow(int pairs);
    int FieldPairsPerRow() const { return m_pairsPerRow; }

    // Field handlers (public for the tests).
    void OnBirthdayChange();
    void OnAgeChange();
    void OnAgeDaysChange();
    void OnCaseNoChange();
    void OnPhysicianChange();
    void OnRecentNameChange();
    // A stored case's suggestion was taken: fills the patient fields.
    bool OnNameRecall(const NameSuggestion& which);
    void OnOrderButton(int first);
    // Enables the lead-system controls by the boxes ticked.
    void UpdateLeadControls();

    CASE_INFO m_caseInfo;
    int m_modify = 0;
    int m_sampleType = 0;
    int m_wilsonType = 0;
    int m_frank = 0;
    int m_calcFrank = 0;
    int m_wilsonLimit = 0;
    int m_frankLimit = 0;
    int m_wilsonTime = 60;
    int m_frankTime = 60;
    int m_order = 0;
    int m_initDone = 0;
    std::string m_newCaseId;

    // Controls (for the tests).
    wxComboBox* m_name = nullptr;
    wxChoice* m_sex = nullptr;
    wxTextCtrl* m_height = nullptr;
    wxDatePickerCtrl* m_birthday = nullptr;
    wxTextCtrl* m_age = nullptr;
    wxTextCtrl* m_ageDays = nullptr;
    wxWindow* m_ageDaysLabel = nullptr;
    wxTextCtrl* m_weight = nullptr;
    wxComboBox* m_office = nullptr;
    wxTextCtrl* m_door = nullptr;
    wxTextCtrl* m_bed = nullptr;
    wxTextCtrl* m_history = nullptr;
    wxTextCtrl* m_inHospital = nullptr;
    wxTextCtrl* m_idCard = nullptr;
    wxChoice* m_pace = nullptr;
    wxTextCtrl* m_insure = nullptr;
    wxTextCtrl* m_tel = nullptr;
    wxTextCtrl* m_address = nullptr;
    wxComboBox* m_custom[4] = {};
    wxComboBox* m_physician = nullptr;
    wxTextCtrl* m_physicianTel = nullptr;
    wxTextCtrl* m_caseId = nullptr;
    wxDatePickerCtrl* m_checkDate = nullptr;
    wxTimePickerCtrl* m_checkTime = nullptr;
    wxChoice* m_type = nullptr;
    wxCheckBox* m_wilsonBox = nullptr;
    wxChoice* m_wilsonList = nullptr;
    wxCheckBox* m_wilsonTimed = nullptr;
    wxSpinCtrl* m_wilsonSpin = nullptr;
    wxCheckBox* m_frankBox = nullptr;
    wxChoice* m_frankList = nullptr;
    wxCheckBox* m_frankTimed = nullptr;
    wxSpinCtrl* m_frankSpin = nullptr;
    wxCheckBox* m_deriveBox = nullptr;
    wxButton* m_orderWilson = nullptr;
    wxButton* m_orderFrank = nullptr;

private:
    void Build();
    wxFlexGridSizer* m_fieldGrid = nullptr;
    int m_pairsPerRow = 2;
    void ShowFields(); // record -> controls
    void ReadFields(); // controls -> record (texts only)
    void ShowBirthday();
    void FillLists(bool select);

    NewCaseContext m_context;
    std::string m_previousAge;
    std::string m_previousAgeDays;
    std::string m_previousCaseNo;
    std::vector<NameSuggestion> m_suggestions;
    std::vector<std::string> m_recentNames; // newest first
    bool m_showing = false;
};

class CCaseInfoExDlg : public wxPanel {
public:
    CCaseInfoExDlg(wxWindow* parent, const std::string& programDir);
    void OnInsertString();
    void OnClear();
    void OnEditDictionary();
    bool Accept();
    void ShowRemark();

    std::string m_remark;
    wxTextCtrl* m_remarkField = nullptr;
    CGlossaryCombo* m_terms = nullptr;

private:
    std::string m_programDir;
};

class CCaseTabDlg : public wxDialog {
public:
    // The pages are built here, so a dialog answered by a test's modal hook
    // has its values already.
    CCaseTabDlg(wxWindow* parent, const NewCaseContext& context, int modify = 0, int resample = 0,
                const CASE_INFO* stored = nullptr, const std::string& remark = std::string());
    ~CCaseTabDlg() override;

    // False (with the reason) when a new case could not be numbered.
    bool Prepared(std::string& error) const
    {
        error = m_error;
        return m_prepared;
    }
    // The OK steps without closing. Results: false when a field is refused.
    bool Accept();

    int m_modify = 0;
    int m_resample = 0;
    CASE_INFO m_caseInfo;
    std::string m_remark;
    CCaseInfoDlg* m_pInfoPage = nullptr;
    CCaseInfoExDlg* m_pExPage = nullptr;
    bool m_leadChosen = false;

private:
    void OnOK(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);

    wxNotebook* m_tabs = nullptr;
    bool m_prepared = true;
    std::string m_error;
};
