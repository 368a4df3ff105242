/*
 * Moves a query between a window's controls and a CaseFilter, whose texts are UTF-8. Show writes
 * the filter into the controls and Collect reads them back, with FilterDate and FilterDay
 * converting the days on the way. The window must set the control pointers before calling a
 * method, since they are used without a check. BindRangeChecks is called once per window, as each
 * call binds another set of handlers.
 */
#include "workstation/casestore/ui/CaseFilterFields.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/datectrl.h>
#include <wx/radiobox.h>
#include <wx/textctrl.h>

void CaseFilterFields::Show(const CaseFilter& filter) const
{
    // ChangeValue, unlike SetValue, sends no text event, so filling a text field does not look
    // like typing.
    name->ChangeValue(wxString::FromUTF8(filter.name));
    snFrom->ChangeValue(wxString::FromUTF8(filter.snMin));
    snTo->ChangeValue(wxString::FromUTF8(filter.snMax));
    office->SetValue(wxString::FromUTF8(filter.office));
    doctor->SetValue(wxString::FromUTF8(filter.doctor));
    remark->ChangeValue(wxString::FromUTF8(filter.remark));
    caseNo->ChangeValue(wxString::FromUTF8(filter.hisId));
    useAge->SetValue(filter.checkAge);
    ageFrom->ChangeValue(wxString::FromUTF8(filter.ageMin));
    ageTo->ChangeValue(wxString::FromUTF8(filter.ageMax));
    useTime->SetValue(filter.checkTime);
    timeFrom->SetValue(FilterDate(filter.timeMin));
    timeTo->SetValue(FilterDate(filter.timeMax));
    leadStyle->SetSelection(filter.fasion);
    // Setting a check box from code sends no wxEVT_CHECKBOX, so the handlers of BindRangeChecks do
    // not run and the ranges are enabled here.
    ageFrom->Enable(filter.checkAge);
    ageTo->Enable(filter.checkAge);
    timeFrom->Enable(filter.checkTime);
    timeTo->Enable(filter.checkTime);
}

// The ranges are collected even when their boxes are off; checkAge and checkTime carry that state
// along.
CaseFilter CaseFilterFields::Collect() const
{
    CaseFilter filter;
    filter.name = name->GetValue().utf8_string();
    filter.sex = sex->GetSelection();
    filter.snMin = snFrom->GetValue().utf8_string();
    filter.snMax = snTo->GetValue().utf8_string();
    filter.office = office->GetValue().utf8_string();
    filter.doctor = doctor->GetValue().utf8_string();
    filter.remark = remark->GetValue().utf8_string();
    filter.hisId = caseNo->GetValue().utf8_string();
    filter.checkAge = useAge->GetValue();
    filter.ageMin = ageFrom->GetValue().utf8_string();
    filter.ageMax = ageTo->GetValue().utf8_string();
    filter.checkTime = useTime->GetValue();
    filter.timeMin = FilterDay(timeFrom->GetValue());
    filter.timeMax = FilterDay(timeTo->GetValue());
    filter.fasion = leadStyle->GetSelection();
    return filter;
}

void CaseFilterFields::BindRangeChecks() const
{
    // The handlers copy the control pointers and not this struct, so they need only the controls
    // to stay alive.
    const auto follow = [](wxCheckBox* check, wxWindow* from, wxWindow* to) {
        check->Bind(wxEVT_CHECKBOX, [check, from, to](wxCommandEvent&) {
            from->Enable(check->GetValue());
            to->Enable(check->GetValue());
        });
    };
    follow(useAge, ageFrom, ageTo);
    follow(useTime, timeFrom, timeTo);
}

wxDateTime FilterDate(const SYSTEMTIME& time)
{
    if (time.wYear < 1900 || time.wMonth < 1 || time.wMonth > 12 || time.wDay < 1)
        return wxDateTime::Today();
    // SYSTEMTIME counts months from 1 and wxDateTime from 0: March is 3 there and 2 here.
    return wxDateTime(time.wDay, static_cast<wxDateTime::Month>(time.wMonth - 1), time.wYear);
}

SYSTEMTIME FilterDay(const wxDateTime& date)
{
    SYSTEMTIME time;
    if (date.IsValid()) {
        time.wYear = static_cast<uint16_t>(date.GetYear());
        time.wMonth = static_cast<uint16_t>(date.GetMonth() + 1);
        time.wDay = static_cast<uint16_t>(date.GetDay());
    }
    return time;
}

wxArrayString NonEmptyChoices(const std::vector<std::string>& names)
{
    wxArrayString choices;
    for (const std::string& name : names)
        if (!name.empty())
            choices.Add(wxString::FromUTF8(name));
    return choices;
}
