#pragma once

// The pictures of the start page drawn in code: outlook-bar items, module
// buttons, the case list's lead-system icons, the details list's row icons
// and the program icon. Drawn at run time so that they scale with the
// asked size and need no image files.

#include <wx/bitmap.h>
#include <wx/icon.h>
#include <wx/imaglist.h>

// The eight outlook-bar items (New Patient ... Exit).
inline constexpr int kOutlookItemCount = 8;
wxBitmap OutlookItemBitmap(int item, int size_px);

// The twelve module buttons of the toolbar, in button order.
inline constexpr int kModuleButtonCount = 12;
wxBitmap ModuleButtonBitmap(int button, int size_px);

// The case list's icons: 0 Wilson leads, 1 Frank leads, 2 both (16 x 16).
wxBitmap CaseLeadBitmap(int icon);

// The details list's row icons 0 .. 17 (16 x 16).
inline constexpr int kDetailIconCount = 18;
wxBitmap DetailRowBitmap(int icon);

// The program icon.
wxIcon ProgramIcon(int size_px = 32);
