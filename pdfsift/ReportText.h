#pragma once
// Edits of the page text of a report: the fields at fixed positions are
// blanked and the report number goes after its label.
// Rules:
// 1. A line ends at LF; a CR before the LF is dropped; every line written
//    ends in LF.
// 2. Only a line holding "BT " whose two numbers after "BT" are one of the
//    fixed positions changes; every other line is copied as it is.
// 3. The parentheses of a field are those of a PDF literal string: escaped
//    parentheses and balanced inner ones belong to the text.
// 4. The number goes in as the bytes of a PDF literal string in the page's
//    GBK text: converted from UTF-8, with "(", ")" and "\" escaped and
//    control characters written as octal escapes.

#include "pdfsift/PdfBytes.h"

#include <string>
#include <string_view>
#include <vector>

namespace pdfsift {

// The label "编号：" as the report's GBK bytes.
inline constexpr std::string_view kNumberLabel = "\xB1\xE0\xBA\xC5\xA3\xBA";

// Turns a UTF-8 number into the bytes that go inside the literal string.
// Results: true with literal set; false when number is not UTF-8 or holds a
// character GBK lacks.
bool EncodeReportNumber(const std::string& number, std::string& literal);

// Edits one line (without its line end); literal comes from
// EncodeReportNumber.
// Results: true with out holding the line to write; false when the line is
// dropped (a field line without its string or label).
bool EditReportLine(std::string_view line, std::string_view literal, std::string& out);

// Edits a whole page content, line by line, onto the end of out.
void EditReportText(Bytes content, std::string_view literal, std::vector<unsigned char>& out);

} // namespace pdfsift
