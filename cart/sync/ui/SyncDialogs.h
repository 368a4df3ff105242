// The cart's sync and Wi-Fi set-up screens: the sync settings ("Connect
// Dialog"), the saved-network list with its Connecting dialog, the network
// editor, the address dialog and the search dialog.
//
// Rules:
// 1. Screens only move data to and from the engine (WifiNetworks.h,
//    g_DavaSettings); joins and scans run on worker threads that report back
//    by posted messages, never by touching a window.
// 2. A key or an address that is not valid is not stored: the screen says
//    so and stays open.
#pragma once

#include "cart/gui/GuiTypes.h"
#include "cart/sync/WifiNetworks.h"

namespace cartsync {

// Message the sync settings send the main screen when the link must restart.
inline constexpr UINT kMsgRestartSync = 0x2808;

// Control ids of the screens.
enum SyncDialogIds : int {
    kConnectMode = 0x610,
    kConnectHost = 0x611,
    kConnectPort = 0x612,
    kConnectMac = 0x613,
    kConnectDefault = 0x614,
    kConnectRouterSet = 0x615,
    kConnectOk = 0x616,
    kConnectCancel = 0x617,
    kRouterList = 0x620,
    kRouterConnect = 0x621,
    kRouterAdd = 0x622,
    kRouterEdit = 0x623,
    kRouterDel = 0x624,
    kRouterPageBack = 0x625,
    kRouterPageOn = 0x626,
    kRouterCancel = 0x627,
    kNetEssid = 0x630,
    kNetType = 0x631,
    kNetMethod = 0x632,
    kNetPass = 0x633,
    kNetSearch = 0x634,
    kNetAdvanced = 0x635,
    kNetOk = 0x636,
    kNetCancel = 0x637,
    kNetStatus = 0x638,
    kSearchList = 0x640,
    kSearchOk = 0x641,
    kAdvIp = 0x650,
    kAdvNetmask = 0x651,
    kAdvGateway = 0x652,
    kAdvDns = 0x653,
    kAdvDhcp = 0x654,
    kAdvEnable = 0x655,
    kAdvDefault = 0x656,
    kAdvOk = 0x657,
    kAdvCancel = 0x658,
    kAdvStatus = 0x659,
};

// The MAC address of the Wi-Fi interface as "%02X:..."; empty when unknown.
std::string WifiMacAddress(const WifiPlatform& platform);

// The sync settings. Results: the id of the button that closed it.
int ShowConnectDialog(HWND parent, const WifiPlatform& platform);
// The saved networks; Connect is enabled in Wi-Fi mode (syncMode 1).
int ShowRouterListDialog(HWND parent, int syncMode, const WifiPlatform& platform);
// Edits a network (mode 1 an existing one). Results: 1 stored, 2 cancelled
// or no name.
int ShowNetInfoDialog(HWND parent, int mode, RouterRecord& record, const WifiPlatform& platform);
// Edits the record's addresses. Results: 1 taken, 2 cancelled.
int ShowAdvNetInfoDialog(HWND parent, RouterRecord& record);
// Scans and lets the user pick a network into the record's name and
// security. Results: 1 picked, 2 cancelled (0 closed without a pick).
int ShowSearchDialog(HWND parent, RouterRecord& record, const WifiPlatform& platform);

// The quality word of the search list.
const char* QualityWord(int quality);

} // namespace cartsync
