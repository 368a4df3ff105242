#pragma once

// The rows behind the editable value list: texts per cell and per-cell
// text colours. Every row carries a key of its own from its insertion on,
// and colours are kept by that key, so inserting or deleting rows never
// moves a colour onto another row.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

using ColourValue = uint32_t; // 0x00BBGGRR

struct CellColour {
    int32_t enabled = 0;
    ColourValue colour = 0x00FFFFFF;
};

class CListRows {
public:
    int Count() const { return static_cast<int>(m_rows.size()); }

    // Inserts a row at index (clamped to the ends) with its first cell.
    // Results: the row's index.
    int Insert(int index, const std::string& text);
    // Results: false for a row that does not exist.
    bool Delete(int row);
    void Clear();

    // Results: false for a row that does not exist or a negative column.
    bool SetText(int row, int column, const std::string& text);
    // Results: the cell's text; "" for a cell without one.
    std::string Text(int row, int column) const;

    // Results: false for a row that does not exist.
    bool SetColour(int row, int column, ColourValue colour, bool enabled);
    // Results: the cell's colour; disabled white when none was set.
    CellColour Colour(int row, int column) const;

    // Results: the key of a row (stable while the row exists); 0 for none.
    uint64_t KeyOf(int row) const;

private:
    struct Row {
        uint64_t key = 0;
        std::vector<std::string> cells;
    };
    bool Valid(int row) const { return row >= 0 && row < Count(); }

    std::vector<Row> m_rows;
    std::map<std::pair<uint64_t, int>, CellColour> m_colours;
    uint64_t m_nextKey = 1;
};
