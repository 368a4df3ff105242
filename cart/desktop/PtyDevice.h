// A pseudo-terminal standing in for one of the cart's serial devices: the
// cart opens the slave end like its port, the simulator speaks on the
// master end. The simulator keeps a descriptor of the slave open in raw
// mode, so bytes sent before the cart opens its port arrive unchanged and
// the master sees no hang-up while the cart closes and reopens the port.
#pragma once

#include <string>

class CPtyDevice {
public:
    CPtyDevice();
    ~CPtyDevice();
    CPtyDevice(const CPtyDevice&) = delete;
    CPtyDevice& operator=(const CPtyDevice&) = delete;

    bool IsOpen() const { return m_master >= 0 && m_keeper >= 0; }
    int Master() const { return m_master; }
    const std::string& SlavePath() const { return m_slavePath; }

private:
    int m_master = -1;
    int m_keeper = -1;
    std::string m_slavePath;
};
