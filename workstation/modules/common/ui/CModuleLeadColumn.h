#pragma once

// The column of lead names beside a module's wave pane (HRT, pacemaker
// ECG, QT dispersion): each shown lead's name at its row's height, "bpm"
// and the gain unit above them. Dragging a name moves its lead in the pane
// (the name light green, the lead dark green while held; a name stays where
// it was when dragged out of the column), a right click on a name hides or
// shows its lead (the name grey until the next arrangement), and the
// context menu elsewhere arranges the leads (smart or evenly) or shows them
// all. It paints only in its paint handler. Being part of the wave pane,
// it takes no language text of the form it sits in.

#include "workstation/core/ui/LanguageWindows.h"

#include <wx/font.h>
#include <wx/panel.h>

#include <functional>
#include <vector>

class CWaveView;

class CModuleLeadColumn : public wxPanel, public CControlPart {
public:
    static constexpr int kWidth = 34;
    // Commands of the arrangement menu.
    static constexpr int kIdSmart = 40040;
    static constexpr int kIdAverage = 40041;
    static constexpr int kIdShowAll = 40042;
    // The name of a lead being dragged, and its lead in the pane.
    static const wxColour kDraggedName;
    static const wxColour kDraggedLead;
    static const wxColour kHiddenName;

    // `face`: the names' font (14 pixels high, semibold).
    CModuleLeadColumn(wxWindow* parent, CWaveView* wave, int leadCount, const wxString& face);

    // Arranges the shown leads in the pane (mode 0 by amplitude, 1 evenly)
    // and puts the names at their rows.
    void Arrange(int mode);
    int ArrangeMode() const { return m_mode; }
    // Shows the leads flagged (one flag a lead) and arranges them again.
    void ShowLeads(const std::vector<int>& shown);
    const std::vector<int>& Shown() const { return m_shown; }

    // Where lead i's name stands (client coordinates); empty when hidden.
    wxRect LabelRect(int lead) const;
    wxColour LabelColour(int lead) const;
    // The lead whose name is being dragged; -1 for none.
    int DraggedLead() const { return m_dragged; }
    // The mouse actions, public for the window tests. Results of BeginDrag
    // and ToggleLeadAt: true when `at` was on a name.
    bool BeginDrag(const wxPoint& at);
    void DragTo(const wxPoint& at);
    void EndDrag();
    bool ToggleLeadAt(const wxPoint& at);
    void RunMenuCommand(int id);
    // Run after Show All set every lead shown: the owner shows its current
    // page (without an owner the leads are arranged again).
    std::function<void()> onShowAll;

private:
    void OnPaint(wxPaintEvent& event);
    void OnContextMenu(wxContextMenuEvent& event);
    int LabelHeight() const;
    int HitLabel(const wxPoint& at) const;
    // The pane's wave area (below its beat labels), in this column's pixels.
    int AreaTop() const;
    int AreaHeight() const;
    double Fraction(int labelTop) const;

    CWaveView* m_wave;
    int m_leadCount;
    int m_mode = 1;
    std::vector<int> m_shown;
    std::vector<double> m_positions;
    std::vector<wxColour> m_colours;
    int m_dragged = -1;
    int m_grabOffset = 0;
    int m_dragTop = 0;
    wxFont m_font;
};
