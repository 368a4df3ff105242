#pragma once

// The VCG window's wave strip pane, shown beside a single plane: the X, Y
// and Z leads of the averaged Frank beat on ECG paper at the speed and gain
// the user picks from its context menu, the six boundary markers, which the
// user drags, and while the loops play the trace of the beat so far.

#include "workstation/modules/vector/CVcgStrip.h"

#include <wx/window.h>

class wxDC;

#include <functional>
#include <memory>

class CVcgBoundaryEditor;
class CVcgMarkerDrag;
class CVcgPlayback;

class CVcgWavePane : public wxWindow {
public:
    // Context menu commands.
    enum : int { kIdSpeed25 = 40102, kIdSpeed100 = 40105, kIdGain10 = 40092, kIdGain40 = 40095 };

    explicit CVcgWavePane(wxWindow* parent);
    ~CVcgWavePane() override;

    void SetEditor(CVcgBoundaryEditor* editor);
    void SetPlayback(const CVcgPlayback* playback) { m_playback = playback; }
    // Results: false, the speed kept, for a speed other than 25, 50, 75 or
    // 100 mm/s.
    bool SetSpeed(int speed_mm_s);
    int Speed() const { return m_strip.Speed(); }
    // Gain index 1 ... 4 (10 ... 40 mm/mV). Results: false, kept, outside.
    bool SetGainIndex(int index);
    int GainIndex() const { return m_gainIndex; }
    const CVcgStrip& Strip() const { return m_strip; }

    // A boundary dragged here was let go (recalculated or put back).
    std::function<void()> onBoundariesChanged;
    // The speed or gain changed: a running playback starts again.
    std::function<void()> onScaleChanged;

    // Draws the pane on dc as its paint does (the paint draws through it).
    void Render(wxDC& dc);

private:
    void OnPaint(wxPaintEvent& event);
    void OnMouse(wxMouseEvent& event);
    void OnContextMenu(const wxPoint& at);

    CVcgBoundaryEditor* m_editor = nullptr;
    const CVcgPlayback* m_playback = nullptr;
    CVcgStrip m_strip;
    int m_gainIndex = 2;
    std::unique_ptr<CVcgMarkerDrag> m_drag;
    int m_hovered = -1;
};
