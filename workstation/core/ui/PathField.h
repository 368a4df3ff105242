#pragma once

// A text field showing a path that takes the focus only while it takes
// typing: a path shown only took the focus and a caret and ignored the keys.

#include <wx/textctrl.h>

class CPathField : public wxTextCtrl {
public:
    using wxTextCtrl::wxTextCtrl;
    bool AcceptsFocus() const override { return IsEditable(); }
    void SetEditable(bool editable) override
    {
        wxTextCtrl::SetEditable(editable);
        SetCanFocus(editable);
    }
};
