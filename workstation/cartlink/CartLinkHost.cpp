/*
 * Passes port search calls on to the search object, logs messages before the window's callback
 * gets them, and drops a failed cart.
 */
#include "workstation/cartlink/CartLinkHost.h"

#include "workstation/cartlink/LinkLog.h"

CCartLinkHost::CCartLinkHost() : m_portSearch(*this) {}

CCartLinkHost::~CCartLinkHost() = default;

void CCartLinkHost::ShowMessage(const std::string& key, LinkMessageIcon icon)
{
    LinkLog("message %s", key.c_str());
    if (onMessage)
        onMessage(key, icon);
}

void CCartLinkHost::StartPortSearch()
{
    m_portSearch.Start();
}

bool CCartLinkHost::WaitForPortSearch(int timeout_ms)
{
    return m_portSearch.Wait(timeout_ms);
}

bool CCartLinkHost::PortSearchRunning() const
{
    return m_portSearch.Running();
}

void CCartLinkHost::ForgetCurrentDevice()
{
    // The exchange gives the index to one caller only, so two failing callers cannot remove two
    // carts.
    int current = m_curDevice.exchange(-1);
    if (current >= 0)
        m_devices.RemoveAt(current);
}
