/*
 * Keeps a report list's columns tied to numeric field ids and stores their widths and layout in
 * the registry. m_columnFields maps each display position to a field and is packed: the first
 * m_columnCount entries are field ids, the rest -1. Inserting and removing are the two steps that
 * change it; loading a layout and the header menu both go through them. Widths are stored per
 * field, not per position, so a field gets its width back wherever it reappears. Sorting copies
 * the column's texts first and compares the copies by item data.
 */
#include "workstation/casestore/ui/CCaseListCtrl.h"

#include "platform/RegistryStore.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/LittleEndian.h"

#include <wx/menu.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>

namespace {

// Pads the number to two places with a space: field 3 gives "SubItem 3", field 12 gives
// "SubItem12". Saving and loading both take the name from here, so a change of format loses the
// stored widths.
std::string WidthValueName(int field)
{
    char name[16];
    std::snprintf(name, sizeof name, "SubItem%2d", field);
    return name;
}

// Writes four little-endian bytes per value, so the 25 fields give the 100 bytes that
// LoadColumnLayout insists on.
std::vector<std::uint8_t> PackInts(const int* values, int count)
{
    std::vector<std::uint8_t> bytes(static_cast<size_t>(count) * 4);
    for (int i = 0; i < count; ++i)
        le::PutI32(bytes.data(), static_cast<size_t>(i) * 4, values[i]);
    return bytes;
}

// The rows' texts of the sorted column, by row data.
struct SortTexts {
    std::map<wxIntPtr, std::string> texts;
    bool ascending = true;
};

// wxListCtrl hands over the item data of two rows, not their positions, so the texts are looked up
// by it. A row without an entry compares as equal.
int wxCALLBACK CompareRows(wxIntPtr first, wxIntPtr second, wxIntPtr data)
{
    const auto* sort = reinterpret_cast<const SortTexts*>(data);
    const auto one = sort->texts.find(first), other = sort->texts.find(second);
    if (one == sort->texts.end() || other == sort->texts.end())
        return 0;
    const int result = std::strcmp(one->second.c_str(), other->second.c_str());
    return sort->ascending ? result : -result;
}

} // namespace

CCaseListCtrl::CCaseListCtrl(wxWindow* parent, wxWindowID id, CRegistryStore& registry, std::string regKey)
    : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_HRULES | wxLC_VRULES),
      m_registry(registry), m_regKey(std::move(regKey))
{
    // -1 marks a free position; InsertFieldColumn refuses a position that holds anything else.
    m_columnFields.fill(-1);
    Bind(wxEVT_LIST_COL_RIGHT_CLICK, &CCaseListCtrl::OnHeaderMenu, this);
    Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& event) { SortByColumn(event.GetColumn()); });
}

CCaseListCtrl::~CCaseListCtrl()
{
    for (int i = 0; i < m_columnCount; ++i)
        SaveColumnWidth(m_columnFields[i]);
    SaveColumnLayout();
}

int CCaseListCtrl::FindFieldColumn(int field) const
{
    for (int i = 0; i < m_columnCount; ++i)
        if (m_columnFields[i] == field)
            return i;
    return -1;
}

int CCaseListCtrl::InsertFieldColumn(int index, int field, int width)
{
    if (field < 0 || field >= kFieldCount || index < 0 || index >= kFieldCount)
        return -1;
    // A field already shown keeps its column, and the width passed in is ignored.
    if (const int shown = FindFieldColumn(field); shown >= 0)
        return shown;
    // Together the two tests let a column in only right after the last one, which keeps the map
    // packed: with 3 columns shown, index 1 is taken and index 5 would leave a gap.
    if (m_columnFields[index] != -1 || index > m_columnCount)
        return -1;
    const wxString title = static_cast<size_t>(field) < m_fieldTitles.size() ? m_fieldTitles[field] : wxString();
    if (InsertColumn(index, title, wxLIST_FORMAT_LEFT, width == -1 ? LoadColumnWidth(field) : width) < 0)
        return -1;
    m_columnFields[index] = field;
    ++m_columnCount;
    return index;
}

bool CCaseListCtrl::RemoveFieldColumn(int index)
{
    if (index < 0 || index >= m_columnCount)
        return false;
    // The width has to be read while the column still exists.
    SaveColumnWidth(m_columnFields[index]);
    if (!DeleteColumn(index))
        return false;
    // Closes the gap: removing position 1 of {0, 4, 7} leaves {0, 7}, with -1 behind it.
    for (int i = index; i + 1 < kFieldCount; ++i)
        m_columnFields[i] = m_columnFields[i + 1];
    m_columnFields[kFieldCount - 1] = -1;
    --m_columnCount;
    // The arrow belongs to a position, which may now show another field.
    if (m_sortShown)
        ClearSortMarks();
    return true;
}

void CCaseListCtrl::SaveColumnWidth(int field)
{
    const int column = FindFieldColumn(field);
    if (column < 0)
        return;
    m_registry.SetDword(m_regKey, WidthValueName(field), static_cast<std::uint32_t>(GetColumnWidth(column)));
}

int CCaseListCtrl::LoadColumnWidth(int field) const
{
    // A missing, zero or over 4000 pixel width falls back to 100, so a bad stored value can't hide
    // a column or push the others out of reach.
    std::uint32_t width = 0;
    if (!m_registry.GetDword(m_regKey, WidthValueName(field), width) || width == 0 || width > 4000)
        return 100;
    return static_cast<int>(width);
}

// Checks the whole map before writing, so an inconsistent one never replaces the stored layout.
// The writes stop at the first failure.
int CCaseListCtrl::SaveColumnLayout()
{
    for (int i = 0; i < kFieldCount; ++i) {
        const bool valid =
            i < m_columnCount ? m_columnFields[i] >= 0 && m_columnFields[i] < kFieldCount : m_columnFields[i] == -1;
        if (!valid)
            return -1;
    }
    // Columns keep the order they were inserted in here: identity order.
    int order[kFieldCount];
    for (int i = 0; i < kFieldCount; ++i)
        order[i] = i;
    if (!m_registry.SetDword(m_regKey, "ColumnCount", static_cast<std::uint32_t>(m_columnCount)) ||
        !m_registry.SetBinary(m_regKey, "Columns", PackInts(m_columnFields.data(), kFieldCount)) ||
        !m_registry.SetBinary(m_regKey, "ColumnOrderArray", PackInts(order, kFieldCount)))
        return -1;
    return m_columnCount;
}

int CCaseListCtrl::LoadColumnLayout()
{
    std::uint32_t count = 0;
    std::vector<std::uint8_t> bytes;
    if (!m_registry.GetDword(m_regKey, "ColumnCount", count) || !m_registry.GetBinary(m_regKey, "Columns", bytes) ||
        bytes.size() != kFieldCount * 4 || count > kFieldCount)
        return -1;
    // The stored layout is checked completely in a local copy before the shown columns are
    // touched, so a refusal leaves the list as it was.
    std::array<int, kFieldCount> fields;
    bool seen[kFieldCount] = {};
    for (int i = 0; i < kFieldCount; ++i) {
        fields[i] = le::GetI32(bytes.data(), static_cast<size_t>(i) * 4);
        if (i < static_cast<int>(count)) {
            // A field shown twice would leave a column without its own texts.
            if (fields[i] < 0 || fields[i] >= kFieldCount || seen[fields[i]])
                return -1;
            seen[fields[i]] = true;
        } else if (fields[i] != -1) {
            return -1;
        }
    }
    // Removing a column stores its current width, and the inserts below read it back through the
    // width of -1.
    while (m_columnCount > 0)
        RemoveFieldColumn(0);
    for (int i = 0; i < static_cast<int>(count); ++i)
        InsertFieldColumn(i, fields[i], -1);
    return m_columnCount;
}

bool CCaseListCtrl::ToggleField(int field)
{
    if (field < 0 || field >= kFieldCount || IsFixedField(field))
        return false;
    const int column = FindFieldColumn(field);
    // A field switched on goes behind the last column; one switched off has its width stored on
    // the way.
    const bool changed = column >= 0 ? RemoveFieldColumn(column) : InsertFieldColumn(m_columnCount, field, -1) >= 0;
    if (changed && m_onColumnsChanged)
        m_onColumnsChanged();
    return changed;
}

void CCaseListCtrl::OnHeaderMenu(wxListEvent&)
{
    wxMenu menu;
    for (int field = 0; field < kFieldCount; ++field) {
        const int command = kFirstFieldCommand + field;
        std::string text;
        g_language.Lookup("IDR_LIST_SEL_COLUMN", "IDM" + std::to_string(field), text);
        wxString title = !text.empty()                                       ? wxString::FromUTF8(text)
                         : static_cast<size_t>(field) < m_fieldTitles.size() ? m_fieldTitles[field]
                                                                             : wxString();
        // The window names the user-defined items after their settings.
        if (field >= 21 && static_cast<size_t>(field) < m_fieldTitles.size() && !m_fieldTitles[field].empty())
            title = m_fieldTitles[field];
        wxMenuItem* item = menu.AppendCheckItem(command, title);
        item->Check(FindFieldColumn(field) >= 0);
        item->Enable(!IsFixedField(field));
    }
    menu.Bind(wxEVT_MENU, [this](wxCommandEvent& event) { ToggleField(event.GetId() - kFirstFieldCommand); });
    // PopupMenu returns after the menu has closed, so the local menu and its handler live long
    // enough.
    PopupMenu(&menu);
}

void CCaseListCtrl::SortByColumn(int column)
{
    if (column < 0 || column >= m_columnCount)
        return;
    if (column == m_sortColumn)
        m_sortAscending = !m_sortAscending;
    else {
        m_sortColumn = column;
        m_sortAscending = true;
    }
    // Lives on the stack, which is enough because SortItems finishes before it returns.
    SortTexts sort;
    sort.ascending = m_sortAscending;
    // Each row keeps the data its owner gave it (which names the record it
    // shows); rows given the same data are numbered apart first.
    const int count = GetItemCount();
    std::set<wxIntPtr> given;
    for (int row = 0; row < count; ++row)
        given.insert(static_cast<wxIntPtr>(GetItemData(row)));
    if (given.size() != static_cast<size_t>(count))
        for (int row = 0; row < count; ++row)
            SetItemData(row, row);
    // The comparison is by bytes of text, so "10" sorts before "9".
    for (int row = 0; row < count; ++row)
        sort.texts[static_cast<wxIntPtr>(GetItemData(row))] = GetItemText(row, column).utf8_string();
    SortItems(CompareRows, reinterpret_cast<wxIntPtr>(&sort));
    ShowSortIndicator(column, m_sortAscending);
    m_sortShown = true;
}

void CCaseListCtrl::ClearSortMarks()
{
    RemoveSortIndicator();
    m_sortShown = false;
}
