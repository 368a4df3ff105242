/*
 * Holds what picture devices share: choosing a format from a file extension, measuring angles,
 * scaling window units to pixels and collecting path figures. Points gathered between BeginPath
 * and EndPath stay in m_path until SelectClipPath reduces them to one rectangle or the next
 * BeginPath clears them.
 */
#include "workstation/report/CImageSurface.h"

#include "platform/TextEncoding.h"

#include <algorithm>
#include <climits>
#include <cmath>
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
        // The caller's format is left untouched here.
        return false;
    }
    return true;
}

double DirectionDegrees(double cx, double cy, double px, double py)
{
    // Device y runs down, hence cy - py: a point straight above the centre gives 90, one straight
    // below gives -90, returned as 270.
    double degrees = std::atan2(cy - py, px - cx) * 180.0 / M_PI;
    return degrees < 0 ? degrees + 360.0 : degrees;
}

int CImageSurface::GetDeviceCaps(int index) const
{
    const double s = Scale();
    switch (index) {
    case kLogPixelsX:
    case kLogPixelsY:
        return m_mapMode == kMapIsotropic ? 600 : static_cast<int>(600 * s);
    case kHorzRes:
        // Pixels divided by pixels per unit: 1000 pixels at scale 0.5 span 2000 units.
        return static_cast<int>(m_nWidth / s);
    case kVertRes:
        return static_cast<int>(m_nHeight / s);
    default:
        return 0;
    }
}

double CImageSurface::Scale() const
{
    // A zero window extent would divide by zero below.
    if (m_mapMode != kMapIsotropic || m_windowExt.cx == 0 || m_windowExt.cy == 0) {
        return 1.0;
    }
    // The smaller ratio serves both axes: viewport 500 x 800 over window 1000 x 1000 gives 0.5.
    return std::min(std::fabs(static_cast<double>(m_viewportExt.cx) / m_windowExt.cx),
                    std::fabs(static_cast<double>(m_viewportExt.cy) / m_windowExt.cy));
}

ReportPoint CImageSurface::MoveTo(int x, int y)
{
    m_current = {x, y};
    if (m_inPath) {
        m_path.push_back({m_current});
    }
    return m_current;
}

void CImageSurface::AddPathLine(int x, int y)
{
    // A line without an earlier MoveTo starts at the current position.
    if (m_path.empty()) {
        m_path.push_back({m_current});
    }
    m_path.back().push_back({x, y});
}

void CImageSurface::AddPathRectangle(int left, int top, int right, int bottom)
{
    m_path.push_back({{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}});
}

bool CImageSurface::BeginPath()
{
    if (m_inPath) {
        return false;
    }
    m_inPath = true;
    m_path.clear();
    return true;
}

bool CImageSurface::EndPath()
{
    if (!m_inPath) {
        return false;
    }
    m_inPath = false;
    return true;
}

bool CImageSurface::SelectClipPath()
{
    if (m_inPath || !HasPicture() || m_path.empty()) {
        return false;
    }
    // Starts inside out, so the first point sets all four sides.
    ReportRect box {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const auto& sub : m_path) {
        for (const auto& p : sub) {
            box.left = std::min(box.left, p.x);
            box.top = std::min(box.top, p.y);
            box.right = std::max(box.right, p.x);
            box.bottom = std::max(box.bottom, p.y);
        }
    }
    // The path is used up: a second call returns false.
    m_path.clear();
    return IntersectClipRect(box);
}
