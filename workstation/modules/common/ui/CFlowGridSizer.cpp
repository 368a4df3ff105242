/*
 * Sets a grid's column count from the width it is offered, before the rows are laid out.
 */
#include "workstation/modules/common/ui/CFlowGridSizer.h"

#include <algorithm>

CFlowGridSizer::CFlowGridSizer(int columns, int vgap, int hgap)
    : wxGridSizer(0, std::max(1, columns), vgap, hgap), m_mostColumns(std::max(1, columns))
{}

bool CFlowGridSizer::InformFirstDirection(int direction, int size, int /*availableOtherDir*/)
{
    if (direction != wxHORIZONTAL || size <= 0)
        return false;
    int cell = 0;
    for (wxSizerItem* item : GetChildren())
        if (item->IsShown())
            cell = std::max(cell, item->CalcMin().x);
    const int gap = GetHGap();
    // n cells have only n - 1 gaps, hence the added gap: 320 px with cells of 100 and gaps of 10
    // gives 330 / 110 = 3.
    const int fit = cell > 0 ? (size + gap) / (cell + gap) : m_mostColumns;
    SetCols(std::clamp(fit, 1, m_mostColumns));
    return true;
}
