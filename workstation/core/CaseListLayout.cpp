/*
 * Keeps the mapping from display columns to case fields, stores it with the column widths in the
 * registry store, and orders rows by text. Shown fields fill the array from the front and -1 fills
 * the rest; Insert, Remove and Assign preserve this, and IsConsistentColumnLayout checks it both
 * before saving and when a stored layout is taken over. Loading goes through local copies and
 * Assign, so a rejected layout leaves the model as it was.
 */
#include "workstation/core/CaseListLayout.h"

#include "platform/RegistryStore.h"
#include "workstation/core/LittleEndian.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace {

constexpr const char* kCountValue = "ColumnCount";
constexpr const char* kColumnsValue = "Columns";
constexpr const char* kOrderValue = "ColumnOrderArray";
constexpr size_t kArrayBytes = sizeof(int32_t) * kCaseListFieldCount;

std::vector<uint8_t> PackArray(const ColumnArray& values)
{
    std::vector<uint8_t> bytes(kArrayBytes);
    for (size_t i = 0; i < values.size(); ++i)
        le::PutI32(bytes.data(), 4 * i, values[i]);
    return bytes;
}

bool UnpackArray(const std::vector<uint8_t>& bytes, ColumnArray& values)
{
    // An exact size is demanded before anything is written, so a value of the wrong length leaves
    // the target array unchanged and no read runs past the bytes.
    if (bytes.size() != kArrayBytes)
        return false;
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = le::GetI32(bytes.data(), 4 * i);
    return true;
}

} // namespace

void CCaseListColumns::Clear()
{
    // Insert recognises a free column by -1, so every slot is reset and not just the count.
    m_fields.fill(-1);
    m_count = 0;
}

int CCaseListColumns::FieldAt(int column) const
{
    if (column < 0 || column >= m_count)
        return -1;
    return m_fields[static_cast<size_t>(column)];
}

int CCaseListColumns::Find(int fieldId) const
{
    for (int i = 0; i < m_count; ++i) {
        if (m_fields[static_cast<size_t>(i)] == fieldId)
            return i;
    }
    return -1;
}

int CCaseListColumns::Insert(int column, int fieldId)
{
    if (column < 0 || column >= kCaseListFieldCount || fieldId < 0 || fieldId >= kCaseListFieldCount)
        return -1;
    // The taken test comes before the search for the field. With fields 3 and 7 shown, Insert(2,
    // 3) returns 0, where field 3 already is, but Insert(0, 3) returns -1.
    if (m_fields[static_cast<size_t>(column)] != -1)
        return -1;
    const int shown = Find(fieldId);
    if (shown >= 0)
        return shown;
    // A column past the end would leave a gap the stored layout cannot hold.
    if (column > m_count)
        return -1;
    // The column equals m_count here, since lower slots are taken and higher ones were refused, so
    // a new field is always appended.
    m_fields[static_cast<size_t>(column)] = fieldId;
    ++m_count;
    return column;
}

bool CCaseListColumns::Remove(int column)
{
    if (column < 0 || column >= m_count)
        return false;
    // Shifting closes the gap and the freed last slot becomes -1: fields 4, 9, 2 with column 0
    // removed become 9, 2, -1.
    for (int i = column; i + 1 < kCaseListFieldCount; ++i)
        m_fields[static_cast<size_t>(i)] = m_fields[static_cast<size_t>(i + 1)];
    m_fields[kCaseListFieldCount - 1] = -1;
    --m_count;
    return true;
}

bool CCaseListColumns::Assign(int count, const ColumnArray& fields)
{
    if (!IsConsistentColumnLayout(count, fields))
        return false;
    m_fields = fields;
    m_count = count;
    return true;
}

bool IsConsistentColumnLayout(int count, const ColumnArray& fields)
{
    if (count < 0 || count > kCaseListFieldCount)
        return false;
    std::array<bool, kCaseListFieldCount> seen {};
    for (int i = 0; i < kCaseListFieldCount; ++i) {
        const int32_t field = fields[static_cast<size_t>(i)];
        if (i < count) {
            // The range tests must stand before the lookup, because the field value is used as an
            // index into seen.
            if (field < 0 || field >= kCaseListFieldCount || seen[static_cast<size_t>(field)])
                return false;
            seen[static_cast<size_t>(field)] = true;
        } else if (field != -1) {
            return false;
        }
    }
    return true;
}

std::string ColumnWidthValueName(int fieldId)
{
    char name[32];
    // The padded form is part of the stored value name; with another format, widths saved earlier
    // would no longer be found.
    std::snprintf(name, sizeof name, "SubItem%2d", fieldId);
    return name;
}

int LoadColumnWidth(CRegistryStore& store, const std::string& key, int fieldId)
{
    uint32_t width = 0;
    if (!store.GetDword(key, ColumnWidthValueName(fieldId), width))
        return kDefaultColumnWidth_px;
    // The store holds unsigned values, and the cast through int32_t reverses the one in
    // SaveColumnWidth, so a negative width also comes back unchanged.
    return static_cast<int>(static_cast<int32_t>(width));
}

bool SaveColumnWidth(CRegistryStore& store, const std::string& key, int fieldId, int width_px)
{
    return store.SetDword(key, ColumnWidthValueName(fieldId), static_cast<uint32_t>(width_px));
}

int SaveColumnLayout(CRegistryStore& store, const std::string& key, const CCaseListColumns& columns,
                     const ColumnArray& order)
{
    if (!IsConsistentColumnLayout(columns.Count(), columns.Fields()))
        return -1;
    CRegistryStore::Batch batch(store);
    bool ok = store.SetDword(key, kCountValue, static_cast<uint32_t>(columns.Count()));
    // Each write is attempted only if the one before it succeeded, and the batch is committed only
    // after all three.
    ok = ok && store.SetBinary(key, kColumnsValue, PackArray(columns.Fields()));
    ok = ok && store.SetBinary(key, kOrderValue, PackArray(order));
    if (!ok || !batch.Commit())
        return -1;
    return columns.Count();
}

int LoadColumnLayout(CRegistryStore& store, const std::string& key, CCaseListColumns& columns, ColumnArray& order,
                     bool& hasOrder)
{
    hasOrder = false;
    uint32_t count = 0;
    std::vector<uint8_t> bytes;
    ColumnArray fields {};
    if (!store.GetDword(key, kCountValue, count) || !store.GetBinary(key, kColumnsValue, bytes) ||
        !UnpackArray(bytes, fields))
        return -1;
    // The count is compared while still unsigned, so a huge stored value is refused before it is
    // converted to int.
    if (count > static_cast<uint32_t>(kCaseListFieldCount) || !columns.Assign(static_cast<int>(count), fields))
        return -1;
    // A missing or wrongly sized order does not reject the layout; the columns stay loaded, order
    // keeps its contents and hasOrder stays false.
    if (store.GetBinary(key, kOrderValue, bytes) && UnpackArray(bytes, order))
        hasOrder = true;
    return static_cast<int>(count);
}

std::vector<int> SortRowsByText(const std::vector<std::string>& texts, bool ascending)
{
    std::vector<int> rows(texts.size());
    std::iota(rows.begin(), rows.end(), 0);
    // Row indices are sorted, not the texts. Descending swaps the comparison instead of reversing
    // the result, so equal texts keep their order: "b", "a", "b" gives 0, 2, 1 descending and 1,
    // 0, 2 ascending.
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        const int order = texts[static_cast<size_t>(a)].compare(texts[static_cast<size_t>(b)]);
        return ascending ? order < 0 : order > 0;
    });
    return rows;
}

void CaseListSort::Click(int clicked)
{
    // Column 0 ascending is the initial state, so a first click on column 0 already turns it to
    // descending.
    if (clicked == column) {
        ascending = !ascending;
    } else {
        column = clicked;
        ascending = true;
    }
}
