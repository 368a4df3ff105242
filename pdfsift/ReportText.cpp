/*
 * Reports are edited one line at a time: EditReportLine reads the two numbers after "BT ", asks
 * EditAt what that position calls for, and empties the line's string, puts the number after its
 * label, or leaves the line alone. DelPointInf runs this over a file through EditReportFile, while
 * EditReportText runs it over a page content held in memory. The number has to pass through
 * EncodeReportNumber first, because EditReportLine pastes the literal in without escaping it.
 * EditReportFile commits its output only after the input has been read to its end.
 */
#include "pdfsift/ReportText.h"

#include "pdfsift/CPdfInputFile.h"
#include "pdfsift/CPdfOutputFile.h"
#include "pdfsift/CPdfTokenizer.h"
#include "pdfsift/PdfSift.h"
#include "pdfsift/PdfStatus.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iconv.h>

namespace pdfsift {

namespace {

enum class Edit { None, Blank, Number };

// Which edit the text position (x, y) of a line asks for.
Edit EditAt(int32_t x, int32_t y)
{
    // Both bounds are exclusive: x = 15001 and x = 19999 are blanked, 15000 and 20000 are not.
    if (y == 20030 && (x == 450 || (x > 15000 && x < 20000))) {
        return Edit::Blank;
    }
    if (y == 20030 && x == 7750) {
        return Edit::Number;
    }
    if (y == 15870 && (x == 11950 || x == 19350)) {
        return Edit::Blank;
    }
    return Edit::None;
}

// Result: the next blank-separated word of text at or after pos.
std::string_view NextWord(std::string_view text, size_t& pos)
{
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) {
        ++pos;
    }
    const size_t start = pos;
    while (pos < text.size() && text[pos] != ' ' && text[pos] != '\t') {
        ++pos;
    }
    return text.substr(start, pos - start);
}

// Converts the whole text in one iconv call; gbk is assigned only on success, so a failure leaves
// the caller's string as it was.
bool ToGbk(const std::string& utf8, std::string& gbk)
{
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    // A GBK character takes at most two bytes and a UTF-8 character at least one, so twice the
    // input length always has room. Two Chinese characters of three bytes each get 16 bytes and
    // use 4.
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    const size_t done = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (done == static_cast<size_t>(-1) || inLeft != 0) {
        return false;
    }
    // iconv counted outLeft down as it wrote, so the difference is the number of bytes produced.
    out.resize(out.size() - outLeft);
    gbk = std::move(out);
    return true;
}

} // namespace

bool EncodeReportNumber(const std::string& number, std::string& literal)
{
    // ASCII bytes are the same in GBK, so a plain number such as "0815" skips iconv and does not
    // depend on the system having a GBK converter.
    bool ascii = true;
    for (const unsigned char c : number) {
        ascii = ascii && c < 0x80;
    }
    std::string gbk;
    if (ascii) {
        gbk = number;
    } else if (!ToGbk(number, gbk)) {
        return false;
    }
    literal.clear();
    // Escaping runs on the GBK bytes, after the conversion: the second byte of a GBK character can
    // be 0x5C, the backslash, and a PDF reader would take it for the start of an escape if it
    // stood alone.
    for (const unsigned char c : gbk) {
        if (c == '(' || c == ')' || c == '\\') {
            literal += '\\';
            literal += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F) {
            // Three octal digits are written even for small values, so that a digit after the
            // control character is not read as part of it: a tab followed by "5" becomes \0115.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%03o", c);
            literal += escape;
        } else {
            literal += static_cast<char>(c);
        }
    }
    return true;
}

bool EditReportLine(std::string_view line, std::string_view literal, std::string& out)
{
    // The copy comes first, so each edit below can use positions found in line on out. When the
    // result is false, out still holds the unedited line and the caller must not write it.
    out.assign(line);
    const size_t bt = line.find("BT ");
    if (bt == std::string_view::npos) {
        return true;
    }
    // Starts at the blank behind "BT", which NextWord skips; pos then moves on, so "BT 450 20030
    // Td" gives x = 450 and y = 20030.
    size_t pos = bt + 2;
    int32_t x = 0;
    int32_t y = 0;
    // A word that is missing or no number counts as 0, a value that matches no position in EditAt.
    if (!ReadDecimal(NextWord(line, pos), x)) {
        x = 0;
    }
    if (!ReadDecimal(NextWord(line, pos), y)) {
        y = 0;
    }
    const Bytes bytes = AsBytes(line);
    switch (EditAt(x, y)) {
    case Edit::None:
        return true;
    case Edit::Blank: {
        const size_t open = line.find('(');
        if (open == std::string_view::npos) {
            return false;
        }
        const size_t close = CPdfTokenizer::FindStringClose(bytes, open + 1);
        if (close == kNotFound) {
            return false;
        }
        // The parentheses stay, so "(PATIENT 1)Tj" becomes "()Tj" and the operator keeps its
        // operand.
        out.erase(open + 1, close - open - 1);
        return true;
    }
    case Edit::Number: {
        const size_t label = line.find(kNumberLabel);
        if (label == std::string_view::npos) {
            return false;
        }
        const size_t from = label + kNumberLabel.size();
        const size_t close = CPdfTokenizer::FindStringClose(bytes, from);
        if (close == kNotFound) {
            return false;
        }
        // Everything between the label and the closing parenthesis is replaced, so a number
        // already there does not remain beside the new one.
        out.replace(from, close - from, literal);
        return true;
    }
    }
    return true;
}

// A last line without LF gains one: "a\nb" gives "a\nb\n", and empty content adds nothing. A
// dropped line loses its line end too. content must not view the bytes of out, since growing out
// can move them.
void EditReportText(Bytes content, std::string_view literal, std::vector<unsigned char>& out)
{
    const std::string_view text = AsText(content);
    std::string edited;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        const size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        pos = next;
        if (EditReportLine(line, literal, edited)) {
            out.insert(out.end(), edited.begin(), edited.end());
            out.push_back('\n');
        }
    }
}

namespace {

PdfStatus EditReportFile(const std::string& inPath, const std::string& outPath, const std::string& number)
{
    std::string literal;
    // The number is checked before either file is opened, so a refused one leaves both paths
    // untouched.
    if (!EncodeReportNumber(number, literal)) {
        return PdfStatus::Refused;
    }
    CPdfInputFile input;
    CPdfOutputFile out;
    if (const PdfStatus opened = CPdfInputFile::OpenPair(inPath, input, outPath, out); opened != PdfStatus::Ok) {
        return opened;
    }
    FILE* in = input.Stream();
    char* buffer = nullptr;
    size_t capacity = 0;
    std::string edited;
    PdfStatus status = PdfStatus::Ok;
    for (;;) {
        // Cleared on each round so that an ENOMEM left by an earlier call is not taken for the
        // cause of this read error.
        errno = 0;
        ssize_t got = ::getline(&buffer, &capacity, in);
        if (got < 0) {
            if (std::ferror(in)) {
                status = errno == ENOMEM ? PdfStatus::Failed : PdfStatus::InputUnreadable;
            }
            break;
        }
        // The length comes from getline and not from a terminator, so a NUL byte inside a line
        // does not cut it short.
        std::string_view line(buffer, static_cast<size_t>(got));
        if (!line.empty() && line.back() == '\n') {
            line.remove_suffix(1);
        }
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (EditReportLine(line, literal, edited)) {
            out.Write(edited);
            out.Write("\n");
        }
    }
    std::free(buffer);
    if (status != PdfStatus::Ok) {
        return status;
    }
    // The results of Write are not looked at in the loop; success is decided here by Commit.
    return out.Commit() ? PdfStatus::Ok : out.Status();
}

} // namespace

} // namespace pdfsift

// Damaged, Failed and every status without a case of its own give 1, as does any exception, so
// none reaches the caller.
int DelPointInf(std::string inPath, std::string outPath, std::string number)
{
    try {
        switch (pdfsift::EditReportFile(inPath, outPath, number)) {
        case pdfsift::PdfStatus::Ok:
            return 0;
        case pdfsift::PdfStatus::InputUnreadable:
            return -1;
        case pdfsift::PdfStatus::Refused:
            return -2;
        case pdfsift::PdfStatus::DiskFull:
            return 2;
        default:
            return 1;
        }
    } catch (...) {
        return 1;
    }
}
