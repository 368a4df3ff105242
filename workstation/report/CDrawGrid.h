#pragma once

// A table element: rows of "|"-separated cells in fixed columns, with
// frame, column lines, row lines, rule rows and forced page breaks. Rows
// that do not fit the rectangle flow onto further pages.

#include "workstation/report/CDrawObject.h"

#include <memory>
#include <string>
#include <vector>

class CColumn {
public:
    double m_dWidth = 0; // inches; 0 takes the width left over
    std::string m_strFontName;
    int m_nFontSize = 0; // tenths of a point
    int m_bItalic = 0;
    int m_bUnderline = 0;
    int m_bBold = 0;
    int m_bStrikeOut = 0;
    int m_crText = 0;
    int m_nFormat = 0;
    std::string m_strTitle;
    int m_nCharSet = 0;

    ReportFont CreateFont() const;
};

class CPageLength {
public:
    int m_nStart = 0; // first row of the page
    int m_nEnd = 0;   // one past its last row
};

// An owning list of elements.
template <typename T>
class TContainer {
public:
    virtual ~TContainer() = default;
    int Add(std::unique_ptr<T> item)
    {
        m_items.push_back(std::move(item));
        return static_cast<int>(m_items.size()) - 1;
    }
    T* GetAt(int index) const
    {
        return index >= 0 && index < GetCount() ? m_items[static_cast<size_t>(index)].get() : nullptr;
    }
    int GetCount() const { return static_cast<int>(m_items.size()); }
    void RemoveAt(int index)
    {
        if (index >= 0 && index < GetCount()) {
            m_items.erase(m_items.begin() + index);
        }
    }
    void RemoveAll() { m_items.clear(); }

private:
    std::vector<std::unique_ptr<T>> m_items;
};

class CDrawGrid : public CDrawObject {
public:
    CDrawGrid() { m_nType = kReportGrid; }
    void Draw(int page, CReportDC* dc) override;
    void Reset() override { m_rows.clear(); }

    void AddRow(const std::string& text) { m_rows.push_back(text); }
    void AddColumn(std::unique_ptr<CColumn> column) { m_columns.Add(std::move(column)); }
    int GetColumnCount() const { return m_columns.GetCount(); }
    int GetRowCount() const { return static_cast<int>(m_rows.size()); }
    const std::vector<std::string>& Rows() const { return m_rows; }
    CColumn* GetColumn(int index) const { return m_columns.GetAt(index); }
    // Results: rows per inch x the rectangle's height in inches, truncated.
    int GetRowsPerPage() const;
    // Splits the rows into pages. Results: the number of pages.
    int Paginate();
    int GetPageCount() const { return m_pages.GetCount(); }
    const CPageLength* GetPage(int index) const { return m_pages.GetAt(index); }
    // Results: false for a row index outside the rows (nothing changes).
    bool SetCell(int row, int column, const std::string& text);
    void Fill(int rows, int columns, const std::string& text);

    virtual bool TakeBoldTag(std::string& text) const;
    virtual bool TakeItalicTag(std::string& text) const;
    virtual bool TakeBoldSeparatorTag(std::string& text) const;
    virtual bool TakeSeparatorTag(std::string& text) const;
    virtual bool TakeDoubleSeparatorTag(std::string& text) const;
    virtual bool IsPageBreak(const std::string& text) const;

    // The height of one row in device units at the report resolution; a
    // density of 0 or less puts one row on a page, so the row takes the
    // whole rectangle.
    int RowHeight(const ReportRect& rect) const;

    std::vector<std::string> m_rows;
    int m_nRowsPerInch = 0;
    int m_nFirstPage = 0;
    TContainer<CColumn> m_columns;
    TContainer<CPageLength> m_pages;
};
