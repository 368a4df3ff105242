/*
 * Draws the shell's small pictures as vector shapes. Each public function turns its index into
 * colours, a tag or a branch and hands a painter to Paint, which runs it on a transparent image
 * and returns the bitmap. The painters give positions as fractions of the side length s, so one
 * painter serves different sizes. The helpers leave their pen and brush set in the context, and
 * some painters build on that, so the order of drawing calls matters.
 */
#include "workstation/app/ShellArt.h"

#include <wx/brush.h>
#include <wx/graphics.h>
#include <wx/pen.h>
#include <wx/image.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <memory>

namespace {

using Painter = std::function<void(wxGraphicsContext& gc, double s)>;

// Draws into a transparent square of size_px pixels; s is the size as a double.
wxBitmap Paint(int size_px, const Painter& paint)
{
    // InitAlpha gives an opaque channel, so its bytes are cleared to make the square transparent.
    // There is one byte per pixel: a size of 32 clears 1024 bytes.
    wxImage image(size_px, size_px);
    image.InitAlpha();
    std::memset(image.GetAlpha(), 0, static_cast<size_t>(size_px) * static_cast<size_t>(size_px));
    {
        // The context writes its drawing back to the image when it is destroyed, so this inner
        // scope has to end before the bitmap is made. If no context can be created, the result is
        // a fully transparent bitmap.
        std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
        if (gc) {
            gc->SetAntialiasMode(wxANTIALIAS_DEFAULT);
            paint(*gc, size_px);
        }
    }
    return wxBitmap(image);
}

// Draws one heartbeat from left to right inside the box x, y, w, h. The baseline lies 60 % down
// and the deflections are fractions of h around it: with y = 0 and h = 100 the baseline is 60, the
// first bump reaches 45, the main peak 0, the dip after it 95 and the last bump 40, so the points
// stay inside the box.
void EcgTrace(wxGraphicsContext& gc, double x, double y, double w, double h, const wxColour& colour, double width)
{
    wxGraphicsPath path = gc.CreatePath();
    const double base = y + h * 0.6;
    path.MoveToPoint(x, base);
    path.AddLineToPoint(x + w * 0.25, base);
    path.AddLineToPoint(x + w * 0.32, base - h * 0.15);
    path.AddLineToPoint(x + w * 0.38, base);
    path.AddLineToPoint(x + w * 0.44, base + h * 0.1);
    path.AddLineToPoint(x + w * 0.52, y);
    path.AddLineToPoint(x + w * 0.60, base + h * 0.35);
    path.AddLineToPoint(x + w * 0.66, base);
    path.AddLineToPoint(x + w * 0.78, base - h * 0.2);
    path.AddLineToPoint(x + w * 0.88, base);
    path.AddLineToPoint(x + w, base);
    // The pen takes a whole width, so the fraction is cut off and 1 is the least: 2.9 gives 2 and
    // 0.5 gives 1.
    gc.SetPen(wxPen(colour, std::max(1, static_cast<int>(width))));
    gc.SetBrush(*wxTRANSPARENT_BRUSH);
    gc.StrokePath(path);
}

// Centres bold text in the square by measuring it first. The font size is s * scale but not below
// 5: s = 16 with scale 0.5 gives 8, while s = 10 with 0.42 would give 4.2 and is raised to 5.
void Glyph(wxGraphicsContext& gc, const wxString& text, double s, const wxColour& colour, double scale = 0.42)
{
    wxFont font(wxFontInfo(std::max(5.0, s * scale)).Family(wxFONTFAMILY_SWISS).Bold());
    gc.SetFont(font, colour);
    double w = 0;
    double h = 0;
    gc.GetTextExtent(text, &w, &h);
    gc.DrawText(text, (s - w) / 2, (s - h) / 2);
}

// Fills the square with a rounded plate and a darker outline. The half-unit offset and the reduced
// side keep the outline inside the bitmap: for s = 16 the plate runs from 0.5 to 15.
void Badge(wxGraphicsContext& gc, double s, const wxColour& fill)
{
    gc.SetPen(wxPen(fill.ChangeLightness(70), 1));
    gc.SetBrush(wxBrush(fill));
    gc.DrawRoundedRectangle(0.5, 0.5, s - 1.5, s - 1.5, s / 5);
}

// An arrow: a shaft (x, y, width, height) and a head (three corners).
void Arrow(wxGraphicsContext& gc, const wxColour& colour, const std::array<double, 4>& shaft,
           const std::array<double, 6>& head)
{
    // No outline is drawn, so no line shows where the shaft and the head overlap.
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.SetBrush(wxBrush(colour));
    gc.DrawRectangle(shaft[0], shaft[1], shaft[2], shaft[3]);
    wxGraphicsPath path = gc.CreatePath();
    path.MoveToPoint(head[0], head[1]);
    path.AddLineToPoint(head[2], head[3]);
    path.AddLineToPoint(head[4], head[5]);
    path.CloseSubpath();
    gc.FillPath(path);
}

// The head ends at 0.44 s and the body starts at 0.48 s, which leaves a narrow gap between them.
// The transparent pen stays set for the caller.
void Person(wxGraphicsContext& gc, double s, const wxColour& colour)
{
    gc.SetPen(*wxTRANSPARENT_PEN);
    gc.SetBrush(wxBrush(colour));
    gc.DrawEllipse(s * 0.34, s * 0.12, s * 0.32, s * 0.32);
    gc.DrawRoundedRectangle(s * 0.2, s * 0.48, s * 0.6, s * 0.42, s * 0.15);
}

} // namespace

// Items 0 to 6 have their own branch; 7 and numbers outside the range get the Exit picture.
wxBitmap OutlookItemBitmap(int item, int size_px)
{
    const wxColour white(255, 255, 255);
    const wxColour light(220, 235, 250);
    const wxColour accent(255, 204, 64);
    return Paint(size_px, [&](wxGraphicsContext& gc, double s) {
        switch (item) {
        case 0: // New Patient: a person and a plus
            Person(gc, s, light);
            gc.SetBrush(wxBrush(accent));
            // The two bars share the centre (0.72 s, 0.25 s). They have no outline because Person
            // left the transparent pen set.
            gc.DrawRectangle(s * 0.68, s * 0.1, s * 0.08, s * 0.3);
            gc.DrawRectangle(s * 0.57, s * 0.21, s * 0.3, s * 0.08);
            break;
        case 1: { // Case Download: an arrow into a tray
            // The line width grows with the size: 32 pixels give 2, and below 24 the width stays
            // 1.
            gc.SetPen(wxPen(light, std::max(1, static_cast<int>(s / 12))));
            gc.SetBrush(*wxTRANSPARENT_BRUSH);
            gc.StrokeLine(s * 0.15, s * 0.65, s * 0.15, s * 0.88);
            gc.StrokeLine(s * 0.15, s * 0.88, s * 0.85, s * 0.88);
            gc.StrokeLine(s * 0.85, s * 0.88, s * 0.85, s * 0.65);
            // The shaft ends at 0.5 s and the head begins at 0.48 s, so rounding cannot open a
            // gap. The tip at 0.74 s stays above the tray's floor at 0.88 s.
            Arrow(gc, accent, {s * 0.43, s * 0.08, s * 0.14, s * 0.42},
                  {s * 0.28, s * 0.48, s * 0.72, s * 0.48, s * 0.5, s * 0.74});
            break;
        }
        case 2: { // Database Management: a cylinder
            gc.SetPen(wxPen(wxColour(40, 70, 110), 1));
            gc.SetBrush(wxBrush(light));
            // Later shapes cover earlier ones: the body comes first, then the two ellipses hide
            // its straight bottom and top edges.
            gc.DrawRectangle(s * 0.2, s * 0.22, s * 0.6, s * 0.58);
            gc.DrawEllipse(s * 0.2, s * 0.68, s * 0.6, s * 0.22);
            gc.SetBrush(wxBrush(accent));
            gc.DrawEllipse(s * 0.2, s * 0.1, s * 0.6, s * 0.22);
            break;
        }
        case 3: // Quick Print: a printer
            gc.SetPen(wxPen(wxColour(40, 70, 110), 1));
            gc.SetBrush(wxBrush(white));
            // Drawn from back to front: the sheet behind, the housing over its lower end, then the
            // printed sheet over the housing, with the trace last.
            gc.DrawRectangle(s * 0.3, s * 0.1, s * 0.4, s * 0.3);
            gc.SetBrush(wxBrush(light));
            gc.DrawRoundedRectangle(s * 0.12, s * 0.38, s * 0.76, s * 0.32, s * 0.06);
            gc.SetBrush(wxBrush(white));
            gc.DrawRectangle(s * 0.3, s * 0.6, s * 0.4, s * 0.3);
            EcgTrace(gc, s * 0.32, s * 0.64, s * 0.36, s * 0.22, wxColour(200, 30, 30), 1);
            break;
        case 4: // System Settings: a cog
            gc.SetPen(*wxTRANSPARENT_PEN);
            gc.SetBrush(wxBrush(light));
            for (int k = 0; k < 8; ++k) {
                // Eight teeth stand 45 degrees apart. Each is drawn in coordinates turned about
                // the centre, and the saved state is restored afterwards so that the rotations do
                // not add up.
                const double a = k * M_PI / 4;
                gc.PushState();
                gc.Translate(s / 2, s / 2);
                gc.Rotate(a);
                gc.DrawRectangle(-s * 0.07, -s * 0.44, s * 0.14, s * 0.2);
                gc.PopState();
            }
            // The disc reaches 0.3 s from the centre and the teeth begin at 0.24 s, so it covers
            // their inner ends. The hub is painted over it in blue and is not a transparent hole.
            gc.DrawEllipse(s * 0.2, s * 0.2, s * 0.6, s * 0.6);
            gc.SetBrush(wxBrush(wxColour(58, 110, 165)));
            gc.DrawEllipse(s * 0.38, s * 0.38, s * 0.24, s * 0.24);
            break;
        case 5: { // Leads Placement: a torso with electrodes
            gc.SetPen(wxPen(light, std::max(1, static_cast<int>(s / 16))));
            gc.SetBrush(*wxTRANSPARENT_BRUSH);
            wxGraphicsPath torso = gc.CreatePath();
            torso.MoveToPoint(s * 0.2, s * 0.92);
            torso.AddLineToPoint(s * 0.2, s * 0.3);
            // The control point at 0.05 s only pulls the curve upwards; its top lies at 0.175 s,
            // halfway between that point and the ends at 0.3 s.
            torso.AddQuadCurveToPoint(s * 0.5, s * 0.05, s * 0.8, s * 0.3);
            torso.AddLineToPoint(s * 0.8, s * 0.92);
            gc.StrokePath(torso);
            gc.SetPen(*wxTRANSPARENT_PEN);
            gc.SetBrush(wxBrush(accent));
            // Dot centres as fractions of the size. Half the diameter is taken off when drawing:
            // 0.42 gives a dot from 0.38 s to 0.46 s.
            const double dots[][2] = {{0.42, 0.45}, {0.5, 0.5}, {0.56, 0.56}, {0.62, 0.6}, {0.68, 0.62}, {0.74, 0.63}};
            for (const auto& d : dots)
                gc.DrawEllipse(s * d[0] - s * 0.04, s * d[1] - s * 0.04, s * 0.08, s * 0.08);
            break;
        }
        case 6: // Help: a question mark in a circle
            gc.SetPen(*wxTRANSPARENT_PEN);
            gc.SetBrush(wxBrush(light));
            gc.DrawEllipse(s * 0.1, s * 0.1, s * 0.8, s * 0.8);
            Glyph(gc, "?", s, wxColour(58, 110, 165), 0.45);
            break;
        default: { // Exit: a door and an arrow
            gc.SetPen(wxPen(light, 1));
            gc.SetBrush(wxBrush(light));
            gc.DrawRectangle(s * 0.15, s * 0.1, s * 0.4, s * 0.8);
            // Shaft and head are both centred on 0.5 s, and the head starts 0.03 s before the
            // shaft ends.
            Arrow(gc, accent, {s * 0.45, s * 0.45, s * 0.3, s * 0.1},
                  {s * 0.72, s * 0.32, s * 0.92, s * 0.5, s * 0.72, s * 0.68});
            break;
        }
        }
    });
}

wxBitmap ModuleButtonBitmap(int button, int size_px)
{
    // Tags and colours are matched by position, so a new button needs an entry in both tables at
    // the same place.
    static const char* const kTags[kModuleButtonCount] = {"RE", "12",  "FCG", "HF", "QT",  "HRV",
                                                          "ST", "HRT", "PM",  "LP", "VCG", "TV"};
    static const wxColour kColours[kModuleButtonCount] = {
        {90, 90, 90},  {200, 40, 40},  {40, 120, 200}, {120, 60, 180}, {20, 140, 120}, {210, 120, 20},
        {60, 150, 60}, {180, 60, 120}, {30, 100, 160}, {150, 100, 40}, {90, 60, 200},  {40, 160, 170},
    };
    // A number outside the table draws button 0, which keeps both lookups within bounds.
    const int index = button >= 0 && button < kModuleButtonCount ? button : 0;
    // The painter captures locals by reference; this works because Paint runs it before returning.
    return Paint(size_px, [&](wxGraphicsContext& gc, double s) {
        gc.SetPen(wxPen(kColours[index].ChangeLightness(70), 1));
        gc.SetBrush(wxBrush(wxColour(250, 250, 247)));
        gc.DrawRoundedRectangle(0.5, 0.5, s - 1.5, s - 1.5, s / 6);
        EcgTrace(gc, s * 0.08, s * 0.08, s * 0.84, s * 0.42, kColours[index], std::max(1.0, s / 16));
        wxFont font(wxFontInfo(std::max(5.0, s * 0.24)).Family(wxFONTFAMILY_SWISS).Bold());
        gc.SetFont(font, kColours[index]);
        double w = 0;
        double h = 0;
        gc.GetTextExtent(kTags[index], &w, &h);
        // The tag is set by its lower edge, not its top: with s = 32 and a text height of 10 it
        // starts at 19.44 and ends at 29.44, below the trace, which ends at half the height.
        gc.DrawText(kTags[index], (s - w) / 2, s * 0.92 - h);
    });
}

wxBitmap CaseLeadBitmap(int icon)
{
    static const char* const kTags[] = {"W", "F", "WF"};
    static const wxColour kColours[] = {{200, 40, 40}, {40, 110, 200}, {130, 60, 170}};
    const int index = icon >= 0 && icon < 3 ? icon : 0;
    return Paint(16, [&](wxGraphicsContext& gc, double s) {
        Badge(gc, s, kColours[index]);
        // The two-letter tag gets a smaller font to fit the plate: 5.76 instead of 8 at this size.
        Glyph(gc, kTags[index], s, *wxWHITE, index == 2 ? 0.36 : 0.5);
    });
}

wxBitmap DetailRowBitmap(int icon)
{
    static const char* const kTags[kDetailIconCount] = {"#", "H", "N", "S", "D", "Dr", "ID", "T", "L",
                                                        "P", "~", "A", "~", "R", "M",  "F",  "O", "*"};
    const int index = icon >= 0 && icon < kDetailIconCount ? icon : 0;
    static const wxColour kColours[] = {{58, 110, 165}, {20, 140, 120}, {200, 90, 40},
                                        {170, 60, 130}, {90, 120, 40},  {40, 120, 200}};
    return Paint(16, [&](wxGraphicsContext& gc, double s) {
        // The six colours repeat over the eighteen icons: icon 7 takes colour 1.
        Badge(gc, s, kColours[index % 6]);
        // Tags of two characters, such as "Dr", get 5.44 as their font size and single characters
        // 8.
        Glyph(gc, kTags[index], s, *wxWHITE, std::string(kTags[index]).size() > 1 ? 0.34 : 0.5);
    });
}

wxIcon ProgramIcon(int size_px)
{
    const wxBitmap bitmap = Paint(size_px, [](wxGraphicsContext& gc, double s) {
        gc.SetPen(*wxTRANSPARENT_PEN);
        gc.SetBrush(wxBrush(wxColour(58, 110, 165)));
        // The plate covers the whole square without an outline; only the area outside the rounded
        // corners stays transparent.
        gc.DrawRoundedRectangle(0, 0, s, s, s / 5);
        EcgTrace(gc, s * 0.08, s * 0.2, s * 0.84, s * 0.55, *wxWHITE, std::max(1.0, s / 14));
    });
    wxIcon icon;
    icon.CopyFromBitmap(bitmap);
    return icon;
}
