#pragma once

// A picture device that needs no display: the page is drawn into an RGB
// buffer of its own (lines, fills and text through FreeType with the fonts
// fontconfig finds), so command-line tools and worker threads can write
// PNG, BMP, JPEG, TIFF and GIF report pictures.
//
// Rules:
// 1. Coordinates map as on the windowed picture device: with the isotropic
//    mode the caller's window (a page in 1/600 inch) is scaled onto the
//    pixels; otherwise one unit is one pixel.
// 2. Text is placed by the shared layout (standard PDF widths); the glyphs
//    come from fonts metric-compatible with Helvetica and Times, so lines
//    break where the PDF breaks them.
// 3. SaveImage chooses the format by the file name's extension in any
//    letter case and writes the whole file through a temporary file; an
//    encoder or write failure is reported.

#include "workstation/report/CImageSurface.h"

#include <memory>
#include <vector>

class CRasterSurface : public CImageSurface {
public:
    CRasterSurface();
    ~CRasterSurface() override;
    CRasterSurface(const CRasterSurface&) = delete;
    CRasterSurface& operator=(const CRasterSurface&) = delete;

    // Makes the picture of width x height pixels, white. Results: false for a
    // side of 0 or less or beyond 20000, or when the memory cannot be had.
    bool Create(int width, int height);
    // Fills the whole picture with the colour.
    void FillBackground(uint32_t color);
    // PNG compression level 0..9 for SaveImage (default 1: report pages are
    // mostly white and compress well even at the fastest level).
    void SetPngLevel(int level) { m_pngLevel = level; }

    // Results: a surface maker for the template engine.
    static ImageSurfaceMaker Maker();
    // Gives back what fontconfig keeps for the whole process once the first
    // surface looked up a font (its configuration and font caches). For the
    // end of a program in which only these surfaces use fontconfig, when no
    // surface is left; a later surface loads them again.
    static void ReleaseFontLookup();

    bool SaveImage(const std::string& path, int quality) override;
    // The same; when the file is not written, error says which and why.
    bool SaveImage(const std::string& path, int quality, std::string* error);
    RgbImage Snapshot() const override;

    bool LineTo(int x, int y) override;
    bool Polyline(const ReportPoint* points, int count) override;
    bool Rectangle(int left, int top, int right, int bottom) override;
    using CReportDC::Rectangle;
    bool Ellipse(int left, int top, int right, int bottom) override;
    using CReportDC::Ellipse;
    bool Arc(int left, int top, int right, int bottom, int startX, int startY, int endX, int endY) override;
    bool Polygon(const ReportPoint* points, int count) override;
    void FillSolidRect(const ReportRect& rect, uint32_t color) override;
    int SaveDC() override;
    bool RestoreDC(int saved) override;
    bool FillPath() override;
    bool StrokePath() override;
    bool IntersectClipRect(const ReportRect& rect) override;
    bool DrawImage(const ReportRect& dest, const RgbImage& image) override;

protected:
    bool HasPicture() const override { return !m_pixels.empty(); }
    void PaintText(const PlacedText& text) override;
    void PaintTextBackground(double left, double top, double width, double height) override;

private:
    struct PointF {
        double x = 0;
        double y = 0;
    };
    using Outline = std::vector<PointF>;

    PointF ToPixels(const ReportPoint& p) const;
    Outline ToPixels(const std::vector<ReportPoint>& points, bool close) const;
    int PenPixels() const;

    // Pixel painting; every write stays inside the clip rectangle.
    void FillSpan(int y, int x0, int x1, uint32_t color);
    void FillPixelRect(int left, int top, int right, int bottom, uint32_t color);
    void BlendPixel(int x, int y, uint32_t color, int coverage);
    void FillOutlines(const std::vector<Outline>& outlines, uint32_t color);
    void StrokeOutline(const Outline& points, uint32_t color, int width, int style);
    void StrokeSegment(PointF a, PointF b, uint32_t color, int width);
    void FillDisc(PointF centre, double radius, uint32_t color);
    // Brush fill then pen outline of closed outlines.
    void PaintShape(const std::vector<Outline>& outlines, bool fill);

    bool EncodePng(std::string& out) const;
    bool EncodeBmp(std::string& out) const;
    bool EncodeGif(std::string& out) const;
    bool EncodeTiff(std::string& out) const;

    struct Fonts;

    int m_pngLevel = 1;
    std::vector<uint8_t> m_pixels; // RGB rows, top first
    std::vector<ReportRect> m_clipStack;
    ReportRect m_clip; // pixels, right and bottom exclusive
    std::unique_ptr<Fonts> m_fonts;
};
