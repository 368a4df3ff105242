#pragma once

// The TVCG module's loop pane: the spatial loop of the wave pane's current
// beat in three planes stacked from the top (X-Y, X-Z, Z-Y), on black, each
// sample a short fading mark pointing back along the loop so that its speed
// and sense of turning show. The plane's centre is the beat's QRS onset.
// The pane paints from its state into a back buffer and copies it at once.

#include <wx/bitmap.h>
#include <wx/window.h>

#include <functional>
#include <string>

class wxDC;

class CTvcgCircle : public wxWindow {
public:
    explicit CTvcgCircle(wxWindow* parent);

    void SetFiles(const std::string& samplePath, const std::string& beatPath);
    // Where the current beat comes from (the wave pane).
    std::function<int()> currentBeat;

    // Loop gain index: 0 5, 1 10, 2 20 mm/mV.
    void SetLoopGain(int index);
    int LoopGain() const { return m_gainIndex; }

    // Draws the three planes on dc over `size` (the paint's back buffer).
    void DrawPlanes(wxDC& dc, const wxSize& size);

private:
    void OnPaint(wxPaintEvent& event);
    void DrawPlaneFrame(wxDC& dc, const wxRect& band, int plane);
    // The plane's orientation picture, the one the report page draws.
    const wxBitmap& PlanePicture(int plane);

    std::string m_samplePath;
    std::string m_beatPath;
    int m_gainIndex = 1;
    wxBitmap m_pictures[3];
};
