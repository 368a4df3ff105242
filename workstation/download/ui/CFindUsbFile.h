#pragma once

#include <wx/dialog.h>

#include <string>
#include <vector>

class wxListCtrl;

// Lets the user pick the cart's patients.db when the USB disks hold more
// than one; the rows are ListUsbDatabases' paths.
class CFindUsbFile : public wxDialog {
public:
    CFindUsbFile(wxWindow* parent, const std::vector<std::string>& databases);

    // The chosen path; empty until OK.
    const std::string& Path() const { return m_path; }
    wxListCtrl* List() const { return m_list; }
    // Results: true when a row was selected and taken; otherwise the
    // "choose a database" message is shown and the dialog stays open.
    bool TakeSelection();

private:
    wxListCtrl* m_list = nullptr;
    std::string m_path;
};
