/*
 * Shows rows of case texts in a virtual list whose columns the user chooses, drags and sorts by.
 * Rows handed to SetRows stay where they are; m_order maps list positions to them, so sorting
 * rewrites only that map, and OnGetItemText looks up the row there and the field in m_columns. The
 * control's own columns and m_columns must change together, which is why columns are added and
 * removed through InsertFieldColumn and RemoveFieldColumn. Widths and layout go to the store under
 * m_regKey, read by LoadColumnLayout and written at the latest by the destructor.
 */
#include "workstation/app/CCaseListCtrl.h"

#include "platform/RegistryStore.h"
#include "platform/TextTrim.h"
#include "workstation/core/UserMessages.h"
#include "workstation/core/ui/CommandIds.h"
#include "workstation/core/ui/LanguageWindows.h"
#include "workstation/core/ui/UserMessageEvent.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <wx/menu.h>

#include <memory>
#include <numeric>

namespace {

constexpr int kFirstChooserNumber = 40076;
// Item1 to Item4 in kFieldNames are fields 21 to 24, the ones CreateColumnMenu relabels from the
// settings.
constexpr int kFirstCustomField = 21;

// The field names of the chooser menu, by field id.
constexpr const char* kFieldNames[kCaseListFieldCount] = {
    "SN",
    "Name",
    "Sex",
    "Birthday",
    "Age",
    "Height",
    "Weight",
    "Section",
    "Clinic No.",
    "Bed No.",
    "Case No.",
    "In-Hos No.",
    "ID No.",
    "Medicare No.",
    "Telephone",
    "Address",
    "Physician Name",
    "Physician Telephone",
    "Check Date",
    "Lead Style",
    "Remark",
    "Item1",
    "Item2",
    "Item3",
    "Item4",
};

bool IsFixedField(int fieldId)
{
    for (int fixed : kCaseListFixedFields) {
        if (fixed == fieldId)
            return true;
    }
    return false;
}

} // namespace

CCaseListCtrl::CCaseListCtrl(wxWindow* parent, wxWindowID id, CRegistryStore& store)
    : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL),
      m_store(store)
{
    Bind(wxEVT_LIST_COL_RIGHT_CLICK, &CCaseListCtrl::OnHeaderRightClick, this);
    Bind(wxEVT_LIST_COL_CLICK, &CCaseListCtrl::OnColumnClick, this);
    // One handler serves the whole id range, so it has to take the field back out of the command
    // id.
    Bind(
        wxEVT_MENU, [this](wxCommandEvent& event) { OnChooseColumn(event.GetId()); }, ChooserCommand(0),
        ChooserCommand(kCaseListFieldCount - 1));
}

// The list window still exists in this body, so column widths and order can still be read from it.
CCaseListCtrl::~CCaseListCtrl()
{
    for (int column = 0; column < m_columns.Count(); ++column)
        SaveColumnWidth(m_columns.FieldAt(column));
    SaveColumnLayout();
}

// Field 0 gives number 40076 and field 24 gives 40100. The range bound in the constructor and the
// subtraction in OnChooseColumn both need neighbouring fields to get neighbouring ids.
int CCaseListCtrl::ChooserCommand(int fieldId)
{
    return CommandId(kFirstChooserNumber + fieldId);
}

wxString CCaseListCtrl::TitleOf(int fieldId) const
{
    if (m_fieldTitles == nullptr || fieldId < 0 || fieldId >= kCaseListFieldCount)
        return wxString();
    return wxString::FromUTF8(m_fieldTitles[fieldId]);
}

void CCaseListCtrl::SetRows(std::vector<Row> rows)
{
    m_rows = std::move(rows);
    m_order.resize(m_rows.size());
    // Three rows give the order 0, 1, 2, the order supplied. The map must match the new rows
    // before SetItemCount, since the list may then ask for any of those positions.
    std::iota(m_order.begin(), m_order.end(), 0);
    ClearSortMarks();
    SetItemCount(static_cast<long>(m_rows.size()));
    Refresh();
}

int CCaseListCtrl::RowAt(long item) const
{
    if (item < 0 || item >= static_cast<long>(m_order.size()))
        return -1;
    return m_order[static_cast<size_t>(item)];
}

wxString CCaseListCtrl::OnGetItemText(long item, long column) const
{
    const int row = RowAt(item);
    const int field = m_columns.FieldAt(static_cast<int>(column));
    if (row < 0 || field < 0)
        return wxString();
    return wxString::FromUTF8(m_rows[static_cast<size_t>(row)][static_cast<size_t>(field)]);
}

int CCaseListCtrl::InsertFieldColumn(int column, const wxString& title, wxListColumnFormat format, int width,
                                     int fieldId)
{
    // Looked up before the insert, because afterwards the field would be found either way. An
    // equal result means the field already had its column, and a second one in the control would
    // break the match with m_columns.
    const int shown = m_columns.Find(fieldId);
    const int inserted = m_columns.Insert(column, fieldId);
    if (inserted < 0 || inserted == shown)
        return inserted;
    InsertColumn(inserted, title, format, width == -1 ? LoadColumnWidth(fieldId) : width);
    return inserted;
}

int CCaseListCtrl::FindFieldColumn(int fieldId) const
{
    return m_columns.Find(fieldId);
}

bool CCaseListCtrl::RemoveFieldColumn(int column)
{
    const int field = m_columns.FieldAt(column);
    if (field < 0)
        return false;
    // The width can be read only while the column exists, and m_columns drops the field only once
    // the control has really deleted its column.
    SaveColumnWidth(field);
    if (!DeleteColumn(column))
        return false;
    return m_columns.Remove(column);
}

void CCaseListCtrl::SaveColumnWidth(int fieldId)
{
    const int column = m_columns.Find(fieldId);
    // The leading :: selects the free function; the plain name would find this member instead.
    if (column >= 0)
        ::SaveColumnWidth(m_store, m_regKey, fieldId, GetColumnWidth(column));
}

int CCaseListCtrl::LoadColumnWidth(int fieldId) const
{
    return ::LoadColumnWidth(m_store, m_regKey, fieldId);
}

int CCaseListCtrl::SaveColumnLayout()
{
    ColumnArray order;
    order.fill(-1);
    // Entry i is the column standing at place i from the left: two columns dragged past each other
    // give 1, 0, and the unused entries stay -1. Without an order from the control, each column
    // counts as standing at its own index.
    const wxArrayInt shownOrder = GetColumnCount() > 0 ? GetColumnsOrder() : wxArrayInt();
    for (int i = 0; i < m_columns.Count(); ++i)
        order[static_cast<size_t>(i)] = i < static_cast<int>(shownOrder.size()) ? shownOrder[i] : i;
    return ::SaveColumnLayout(m_store, m_regKey, m_columns, order);
}

int CCaseListCtrl::LoadColumnLayout(const std::string* titles)
{
    CCaseListColumns stored;
    ColumnArray order {};
    bool hasOrder = false;
    const int count = ::LoadColumnLayout(m_store, m_regKey, stored, order, hasOrder);
    if (count < 0)
        return -1;
    // Reached only when a stored layout was read, so a failed load leaves the columns alone. Each
    // removal also saves that column's width, which the inserts below read back through the width
    // of -1.
    while (m_columns.Count() > 0)
        RemoveFieldColumn(0);
    if (titles != nullptr)
        m_fieldTitles = titles;
    for (int column = 0; column < count; ++column)
        InsertFieldColumn(column, TitleOf(stored.FieldAt(column)), wxLIST_FORMAT_LEFT, -1, stored.FieldAt(column));
    if (hasOrder && count > 0) {
        wxArrayInt shownOrder;
        for (int i = 0; i < count; ++i)
            shownOrder.push_back(order[static_cast<size_t>(i)]);
        // The order can be set only after all columns are in, as it needs one entry for each of
        // them.
        SetColumnsOrder(shownOrder);
    }
    return count;
}

void CCaseListCtrl::GetColumnFields(int fields[kCaseListFieldCount]) const
{
    for (int i = 0; i < kCaseListFieldCount; ++i)
        fields[i] = m_columns.Fields()[static_cast<size_t>(i)];
}

// The caller owns the menu returned.
wxMenu* CCaseListCtrl::CreateColumnMenu() const
{
    auto* menu = new wxMenu;
    for (int field = 0; field < kCaseListFieldCount; ++field)
        menu->AppendCheckItem(ChooserCommand(field), kFieldNames[field]);
    TranslateMenu(menu, "IDR_LIST_SEL_COLUMN");
    const std::string* custom[] = {&CSystemSettingStore::Custom1, &CSystemSettingStore::Custom2,
                                   &CSystemSettingStore::Custom3, &CSystemSettingStore::Custom4};
    // Done after TranslateMenu so that the user's own captions have the last word; a blank caption
    // leaves the item's label as it is.
    for (int i = 0; i < 4; ++i) {
        const std::string caption = TrimBlanks(*custom[i]);
        if (!caption.empty())
            menu->SetLabel(ChooserCommand(kFirstCustomField + i), wxString::FromUTF8(caption));
    }
    for (int field = 0; field < kCaseListFieldCount; ++field) {
        menu->Check(ChooserCommand(field), m_columns.Find(field) >= 0);
        if (IsFixedField(field))
            menu->Enable(ChooserCommand(field), false);
    }
    return menu;
}

void CCaseListCtrl::OnHeaderRightClick(wxListEvent& event)
{
    // PopupMenu returns only when the menu has closed, so the menu can be freed at the end of this
    // method. The choice arrives through the wxEVT_MENU binding of the constructor.
    std::unique_ptr<wxMenu> menu(CreateColumnMenu());
    PopupMenu(menu.get(), ScreenToClient(wxGetMousePosition()));
    event.Skip(false);
}

void CCaseListCtrl::OnChooseColumn(int commandId)
{
    const int field = commandId - ChooserCommand(0);
    if (field < 0 || field >= kCaseListFieldCount || IsFixedField(field))
        return;
    // A shown field is hidden and a hidden one is added after the last column, with its saved
    // width.
    const int column = m_columns.Find(field);
    if (column < 0)
        InsertFieldColumn(m_columns.Count(), TitleOf(field), wxLIST_FORMAT_LEFT, -1, field);
    else
        RemoveFieldColumn(column);
    PostUserMessage(GetParent(), WM_CASELIST_COLUMNS);
}

void CCaseListCtrl::OnColumnClick(wxListEvent& event)
{
    SortByColumn(event.GetColumn());
}

void CCaseListCtrl::SortByColumn(int column)
{
    const int field = m_columns.FieldAt(column);
    if (field < 0)
        return;
    m_sort.Click(column);
    // The texts are collected in data-row order, not in the order shown, so the result holds
    // data-row indexes and can replace m_order outright.
    std::vector<std::string> texts;
    texts.reserve(m_rows.size());
    for (const Row& row : m_rows)
        texts.push_back(row[static_cast<size_t>(field)]);
    m_order = SortRowsByText(texts, m_sort.ascending);
    ShowSortIndicator(column, m_sort.ascending);
    m_sortShown = true;
    Refresh();
}

// Removes only the arrow; m_sort keeps its column and direction, and the row order is not touched.
void CCaseListCtrl::ClearSortMarks()
{
    if (m_sortShown)
        RemoveSortIndicator();
    m_sortShown = false;
}
