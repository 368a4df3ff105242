/*
 * Keeps forbidden characters out of a file name field at two points: OnChar drops them as keys,
 * and OnTextChanged filters whatever reaches the text another way.
 */
#include "workstation/controls/ui/CFileNameEdit.h"

#include "workstation/controls/InputChecks.h"

CFileNameEdit::CFileNameEdit(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                             const wxSize& size, long style)
    : wxTextCtrl(parent, id, value, pos, size, style)
{
    Bind(wxEVT_CHAR, &CFileNameEdit::OnChar, this);
    Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        event.Skip();
        OnTextChanged();
    });
}

void CFileNameEdit::OnChar(wxKeyEvent& event)
{
    if (IsForbiddenFileNameChar(event.GetUnicodeKey()))
        return;
    event.Skip();
}

// Pasted text (and text set from code) passes no key handler: whatever
// forbidden characters it brought are taken out here.
void CFileNameEdit::OnTextChanged()
{
    if (m_filtering)
        return;
    const std::string text = GetValue().utf8_string();
    const std::string kept = WithoutForbiddenFileNameChars(text);
    if (kept == text)
        return;
    // The caret moves back by the number of characters removed, counted in characters and not
    // UTF-8 bytes: pasting "a:b" into an empty field leaves it at 3 - 1 = 2.
    const long at =
        GetInsertionPoint() - static_cast<long>(wxString::FromUTF8(text).length() - wxString::FromUTF8(kept).length());
    m_filtering = true;
    ChangeValue(wxString::FromUTF8(kept));
    SetInsertionPoint(std::max(0L, at));
    m_filtering = false;
}

bool CFileNameEdit::IsAcceptableName() const
{
    return IsAcceptableFileName(GetFileName());
}
