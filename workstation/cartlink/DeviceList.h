#pragma once
// The device list: the carts found by the port search. Probe threads append
// while the window thread may read, so every access takes the list's lock.

#include <mutex>
#include <vector>

#include "workstation/cartlink/DeviceInfo.h"

class CDeviceList {
public:
    void Clear();
    void Add(const DEVICE_INFO& device);
    int Count() const;
    // Results: true with the entry copied out, false for an index outside the list.
    bool At(int index, DEVICE_INFO& device) const;
    // Results: true when the entry existed and was removed.
    bool RemoveAt(int index);
    std::vector<DEVICE_INFO> Snapshot() const;

private:
    mutable std::mutex m_mutex;
    std::vector<DEVICE_INFO> m_devices;
};
