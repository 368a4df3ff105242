/*
 * Turns stored case fields into UTF-8 text for the case list and the details view, measuring text
 * in display columns rather than bytes. DecodeAt and IsWideCodePoint feed DisplayColumns, on which
 * both padding and width calculation rest. A list takes two passes: CaseListColumnWidths must
 * first see all the rows, then FormatCaseListItem lays out each row with the widths it returned.
 * No function keeps state between calls.
 */
#include "workstation/core/CaseListText.h"

#include "workstation/core/NumberUtils.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

// Results: the code point of the UTF-8 sequence at text[i] and its length
// in `length`; a byte that begins no valid sequence counts as one column
// of its own (length 1).
std::uint32_t DecodeAt(const std::string& text, size_t i, size_t& length)
{
    // Where plain char is signed, a byte such as 0xE5 would be negative and miss the range tests
    // below.
    const auto lead = static_cast<unsigned char>(text[i]);
    int extra = 0;
    std::uint32_t cp = lead;
    if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        cp = lead & 0x07u;
    } else if (lead >= 0xE0) {
        extra = 2;
        cp = lead & 0x0Fu;
    } else if (lead >= 0xC2 && lead < 0xE0) {
        extra = 1;
        cp = lead & 0x1Fu;
    }
    // Stray continuation bytes (0x80 to 0xBF) and the leads 0xC0 and 0xC1 arrive here with extra
    // still 0. ASCII also has extra 0 but passes on and leaves with length 1.
    if (lead >= 0x80 && extra == 0) {
        length = 1;
        return lead;
    }
    // A sequence cut off by the end of the text. Testing this before the loop keeps text[i + k]
    // inside the string.
    if (i + static_cast<size_t>(extra) >= text.size()) {
        length = 1;
        return lead;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto next = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
        // Only the lead is used up here, so the byte that broke the sequence is decoded afresh and
        // keeps its own column.
        if ((next & 0xC0u) != 0x80u) {
            length = 1;
            return lead;
        }
        // Each continuation byte adds six bits: E5 B2 81 goes 0x05, 0x172, 0x5C81, which is "岁".
        cp = (cp << 6) | (next & 0x3Fu);
    }
    length = static_cast<size_t>(extra) + 1;
    return cp;
}

} // namespace

// A byte DecodeAt could not decode comes back as at most 0xFF, below the first range, and so
// counts one column.
bool IsWideCodePoint(std::uint32_t cp)
{
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
           (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
           (cp >= 0xFFE0 && cp <= 0xFFE6) || cp >= 0x20000;
}

namespace {

// Both label tables are indexed by the tens digit minus 1. The leading blank belongs to the label:
// NeededWidth takes it as the separator from the case ID.
constexpr const char* kWilsonLabels[] = {" W12", " W15", " W18"};
constexpr const char* kWilsonFrankLabels[] = {" W12+F3", " W15+F3", " W18+F3"};
constexpr const char* kWilsonNames[] = {"Wilson12", "Wilson15", "Wilson18"};

} // namespace

int DisplayColumns(const std::string& text)
{
    int columns = 0;
    for (size_t i = 0; i < text.size();) {
        size_t length = 1;
        const std::uint32_t cp = DecodeAt(text, i, length);
        columns += IsWideCodePoint(cp) ? 2 : 1;
        // DecodeAt sets a length of at least 1 on every path, so the scan always advances.
        i += length;
    }
    return columns;
}

std::string PadLeftColumns(const std::string& text, int width)
{
    const int columns = DisplayColumns(text);
    // Returning here also keeps the difference below positive; a negative one cast to size_t would
    // ask for a huge string.
    if (columns >= width)
        return text;
    return std::string(static_cast<size_t>(width - columns), ' ') + text;
}

// The tens digit selects the Wilson label and a non-zero units digit adds Frank: "21" gives "
// W15+F3", "30" gives " W18". The value 1 has no tens digit and is handled first as Frank alone.
// The icon is written on every path.
std::string CaseLeadLabel(const std::string& sampleFasion, int& icon)
{
    const int v = LeadingInt(sampleFasion);
    if (v == 1) {
        icon = kIconFrank;
        return " F3";
    }
    const int t = v / 10;
    // Keeps t - 1 inside the three-entry tables. A code such as 45 gets an empty label but still
    // the Wilson-and-Frank icon.
    const bool known = t >= 1 && t <= 3;
    if (v % 10 != 0) {
        icon = kIconWilsonFrank;
        return known ? kWilsonFrankLabels[t - 1] : "";
    }
    icon = kIconWilson;
    return known ? kWilsonLabels[t - 1] : "";
}

std::string CaseSexText(const std::string& code, const std::string& maleWord, const std::string& femaleWord)
{
    if (code == "0")
        return maleWord;
    if (code == "1")
        return femaleWord;
    if (code == "2")
        return std::string();
    return code;
}

std::string FormatListCheckTime(int year, int month, int day, int hour, int minute, int second)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    return text;
}

namespace {

// Results: the width a column needs for `text`: one more than the text when
// no literal blank stands before the column and the text would otherwise
// touch the field before it.
int NeededWidth(const std::string& text, bool blankBefore)
{
    const int columns = DisplayColumns(text);
    // The test for zero columns must come first, because front() on an empty string is undefined.
    // A 19-column check time with no leading blank needs 20, more than the default 18.
    if (columns == 0 || blankBefore || text.front() == ' ')
        return columns;
    return columns + 1;
}

} // namespace

CaseListWidths CaseListColumnWidths(const std::vector<CaseListFields>& rows, bool wideName)
{
    CaseListWidths widths;
    if (wideName)
        widths.name = 20;
    for (const CaseListFields& row : rows) {
        // The flags mirror FormatCaseListItem: nothing precedes the case ID and a literal blank
        // precedes the name, so these two need no extra column. Change both functions together.
        // The remark comes last and is not measured.
        widths.caseId = std::max(widths.caseId, NeededWidth(row.caseId, true));
        widths.leadLabel = std::max(widths.leadLabel, NeededWidth(row.leadLabel, false));
        widths.name = std::max(widths.name, NeededWidth(row.name, true));
        widths.sexText = std::max(widths.sexText, NeededWidth(row.sexText, false));
        widths.checkTime = std::max(widths.checkTime, NeededWidth(row.checkTime, false));
    }
    return widths;
}

std::string FormatCaseListItem(const CaseListFields& fields, const CaseListWidths& widths)
{
    // With the default widths the remark starts after 10 + 7 + 1 + 8 + 5 + 18 + 2 = 51 columns. A
    // field wider than its width pushes the rest of its line to the right.
    std::string item = PadLeftColumns(fields.caseId, widths.caseId);
    item += PadLeftColumns(fields.leadLabel, widths.leadLabel);
    item += ' ';
    item += PadLeftColumns(fields.name, widths.name);
    item += PadLeftColumns(fields.sexText, widths.sexText);
    item += PadLeftColumns(fields.checkTime, widths.checkTime);
    item += "  ";
    item += TextOnOneLine(fields.remark);
    return item;
}

std::string TextOnOneLine(const std::string& text)
{
    if (text.find_first_of("\r\n") == std::string::npos)
        return text;
    std::string joined;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        size_t first = start;
        size_t last = end;
        while (first < last && (text[first] == ' ' || text[first] == '\t'))
            ++first;
        while (last > first && (text[last - 1] == ' ' || text[last - 1] == '\t'))
            --last;
        // CR LF leaves an empty piece between its two characters, which is dropped here: " a
        // \r\n\tb" becomes "a b". A text of line ends alone becomes empty.
        if (last > first) {
            if (!joined.empty())
                joined += ' ';
            joined.append(text, first, last - first);
        }
        start = end + 1;
    }
    return joined;
}

CaseListChoice ChooseCurrentCase(const std::vector<std::string>& listedIds, const std::string& currentId, int rowsRead)
{
    CaseListChoice choice;
    if (rowsRead < 1)
        return choice;
    // The loop runs on after a match, so the last duplicate wins: for IDs A, B, A and current A
    // the index is 2.
    for (size_t i = 0; i < listedIds.size(); ++i) {
        if (listedIds[i] == currentId) {
            choice.kind = CaseListChoice::Kind::Listed;
            choice.index = static_cast<int>(i);
        }
    }
    if (choice.kind == CaseListChoice::Kind::Listed)
        return choice;
    choice.kind = CaseListChoice::Kind::LastListed;
    // With rows read but no IDs listed this gives -1, the empty record.
    choice.index = static_cast<int>(listedIds.size()) - 1;
    return choice;
}

std::string CaseAgeText(const std::string& age, const std::string& ageDays, bool showDays, const std::string& yearsWord,
                        const std::string& daysWord)
{
    std::string text;
    if (LeadingInt(age) > 0) {
        if (age.find("岁") == std::string::npos && age.find('Y') == std::string::npos)
            text = age + yearsWord + " ";
        else
            text = age;
    }
    // Independent of the years: an age of 0 with 12 days shows the days alone.
    if (showDays && LeadingInt(ageDays) > 0)
        text += ageDays + daysWord + " ";
    return text;
}

std::string CaseLeadSystemsText(const std::string& sampleFasion)
{
    // For an empty text size() - 1 would wrap around and substr would throw.
    if (sampleFasion.empty())
        return std::string();
    const int first = LeadingInt(sampleFasion.substr(0, 1));
    const int last = LeadingInt(sampleFasion.substr(sampleFasion.size() - 1));
    std::string text;
    if (first >= 1 && first <= 3)
        text = kWilsonNames[first - 1];
    if (last > 0) {
        if (!text.empty())
            text += "+";
        text += "Frank";
    }
    return text;
}

std::string CaseBirthdayText(int year, int month, int day)
{
    if (year == 0 || (year == 1799 && month == 1 && day == 1))
        return std::string();
    // Three ints of up to 11 characters, two dashes and the terminator need at most 36 bytes, so
    // nothing is cut.
    char text[48];
    std::snprintf(text, sizeof text, "%d-%02d-%02d", year, month, day);
    return text;
}

std::string CaseCheckTimeText(int year, int month, int day, int hour, int minute, int second)
{
    if (year == 0)
        return std::string();
    char text[80];
    std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    return text;
}

// Entries 16 to 19 have no caption key and must stay at kFirstCustomDetailRow; readers must test
// captionKey for null. Removing an entry without lowering the count still compiles and leaves a
// null caption at the end.
const CaseDetailRow kCaseDetailRows[kCaseDetailRowCount] = {
    {"IDS_LIST_ITEM0", 0},  {"IDS_LIST_ITEM6", 2},   {"IDS_LIST_ITEM7", 3},   {"IDS_LIST_ITEM8", 4},
    {"IDS_LIST_ITEM9", 4},  {"IDS_LIST_ITEM10", 14}, {"IDS_LIST_ITEM11", 14}, {"IDS_LIST_ITEM25", 16},
    {"IDS_LIST_ITEM3", 1},  {"IDS_LIST_ITEM5", 1},   {"IDS_LIST_ITEM1", 0},   {"IDS_LIST_ITEM4", 1},
    {"IDS_LIST_ITEM12", 6}, {"IDS_LIST_ITEM2", 0},   {"IDS_LIST_ITEM13", 9},  {"IDS_LIST_ITEM15", 11},
    {nullptr, 17},          {nullptr, 17},           {nullptr, 17},           {nullptr, 17},
    {"IDS_LIST_ITEM17", 7}, {"IDS_LIST_ITEM18", 8},  {"IDS_LIST_ITEM19", 15}, {"IDS_LIST_ITEM21", 5},
    {"IDS_LIST_ITEM22", 9}, {"IDS_LIST_ITEM24", 13},
};
