#pragma once

// Dragging a boundary marker on a VCG strip with the mouse, for both strips
// of the VCG window (the overview's and the wave strip pane's). Positions
// are pixels from the strip's left edge.
//
// Rules:
// 1. A press grabs the marker within 8 pixels of the pointer (the later
//    boundary of two that overlap); the boundary then follows the pointer's
//    movement from where it was grabbed, held in order by the editor.
// 2. Letting go inside the strip after a move keeps the boundary and
//    recalculates; letting go outside, a press that never moved, or a lost
//    mouse puts the boundary back. The list and the record saved therefore
//    always show the same boundaries.

class CVcgBoundaryEditor;
class CVcgStrip;

class CVcgMarkerDrag {
public:
    // A press at x. Results: true when a marker was grabbed.
    bool Press(CVcgBoundaryEditor* editor, const CVcgStrip& strip, const int* boundaries, int width, int x);
    // The pointer moved to x while the button is down. Results: true when
    // the dragged boundary now holds another sample.
    bool Move(const CVcgStrip& strip, int width, int x);
    // The button went up (inside: inside the strip). Results: true when a
    // moved boundary was kept and recalculated.
    bool Release(bool inside);
    // The drag ends without keeping anything (mouse lost, window closing).
    void Cancel();

    bool Active() const { return m_editor != nullptr; }
    int Marker() const { return m_marker; }
    int Moves() const { return m_moves; }

private:
    CVcgBoundaryEditor* m_editor = nullptr;
    int m_marker = -1;
    int m_pressX = 0;
    int m_grabbedX = 0;
    int m_moves = 0;
};
