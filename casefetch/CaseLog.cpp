/*
 * Opens one text log per kind and local day under the host program's folder and flushes every
 * entry as it is written. The date is fixed by Open, so a log left open past midnight goes on in
 * the file it began.
 */
#include "casefetch/CaseLog.h"

#include <ctime>

#include "casefetch/CaseRecord.h"

namespace casefetch {

bool CCaseLog::Open(const char* kind)
{
    Close();
    std::string host = HostFolder();
    if (host.empty())
        return false;
    std::string folder = host + "CaseFetchLog/";
    if (!CreateFolderPath(folder))
        return false;
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char date[32];
    std::snprintf(date, sizeof date, "_%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    std::string path = folder + kind + date + ".txt";
    int64_t size = FileSize(path);
    // FileSize gives -1 for a file not there yet, and "wb" then creates it; the same mode empties
    // a file that has reached 134217728 bytes.
    m_file = std::fopen(path.c_str(), size >= 0 && size < 134217728 ? "ab" : "wb");
    return m_file != nullptr;
}

void CCaseLog::Close()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
}

void CCaseLog::Write(const std::string& text)
{
    if (!m_file)
        return;
    std::fputs("\r\n", m_file);
    std::fputs(text.c_str(), m_file);
    std::fflush(m_file);
}

} // namespace casefetch
