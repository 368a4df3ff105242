#pragma once

// A report device that draws into a picture in memory and saves it as a
// picture file. The picture device of the workstation (CImageDC) is one;
// the template engine makes them through an ImageSurfaceMaker so that the
// engine itself needs no windowing library.

#include "workstation/report/CReportDeviceBase.h"

#include <functional>
#include <memory>
#include <string>

class CImageSurface : public CReportDeviceBase {
public:
    ReportDeviceKind Kind() const override { return ReportDeviceKind::Image; }
    // Writes the picture in the format named by the file's extension
    // (.jpg/.jpeg, .bmp, .tif/.tiff, .gif, .png; any letter case), JPEG at
    // quality. Results: true when the whole file is in place; false for an
    // unknown extension or when the file cannot be written.
    virtual bool SaveImage(const std::string& path, int quality) = 0;
    // The picture drawn so far.
    virtual RgbImage Snapshot() const = 0;
};

// Results: a surface of width x height pixels filled white, or null.
using ImageSurfaceMaker = std::function<std::unique_ptr<CImageSurface>(int width, int height)>;

// The picture format of a file name by its extension; -1 for none.
enum class ImageFormat { Jpeg, Bmp, Tiff, Gif, Png };
bool ImageFormatFromPath(const std::string& path, ImageFormat& format);
