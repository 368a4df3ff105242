#pragma once

// The grid of the case statistics: the case manager sets its rows,
// columns, cell texts, formats and colours; the grid draws them.

#include <wx/grid.h>

class CComboGridCtrl : public wxGrid {
public:
    CComboGridCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize)
        : wxGrid(parent, id, pos, size)
    {}
};
