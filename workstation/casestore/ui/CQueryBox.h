#pragma once

#include <wx/dialog.h>

#include <string>

// The overwrite question of an import: ends with the id of the answer,
// 1 yes, 2 no, 3 yes to all, 4 no to all, 5 cancel. Esc and the close box
// answer cancel, so that leaving the question never imports anything.
class CQueryBox : public wxDialog {
public:
    CQueryBox(const std::string& caseText, const std::string& nameText, wxWindow* parent);
    enum { kYes = 1, kNo = 2, kYesAll = 3, kNoAll = 4, kCancel = 5 };
};
