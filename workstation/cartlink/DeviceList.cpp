/*
 * Sorts model names into packet and wireless carts, and keeps the found carts in a vector behind
 * one mutex. Every list method holds the lock just for its own call, so an index taken from Count
 * may be stale by the next call; At and RemoveAt therefore check it again.
 */
#include "workstation/cartlink/DeviceList.h"

bool IsPacketModel(const std::string& model)
{
    return model == kPacket12Model || model == kPacket18Model || model == "NORVANEM1G" || model == "NORVANEM1GW" ||
           model == "NORVANEM2G" || model == "NORVANEM2GW";
}

bool IsWirelessModel(const std::string& model)
{
    return model == "NORVANEM1GW" || model == "NORVANEM2GW";
}

void CDeviceList::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_devices.clear();
}

void CDeviceList::Add(const DEVICE_INFO& device)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_devices.push_back(device);
}

int CDeviceList::Count() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_devices.size());
}

bool CDeviceList::At(int index, DEVICE_INFO& device) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || index >= static_cast<int>(m_devices.size()))
        return false;
    device = m_devices[static_cast<size_t>(index)];
    return true;
}

bool CDeviceList::RemoveAt(int index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (index < 0 || index >= static_cast<int>(m_devices.size()))
        return false;
    m_devices.erase(m_devices.begin() + index);
    return true;
}

std::vector<DEVICE_INFO> CDeviceList::Snapshot() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The copy is made under the lock, so the caller can walk it while probes go on adding.
    return m_devices;
}
