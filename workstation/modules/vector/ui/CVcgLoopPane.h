#pragma once

// The VCG window's loop pane: either the overview (the frontal, right
// sagittal and horizontal loops with their QRS quadrant shares, and the
// X/Y/Z strip with the six boundary markers, which the user may drag) or
// one plane enlarged on a polar grid, whose loops play back step by step.
// Every plane shows its orientation picture. The pane draws what the form
// hands it (the case's editor, the playback, gain, interruption mode and
// loop choice) and only in its paint handler.
//
// In the overview a press on a quadrant shows that quadrant pressed for one
// paint (the next shows the strip raised again), and a pointer resting on a
// strip marker shows the marker's name for a while.

#include "workstation/modules/vector/CVcgStrip.h"
#include "workstation/modules/vector/VcgPaneLayout.h"

#include <wx/bitmap.h>
#include <wx/timer.h>
#include <wx/window.h>

class wxDC;
class wxFont;

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

class CVcgBoundaryEditor;
class CVcgPlayback;
class CVcgMarkerDrag;

class CVcgLoopPane : public wxWindow {
public:
    // tab: 0 the overview, 1 frontal, 2 right sagittal, 3 horizontal.
    CVcgLoopPane(wxWindow* parent, int tab);
    ~CVcgLoopPane() override;

    int Tab() const { return m_tab; }
    // The case's data (not owned); null for none.
    void SetEditor(CVcgBoundaryEditor* editor);
    void SetPlayback(const CVcgPlayback* playback) { m_playback = playback; }
    // Loop gain as a factor of 10 mm/mV.
    void SetGain(double gain);
    double Gain() const { return m_gain; }
    void SetTear(int tear);
    int Tear() const { return m_tear; }
    // 0 P, 1 QRS, 2 T, 3 ALL.
    void SetLoopChoice(int choice);
    int LoopChoice() const { return m_loopChoice; }

    // Overview: the quadrant under a point (0 frontal, 1 right sagittal, 2
    // horizontal, 3 strip); -1 elsewhere or on a plane page.
    int QuadrantAt(const wxPoint& point) const;
    // Overview: the strip area (the strip quadrant inset by 5 pixels) and
    // its geometry.
    wxRect StripArea() const;
    const CVcgStrip& Strip() const { return m_strip; }
    // Overview: the quadrant rectangles (client coordinates) of the pane's
    // size, in QuadrantAt's order.
    wxRect QuadrantRect(int quadrant) const;

    // Where the last paint put the orientation picture of a plane code.
    wxRect PictureRect(int planeCode) const { return m_pictureRects[std::clamp(planeCode, 0, 2)]; }
    // Where the last paint put the title of a plane code.
    wxRect TitleRect(int planeCode) const { return m_titleRects[std::clamp(planeCode, 0, 2)]; }
    // Overview: where the last paint put the quadrant values of a plane
    // code (quadrants I to IV), and the plane's layout (its axes).
    wxRect ValueRect(int planeCode, int quadrant) const
    {
        return m_valueRects[std::clamp(planeCode, 0, 2)][std::clamp(quadrant, 0, 3)];
    }
    const VcgOverviewPlane& OverviewPlane(int planeCode) const { return m_planes[std::clamp(planeCode, 0, 2)]; }
    // Where the last paint put the axis letters: of each plane the
    // horizontal lead's, then the vertical lead's, then the strip's.
    const std::vector<wxRect>& AxisLetterRects() const { return m_letterRects; }
    // The lines of the message of a case without loops to show, as the last
    // paint wrapped and placed them (none when it put none), and where all
    // of them lie (empty when none).
    struct NoteLine {
        wxString text;
        wxRect rect;
    };
    const std::vector<NoteLine>& NoteLines() const { return m_noteLines; }
    wxRect NoteRect() const;

    // Overview: the quadrant last pressed, and whether its pressed look
    // waits for the next paint.
    int PressedQuadrant() const { return m_nPressed; }
    bool PressPending() const { return m_bPressed; }

    // Overview: the marker whose tip shows (-1 none) and how many tips have
    // shown so far.
    int TipMarker() const { return m_tipMarker; }
    int TipsShown() const { return m_tipsShown; }
    // How long the pointer rests on a marker before its tip shows, and how
    // long the tip stays (700 ms each).
    void SetTipTimes(int delay_ms, int shown_ms);

    // A double click on a plane of the overview: the tab of that plane.
    std::function<void(int tab)> onOpenPlane;
    // A boundary dragged on the overview's strip was let go (recalculated
    // or put back).
    std::function<void()> onBoundariesChanged;

    // Draws the pane on dc as its paint does (the paint draws through it).
    void Render(wxDC& dc);

private:
    void OnPaint(wxPaintEvent& event);
    void DrawOverview(wxDC& dc, const wxRect& client);
    void DrawPlane(wxDC& dc, const wxRect& client);
    void DrawPlaneBackground(wxDC& dc, const wxRect& client);
    // While the loops play: the picture of what the ticks so far drew, to
    // which each tick adds its own steps (rebuilt when anything it shows
    // changes). Results: false when there is no playback to show.
    bool RenderPlayback(wxDC& dc, const wxRect& client);
    // The axes, picture, letters and title of a plane page on r.
    void DrawPlaneAxes(wxDC& dc, const wxRect& r, int planeCode);
    // A plane of the overview in its quadrant, but for its loops.
    void DrawOverviewPlane(wxDC& dc, const wxRect& quadrant, int planeCode);
    // Draws an axis letter in the dc's font at `at` (its extent) and keeps
    // where it lies.
    void DrawAxisLetter(wxDC& dc, const wxString& letter, const wxRect& at);
    void DrawTitle(wxDC& dc, const wxString& title, const wxFont& font, const wxRect& at, int planeCode);
    // Where the message of a case without loops may go, clear of the axis
    // letters and the titles the paint drew.
    wxRect NoteRoom(wxDC& dc, const wxRect& client) const;
    // The message wrapped and centred in room, in the largest type (down
    // to a smallest) in which it fits whole.
    void DrawNote(wxDC& dc, const wxString& note, const wxRect& room);
    void DrawOverviewStrip(wxDC& dc, const wxRect& area);
    // The raised (style 0) or pressed look (style = the pressed quadrant) on
    // a quadrant.
    void DrawQuadrantLook(wxDC& dc, const wxRect& r, int style);
    void DrawMarkerTip(wxDC& dc, const wxRect& client);
    // The orientation picture of a plane code, drawn once for a size.
    const wxBitmap& PlanePicture(int planeCode, const wxSize& size);
    void OnTipTimer();
    void HideTip();
    // One loop step of the single plane in rect (r inset by 5 clips it).
    void DrawPlaneStep(wxDC& dc, const wxRect& r, int planeCode, int step);
    void OnMouse(wxMouseEvent& event);

    int m_tab;
    CVcgBoundaryEditor* m_editor = nullptr;
    const CVcgPlayback* m_playback = nullptr;
    double m_gain = 3.0;
    int m_tear = 1;
    int m_loopChoice = 3;
    CVcgStrip m_strip;
    CVcgMarkerDrag* m_drag = nullptr;
    wxBitmap m_planePictures[3];
    wxRect m_pictureRects[3];
    wxRect m_titleRects[3];
    wxRect m_valueRects[3][4];
    VcgOverviewPlane m_planes[3];
    std::vector<wxRect> m_letterRects;
    std::vector<NoteLine> m_noteLines;
    // The press of the overview: quadrant, its rectangle, look pending.
    int m_nPressed = 0;
    wxRect m_rcPressed;
    bool m_bPressed = false;
    // Marker tips: the marker the pointer rests on, where, the tip shown.
    wxTimer m_tipTimer;
    int m_tipDelay_ms = 700;
    int m_tipShown_ms = 700;
    int m_hovered = -1;
    wxPoint m_hoverAt;
    int m_tipMarker = -1;
    wxPoint m_tipAt;
    int m_tipsShown = 0;
    // What the playback picture shows (RenderPlayback).
    struct PlaybackKey {
        wxSize size;
        int tear = -1;
        double gain = 0;
        int loopChoice = -1;
        std::array<int, 6> boundaries {};
        int samples = 0;
        bool operator==(const PlaybackKey&) const = default;
    };
    wxBitmap m_playbackPicture;
    PlaybackKey m_playbackKey;
    int m_playbackTick = -1;
};
