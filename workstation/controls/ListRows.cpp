/*
 * Holds rows in a vector and turns each index into the row's key before touching the colour map;
 * apart from Insert, which clamps, a bad index yields false, an empty value or 0.
 */
#include "workstation/controls/ListRows.h"

#include <algorithm>

int CListRows::Insert(int index, const std::string& text)
{
    // With three rows, 10 becomes 3 and appends, and -1 becomes 0.
    index = std::clamp(index, 0, Count());
    Row row;
    // Clear does not reset the counter, so no old key comes back; counting from 1 leaves 0 free
    // for KeyOf's "none".
    row.key = m_nextKey++;
    row.cells.push_back(text);
    m_rows.insert(m_rows.begin() + index, std::move(row));
    return index;
}

bool CListRows::Delete(int row)
{
    if (!Valid(row))
        return false;
    // The key must be read before the row is erased, or its colours could no longer be found.
    const uint64_t key = m_rows[row].key;
    std::erase_if(m_colours, [key](const auto& entry) { return entry.first.first == key; });
    m_rows.erase(m_rows.begin() + row);
    return true;
}

void CListRows::Clear()
{
    m_rows.clear();
    m_colours.clear();
}

bool CListRows::SetText(int row, int column, const std::string& text)
{
    if (!Valid(row) || column < 0)
        return false;
    std::vector<std::string>& cells = m_rows[row].cells;
    // Writing column 3 of a one-cell row leaves columns 1 and 2 as empty texts.
    if (static_cast<size_t>(column) >= cells.size())
        cells.resize(static_cast<size_t>(column) + 1);
    cells[column] = text;
    return true;
}

std::string CListRows::Text(int row, int column) const
{
    if (!Valid(row) || column < 0 || static_cast<size_t>(column) >= m_rows[row].cells.size())
        return {};
    return m_rows[row].cells[column];
}

bool CListRows::SetColour(int row, int column, ColourValue colour, bool enabled)
{
    if (!Valid(row))
        return false;
    m_colours[{m_rows[row].key, column}] = CellColour {enabled ? 1 : 0, colour};
    return true;
}

CellColour CListRows::Colour(int row, int column) const
{
    if (!Valid(row))
        return {};
    const auto found = m_colours.find({m_rows[row].key, column});
    return found == m_colours.end() ? CellColour {} : found->second;
}

uint64_t CListRows::KeyOf(int row) const
{
    return Valid(row) ? m_rows[row].key : 0;
}
