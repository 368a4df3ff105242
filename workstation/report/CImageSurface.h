#pragma once

// A report device that draws into a picture in memory and saves it as a
// picture file. The picture device of the workstation (CImageDC) is one,
// CRasterSurface another; both map the page and keep path figures alike,
// here. The template engine makes them through an ImageSurfaceMaker so that
// the engine itself needs no windowing library.

#include "workstation/report/CReportDeviceBase.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CImageSurface;

// Results: a surface of width x height pixels filled white, or null.
using ImageSurfaceMaker = std::function<std::unique_ptr<CImageSurface>(int width, int height)>;

class CImageSurface : public CReportDeviceBase {
public:
    ReportDeviceKind Kind() const override { return ReportDeviceKind::Image; }
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    // With the isotropic mode a unit is a 1/600 inch of the page the
    // window spans; otherwise a pixel.
    int GetDeviceCaps(int index) const override;
    // Writes the picture in the format named by the file's extension
    // (.jpg/.jpeg, .bmp, .tif/.tiff, .gif, .png; any letter case), JPEG at
    // quality. Results: true when the whole file is in place; false for an
    // unknown extension or when the file cannot be written.
    virtual bool SaveImage(const std::string& path, int quality) = 0;
    // The picture drawn so far.
    virtual RgbImage Snapshot() const = 0;

    // Figures inside a path are kept in device units until the path is
    // filled, stroked or made the clip.
    ReportPoint MoveTo(int x, int y) override;
    bool BeginPath() override;
    bool EndPath() override;
    // Clips to the path's bounding box: report pages clip with rectangles.
    bool SelectClipPath() override;

protected:
    static constexpr int kMaxSide = 20000;

    // Results: true once the picture has been made.
    virtual bool HasPicture() const = 0;
    // Pixels a device unit.
    double Scale() const;
    // The in-path half of LineTo and Rectangle.
    void AddPathLine(int x, int y);
    void AddPathRectangle(int left, int top, int right, int bottom);

    // Results: a maker of Surface, which has Create(width, height).
    template <class Surface>
    static ImageSurfaceMaker MakerOf()
    {
        return [](int width, int height) -> std::unique_ptr<CImageSurface> {
            auto device = std::make_unique<Surface>();
            if (!device->Create(width, height)) {
                return nullptr;
            }
            return device;
        };
    }

    int m_nHeight = 0;
    int m_nWidth = 0;
    std::vector<std::vector<ReportPoint>> m_path; // device units
};

// The direction in degrees counter-clockwise from +x of a point seen from a
// centre, device y down.
double DirectionDegrees(double cx, double cy, double px, double py);

// The picture format of a file name by its extension; -1 for none.
enum class ImageFormat { Jpeg, Bmp, Tiff, Gif, Png };
bool ImageFormatFromPath(const std::string& path, ImageFormat& format);
