/*
 * Loads a picture when its file name is set and later draws it, with an optional border, on the
 * device of the output kind. Draw relies on HasImage, so an element without a picture still gets
 * its border. The PDF branch derives the height from the picture's proportions, while the other
 * kinds stretch it over the rectangle.
 */
#include "workstation/report/CDrawPicture.h"

#include "workstation/core/ProgramLog.h"
#include "workstation/report/PictureFile.h"

#include <cstdio>

void CDrawPicture::SetFileName(const std::string& path)
{
    m_strFileName = path;
    // Cleared first, so an empty path does not keep the previous picture.
    m_image = {};
    if (path.empty()) {
        WriteLog("*****SetFilename*****: m_filename.GetLength() error");
        return;
    }
    const bool loaded = LoadPictureFile(path, m_image);
    WriteLog("*****SetFilename*****:" + path + (loaded ? " LoadImage != NULL" : " LoadImage == NULL"));
}

void CDrawPicture::Draw(int, CReportDC* dc)
{
    char line[160];
    std::snprintf(line, sizeof line, "*****DrawImg***** type = %d, haveBitmap=%d", m_nOutputKind, HasImage() ? 1 : 0);
    WriteLog(line);
    CReportDC* device = OutputDevice(dc);
    if (!device) {
        return;
    }
    ReportRect rect = DeviceRect(*device);
    device->SelectPen(m_border.m_bOn ? m_border.ToPen() : ReportPen {kPenNull, 0, 0});
    const auto logRect = [](const ReportRect& r) {
        char text[160];
        std::snprintf(text, sizeof text, "*****DrawImg***** Rect left=%d, top = %d, Width=%d, Height=%d", r.left, r.top,
                      r.Width(), r.Height());
        WriteLog(text);
    };
    if (m_nOutputKind == kOutputPdf) {
        // On PDF the picture keeps its proportions: it fills the width and
        // sits on the bottom edge, its border four units outside it.
        if (HasImage()) {
            rect.Deflate(4, 4);
            const float scale = static_cast<float>(rect.Width()) / static_cast<float>(m_image.width);
            ReportRect target = rect;
            // With a 400 x 100 picture and 800 units of width, scale is 2 and the top lies 200
            // units above the bottom.
            target.top = rect.bottom - static_cast<int>(m_image.height * scale);
            if (m_border.m_bOn) {
                device->SelectStockObject(kNullBrush);
                ReportRect frame = target;
                frame.Deflate(-4, -4);
                device->Rectangle(frame);
            }
            device->DrawImage(target, m_image);
            logRect(target);
        } else if (m_border.m_bOn) {
            device->SelectStockObject(kNullBrush);
            device->Rectangle(rect);
        }
    } else {
        if (m_border.m_bOn) {
            // A hollow brush makes Rectangle draw the outline without filling the inside.
            device->SelectStockObject(kNullBrush);
            device->Rectangle(rect);
        }
        if (HasImage()) {
            // The picture is drawn after the border, so it is pulled in to leave the border's edge
            // showing.
            rect.Deflate(1, 1);
            device->DrawImage(rect, m_image);
            logRect(rect);
        }
    }
    device->SelectStockObject(kBlackPen);
    device->SelectStockObject(kWhiteBrush);
}
