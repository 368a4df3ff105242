#include "workstation/core/ui/CModalStack.h"

#include <wx/dialog.h>
#include <wx/msgdlg.h>

#include <algorithm>

#if defined(__WXGTK__)
#include <dlfcn.h>
#endif

namespace {

// The toolkit's own message box: its window exists only while it shows.
bool IsSystemBox(wxDialog* dialog)
{
#if defined(__WXGTK__)
    return dynamic_cast<wxMessageDialog*>(dialog) != nullptr;
#else
    (void)dialog;
    return false;
#endif
}

// Answers the system's box as its Escape key does.
void CancelSystemBox(wxDialog* dialog)
{
#if defined(__WXGTK__)
    // The call comes from the GTK library the window library already
    // loaded; looking it up keeps GTK's headers out of the build.
    using Respond = void (*)(void*, int);
    static const auto respond = reinterpret_cast<Respond>(dlsym(RTLD_DEFAULT, "gtk_dialog_response"));
    constexpr int kResponseCancel = -6; // GTK_RESPONSE_CANCEL
    if (respond != nullptr && dialog->GetHandle() != nullptr)
        respond(dialog->GetHandle(), kResponseCancel);
#else
    (void)dialog;
#endif
}

} // namespace

bool IsShowingModal(wxDialog* dialog)
{
    if (dialog == nullptr)
        return false;
    if (dialog->IsModal())
        return true;
    return IsSystemBox(dialog) && dialog->GetHandle() != nullptr;
}

int CModalStack::Enter(wxDialog* dialog)
{
    if (m_refusing)
        return wxID_CANCEL;
    // Below a dialog that begins to show, every one still held shows.
    ForgetClosed();
    m_open.emplace_back(dialog);
    return wxID_NONE;
}

void CModalStack::Exit(wxDialog* dialog)
{
    // Dialogs nest: one that returns takes those above it along (a dialog
    // that shows through two layers of the class library enters twice).
    for (size_t i = m_open.size(); i-- > 0;) {
        if (m_open[i].get() == dialog) {
            m_open.resize(i);
            return;
        }
    }
}

void CModalStack::ForgetClosed()
{
    m_open.erase(std::remove_if(m_open.begin(), m_open.end(),
                                [](const wxWeakRef<wxDialog>& open) { return !IsShowingModal(open.get()); }),
                 m_open.end());
}

bool CModalStack::AnyShowing()
{
    ForgetClosed();
    return !m_open.empty();
}

bool CModalStack::CloseInnermost()
{
    ForgetClosed();
    if (m_open.empty())
        return false;
    wxDialog* innermost = m_open.back().get();
    if (innermost->IsModal())
        innermost->Close();
    else
        CancelSystemBox(innermost);
    return true;
}
