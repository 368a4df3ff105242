#pragma once
// What the cart link reads and writes of the program around it: the device
// list and the port search, the model of the cart in use, the recording's
// plan, the settings of the link and the way messages reach the user. The
// application object owns one; tests build their own.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/SerialPortList.h"
#include "workstation/cartlink/DeviceList.h"
#include "workstation/cartlink/PortSearch.h"

// Settings of the link (registry subkey "Setting\Signal" and the port list).
struct CartLinkSettings {
    int DeviceType = 0;                 // 0 any cart, 1 the 12-channel family, 2 the 18-channel family
    int FilterBase = 1;                 // baseline filter on
    int BaseLineType = 0;               // baseline filter mode 0 or 1
    std::vector<std::string> portPaths; // further serial ports named in the settings
    SerialPortRoots roots;              // where ports and bridge identities are found
};

enum class LinkMessageIcon { Information, Warning };

class CCartLinkHost {
public:
    CCartLinkHost();
    ~CCartLinkHost();
    CCartLinkHost(const CCartLinkHost&) = delete;
    CCartLinkHost& operator=(const CCartLinkHost&) = delete;

    CartLinkSettings settings;
    std::string appDir; // the program folder, where the demo files lie

    CDeviceList m_devices;
    std::atomic<int> m_curDevice {-1};
    // Model name of the cart in use; written by the window thread when a
    // recording starts, before any worker of the recording runs.
    std::string m_deviceModel {kLegacyRecorderModel};
    std::atomic<int> m_oldFirmware {1};
    // Strip print state: 1 printing, 2 just ended; the read thread turns 2 into 0.
    std::atomic<int> m_nFinshActualPrint {-1};
    int m_demo = 0;             // nonzero: the recording plays the demo files
    int m_wilsonLeadCode = 1;   // 1, 2, 3 for 12, 15, 18 Wilson leads
    std::string casePace = "0"; // CasePace of the current case

    // Shows the text of a language key; called on the window thread only.
    std::function<void(const std::string& key, LinkMessageIcon icon)> onMessage;
    void ShowMessage(const std::string& key, LinkMessageIcon icon = LinkMessageIcon::Information);

    // Starts a port search unless one runs.
    void StartPortSearch();
    // Results: true when no search runs (any more), false when the time ran out.
    bool WaitForPortSearch(int timeout_ms);
    bool PortSearchRunning() const;

    // Removes the cart in use from the list after it failed, and forgets it.
    void ForgetCurrentDevice();

private:
    CPortSearch m_portSearch;
};
