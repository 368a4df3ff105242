/*
 * Keeps a text field to whole numbers by remembering two earlier texts and putting one back when a
 * check fails. Each change goes through OnChange, which falls back to the last digits-only text;
 * leaving the field goes through CheckRange, which falls back to the last text that passed.
 */
#include "workstation/controls/ui/CCtrlEx.h"

#include "workstation/core/CLanguage.h"

#include <wx/app.h>
#include <wx/msgdlg.h>

#include <cstdio>

CCtrlEx::CCtrlEx(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos, const wxSize& size,
                 long style)
    : wxTextCtrl(parent, id, value, pos, size, style)
{
    const std::string text = value.utf8_string();
    // The initial text seeds both fallbacks without a range check; if it is not a number, both
    // stay empty.
    if (IsDigitsOnly(text))
        m_lastAccepted = m_lastInRange = text;
    Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        event.Skip();
        OnChange();
    });
    Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        event.Skip();
        // The message box would take the focus again while it shows.
        CallAfter([this] {
            // A dialog that was closed meanwhile (Cancel) takes nothing.
            if (IsShownOnScreen())
                CheckRange();
        });
    });
}

void CCtrlEx::SetRange(int maximum, int minimum)
{
    m_range.maximum = maximum;
    m_range.minimum = minimum;
}

void CCtrlEx::OnChange()
{
    if (m_puttingBack)
        return;
    const std::string text = GetValue().utf8_string();
    if (text.empty())
        return; // an empty text is never the one put back
    if (!IsDigitsOnly(text)) {
        PutBack(m_lastAccepted);
        ShowMessage(g_language.GetString("IDS_TXT_456"));
        return;
    }
    m_lastAccepted = text;
}

bool CCtrlEx::CheckRange()
{
    const std::string text = GetValue().utf8_string();
    switch (CheckNumberText(text, m_range)) {
    case NumberCheck::Ok:
        m_lastInRange = text;
        return true;
    case NumberCheck::Empty:
        return true;
    case NumberCheck::NotDigits:
    case NumberCheck::OutOfRange:
        break;
    }
    PutBack(m_lastInRange);
    // Both fallbacks must agree now, or a later bad keystroke would bring back the rejected
    // number. With a range of 10 to 200 and 50 accepted before, leaving the field at 5 restores 50
    // and shows "10 ~ 200".
    m_lastAccepted = m_lastInRange;
    char range[48];
    std::snprintf(range, sizeof range, "%d ~ %d", m_range.minimum, m_range.maximum);
    ShowMessage(g_language.GetString("IDS_TXT_455") + range);
    return false;
}

void CCtrlEx::PutBack(const std::string& text)
{
    m_puttingBack = true;
    ChangeValue(wxString::FromUTF8(text));
    SetInsertionPointEnd();
    m_puttingBack = false;
}

void CCtrlEx::ShowMessage(const std::string& text)
{
    wxMessageBox(wxString::FromUTF8(text), wxTheApp ? wxTheApp->GetAppDisplayName() : wxString(), wxOK, this);
}
