#pragma once

// Texts and rules of the start page's case list and of the start view's
// case details: how a stored case reads in one line, which listed case
// becomes current, and the composed detail values. No window code.

#include <cstdint>
#include <string>
#include <vector>

// Icons of the case list: Wilson leads only, Frank leads only, both.
enum CaseListIcon : int { kIconWilson = 0, kIconFrank = 1, kIconWilsonFrank = 2 };

// Results: the lead label of a lead-system code (" W12" ... " W18+F3",
// " F3", or "" for an unknown tens digit) and its icon.
std::string CaseLeadLabel(const std::string& sampleFasion, int& icon);

// Results: the sex code as shown: "0" the male word, "1" the female word,
// "2" nothing, any other text as stored.
std::string CaseSexText(const std::string& code, const std::string& maleWord, const std::string& femaleWord);

// Results: "%04d-%02d-%02d %02d:%02d:%02d".
std::string FormatListCheckTime(int year, int month, int day, int hour, int minute, int second);

// The fields of one case-list line, in their order.
struct CaseListFields {
    std::string caseId;
    std::string leadLabel;
    std::string name;
    std::string sexText;
    std::string checkTime;
    std::string remark;
};

// Field widths of the case list in display columns (a CJK character takes
// two). The defaults are those of "%10s%7s %8s%5s%18s  %s"; the Nederlands
// interface gives the name 20.
struct CaseListWidths {
    int caseId = 10;
    int leadLabel = 7;
    int name = 8;
    int sexText = 5;
    int checkTime = 18;
};

// Results: the widths that line up every row's fields in one column each:
// the default width, or more where a field is wider, so that no field is
// cut and at least one blank separates it from the field before.
CaseListWidths CaseListColumnWidths(const std::vector<CaseListFields>& rows, bool wideName);

// One line of the case list: each field right-aligned in its width, then
// two blanks and the remark on one line (TextOnOneLine). A field wider than
// its width is never cut.
std::string FormatCaseListItem(const CaseListFields& fields, const CaseListWidths& widths);

// Results: the lines of a text (ended by CR LF, LF or CR) joined by one
// blank, each without the blanks at its ends, empty lines left out; a text
// without line ends as it is. A remark downloaded from a cart holds one
// statement a line, and a one-line cell shows all of them this way.
std::string TextOnOneLine(const std::string& text);

// Results: text padded on the left with blanks to `width` display columns.
std::string PadLeftColumns(const std::string& text, int width);
// Results: the display columns of a UTF-8 text (CJK characters count two).
int DisplayColumns(const std::string& text);
// Results: true for a code point that takes two display columns.
bool IsWideCodePoint(std::uint32_t codePoint);

// Which case is current after the list was refilled.
struct CaseListChoice {
    enum class Kind {
        Keep,       // leave the current case (and nothing is selected)
        Listed,     // the current case is listed at `index`: select it, refresh it from its row
        LastListed, // the current case is gone: the last listed case (index, or -1
                    // for an empty record when nothing was listed) becomes current
    };
    Kind kind = Kind::Keep;
    int index = -1;
};

// The rule: with no rows read the current case stays; when a listed case
// has the current case ID, the last such item is selected; otherwise the
// last listed item (or an empty record) becomes current.
CaseListChoice ChooseCurrentCase(const std::vector<std::string>& listedIds, const std::string& currentId, int rowsRead);

// Start view values.
// Results: the age as shown: "" unless its integer value is above 0; the
// text followed by `yearsWord` and a blank unless it already holds "岁" or
// "Y"; then, with `showDays` and more than 0 days, the days, `daysWord` and
// a blank.
std::string CaseAgeText(const std::string& age, const std::string& ageDays, bool showDays, const std::string& yearsWord,
                        const std::string& daysWord);
// Results: "Wilson12" / "Wilson15" / "Wilson18" by the first digit, then
// "+" (after a Wilson text) and "Frank" when the last digit is above 0.
std::string CaseLeadSystemsText(const std::string& sampleFasion);
// Results: "%d-%02d-%02d"; "" for the "no birthday" date 1799-01-01 and for
// a block that holds no date (year 0).
std::string CaseBirthdayText(int year, int month, int day);
// Results: "%d-%02d-%02d %02d:%02d:%02d"; "" for a block that holds no date.
std::string CaseCheckTimeText(int year, int month, int day, int hour, int minute, int second);

// The 26 rows of the start view's details list.
struct CaseDetailRow {
    const char* captionKey; // language key; null for the custom fields 1 .. 4
    int icon;
};
inline constexpr int kCaseDetailRowCount = 26;
inline constexpr int kFirstCustomDetailRow = 16;
extern const CaseDetailRow kCaseDetailRows[kCaseDetailRowCount];
