#include "workstation/core/ui/Choosers.h"

#include "workstation/core/FileUtils.h"
#include "workstation/core/ui/WindowPlacement.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>

#include <algorithm>

#if defined(__WXGTK3__)
#include <dlfcn.h>
#endif

namespace {

// Room left around a chooser for the frame the window manager draws.
constexpr int kShareOfWorkArea_pct = 90;

// Fits the chooser once it shows: the toolkit sizes its chooser only as it
// maps it, and the window library neither knows nor sets that size.
void FitOnceShown(wxDialog& chooser)
{
    wxDialog* dialog = &chooser;
    dialog->Bind(wxEVT_SHOW, [dialog](wxShowEvent& event) {
        event.Skip();
        if (!event.IsShown())
            return;
        dialog->CallAfter([dialog] {
            const wxRect work = WorkAreaOf(dialog->GetParent() != nullptr ? dialog->GetParent() : dialog);
            const wxSize most(work.width * kShareOfWorkArea_pct / 100, work.height * kShareOfWorkArea_pct / 100);
#if defined(__WXGTK3__)
            // The calls come from the GTK library the window library already
            // loaded; looking them up keeps GTK's headers out of the build.
            using GetSize = void (*)(void*, int*, int*);
            using SetSize = void (*)(void*, int, int);
            static const auto getSize = reinterpret_cast<GetSize>(dlsym(RTLD_DEFAULT, "gtk_window_get_size"));
            static const auto resize = reinterpret_cast<SetSize>(dlsym(RTLD_DEFAULT, "gtk_window_resize"));
            static const auto move = reinterpret_cast<SetSize>(dlsym(RTLD_DEFAULT, "gtk_window_move"));
            void* window = dialog->GetHandle();
            if (window == nullptr || !getSize || !resize || !move)
                return;
            wxSize size;
            getSize(window, &size.x, &size.y);
            size.DecTo(most);
            resize(window, size.x, size.y);
            // Centred on its owner, inside the work area with its frame.
            wxWindow* owner = dialog->GetParent();
            wxRect area = owner != nullptr && owner->IsShownOnScreen() ? owner->GetScreenRect() : work;
            if (area.Intersects(work))
                area.Intersect(work);
            const wxRect rect = wxRect(size).CentreIn(area);
            const wxSize frame = (work.GetSize() - most) / 2;
            move(window, std::max(work.x, std::min(rect.x, work.GetRight() + 1 - frame.x - size.x)),
                 std::max(work.y, std::min(rect.y, work.GetBottom() + 1 - frame.y - size.y)));
#else
            wxSize size = dialog->GetSize();
            size.DecTo(most);
            SizeWithinWorkArea(dialog, size);
#endif
        });
    });
}

} // namespace

void PrepareChooser(wxDirDialog& chooser, const std::string& start)
{
    wxASSERT_MSG(!chooser.GetMessage().empty(), "a chooser says what it chooses");
    const std::string folder = NearestExistingFolder(start);
    if (!folder.empty())
        chooser.SetPath(wxString::FromUTF8(folder));
    FitOnceShown(chooser);
}

void PrepareChooser(wxFileDialog& chooser, const std::string& start)
{
    wxASSERT_MSG(!chooser.GetMessage().empty(), "a chooser says what it chooses");
    const std::string folder = NearestExistingFolder(start);
    if (!folder.empty())
        chooser.SetDirectory(wxString::FromUTF8(folder));
    FitOnceShown(chooser);
}
