#pragma once

// The PDF output device: report pages as pages of a PDF file (libharu).
//
// Rules:
// 1. Device units are 1/600 inch, y downwards from the page's top left.
//    Each page's content is put under the transformation
//    [0.12 0 0 -0.12 0 pageHeight], so every point is written as it was
//    given: a path's numbers in the content stream are the device units
//    themselves (whole numbers when the caller's are, never negative on the
//    page), and a trace whose time runs down the page is read back in
//    time order.
// 2. Text objects hold text only; a Polyline is one path of "x y m" then
//    "x y l" lines closed by one "S", with at most a colour and a line width
//    between the preceding "ET" and its "m". Report readers find lead traces
//    by that shape (a trace drawn right after its lead name), so nothing
//    else may be put between them.
// 3. Streams are compressed; each page's drawing by the device itself when
//    the page ends, at a faster zlib level than the library's (a page of
//    traces holds a point per sample). The file is written whole at CloseFile, through
//    a temporary file renamed over the target: a half-written PDF never
//    carries the report's name.
// 4. Chinese characters go through the Chinese font SimSun with the
//    GB-EUC-H encoding; Latin text through the Helvetica or Times fonts
//    (WinAnsi), embedded as their URW clones of the same widths
//    (EmbeddedLatinFontFile) when those are installed.
// 5. A device whose file could not be opened, or used outside a page,
//    accepts every call and draws nothing.

#include "workstation/report/CReportDeviceBase.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

// The folder of the URW Type 1 fonts (package fonts-urw-base35).
constexpr const char* kEmbeddedFontFolder = "/usr/share/fonts/type1/urw-base35/";
// Results: the font file (without ".afm" or ".t1") embedded for a standard
// Latin font name; empty for another name.
std::string EmbeddedLatinFontFile(const std::string& name);

class CPdfDC : public CReportDeviceBase {
public:
    CPdfDC();
    ~CPdfDC() override;
    CPdfDC(const CPdfDC&) = delete;
    CPdfDC& operator=(const CPdfDC&) = delete;

    ReportDeviceKind Kind() const override { return ReportDeviceKind::Pdf; }
    int GetDeviceCaps(int index) const override;

    // Results: true when path (if not empty, it replaces the stored name)
    // can be written: its folder exists and is writable. Nothing is written
    // before CloseFile. False (error, when given, says why) otherwise.
    bool OpenFile(const std::string& path, std::string* error = nullptr);
    // 0 A4 portrait (595 x 842 pt), 1 A4 landscape, 2 B5 (JIS) portrait
    // (517 x 729 pt), 3 B5 landscape; any other value A4 portrait. Takes
    // effect at the next BeginPage.
    void SetPaperSize(int paperType);
    // Results: 0 (also when no file is open; then nothing is drawn).
    int BeginPage();
    // Readers show and print the current page turned clockwise by degrees
    // (a multiple of 90): its /Rotate. The drawing is not changed.
    void SetPageRotation(int degrees);
    int EndPage();
    // Writes the file (rule 3). Results: true when the file was written;
    // false when none was opened, no page was drawn or the write failed
    // (error names the file and says why).
    bool CloseFile(std::string* error = nullptr);

    const std::string& FileName() const { return m_fileName; }
    float PageWidth() const { return m_pageWidth; }
    float PageHeight() const { return m_pageHeight; }
    int PageCount() const { return m_pageCount; }

    ReportPoint MoveTo(int x, int y) override;
    bool LineTo(int x, int y) override;
    bool Polyline(const ReportPoint* points, int count) override;
    bool Rectangle(int left, int top, int right, int bottom) override;
    using CReportDC::Rectangle;
    bool Ellipse(int left, int top, int right, int bottom) override;
    using CReportDC::Ellipse;
    bool Arc(int left, int top, int right, int bottom, int startX, int startY, int endX, int endY) override;
    bool Polygon(const ReportPoint* points, int count) override;
    void FillSolidRect(const ReportRect& rect, uint32_t color) override;
    // One dashed stroke a row (the dots' positions unrounded).
    void FillDotRow(const ReportDotRow& row, uint32_t color) override;
    int SaveDC() override;
    bool RestoreDC(int saved) override;
    bool BeginPath() override;
    bool EndPath() override;
    bool FillPath() override;
    bool StrokePath() override;
    bool SelectClipPath() override;
    bool IntersectClipRect(const ReportRect& rect) override;
    bool DrawImage(const ReportRect& dest, const RgbImage& image) override;

    // Results: the direction of (px, py) seen from (cx, cy) in degrees
    // counter-clockwise on the page from +x, in [0, 360) (device y down).
    static double Direction(double cx, double cy, double px, double py);

protected:
    void PaintText(const PlacedText& text) override;
    void PaintTextBackground(double left, double top, double width, double height) override;
    void OnPenChanged() override;

    // The current page, or null outside a page.
    void* Page() const { return m_page; }

private:
    void SendStroke(uint32_t color);
    void SendFill(uint32_t color);
    bool InPageMode() const;
    void PaintShape(bool fill);
    void* Font(const std::string& name, bool chinese);
    // Bytes of the current page's content stream so far.
    size_t ContentSize() const;

    void* m_doc = nullptr;
    void* m_page = nullptr;
    std::string m_fileName = "PDF Print";
    bool m_open = false;
    int m_pageCount = 0;
    float m_pageWidth = 595;
    float m_pageHeight = 842;
    float m_lineWidth = 1;
    bool m_subpathOpen = false;
    int m_dashSent = kPenSolid;                         // the dash style the page's graphics state holds
    int m_dashSaveDepth = 0;                            // depth of the state saved for dashes; 0: none
    std::vector<std::pair<int, int>> m_dashStack;       // both, at each SaveDC
    std::map<std::string, std::string> m_embeddedFonts; // standard name: the document's font name
    // How far after a text trace readers look for its trace, and where
    // the page's last text ended.
    static constexpr size_t kTraceLookBytes = 128;
    size_t m_textEnd = 0;
};
