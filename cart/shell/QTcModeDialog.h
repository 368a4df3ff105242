// The factory dialog "Choose QTc Print Mode": the QTc formula of printed
// reports (background.ini QTc_Mode, four '0'/'1' characters with the '1'
// at the formula's place) and the page language of the USB printer
// (settings.ini USBPrinttype). A sample line shows what the chosen formula
// makes of a fixed QT and RR.
#pragma once

#include "cart/gui/Gui.h"

#include <string>

inline constexpr int IDC_QTC_FORMULA = 61491;
inline constexpr int IDC_QTC_PRINTER = 61500;
inline constexpr int IDC_QTC_OK = 61495;
inline constexpr int IDC_QTC_CANCEL = 61496;

// The sample the dialog shows.
inline constexpr int kQtcSampleQtMs = 360;
inline constexpr int kQtcSampleRrMs = 600;

int ShowQTcModeDialog(HWND owner);

// The formula item (0 Bazett, 1 Hodges, 2 Framingham, 3 Fridericia) of a
// stored QTc_Mode: 0 when its first character is '1', else the last of
// places 1..3 holding '1', else 0.
int QtcFormulaItem(const char* mode);
// The QTc_Mode text of an item.
std::string QtcModeText(int item);
// QTc in ms by the item's formula.
int QtcByFormula(int item, int qtMs, int rrMs);
