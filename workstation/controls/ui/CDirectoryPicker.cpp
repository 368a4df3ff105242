/*
 * Runs the folder dialog and passes on its answer only if the folder exists; Browse makes the
 * checks, while RunDialog holds the dialog itself and can be overridden.
 */
#include "workstation/controls/ui/CDirectoryPicker.h"

#include "workstation/core/FileUtils.h"
#include "workstation/core/ui/Choosers.h"

#include <wx/app.h>
#include <wx/dirdlg.h>

int CDirectoryPicker::Browse(wxWindow* owner)
{
    if (!owner && wxTheApp)
        owner = wxTheApp->GetTopWindow();
    std::string chosen;
    if (!RunDialog(owner, m_initialFolder, chosen))
        return 0;
    // Only a folder of the file system is an answer.
    if (chosen.empty() || !DirectoryExists(chosen))
        return 0;
    // Reached only after both checks, so a cancelled or refused choice leaves the earlier path in
    // place.
    m_path = chosen;
    return 1;
}

bool CDirectoryPicker::RunDialog(wxWindow* owner, const std::string& initial, std::string& chosen)
{
    wxDirDialog dialog(owner, wxString::FromUTF8(m_title), wxString::FromUTF8(initial),
                       wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    PrepareChooser(dialog, initial);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    chosen = dialog.GetPath().utf8_string();
    return true;
}
