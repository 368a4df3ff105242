#pragma once

// A text field for a name that becomes a file name: the characters
// \ / : * ? " < > | are dropped as they are typed and when pasted, and the
// finished name is checked once more before it is used (IsAcceptableName),
// which also refuses ".", ".." and a leading dot.

#include <wx/textctrl.h>

#include <string>

class CFileNameEdit : public wxTextCtrl {
public:
    CFileNameEdit(wxWindow* parent, wxWindowID id, const wxString& value = wxEmptyString,
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0);

    // Results: the name as UTF-8.
    std::string GetFileName() const { return GetValue().utf8_string(); }
    // Results: whether the name can name a file of its own in a folder.
    bool IsAcceptableName() const;

    // The key handler: forbidden characters have no effect.
    void OnChar(wxKeyEvent& event);

private:
    void OnTextChanged();
    bool m_filtering = false;
};
