// The lead-off notification pop-up of the acquisition screen: the electrode
// placement picture with each electrode's label coloured by its state (red
// off, yellow overloaded, white in order).
#pragma once

#include "cart/gui/Gui.h"

#include <atomic>
#include <cstdint>

inline constexpr int kElectrodeCount = 10;
inline constexpr int IDC_NOTIFY_RETURN = 8194;

// 1 while the pop-up is shown (read by the acquisition screen to choose
// between opening and updating it).
extern std::atomic<int> g_bNotifyShown;

// Opens the pop-up modally with the two status words (bit 9 the first
// electrode, bit 0 the last); with both 0 it only clears g_bNotifyShown.
// Results: 0.
int ShowNotifyPopup(HWND owner, uint16_t off, uint16_t overload);
// New words for the open pop-up; both 0 close it.
void UpdateNotifyPopup(uint16_t off, uint16_t overload);
void CloseNotifyPopup();

// The states (0 in order, 1 off, 2 overloaded) of the ten electrodes.
void ElectrodeStatesFor(uint16_t off, uint16_t overload, uint8_t states[kElectrodeCount]);
// Draws the labels of the words over the picture.
void DrawElectrodeStates(HDC hdc, uint16_t off, uint16_t overload, gal_pixel offColor, gal_pixel overloadColor);
