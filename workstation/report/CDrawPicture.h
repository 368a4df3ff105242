#pragma once

#include "workstation/report/CDrawObject.h"

// A picture file (logo, signature) stretched into the rectangle, with an
// optional border. The picture is read when the file is set; every load and
// drawing is logged.
class CDrawPicture : public CDrawObject {
public:
    CDrawPicture() { m_nType = kReportPicture; }
    void Draw(int page, CReportDC* dc) override;
    // Stores the path and reads the picture; an unreadable file leaves the
    // element without picture (it still draws its border).
    void SetFileName(const std::string& path);
    void SetImage(const RgbImage& image) { m_image = image; }
    bool HasImage() const { return !m_image.IsEmpty(); }
    const std::string& FileName() const { return m_strFileName; }

    std::string m_strFileName;

private:
    RgbImage m_image;
};
