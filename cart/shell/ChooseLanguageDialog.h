// The factory "Choose Language" dialog: one check box per language kept on
// the cart (English is always on); "OK" enables the ticked languages and
// disables the others by renaming their files.
#pragma once

#include "cart/gui/GuiTypes.h"

inline constexpr int kChooseLanguageOk = 61465;
inline constexpr int kChooseLanguageCancel = 61466;
inline constexpr int kChooseLanguageFirstBox = 0x2001;

// Runs the dialog. Results: kChooseLanguageOk or kChooseLanguageCancel.
int ChooseLanguageDialog(HWND owner);

// Position of check box k when the folder lists n languages (two columns).
void ChooseLanguageBoxPosition(int k, int n, int& x, int& y);
