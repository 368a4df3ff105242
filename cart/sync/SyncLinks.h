// The sync links as the shell starts and stops them: the USB-serial link and
// the network link, one at a time, over the cart's own services.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cart/gui/GuiTypes.h"
#include "cart/sync/DavaService.h"
#include "cart/sync/WifiNetworks.h"

// The screen that shows the link state (its connection icon).
void SetDavaMainWindow(HWND window);
// Starts the USB link on a serial device (the bridge's tty or the fixed
// device). Results: -1 (the port is opened by the link's own thread).
int StartUsbDava(const char* device);
void SetWifiMainWindow(HWND window);
// Starts the network link; host and port are read afresh from the sync
// settings at every connection attempt.
void StartWifiDava(const char* host, const char* port);
// The cart's own Wi-Fi files, interfaces and program runner (what the
// network link and the Wi-Fi set-up screens work on).
cartsync::WifiPlatform CartWifiPlatform();
// The screen state: 0 main menu idle, 1 acquisition running, 2 another
// screen open.
void SetDavaUiState(int state);
// Stops the USB link and closes its port.
void CloseDava();
// Stops the network link and leaves the Wi-Fi network.
void StopWifiDava();
// The runner of the Wi-Fi programs (the command helper's fixed commands);
// without one, no program runs and no network is joined.
void SetSyncCommandRunner(std::function<int(const std::vector<std::string>& argv, std::string* output)> run);
// The cart services the commands reach (clock, restart, printing, the case
// counter), filled in by the shell; in force from the next start of a link.
// Without a postGatherKey the acquisition key goes to the desktop window.
void SetSyncServiceHooks(cartsync::SyncHooks hooks);
