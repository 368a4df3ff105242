/*
 * Sets up a splitter that vetoes sash moves and double clicks, and an empty pane whose paint
 * handler draws nothing.
 */
#include "workstation/controls/ui/CSplitterWndEx.h"

#include <wx/dcbuffer.h>

CSplitterWndEx::CSplitterWndEx(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxSplitterWindow(parent, id, pos, size, wxSP_NOSASH | wxSP_LIVE_UPDATE | wxSP_NOBORDER)
{
    // A minimum of 0 lets an owner give a pane no room at all.
    SetMinimumPaneSize(0);
    Bind(wxEVT_SPLITTER_SASH_POS_CHANGING, [](wxSplitterEvent& event) { event.Veto(); });
    Bind(wxEVT_SPLITTER_DOUBLECLICKED, [](wxSplitterEvent& event) { event.Veto(); });
}

CEmptyView::CEmptyView(wxWindow* parent, wxWindowID id) : wxWindow(parent, id)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        wxPaintDC dc(this); // nothing to draw
    });
}
