#pragma once

#include "workstation/casestore/CaseFilter.h"

#include <wx/arrstr.h>
#include <wx/datetime.h>

#include <string>
#include <vector>

class wxCheckBox;
class wxChoice;
class wxComboBox;
class wxDatePickerCtrl;
class wxRadioBox;
class wxTextCtrl;

// The query fields that the case manager and the saved-filter dialog both
// show, and the moves between them and a saved filter. The windows own the
// controls; this only points at them.
struct CaseFilterFields {
    wxTextCtrl *name = nullptr, *caseNo = nullptr, *snFrom = nullptr, *snTo = nullptr, *remark = nullptr;
    wxTextCtrl *ageFrom = nullptr, *ageTo = nullptr;
    wxChoice* sex = nullptr;
    wxComboBox *office = nullptr, *doctor = nullptr;
    wxCheckBox *useAge = nullptr, *useTime = nullptr;
    wxDatePickerCtrl *timeFrom = nullptr, *timeTo = nullptr;
    wxRadioBox* leadStyle = nullptr;

    // Shows the filter in every field but the sex, whose choices differ
    // between the windows; the ranges are enabled by their checks.
    void Show(const CaseFilter& filter) const;
    CaseFilter Collect() const;
    // The age and time ranges follow their check boxes from now on.
    void BindRangeChecks() const;
};

// A filter's day on a date control; today for a date that is none.
wxDateTime FilterDate(const SYSTEMTIME& time);
// The control's day (no time of day); the default time for no date.
SYSTEMTIME FilterDay(const wxDateTime& date);
// The choices of a combo box: the names that are not empty, in order.
wxArrayString NonEmptyChoices(const std::vector<std::string>& names);
