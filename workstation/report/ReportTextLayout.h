#pragma once

// Text layout shared by every report device, so that a text breaks and
// aligns the same in a PDF file, a picture and on paper.
//
// 1. A text is cut into pieces, one per character (UTF-8 code point).
//    Characters beyond Latin-1 are "wide" pieces, drawn in the Chinese font
//    and one em wide; the others are drawn in the selected Latin font with
//    that font's standard PDF widths.
// 2. DrawText breaks lines at line ends, CR LF counting as one, and where
//    the text no longer fits: with the word-break flag before the word that
//    does not fit (after a blank or a wide character; a word longer than
//    the line breaks at the character), without it at the character. It
//    keeps the format flags centre, right, vertical centre, bottom, single
//    line and measure.
// 3. Sizes are device units; a font's size is 9/10 of its cell height.

#include "workstation/report/ReportDC.h"

#include <memory>
#include <string>
#include <vector>

struct TextPiece {
    std::string text; // the character, UTF-8
    bool wide = false;
    bool lineBreak = false; // CR or LF
    double advance = 0;
    double offset = 0;   // from the start of its line
    double baseline = 0; // device y
    int line = 0;
};

// Results: the pieces of text (rule 1); advances are not set.
std::vector<TextPiece> SplitTextPieces(const std::string& text);

// The standard PDF font that stands for a report font (face, weight,
// italic): "Times-..." for "Times New Roman", the Chinese font for SimSun
// or an empty face, "Helvetica-..." for every other face.
struct PdfFontChoice {
    std::string name;     // base-14 name, or "SimSun"
    bool chinese = false; // the CJK font: Latin pieces fall back to Times-Roman
};
PdfFontChoice ChoosePdfFont(const ReportFont& font);
// Results: the font size in device units: |height| x 9 / 10; 10 for the
// default font (empty face).
double ReportFontSize(const ReportFont& font);
// The base-14 font Latin pieces are drawn in under `choice`.
std::string LatinFontName(const PdfFontChoice& choice);

// Character widths of the standard PDF fonts, read from the PDF library's
// own metrics (no file is written).
class CPdfFontMetrics {
public:
    CPdfFontMetrics();
    ~CPdfFontMetrics();
    CPdfFontMetrics(const CPdfFontMetrics&) = delete;
    CPdfFontMetrics& operator=(const CPdfFontMetrics&) = delete;

    // Results: the advance of a Latin-1 text (UTF-8) in the base-14 font at
    // size; 0 when the font is unknown.
    double LatinWidth(const std::string& fontName, const std::string& utf8, double size) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Results: the text as WinAnsi bytes (characters beyond Latin-1 become '?').
std::string Utf8ToWinAnsi(const std::string& utf8);

struct TextLayoutResult {
    std::vector<TextPiece> pieces; // only the pieces that are drawn
    std::vector<double> lineWidths;
    int lastLine = 0;
    bool cut = false; // the layout stopped before the end of the text
    double top = 0;
    double bottom = 0;
};

// Lays pieces (advances set) out in the rectangle by format (rule 2).
TextLayoutResult LayoutDrawText(std::vector<TextPiece> pieces, const ReportRect& rect, int format, double size);
