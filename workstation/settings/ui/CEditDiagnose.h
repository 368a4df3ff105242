#pragma once

// The conclusion-list editor: the statements of one language's conclusion
// file in an editable list; OK writes back only the edited rows.

#include "workstation/settings/CConclusionFile.h"

#include <wx/dialog.h>

#include <functional>
#include <string>

class wxDataViewListCtrl;

class CEditDiagnose : public wxDialog {
public:
    CEditDiagnose(wxWindow* parent, const std::string& path, std::function<void(const std::string&)> message);

    wxDataViewListCtrl* List() const { return m_list; }
    // What OK does. Results: true when the file holds the edits (or there
    // were none); false after a message when it could not be written.
    bool Commit();

private:
    CConclusionFile m_file;
    std::function<void(const std::string&)> m_message;
    wxDataViewListCtrl* m_list = nullptr;
};
