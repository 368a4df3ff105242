#pragma once

// One plot pane of the HRV module: the Poincare plot of the RR intervals,
// the scatter of successive differences, the power spectrum (in hertz, the
// density in ms^2/Hz), the two histograms, an empty pane, the RR tachogram
// of the chosen five-minute segment and the heart-rate trend on which that
// segment is chosen with the mouse. Every pane of a form draws from the
// form's one calculation (HrvDisplay); the pane only draws, in its paint
// handler, scaled to its size; a small pane leaves out the axis values it
// has no room for.

#include "workstation/core/ui/CDrawnTexts.h"
#include "workstation/modules/variability/HrvDisplay.h"

#include <wx/window.h>

#include <functional>
#include <memory>

class CHRVDotView : public wxWindow, public CDrawnTexts {
public:
    enum Kind : int {
        kPoincare = 0,
        kDifferences = 1,
        kSpectrum = 2,
        kRRHistogram = 3,
        kDiffHistogram = 4,
        kEmpty = 5,
        kTachogram = 6,
        kTrend = 7,
    };

    CHRVDotView(wxWindow* parent, int kind);

    int PlotKind() const { return m_kind; }
    void SetDisplay(std::shared_ptr<const HrvDisplay> display);
    int SelectedSegment() const { return m_segment; }
    void SetSelectedSegment(int segment);
    // The trend's click on another segment (the form passes it on to the
    // tachogram).
    std::function<void(int segment)> onSegmentChosen;

    // The plot area of the pane at its present size.
    wxRect PlotRect() const;
    // The segment under a click at x on the trend; -1 outside the eight.
    int SegmentAt(int x) const;

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void DrawTitle(wxDC& dc, const wxRect& client);
    // An axis value right-aligned at x with its middle at y, or centred at
    // x with its top at y, where it has room.
    void LabelLeft(wxDC& dc, const wxString& text, int x, int y);
    void LabelBelow(wxDC& dc, const wxString& text, int x, int y);
    wxString Title() const;
    void DrawScatter(wxDC& dc, const wxRect& plot);
    void DrawSpectrum(wxDC& dc, const wxRect& plot);
    void DrawHistogram(wxDC& dc, const wxRect& plot);
    void DrawTachogram(wxDC& dc, const wxRect& plot);
    void DrawTrend(wxDC& dc, const wxRect& plot);

    int m_kind;
    int m_segment = 0;
    std::shared_ptr<const HrvDisplay> m_display;
};

// The eight panes, one class each as the form's panes are named.
template <int K>
class CHRVDotViewOf : public CHRVDotView {
public:
    explicit CHRVDotViewOf(wxWindow* parent) : CHRVDotView(parent, K) {}
};
using CHRVDotView1 = CHRVDotViewOf<CHRVDotView::kPoincare>;
using CHRVDotView2 = CHRVDotViewOf<CHRVDotView::kDifferences>;
using CHRVDotView3 = CHRVDotViewOf<CHRVDotView::kSpectrum>;
using CHRVDotView4 = CHRVDotViewOf<CHRVDotView::kRRHistogram>;
using CHRVDotView5 = CHRVDotViewOf<CHRVDotView::kDiffHistogram>;
using CHRVDotView6 = CHRVDotViewOf<CHRVDotView::kEmpty>;
using CHRVDotView7 = CHRVDotViewOf<CHRVDotView::kTachogram>;
using CHRVDotView8 = CHRVDotViewOf<CHRVDotView::kTrend>;
