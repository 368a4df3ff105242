#pragma once

// The column of lead names beside the pacemaker ECG wave pane: each shown
// lead's name at its row's height. Dragging a name moves its lead in the
// pane, a right click on a name hides or shows its lead, and the context
// menu elsewhere arranges the leads (smart or evenly) or shows them all.
// It paints only in its paint handler.

#include <wx/panel.h>

#include <functional>
#include <string>
#include <vector>

class CPMWaveView;

class CPmLeadColumn : public wxPanel {
public:
    static constexpr int kWidth = 34;
    // Commands of the arrangement menu.
    static constexpr int kIdSmart = 40040;
    static constexpr int kIdAverage = 40041;
    static constexpr int kIdShowAll = 40042;

    CPmLeadColumn(wxWindow* parent, CPMWaveView* wave, int leadCount);

    // Arranges the shown leads in the pane (mode 0 by amplitude, 1 evenly)
    // and puts the names at their rows.
    void Arrange(int mode);
    int ArrangeMode() const { return m_mode; }
    // Shows the leads of a page (flags per lead) and arranges them again.
    void ShowLeads(const std::vector<int>& shown);
    const std::vector<int>& Shown() const { return m_shown; }

    // Where lead i's name stands (client coordinates); empty when hidden.
    wxRect LabelRect(int lead) const;
    // The mouse actions, public for the window tests.
    bool BeginDrag(const wxPoint& at);
    void DragTo(const wxPoint& at);
    void EndDrag();
    bool ToggleLeadAt(const wxPoint& at);
    void RunMenuCommand(int id);
    // Arranges after Show All: the owner then shows its current page.
    std::function<void()> onShowAll;

private:
    void OnPaint(wxPaintEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    int LabelHeight() const;
    int HitLabel(const wxPoint& at) const;
    int RowCentre(int lead) const;

    CPMWaveView* m_wave;
    int m_leadCount;
    int m_mode = 1;
    std::vector<int> m_shown;
    std::vector<double> m_positions;
    std::vector<wxColour> m_colours;
    int m_dragged = -1;
    int m_grabOffset = 0;
    int m_dragTop = 0;
    bool m_rightOnLabel = false;
    wxFont m_font;
};
