#pragma once

// The picture output device: a report page drawn into a bitmap in memory
// and saved as a BMP, JPEG, GIF, TIFF or PNG file. It also serves as a
// scratch surface for pictures copied onto other pages.
//
// Rules:
// 1. Coordinates go through the device's own mapping: with the isotropic
//    mode the caller's window (for a page, its size in 1/600 inch) is
//    scaled onto the bitmap; otherwise one unit is one pixel.
// 2. Text is placed character by character by the shared layout, with the
//    standard PDF fonts' widths (fonts metric-compatible with Helvetica and
//    Times draw it), so a page breaks its lines where the PDF does.
// 3. SaveImage chooses the format by the file name's extension, in any
//    letter case, and writes the whole file through a temporary file; an
//    encoder failure is reported, never taken for success.

#include "workstation/report/CImageSurface.h"

#include <memory>
#include <vector>

class wxBitmap;
class wxMemoryDC;

class CImageDC : public CImageSurface {
public:
    CImageDC();
    ~CImageDC() override;
    CImageDC(const CImageDC&) = delete;
    CImageDC& operator=(const CImageDC&) = delete;

    // Makes the bitmap of width x height pixels and fills it white.
    // Results: false for a size of 0 or less, beyond 20000, or when the
    // bitmap cannot be made.
    bool Create(int width, int height);
    // Fills the whole bitmap with the colour.
    void FillBackground(uint32_t color);

    // Results: a surface maker for the template engine.
    static ImageSurfaceMaker Maker();

    bool SaveImage(const std::string& path, int quality) override;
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
    bool HasPicture() const override { return m_dc != nullptr; }
    void PaintText(const PlacedText& text) override;
    void PaintTextBackground(double left, double top, double width, double height) override;

private:
    int X(double x) const;
    int Y(double y) const;
    void ApplyPen(bool outline = true);
    void ApplyBrush(bool fill);
    void SetClip(const ReportRect& pixels);

    std::unique_ptr<wxBitmap> m_bitmap;
    std::unique_ptr<wxMemoryDC> m_dc;
    std::vector<ReportRect> m_clipStack; // pixels; empty rect: none
    ReportRect m_clip;
    bool m_hasClip = false;
};
