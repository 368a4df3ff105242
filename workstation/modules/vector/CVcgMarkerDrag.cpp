/*
 * Turns mouse presses, moves and releases on a strip into one boundary drag of the editor. Press
 * picks the marker and opens the drag, Move converts pixels to a sample, and Release or Cancel
 * closes it. m_editor is set only while a drag runs and is not owned, so the editor has to outlive
 * the drag.
 */
#include "workstation/modules/vector/CVcgMarkerDrag.h"

#include "workstation/modules/vector/CVcgBoundaryEditor.h"
#include "workstation/modules/vector/CVcgStrip.h"
#include "workstation/modules/vector/VcgPlayback.h"

bool CVcgMarkerDrag::Press(CVcgBoundaryEditor* editor, const CVcgStrip& strip, const int* boundaries, int width, int x)
{
    Cancel();
    if (editor == nullptr || boundaries == nullptr || editor->SampleCount() == 0)
        return false;
    const std::array<int, 6> markers = strip.MarkerX(boundaries, width);
    const int marker = VcgMarkerAt(markers, x);
    if (marker < 0 || !editor->BeginDrag(marker))
        return false;
    m_editor = editor;
    m_marker = marker;
    m_pressX = x;
    m_grabbedX = markers[static_cast<size_t>(marker)];
    m_moves = 0;
    return true;
}

bool CVcgMarkerDrag::Move(const CVcgStrip& strip, int width, int x)
{
    if (m_editor == nullptr || strip.Scale() <= 0)
        return false;
    ++m_moves;
    const int before = m_editor->GetBoundaries()[static_cast<size_t>(m_marker)];
    // The pointer's travel is added to the marker's own x, so an off-centre press causes no jump:
    // marker at 120, press at 123, pointer at 130 gives 127.
    const int sample = strip.SampleAt(m_grabbedX + (x - m_pressX), width);
    return m_editor->DragTo(sample) != before;
}

bool CVcgMarkerDrag::Release(bool inside)
{
    if (m_editor == nullptr)
        return false;
    const bool kept = m_editor->EndDrag(inside && m_moves > 0);
    m_editor = nullptr;
    m_marker = -1;
    m_moves = 0;
    return kept;
}

void CVcgMarkerDrag::Cancel()
{
    if (m_editor != nullptr)
        m_editor->EndDrag(false);
    m_editor = nullptr;
    m_marker = -1;
    m_moves = 0;
}
