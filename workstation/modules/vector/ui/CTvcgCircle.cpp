/*
 * Draws the current beat's loop as three stacked bands, reading the sample and beat files again at
 * each paint. The setters only store their value and ask for a repaint; OnPaint then has
 * DrawPlanes lay out the bands, draw each frame and put the marks over it. The beat number is
 * fetched through currentBeat during the paint, so whoever changes the beat must refresh this
 * pane.
 */
#include "workstation/modules/vector/ui/CTvcgCircle.h"

#include "workstation/modules/vector/TvcgLoopPlot.h"
#include "workstation/modules/vector/ui/PlanePicture.h"
#include "workstation/modules/vector/ui/TvcgTexts.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>

#include <algorithm>

namespace {

const wxColour kTitle(144, 151, 255);
// Indexed by segment of a mark: entry 0 is the brightest and also draws the dots.
const wxColour kTail[3] = {wxColour(0, 255, 0), wxColour(0, 127, 0), wxColour(0, 80, 0)};

} // namespace

CTvcgCircle::CTvcgCircle(wxWindow* parent) : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE)
{
    // wxBufferedPaintDC covers the whole client area, so the system must not erase the background
    // first, which would flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &CTvcgCircle::OnPaint, this);
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        Refresh(false);
        event.Skip();
    });
}

void CTvcgCircle::SetFiles(const std::string& samplePath, const std::string& beatPath)
{
    m_samplePath = samplePath;
    m_beatPath = beatPath;
    Refresh(false);
}

void CTvcgCircle::SetLoopGain(int index)
{
    // An index outside the list is pulled to its nearest end: -1 gives 0, 7 gives 2.
    m_gainIndex = std::clamp(index, 0, 2);
    Refresh(false);
}

void CTvcgCircle::OnPaint(wxPaintEvent&)
{
    wxBufferedPaintDC dc(this);
    DrawPlanes(dc, GetClientSize());
}

const wxBitmap& CTvcgCircle::PlanePicture(int plane)
{
    // A reference into the cache: the picture is drawn at first use and kept. If drawing fails the
    // slot stays invalid and the next paint tries again.
    wxBitmap& picture = m_pictures[plane];
    if (!picture.IsOk())
        picture = DrawPlanePictureBitmap(plane, wxSize(40, 52));
    return picture;
}

void CTvcgCircle::DrawPlaneFrame(wxDC& dc, const wxRect& band, int plane)
{
    static const char* const kTitles[3] = {"IDS_TXT_063", "IDS_TXT_064", "IDS_TXT_065"};
    static const char* const kEnglish[3] = {"X-Y plane", "X-Z plane", "Z-Y plane"};
    const int L = band.GetLeft(), T = band.GetTop(), R = band.GetRight(), B = band.GetBottom();
    const int W = band.width, H = band.height;
    wxString title = TvcgText(kTitles[plane], kEnglish[plane]);
    const bool standard = CSystemSettingStore::FrankStandard != 0;
    if (!standard) {
        // "X-Y plane" becomes "Vx-Vy plane" where the leads are not named by
        // the standard.
        wxString named;
        // This runs over the translated title, so a capital X, Y or Z anywhere in it is changed,
        // not only the axis names.
        for (wxUniChar c : title)
            named += (c == 'X' || c == 'Y' || c == 'Z') ? wxString("V") + wxString(c).Lower() : wxString(c);
        title = named;
    }
    dc.SetFont(wxFont(wxFontInfo(10).Bold().Family(wxFONTFAMILY_SWISS)));
    dc.SetTextForeground(kTitle);
    dc.DrawText(title, L + 10, T + 5);
    if (const wxBitmap& picture = PlanePicture(plane); picture.IsOk())
        dc.DrawBitmap(picture, L + 5, T + 24);

    // The margin comes from the height for both axes: a band 200 high leaves 20 pixels free at
    // each end.
    const int m = H / 10;
    dc.SetPen(*wxWHITE_PEN);
    dc.DrawLine(L + m, T + H / 2, R - m, T + H / 2);
    dc.DrawLine(L + W / 2, T + m, L + W / 2, B - m);
    // The arrowheads sit at the right and lower ends, where the lead names are written.
    dc.DrawLine(R - m, T + H / 2, R - m - 8, T + H / 2 - 4);
    dc.DrawLine(R - m, T + H / 2, R - m - 8, T + H / 2 + 4);
    dc.DrawLine(L + W / 2, B - m, L + W / 2 - 4, B - m - 8);
    dc.DrawLine(L + W / 2, B - m, L + W / 2 + 4, B - m - 8);

    int h = 0, v = 1;
    TvcgPlaneLeads(plane, h, v);
    const std::string names[3] = {TvcgRowName(0, standard), TvcgRowName(1, standard), TvcgRowName(2, standard)};
    dc.SetFont(wxFont(wxFontInfo(9).Family(wxFONTFAMILY_SWISS)));
    dc.SetTextForeground(*wxWHITE);
    const wxString across = wxString::FromUTF8(names[h]), down = wxString::FromUTF8(names[v]);
    dc.DrawText(across, R - 10 - dc.GetTextExtent(across).x, T + H / 2 - H / 10);
    dc.DrawText(down, L + W / 2 + W / 50 + 4, B - 30);
}

void CTvcgCircle::DrawPlanes(wxDC& dc, const wxSize& size)
{
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
    // A window without area is only cleared; the files are not read.
    if (size.x <= 0 || size.y <= 0)
        return;
    const int h = size.y / 3;
    const int beat = currentBeat ? currentBeat() : 0;
    const TvcgBeatLoop loop = ReadTvcgBeatLoop(m_samplePath, m_beatPath, beat);
    const int gain = TvcgGain_mm_mV(m_gainIndex);
    const wxPen tail[3] = {wxPen(kTail[0]), wxPen(kTail[1]), wxPen(kTail[2])};
    for (int plane = 0; plane < 3; ++plane) {
        // The last band takes the rounding rest: a height of 200 gives bands of 66, 66 and 68.
        const wxRect band(0, plane * h, size.x, plane == 2 ? size.y - 2 * h : h);
        DrawPlaneFrame(dc, band, plane);
        // The halves are integer divisions as in DrawPlaneFrame, so the loop's centre falls
        // exactly on the crossing of the axes.
        const double cx = band.x + band.width / 2, cy = band.y + band.height / 2;
        // A loop larger than its band at a high gain is cut off here instead of running into the
        // neighbouring plane.
        dc.SetClippingRegion(band);
        // Every sample but the first and the last marks its step back.
        for (int i = 1; i + 1 < loop.window.Count(); ++i) {
            const TvcgDirectionMark mark = TvcgMarkOf(TvcgLoopPoint(loop, i, plane, cx, cy, gain),
                                                      TvcgLoopPoint(loop, i - 1, plane, cx, cy, gain));
            if (mark.dot) {
                dc.SetPen(tail[0]);
                dc.DrawLine(mark.points[0].x, mark.points[0].y, mark.points[1].x, mark.points[1].y);
                continue;
            }
            for (int s = 0; s < 3; ++s) {
                dc.SetPen(tail[s]);
                dc.DrawLine(mark.points[s].x, mark.points[s].y, mark.points[s + 1].x, mark.points[s + 1].y);
            }
        }
        // wxWidgets intersects a new clipping region with the one in force, so without this the
        // next band would be clipped to nothing.
        dc.DestroyClippingRegion();
    }
}
