#include "workstation/review/WaveStyle.h"

#include "platform/IniFile.h"

#include <cctype>
#include <climits>

namespace {

// Rule 1: the digits at the start of the value; `fallback` for an empty one.
int ReadValue(const CIniFile& ini, const std::string& section, const char* key, int fallback)
{
    const std::string text = ini.GetString(section, key, "");
    if (text.empty())
        return fallback;
    long long value = 0;
    for (char c : text.substr(0, 64)) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            break;
        value = value * 10 + (c - '0');
        if (value > INT_MAX)
            return fallback;
    }
    return static_cast<int>(value);
}

std::string SectionName(int leadCount)
{
    return "WAVE_STYLE_" + std::to_string(leadCount);
}

} // namespace

void WaveStyle::SetAddedLead(int i, int lead)
{
    if (i == 0)
        ADDLead1 = lead;
    else if (i == 1)
        ADDLead2 = lead;
    else if (i == 2)
        ADDLead3 = lead;
}

WaveStyle DefaultWaveStyle(int leadCount)
{
    WaveStyle style;
    style.ROW = leadCount > 0 ? leadCount : 12;
    return style;
}

WaveStyle CheckedWaveStyle(const WaveStyle& style, int leadCount)
{
    if (leadCount < 1 || leadCount > 18)
        leadCount = 12;
    const WaveStyle defaults = DefaultWaveStyle(leadCount);
    WaveStyle checked = style;
    if (checked.COL < 1 || checked.COL > leadCount)
        checked.COL = defaults.COL;
    if (checked.ROW < 1 || checked.ROW > leadCount)
        checked.ROW = defaults.ROW;
    if (checked.ADD < 0 || checked.ADD > WaveStyle::kMaxAdded)
        checked.ADD = defaults.ADD;
    for (int i = 0; i < WaveStyle::kMaxAdded; ++i) {
        const int lead = checked.AddedLead(i);
        if (lead < 0 || lead >= leadCount)
            checked.SetAddedLead(i, defaults.AddedLead(i) < leadCount ? defaults.AddedLead(i) : 0);
    }
    checked.SAME = checked.SAME != 0 ? 1 : 0;
    checked.CABRE = checked.CABRE != 0 ? 1 : 0;
    return checked;
}

bool ParseWaveLayout(const std::string& text, WaveStyle& style)
{
    const auto digit = [&](size_t i) { return i < text.size() && text[i] >= '1' && text[i] <= '9'; };
    if (!(text.size() == 3 || text.size() == 5) || !digit(0) || text[1] != 'x' || !digit(2))
        return false;
    int added = 0;
    if (text.size() == 5) {
        if (text[3] != '+' || text[4] < '0' || text[4] > '0' + WaveStyle::kMaxAdded)
            return false;
        added = text[4] - '0';
    }
    style.ROW = text[0] - '0';
    style.COL = text[2] - '0';
    style.ADD = added;
    return true;
}

WaveStyle LoadWaveStyle(const std::string& iniPath, int leadCount)
{
    const CIniFile ini(iniPath);
    const std::string section = SectionName(leadCount);
    const WaveStyle d = DefaultWaveStyle(leadCount);
    WaveStyle style;
    style.COL = ReadValue(ini, section, "COL", d.COL);
    style.ROW = ReadValue(ini, section, "ROW", d.ROW);
    style.ADD = ReadValue(ini, section, "ADD", d.ADD);
    style.ADDLead1 = ReadValue(ini, section, "ADDLead1", d.ADDLead1);
    style.ADDLead2 = ReadValue(ini, section, "ADDLead2", d.ADDLead2);
    style.ADDLead3 = ReadValue(ini, section, "ADDLead3", d.ADDLead3);
    style.SAME = ReadValue(ini, section, "SAME", d.SAME);
    style.CABRE = ReadValue(ini, section, "CABRE", d.CABRE);
    return CheckedWaveStyle(style, leadCount);
}

bool SaveWaveStyle(const std::string& iniPath, const WaveStyle& style, int leadCount)
{
    CIniFile ini(iniPath);
    if (ini.HasReadError())
        return false;
    const std::string section = SectionName(leadCount);
    return ini.WriteSection(section, {{"COL", std::to_string(style.COL)},
                                      {"ROW", std::to_string(style.ROW)},
                                      {"ADD", std::to_string(style.ADD)},
                                      {"ADDLead1", std::to_string(style.ADDLead1)},
                                      {"ADDLead2", std::to_string(style.ADDLead2)},
                                      {"ADDLead3", std::to_string(style.ADDLead3)},
                                      {"SAME", std::to_string(style.SAME)},
                                      {"CABRE", std::to_string(style.CABRE)}});
}
