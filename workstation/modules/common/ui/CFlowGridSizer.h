#pragma once

// A grid of equal cells that takes as many columns as the width it is
// given holds (at most `columns`), and as many rows as its items then
// need: read-outs that stand in one row of a wide form go on over further
// rows of a narrow one, each whole. It needs a parent sizer that tells it
// the width first (a box sizer does), as a wrap sizer does.

#include <wx/sizer.h>

class CFlowGridSizer : public wxGridSizer {
public:
    CFlowGridSizer(int columns, int vgap, int hgap);

    bool InformFirstDirection(int direction, int size, int availableOtherDir) override;

private:
    int m_mostColumns;
};
