#pragma once

// The column model of the case list control: which of the 25 case fields
// each display column shows, the layout kept in the registry store from one
// run to the next, and the sort order of the rows. No window code.
//
// Rules of the stored layout (registry key Favorite\ListColumn):
// 1. "ColumnCount" (DWORD), "Columns" and "ColumnOrderArray" (100 bytes
//    each, 25 little-endian 32-bit integers) and one "SubItem%2d" width
//    (DWORD) per field id.
// 2. A layout is used only when it is consistent as a whole: a count of 0
//    to 25, the first count entries field ids 0 to 24 each shown once,
//    every later entry -1. Anything else counts as no layout.
// 3. The three layout values are written in one batch of the store, so a
//    reader never sees a count from one save and fields from another.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CRegistryStore;

inline constexpr int kCaseListFieldCount = 25;
// The fields that cannot be switched off: "SN", "Name" and "Remark".
inline constexpr int kCaseListFixedFields[] = {0, 1, 20};
// Width of a field whose width was never saved.
inline constexpr int kDefaultColumnWidth_px = 100;
// The registry key of the layout, below the program's key.
inline constexpr const char* kCaseListLayoutKey = "Favorite\\ListColumn";

using ColumnArray = std::array<int32_t, kCaseListFieldCount>;

// Which field each display column shows.
class CCaseListColumns {
public:
    CCaseListColumns() { Clear(); }

    void Clear();
    int Count() const { return m_count; }
    const ColumnArray& Fields() const { return m_fields; }
    // Results: the field id at a display column, -1 outside the columns.
    int FieldAt(int column) const;
    // Results: the display column showing the field, -1 when none does.
    int Find(int fieldId) const;

    // Records a column for `fieldId` at display column `column`.
    // Results: the display column, or the one already showing the field; -1
    // when the column is taken, lies beyond the end, or the id is not 0 to 24.
    int Insert(int column, int fieldId);
    // Removes a display column; later ones move down. Results: false when
    // the column shows nothing.
    bool Remove(int column);

    // Replaces the model with a stored one. Results: false (model kept)
    // when the array is not consistent (rule 2).
    bool Assign(int count, const ColumnArray& fields);

private:
    ColumnArray m_fields {};
    int m_count = 0;
};

// Results: true when count and fields form a consistent layout (rule 2).
bool IsConsistentColumnLayout(int count, const ColumnArray& fields);

// Results: "SubItem%2d" of the field id ("SubItem 5", "SubItem17").
std::string ColumnWidthValueName(int fieldId);

// Results: the saved width of a field's column; 100 when none is saved.
int LoadColumnWidth(CRegistryStore& store, const std::string& key, int fieldId);
// Results: true when the store holds the width.
bool SaveColumnWidth(CRegistryStore& store, const std::string& key, int fieldId, int width_px);

// Writes the layout (rule 3). Results: the column count; -1 when the
// layout is not consistent or the store cannot be written.
int SaveColumnLayout(CRegistryStore& store, const std::string& key, const CCaseListColumns& columns,
                     const ColumnArray& order);

// Reads the layout. Results: the column count, with `columns` replaced and,
// when a column order is stored, `order` filled and `hasOrder` set; -1 when
// nothing consistent is stored (`columns` then untouched).
int LoadColumnLayout(CRegistryStore& store, const std::string& key, CCaseListColumns& columns, ColumnArray& order,
                     bool& hasOrder);

// Results: the row indices of `texts` (one text per row) in sorted order:
// byte-wise comparison, reversed when descending; equal texts keep their
// order. Digits compare as characters, so "10" sorts before "9".
std::vector<int> SortRowsByText(const std::vector<std::string>& texts, bool ascending);

// The click on a header: the same column flips the direction, another
// column sorts ascending.
struct CaseListSort {
    int column = 0;
    bool ascending = true;
    void Click(int clicked);
};
