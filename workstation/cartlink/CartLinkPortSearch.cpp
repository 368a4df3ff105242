/*
 * Hands the start-up search to the host and reads the extra port paths from the settings file.
 */
#include "workstation/cartlink/CartLinkPortSearch.h"

#include "platform/IniFile.h"
#include "platform/TextTrim.h"

#include <sstream>

bool CCartLinkPortSearch::Start()
{
    m_host.StartPortSearch();
    return true;
}

bool CCartLinkPortSearch::Wait(int timeout_ms)
{
    return m_host.WaitForPortSearch(timeout_ms);
}

std::vector<std::string> ReadExtraPortPaths(const std::string& settingsIni)
{
    std::vector<std::string> paths;
    std::istringstream list(GetPrivateProfileString("SERIAL_PORTS", "Paths", "", settingsIni));
    std::string item;
    while (std::getline(list, item, ';')) {
        const std::string path = TrimBlanks(item);
        // Of "/dev/ttyS4; ttyS5;/dev/../x" only the first is kept: the second is not absolute, the
        // third contains "..".
        if (!path.empty() && path.front() == '/' && path.find("..") == std::string::npos)
            paths.push_back(path);
    }
    return paths;
}
