#pragma once

// The case list of the case manager: a report list in virtual mode whose
// columns show a choice of the 25 case fields. The user picks the columns
// from a menu on the header, drags them wide or narrow, and sorts by a
// column with a click on its header. Widths and layout are kept in the
// registry store (workstation/core/CaseListLayout.h) from one run to the next.
// The window supplies the rows; the control manages columns and order.

#include "workstation/core/CaseListLayout.h"

#include <wx/listctrl.h>

#include <array>
#include <string>
#include <vector>

class CRegistryStore;
class wxMenu;

class CCaseListCtrl : public wxListCtrl {
public:
    // The texts of one row, by field id.
    using Row = std::array<std::string, kCaseListFieldCount>;

    CCaseListCtrl(wxWindow* parent, wxWindowID id, CRegistryStore& store);
    // Saves the widths and the layout.
    ~CCaseListCtrl() override;

    // Set by the window before the layout is loaded.
    const std::string* m_fieldTitles = nullptr; // 25 titles by field id, owned by the window
    std::string m_regKey = kCaseListLayoutKey;

    // Replaces the rows (the current page); the sort mark goes.
    void SetRows(std::vector<Row> rows);
    // Results: the data row shown at a list position.
    int RowAt(long item) const;

    // Results: the display column; the one already showing the field; -1
    // when that column is taken or the field id is not 0 to 24. A width of
    // -1 takes the field's saved width.
    int InsertFieldColumn(int column, const wxString& title, wxListColumnFormat format, int width, int fieldId);
    // Results: the display column showing the field; -1 when none.
    int FindFieldColumn(int fieldId) const;
    // Saves the column's width and removes it. Results: false when it shows nothing.
    bool RemoveFieldColumn(int column);
    void SaveColumnWidth(int fieldId);
    int LoadColumnWidth(int fieldId) const;
    // Results: the column count; -1 when the layout cannot be written.
    int SaveColumnLayout();
    // Shows the stored layout with `titles`. Results: the column count; -1
    // when nothing valid is stored (the columns then stay as they are).
    int LoadColumnLayout(const std::string* titles);
    void GetColumnFields(int fields[kCaseListFieldCount]) const;
    const CCaseListColumns& Columns() const { return m_columns; }

    // The column chooser: a menu of all fields with the shown ones checked;
    // "SN", "Name" and "Remark" cannot be switched off.
    wxMenu* CreateColumnMenu() const;
    // Shows or hides the field of a chooser command, then tells the parent
    // (WM_CASELIST_COLUMNS) to refill the page.
    void OnChooseColumn(int commandId);
    // Sorts by a display column: the same column again flips the order.
    void SortByColumn(int column);
    void ClearSortMarks();
    const CaseListSort& Sort() const { return m_sort; }

    // Command id of the chooser item of a field.
    static int ChooserCommand(int fieldId);

protected:
    wxString OnGetItemText(long item, long column) const override;

private:
    void OnHeaderRightClick(wxListEvent& event);
    void OnColumnClick(wxListEvent& event);
    wxString TitleOf(int fieldId) const;

    CRegistryStore& m_store;
    CCaseListColumns m_columns;
    CaseListSort m_sort;
    bool m_sortShown = false;
    std::vector<Row> m_rows;
    std::vector<int> m_order; // list position -> data row
};
