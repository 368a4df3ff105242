/*
 * Remembers the latest typed characters in a fixed ring and reports which code they end with; the
 * codes can come from an ini file, with a built-in fallback for each. Codes and typed characters
 * are both lower-cased on the way in, so matching is plain equality.
 */
#include "workstation/core/TypedCodeRing.h"

#include "platform/IniFile.h"
#include "platform/TextEncoding.h"

#include <utility>

namespace {

constexpr const char* kServiceSection = "SERVICE_CODES";

struct ServiceCodeKey {
    const char* key;
    const char* initial;
};
constexpr ServiceCodeKey kServiceCodeKeys[] = {
    {"About", "vorlit"},
    {"Upgrade", "2946180"},
    {"Factory", "3670942"},
    {"User", "4721836"},
};

std::string Lowered(std::string text)
{
    for (char& c : text)
        c = ToLowerAscii(c);
    return text;
}

} // namespace

CTypedCodeRing::CTypedCodeRing(std::vector<std::string> codes)
{
    SetCodes(std::move(codes));
}

void CTypedCodeRing::SetCodes(std::vector<std::string> codes)
{
    m_codes.clear();
    for (auto& code : codes)
        m_codes.push_back(Lowered(std::move(code)));
}

int CTypedCodeRing::Add(char c)
{
    m_typed[static_cast<size_t>(m_pos)] = ToLowerAscii(c);
    m_pos = (m_pos + 1) % kSize;
    for (size_t index = 0; index < m_codes.size(); ++index) {
        const std::string& code = m_codes[index];
        const int length = static_cast<int>(code.size());
        if (length == 0 || length > kSize)
            continue;
        bool match = true;
        for (int i = 0; i < length && match; ++i) {
            // m_pos already points past the newest character, so the code starts length places
            // back, and adding kSize keeps the sum from going negative. With m_pos 2 and length 6,
            // i = 0 reads slot 16 and i = 5 reads slot 1.
            const int at = (m_pos - length + i + kSize) % kSize;
            match = m_typed[static_cast<size_t>(at)] == code[static_cast<size_t>(i)];
        }
        if (match)
            return static_cast<int>(index);
    }
    return -1;
}

std::vector<std::string> LoadServiceCodes(const std::string& iniPath)
{
    CIniFile ini(iniPath);
    std::vector<std::string> codes;
    for (const auto& entry : kServiceCodeKeys)
        codes.push_back(ini.GetString(kServiceSection, entry.key, entry.initial));
    return codes;
}
