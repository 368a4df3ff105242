#pragma once
// The application's port search at start-up and shut-down, run by the cart
// link host that owns the device list.

#include "workstation/cartlink/CartLinkHost.h"
#include "workstation/core/PortSearchService.h"

class CCartLinkPortSearch : public CPortSearchService {
public:
    explicit CCartLinkPortSearch(CCartLinkHost& host) : m_host(host) {}
    bool Start() override;
    bool Wait(int timeout_ms) override;

private:
    CCartLinkHost& m_host;
};

// Results: the further serial ports named in Settings.ini [SERIAL_PORTS]
// "Paths" (separated by ';'), each an absolute device path; others are
// skipped.
std::vector<std::string> ReadExtraPortPaths(const std::string& settingsIni);
