/*
 * Keeps the coordinates of drawing calls in public vectors, so that a test can draw a page and
 * then check numbers. Some calls depend on earlier ones: SetTextAlign decides the box TextOut
 * stores, MoveTo gives LineTo its start, and BeginPath and EndPath decide which polygons count as
 * path polygons. No method clears the records, so a reused object adds to them.
 */
#pragma once

// A report device for tests that records what it is asked to draw:
// polylines, texts, rectangles and the polygons of filled paths. It paints
// nothing.

#include "workstation/report/CReportDeviceBase.h"

#include <string>
#include <utility>
#include <vector>

namespace box_test {

class RecordingDC : public CReportDeviceBase {
public:
    struct Text {
        int x, y;
        std::string text;
        // Where the text stands, from its extent and the alignment it was
        // written with (baseline alignment taken as top).
        ReportRect box {};
    };
    std::vector<std::vector<ReportPoint>> polylines;
    std::vector<Text> texts;
    std::vector<ReportRect> rectangles;
    // The brush each rectangle and ellipse was drawn with.
    std::vector<ReportBrush> rectangleBrushes;
    struct Shape {
        ReportRect rect;
        ReportBrush brush;
    };
    std::vector<Shape> ellipses;
    int polygonsInPaths = 0;
    std::vector<std::vector<ReportPoint>> polygons;
    // Lines drawn with MoveTo and LineTo: from, to.
    std::vector<std::pair<ReportPoint, ReportPoint>> lines;
    // Drawing order: 'T' text, 'P' polyline.
    std::string order;

    ReportDeviceKind Kind() const override { return ReportDeviceKind::Pdf; }
    int GetDeviceCaps(int index) const override
    {
        // 4950 by 7008 dots at 600 per inch is 8.25 by 11.68 inches, about an A4 sheet. Printable
        // and physical sizes are equal, which leaves no margin between them.
        switch (index) {
        case kLogPixelsX:
        case kLogPixelsY:
            return 600;
        case kHorzRes:
        case kPhysicalWidth:
            return 4950;
        case kVertRes:
        case kPhysicalHeight:
            return 7008;
        default:
            return 0;
        }
    }
    ReportPoint MoveTo(int x, int y) override
    {
        const ReportPoint old = m_current;
        m_current = {x, y};
        return old;
    }
    bool LineTo(int x, int y) override
    {
        lines.push_back({m_current, {x, y}});
        // The end becomes the next start, so a chain of LineTo calls is recorded as joined
        // segments.
        m_current = {x, y};
        return true;
    }
    bool Polyline(const ReportPoint* points, int count) override
    {
        polylines.emplace_back(points, points + count);
        order += 'P';
        return true;
    }
    bool Rectangle(int l, int t, int r, int b) override
    {
        rectangles.push_back({l, t, r, b});
        // Pushed together with the rectangle, so the same index finds both.
        rectangleBrushes.push_back(CurrentBrush());
        return true;
    }
    bool Ellipse(int l, int t, int r, int b) override
    {
        ellipses.push_back({{l, t, r, b}, CurrentBrush()});
        return true;
    }
    bool Arc(int, int, int, int, int, int, int, int) override { return true; }
    bool Polygon(const ReportPoint* points, int count) override
    {
        // Polygons outside a path are stored below too, but not counted here.
        polygonsInPaths += m_inPath ? 1 : 0;
        polygons.emplace_back(points, points + count);
        return true;
    }
    void FillSolidRect(const ReportRect&, uint32_t) override {}
    int SetTextAlign(int flags) override
    {
        m_align = flags;
        return CReportDeviceBase::SetTextAlign(flags);
    }
    bool TextOut(int x, int y, const std::string& text) override
    {
        const ReportSize size = GetTextExtent(text);
        // Centre is compared with its whole mask and before right, so a centre value that contains
        // the right bit is not taken for right. A text 40 wide at x = 100 starts at 80 centred, 60
        // right-aligned and 100 otherwise.
        const int left = (m_align & kTaCenter) == kTaCenter ? x - size.cx / 2
                         : (m_align & kTaRight) != 0        ? x - size.cx
                                                            : x;
        // Only bottom alignment lifts the box: height 20 at y = 100 spans 80 to 100.
        const int top = (m_align & kTaBaseline) == kTaBottom ? y - size.cy : y;
        texts.push_back({x, y, text, {left, top, left + size.cx, top + size.cy}});
        order += 'T';
        return CReportDeviceBase::TextOut(x, y, text);
    }
    // Nothing is saved, so an alignment or position set after SaveDC still holds after RestoreDC.
    int SaveDC() override { return 1; }
    bool RestoreDC(int) override { return true; }
    bool BeginPath() override
    {
        m_inPath = true;
        return true;
    }
    bool EndPath() override
    {
        m_inPath = false;
        return true;
    }
    bool FillPath() override { return true; }
    bool StrokePath() override { return true; }
    bool SelectClipPath() override { return true; }
    // Clipping is not applied, so figures outside the clip are recorded as well.
    bool IntersectClipRect(const ReportRect&) override { return true; }
    bool DrawImage(const ReportRect&, const RgbImage&) override { return true; }

    // Traces: polylines of more than six points (pulses have six).
    std::vector<std::vector<ReportPoint>> Traces() const
    {
        std::vector<std::vector<ReportPoint>> out;
        for (const auto& p : polylines)
            if (p.size() > 6)
                out.push_back(p);
        return out;
    }
    // Returns the first exact match, or null. The pointer goes into texts, so a later TextOut may
    // invalidate it.
    const Text* FindText(const std::string& text) const
    {
        for (const Text& t : texts)
            if (t.text == text)
                return &t;
        return nullptr;
    }
    int CountText(const std::string& text) const
    {
        int n = 0;
        for (const Text& t : texts)
            n += t.text == text ? 1 : 0;
        return n;
    }

protected:
    int m_align = 0;
    void PaintText(const PlacedText&) override {}
    void PaintTextBackground(double, double, double, double) override {}
};

} // namespace box_test
