#pragma once
// The library's day logs: <host folder>/CaseFetchLog/<kind>_YYYYMMDD.txt,
// appended while under 128 MiB and started anew beyond.

#include <cstdio>
#include <string>

namespace casefetch {

class CCaseLog {
public:
    ~CCaseLog() { Close(); }
    // kind: "DownloadLog" or "InformationLog".
    bool Open(const char* kind);
    void Close();
    // One entry: a line break, then the text. Nothing when not open.
    void Write(const std::string& text);

private:
    std::FILE* m_file = nullptr;
};

} // namespace casefetch
