#pragma once

// The case list of the case manager: which of the 25 case fields are shown
// as columns, in which order and how wide, remembered in the program's
// registry key under "Favorite\ListColumn"; a click on a header sorts the
// rows by that column's text. The window fills the rows; the control only
// manages columns and sorting.

#include <wx/listctrl.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

class CRegistryStore;

class CCaseListCtrl : public wxListCtrl {
public:
    static constexpr int kFieldCount = 25;
    // Commands of the column chooser: kFirstFieldCommand + field id.
    static constexpr int kFirstFieldCommand = 40076;

    CCaseListCtrl(wxWindow* parent, wxWindowID id, CRegistryStore& registry, std::string regKey);
    // Saves the widths and the layout.
    ~CCaseListCtrl() override;

    // Titles by field id (25), set by the window before the columns.
    void SetFieldTitles(std::vector<wxString> titles) { m_fieldTitles = std::move(titles); }

    // Results: the new display index; the existing one when the field is
    // shown; -1 when `index` is taken or the field id is out of range.
    // A width of -1 takes the saved width of the field.
    int InsertFieldColumn(int index, int field, int width);
    int FindFieldColumn(int field) const;
    // Results: false when the index shows nothing.
    bool RemoveFieldColumn(int index);
    void SaveColumnWidth(int field);
    // Results: the saved width of the field, 100 when none.
    int LoadColumnWidth(int field) const;
    // Results: the column count, -1 when the members are inconsistent or
    // the key cannot be written.
    int SaveColumnLayout();
    // Results: the column count, -1 when nothing valid is stored (nothing
    // is then changed).
    int LoadColumnLayout();
    // Field id of each display column; -1 past the last.
    const std::array<int, kFieldCount>& GetColumnFields() const { return m_columnFields; }
    int GetColumnFieldCount() const { return m_columnCount; }

    // Switches a field's column on or off as the chooser does; the three
    // fixed fields (case ID, name, remark) cannot be switched. Results: true
    // when the columns changed.
    bool ToggleField(int field);
    static bool IsFixedField(int field) { return field == 0 || field == 1 || field == 20; }

    // Sorts the rows by the text of display column `column`, byte-wise;
    // the same column again flips the direction. Each row keeps its item
    // data, so an owner that gives every row its own tells them after.
    void SortByColumn(int column);
    void ClearSortMarks();
    int GetSortColumn() const { return m_sortColumn; }
    bool IsSortAscending() const { return m_sortAscending; }

    // Called after the chooser changed the columns (the window refills the
    // page so that the new columns get their texts).
    std::function<void()> m_onColumnsChanged;

private:
    void OnHeaderMenu(wxListEvent& event);

    CRegistryStore& m_registry;
    std::string m_regKey;
    std::vector<wxString> m_fieldTitles;
    std::array<int, kFieldCount> m_columnFields;
    int m_columnCount = 0;
    int m_sortColumn = 0;
    bool m_sortAscending = true;
    bool m_sortShown = false;
};
