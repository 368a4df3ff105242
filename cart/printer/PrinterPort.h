// The printer's ports as the shell opens and closes them: the printer
// board's serial port and, on the RK3308, the thermal head's SPI device.
// Printing itself (jobs, layouts, the paper watcher) is not in this build.
#pragma once

#include "cart/gui/GuiTypes.h"

#include <atomic>

// Opens the serial port at baud (and the SPI device on the RK3308).
// Results: the serial descriptor; -1 (logged "Cann't open printer") when a
// port cannot be opened.
int OpenSpiPort(const char* spiDevice, int unused, const char* printerPort, int baud);
// Closes both ports.
void ClosePrinter();

// The print subsystem's copy of the acquisition board kind.
extern std::atomic<int> g_PrintBoardIsAds1298;

// The electrode placement figure. Results: its end code.
int ShowPlacementDialog(HWND owner);
