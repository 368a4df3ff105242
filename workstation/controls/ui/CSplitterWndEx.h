#pragma once

// A splitter whose panes keep the sizes their owner gives them: its bar
// can be neither seen nor dragged, and a double click does not unsplit. CEmptyView fills a pane that has nothing to show; owners
// give it size 0 beside their one real pane.

#include <wx/splitter.h>

class CSplitterWndEx : public wxSplitterWindow {
public:
    CSplitterWndEx(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize);

protected:
    bool SashHitTest(int, int) override { return false; }
};

class CEmptyView : public wxWindow {
public:
    explicit CEmptyView(wxWindow* parent, wxWindowID id = wxID_ANY);
};
