// The sync links with the workstation as the shell starts and stops them:
// the USB-serial link and the network link. This build keeps the link
// choice and the screen state; no transfer runs yet, so the links never
// report a connection.
#pragma once

#include "cart/gui/GuiTypes.h"

// The screen that shows the link state (its connection icon).
void SetDavaMainWindow(HWND window);
// Starts the USB link on a serial device. Results: the port descriptor,
// -1 while it is not open.
int StartUsbDava(const char* device);
void SetWifiMainWindow(HWND window);
// Starts the network link to host and port (each at most 256 bytes).
void StartWifiDava(const char* host, const char* port);
// The screen state: 0 main menu idle, 1 acquisition running, 2 another
// screen open.
void SetDavaUiState(int state);
// Stops the USB link and closes its port.
void CloseDava();
// Stops the network link.
void StopWifiDava();
