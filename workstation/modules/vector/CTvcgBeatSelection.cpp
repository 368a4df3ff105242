/*
 * Keeps one selected flag for each beat, together with the anchor from which a Shift click extends
 * a range. Load fills the flags from a file of one little-endian int per beat, and
 * WriteSelectionFile stores them in the same form. Inserting or deleting a beat shifts flags and
 * anchor together, so both keep pointing at the same beats.
 */
#include "workstation/modules/vector/CTvcgBeatSelection.h"

#include "workstation/core/LittleEndian.h"
#include "platform/AtomicFile.h"

#include <algorithm>

CTvcgBeatSelection::CTvcgBeatSelection(int beatCount)
    : m_flags(static_cast<size_t>(std::max(beatCount, 0)), 0), m_opened(m_flags)
{}

// A file that is not taken leaves all beats unselected instead of keeping the earlier flags. Any
// nonzero int counts as selected and is held as 1.
bool CTvcgBeatSelection::Load(const std::string& path, int beatCount)
{
    const size_t count = static_cast<size_t>(std::max(beatCount, 0));
    m_flags.assign(count, 0);
    m_anchor = -1;
    m_beatsEdited = false;
    std::string data;
    // Four bytes a beat: a larger file cannot be a selection of these beats.
    const bool taken =
        ReadWholeFile(path, data, nullptr, 4 * count + 1) == FileReadResult::Ok && data.size() == 4 * count;
    if (taken)
        for (size_t i = 0; i < count; ++i)
            m_flags[i] = le::GetI32(reinterpret_cast<const uint8_t*>(data.data()), 4 * i) != 0 ? 1 : 0;
    m_opened = m_flags;
    return taken;
}

bool CTvcgBeatSelection::IsSelected(int beat) const
{
    return beat >= 0 && beat < Count() && m_flags[static_cast<size_t>(beat)] != 0;
}

int CTvcgBeatSelection::SelectedCount() const
{
    return static_cast<int>(std::count_if(m_flags.begin(), m_flags.end(), [](int f) { return f != 0; }));
}

// A Shift click with an anchor only adds beats and leaves the anchor in place: with the anchor at
// 3, Shift on 7 and then on 1 selects 1 to 7. Without an anchor it selects the beat and sets the
// anchor there.
bool CTvcgBeatSelection::ClickBeat(int beat, Click kind)
{
    if (beat < 0 || beat >= Count())
        return false;
    if (kind == Click::Shift && m_anchor >= 0) {
        const int from = std::min(m_anchor, beat), to = std::max(m_anchor, beat);
        std::fill(m_flags.begin() + from, m_flags.begin() + to + 1, 1);
        return true;
    }
    int& flag = m_flags[static_cast<size_t>(beat)];
    flag = kind == Click::Shift ? 1 : (flag != 0 ? 0 : 1);
    m_anchor = beat;
    return true;
}

bool CTvcgBeatSelection::SetBeat(int beat, bool selected)
{
    if (beat < 0 || beat >= Count())
        return false;
    m_flags[static_cast<size_t>(beat)] = selected ? 1 : 0;
    return true;
}

void CTvcgBeatSelection::SetAll(bool selected)
{
    std::fill(m_flags.begin(), m_flags.end(), selected ? 1 : 0);
}

// An index equal to Count() appends. The new beat starts unselected, and an anchor at or after the
// index moves up by one.
bool CTvcgBeatSelection::InsertBeat(int index)
{
    if (index < 0 || index > Count())
        return false;
    m_flags.insert(m_flags.begin() + index, 0);
    if (m_anchor >= index)
        ++m_anchor;
    m_beatsEdited = true;
    return true;
}

bool CTvcgBeatSelection::DeleteBeat(int index)
{
    if (index < 0 || index >= Count())
        return false;
    m_flags.erase(m_flags.begin() + index);
    // Deleting the anchor beat drops the anchor, so the next Shift click starts a new range.
    if (m_anchor == index)
        m_anchor = -1;
    else if (m_anchor > index)
        --m_anchor;
    m_beatsEdited = true;
    return true;
}

bool CTvcgBeatSelection::WriteSelectionFile(const std::string& path, std::string* error) const
{
    std::string data(4 * m_flags.size(), '\0');
    for (size_t i = 0; i < m_flags.size(); ++i)
        le::PutI32(reinterpret_cast<uint8_t*>(data.data()), 4 * i, m_flags[i] != 0 ? 1 : 0);
    std::string old;
    // An identical file is left untouched; one that is absent, unreadable or different is written.
    if (ReadWholeFile(path, old, nullptr, data.size() + 1) == FileReadResult::Ok && old == data)
        return true;
    return WriteFileAtomically(path, data, error);
}
