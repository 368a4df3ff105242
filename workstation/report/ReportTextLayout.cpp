/*
 * Turns a text into positioned characters and supplies the font names and widths this needs.
 * SplitTextPieces cuts the text, the caller then sets each piece's advance, for which LatinWidth
 * can measure, and LayoutDrawText assigns lines, offsets and baselines. Offsets start at the left
 * edge of a line whatever the centre or right flag says; the returned line widths let the caller
 * shift the lines. Splitting and the WinAnsi conversion share DecodeUtf8, so both see the same
 * character boundaries.
 */
#include "workstation/report/ReportTextLayout.h"

#include "platform/TextEncoding.h"

#include <hpdf.h>

#include <cmath>
#include <cstdlib>

namespace {

// Results: the code point at text[pos] and its byte length; a broken
// sequence counts as one byte of its own.
uint32_t DecodeUtf8(const std::string& text, size_t pos, size_t& length)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    // The length stays 1 on every failure path, so a caller stepping by it moves past a broken
    // byte and never stands still.
    length = 1;
    if (lead < 0x80) {
        return lead;
    }
    size_t extra = 0;
    uint32_t cp = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
    } else {
        return 0xFFFD;
    }
    // Checked before any continuation byte is read, because the text may end in the middle of a
    // sequence.
    if (pos + extra >= text.size()) {
        return 0xFFFD;
    }
    for (size_t i = 1; i <= extra; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80) {
            return 0xFFFD;
        }
        // Each continuation byte adds six bits: C3 A9 starts with 3, and 3 * 64 + 0x29 gives 0xE9.
        cp = (cp << 6) | (byte(pos + i) & 0x3F);
    }
    length = extra + 1;
    return cp;
}

bool IsBlank(const TextPiece& piece)
{
    return piece.text == " " || piece.text == "\t";
}

} // namespace

std::vector<TextPiece> SplitTextPieces(const std::string& text)
{
    std::vector<TextPiece> pieces;
    for (size_t pos = 0; pos < text.size();) {
        size_t length = 1;
        const uint32_t cp = DecodeUtf8(text, pos, length);
        TextPiece piece;
        piece.text = text.substr(pos, length);
        piece.lineBreak = cp == '\r' || cp == '\n';
        piece.wide = cp > 0xFF && length > 1; // a broken byte stays narrow
        pieces.push_back(std::move(piece));
        pos += length;
    }
    return pieces;
}

std::string Utf8ToWinAnsi(const std::string& utf8)
{
    std::string out;
    for (size_t pos = 0; pos < utf8.size();) {
        size_t length = 1;
        const uint32_t cp = DecodeUtf8(utf8, pos, length);
        // One byte comes out per code point, so a broken byte, decoded as 0xFFFD, also becomes a
        // single '?'.
        out.push_back(cp <= 0xFF ? static_cast<char>(cp) : '?');
        pos += length;
    }
    return out;
}

PdfFontChoice ChoosePdfFont(const ReportFont& font)
{
    const bool bold = font.weight >= 700;
    // Weight and italic have no effect on this choice.
    if (font.faceName.empty() || font.faceName == "宋体" || font.faceName == "SimSun") {
        return {"SimSun", true};
    }
    if (font.faceName == "Times New Roman") {
        return {bold && font.italic ? "Times-BoldItalic"
                : font.italic       ? "Times-Italic"
                : bold              ? "Times-Bold"
                                    : "Times-Roman",
                false};
    }
    return {bold && font.italic ? "Helvetica-BoldOblique"
            : font.italic       ? "Helvetica-Oblique"
            : bold              ? "Helvetica-Bold"
                                : "Helvetica",
            false};
}

double ReportFontSize(const ReportFont& font)
{
    if (font.faceName.empty()) {
        return 10;
    }
    // The sign of the height is ignored: 20 and -20 both give 18.
    return std::abs(font.height) * 9.0 / 10.0;
}

std::string LatinFontName(const PdfFontChoice& choice)
{
    return choice.chinese ? "Times-Roman" : choice.name;
}

struct CPdfFontMetrics::Impl {
    HPDF_Doc doc = nullptr;
};

namespace {
// The handler returns to the library, so failures reach the code here as null results and have to
// be tested for.
void IgnoreHpdfError(HPDF_STATUS, HPDF_STATUS, void*) {}
} // namespace

CPdfFontMetrics::CPdfFontMetrics() : m_impl(std::make_unique<Impl>())
{
    m_impl->doc = HPDF_New(IgnoreHpdfError, nullptr);
}

// Defined here because destroying the unique_ptr needs the complete Impl type.
CPdfFontMetrics::~CPdfFontMetrics()
{
    if (m_impl->doc) {
        HPDF_Free(m_impl->doc);
    }
}

double CPdfFontMetrics::LatinWidth(const std::string& fontName, const std::string& utf8, double size) const
{
    if (!m_impl->doc || utf8.empty()) {
        return 0;
    }
    HPDF_Font font = HPDF_GetFont(m_impl->doc, fontName.c_str(), "WinAnsiEncoding");
    if (!font) {
        // The document keeps its error state; left set, it would make later font requests fail as
        // well.
        HPDF_ResetError(m_impl->doc);
        return 0;
    }
    const std::string bytes = Utf8ToWinAnsi(utf8);
    const HPDF_TextWidth width = HPDF_Font_TextWidth(font, reinterpret_cast<const HPDF_BYTE*>(bytes.data()),
                                                     static_cast<HPDF_UINT>(bytes.size()));
    // The library reports widths in thousandths of the font size: 500 at size 12 is 6.
    return width.width * size / 1000.0;
}

TextLayoutResult LayoutDrawText(std::vector<TextPiece> pieces, const ReportRect& rect, int format, double size)
{
    TextLayoutResult result;
    const bool singleLine = (format & kDtSingleLine) != 0;
    double left = rect.left;
    double top = rect.top;
    double right = rect.right;
    double bottom = rect.bottom;
    const double width = right - left;
    double height = std::fabs(bottom - top);
    if (size <= 0) {
        size = 1;
    }
    // Counts only lines that fit whole: height 50 at size 12 gives 4.
    int lineCount = static_cast<int>(height / size);
    if (lineCount == 0) {
        // A rectangle lower than one line grows equally on both sides: height 8 at size 12 moves
        // top and bottom by 2 each, and the text keeps its middle.
        const double d = (size - height) / 2;
        top -= d;
        bottom += d;
        height += 2 * d;
        lineCount = 1;
    }
    result.top = top;
    result.bottom = bottom;
    std::vector<double> widths(static_cast<size_t>(lineCount) + 1, 0.0);
    int line = 0;
    int breaksInRow = 0;
    char lastBreak = 0;
    bool atStart = true;
    bool stopped = false;
    std::vector<TextPiece> placed;
    const bool wordBreak = (format & kDtWordBreak) != 0;
    size_t lineStart = 0; // first piece of the current line in placed
    const auto place = [&](TextPiece& piece) {
        piece.line = line;
        piece.offset = widths[static_cast<size_t>(line)];
        widths[static_cast<size_t>(line)] += piece.advance;
        if (singleLine) {
            // Vertical centring wins when the bottom flag is set too. At size 16 the baseline lies
            // 14 below the top, or 3.5 above the bottom.
            piece.baseline = (format & kDtVCenter)  ? height / 2 + top + size / 3
                             : (format & kDtBottom) ? bottom - 7.0 / 32.0 * size
                                                    : top + 7.0 / 8.0 * size;
        } else {
            piece.baseline = top + 7.0 / 8.0 * size + line * size;
        }
        placed.push_back(piece);
    };
    const auto newLine = [&]() {
        ++line;
        lineStart = placed.size();
        breaksInRow = 0;
        // When the lines fill the height exactly this does not trigger, and the loop's own line <
        // lineCount test ends the layout.
        if (line * size > height) {
            stopped = true;
        }
    };
    size_t i = 0;
    for (; i < pieces.size() && !stopped && line < lineCount; ++i) {
        TextPiece& piece = pieces[i];
        if (piece.lineBreak) {
            const char c = piece.text[0];
            // For CR LF CR LF, the first CR opens a line, the LF raises breaksInRow to 2, the
            // second CR makes it 3 and opens another, and the last LF is absorbed: two new lines.
            // Two equal breaks in a row also count as two.
            if (atStart || lastBreak == 0) {
                if (singleLine) {
                    stopped = true;
                    break;
                }
                newLine();
                breaksInRow = 1;
            } else if (lastBreak == c) {
                newLine();
                breaksInRow = 1;
            } else {
                ++breaksInRow;
                if (breaksInRow > 2) {
                    newLine();
                    breaksInRow = 1;
                }
            }
            lastBreak = c;
            atStart = false;
            continue;
        }
        atStart = false;
        lastBreak = 0;
        breaksInRow = 0;
        // The second condition lets a piece wider than the whole rectangle stand alone on its
        // line; without it the line would stay empty.
        if (widths[static_cast<size_t>(line)] + piece.advance > width && widths[static_cast<size_t>(line)] > 0) {
            if (singleLine) {
                stopped = true;
                break;
            }
            // The word that does not fit moves to the next line whole: it
            // starts after the line's last blank or wide character. A word
            // longer than the line still breaks where it no longer fits.
            std::vector<TextPiece> carried;
            if (wordBreak && !IsBlank(piece) && !piece.wide) {
                // When "d" of "ab cd" does not fit, k stops after the blank and "c" is carried
                // over. If k reaches lineStart the word fills the whole line, nothing is carried,
                // and the break falls at this character.
                size_t k = placed.size();
                while (k > lineStart && !IsBlank(placed[k - 1]) && !placed[k - 1].wide) {
                    --k;
                }
                if (k > lineStart) {
                    carried.assign(placed.begin() + static_cast<std::ptrdiff_t>(k), placed.end());
                    placed.resize(k);
                }
            }
            // A blank at the end of a broken line is not part of it.
            while (wordBreak && placed.size() > lineStart && IsBlank(placed.back())) {
                placed.pop_back();
            }
            // Carried pieces and dropped blanks were already added to the width, so it is summed
            // again from what remains; alignment would otherwise be off.
            double used = 0;
            for (size_t k = lineStart; k < placed.size(); ++k) {
                used += placed[k].advance;
            }
            widths[static_cast<size_t>(line)] = used;
            newLine();
            // With no line left the carried pieces are dropped, and leaving before i advances
            // makes cut true.
            if (stopped || line >= lineCount) {
                break;
            }
            for (TextPiece& moved : carried) {
                // Placing again gives each carried piece its new line, offset and baseline.
                place(moved);
            }
            // The blank that caused the break is consumed here, so the new line does not start
            // with it.
            if (wordBreak && IsBlank(piece)) {
                continue;
            }
        }
        place(piece);
    }
    result.cut = i < pieces.size();
    // A break after the last fitting line leaves line equal to lineCount, hence the clamp.
    result.lastLine = std::min(line, lineCount - 1);
    widths.resize(static_cast<size_t>(lineCount));
    result.lineWidths = widths;
    for (auto& piece : placed) {
        if (piece.line <= result.lastLine) {
            result.pieces.push_back(piece);
        }
    }
    return result;
}
