#pragma once

// The VCG window's loop pane: either the overview (the frontal, right
// sagittal and horizontal loops with their QRS quadrant shares, and the
// X/Y/Z strip with the six boundary markers, which the user may drag) or
// one plane enlarged on a polar grid, whose loops play back step by step.
// The pane draws what the form hands it (the case's editor, the playback,
// gain, interruption mode and loop choice) and only in its paint handler.

#include "workstation/modules/vector/CVcgStrip.h"

#include <wx/bitmap.h>
#include <wx/window.h>

class wxDC;

#include <array>
#include <functional>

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
    void DrawPlaneAxes(wxDC& dc, const wxRect& r, int planeCode, bool overview);
    void DrawOverviewStrip(wxDC& dc, const wxRect& area);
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
