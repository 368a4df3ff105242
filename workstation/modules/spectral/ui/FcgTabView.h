#pragma once

// The FCG module's graphic display, one window per tab of the form:
//   tab 0: the lead scores as coloured bars on the limb and chest circles,
//          with red or green lamps;
//   tab 1: the two spectra of the lead pair and the five pair curves
//          (phase, log magnitude, coherence, cross-correlation, impulse
//          response); the legend boxes open the lead popups;
//   tab 2: the power spectra of I, II, III, aVR, aVL, aVF with the
//          harmonic markers and values; tab 3 the same for V1 to V6.
// In tabs 2 and 3 the user drags the fundamental's marker and zooms the
// scale with the left (in) and right (out) button. The calculation and
// what the user chose live in CFcgSpectra, which the form owns and every
// tab shares; a tab only draws it and passes the mouse on.

#include "workstation/core/ui/CDrawnTexts.h"
#include "workstation/modules/spectral/CCalcFcg.h"

#include <wx/window.h>

#include <array>
#include <functional>
#include <memory>

// The module's calculation and the view state the tabs share.
struct CFcgSpectra {
    CFcgSpectra() = default;
    std::unique_ptr<CCalcFcg> calc;
    bool parameterFile = false; // the parameter file exists: curves and lamps
    bool spectraRead = false;   // the full spectra were read
    // Until the user zooms, the scale is the one the module opened with,
    // fitted to the lead rows at their present size.
    bool scaleFollowsSize = false;
    double openedScale = 0.0;
    int limbItem = 2; // last items of the lead popups: 2 x lead + sign
    int chestItem = 8;
    // Points last drawn in the five panels of tab 1.
    std::array<int, 5> panelPoints {};
};

class CFcgTabView : public wxWindow, public CDrawnTexts {
public:
    CFcgTabView(wxWindow* parent, CFcgSpectra& spectra, int tab);

    int Tab() const { return m_tab; }
    // Called after every left-button release (scores computed again).
    std::function<void()> onScoresChanged;
    // Called when the lead pair changed (every tab shows it).
    std::function<void()> onPairChanged;

    // The mouse as the window gets it (public for the window tests).
    void LeftDown(const wxPoint& at);
    void LeftUp();
    void RightDown();
    void MouseMove(const wxPoint& at);
    void ChooseLeadCommand(int command);
    // Until the user zooms: the opening scale, zoomed out until the largest
    // power of every lead fits a row of tabs 2 and 3 at their present size.
    void FitScaleToRows();
    // The height of a lead row's plot in tabs 2 and 3 at a client height.
    static int LeadRowPlotHeight(int clientHeight);

    // Where the marker strip and legends were last drawn.
    const wxRect& MarkerRect(int harmonic) const { return m_markers[static_cast<size_t>(harmonic)]; }
    const wxRect& LegendA() const { return m_legendA; }
    const wxRect& LegendB() const { return m_legendB; }
    int MarkerLeft() const { return m_markerLeft; }
    int PlotWidth() const { return m_plotWidth; }
    bool Dragging() const { return m_dragging; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnSetCursor(wxSetCursorEvent& event);
    void Draw(wxDC& dc);
    void DrawScores(wxDC& dc, const wxRect& client);
    void DrawScorePanel(wxDC& dc, const wxRect& panel, int block);
    void DrawPair(wxDC& dc, const wxRect& client);
    void DrawPanel(wxDC& dc, const wxRect& panel, const float* data, int count, int kind, const wxString& caption,
                   double scale);
    void DrawLeadSpectra(wxDC& dc, const wxRect& client);
    void DrawPowerCurve(wxDC& dc, int lead, int left, int width, int baseline, int top, const wxColour& colour);
    void DrawMarker(wxDC& dc, int x, int y, int harmonic, int height = 22);
    void DrawMessage(wxDC& dc, const wxRect& client, const wxString& text);
    // Texts centred on x, or ending at x, their top at y.
    void CentredText(wxDC& dc, const wxString& text, int x, int y);
    void RightText(wxDC& dc, const wxString& text, int x, int y);
    void ShowLeadPopup(bool limb, const wxPoint& at);
    CCalcFcg& Calc() const { return *m_spectra.calc; }

    CFcgSpectra& m_spectra;
    int m_tab;
    wxRect m_legendA, m_legendB, m_plot;
    std::array<wxRect, 5> m_markers {};
    int m_markerLeft = 0;
    int m_markerTop = 0;
    int m_plotWidth = 625;
    bool m_dragging = false;
    wxString m_readout; // tab 1: the value under the mouse
};
