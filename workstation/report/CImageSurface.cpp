#include "workstation/report/CImageSurface.h"

#include "platform/TextEncoding.h"

#include <filesystem>

bool ImageFormatFromPath(const std::string& path, ImageFormat& format)
{
    std::string extension = std::filesystem::path(path).extension().string();
    for (char& c : extension) {
        c = ToLowerAscii(c);
    }
    if (extension == ".jpg" || extension == ".jpeg") {
        format = ImageFormat::Jpeg;
    } else if (extension == ".bmp") {
        format = ImageFormat::Bmp;
    } else if (extension == ".tif" || extension == ".tiff") {
        format = ImageFormat::Tiff;
    } else if (extension == ".gif") {
        format = ImageFormat::Gif;
    } else if (extension == ".png") {
        format = ImageFormat::Png;
    } else {
        return false;
    }
    return true;
}
