/*
 * Moves the selection and the first shown row of a list by page, row, press or scroll. The limits
 * come from Count(), floored at 0, so an empty list stays at row 0. Two free functions give a
 * recording's length as text and its path.
 */
#include "cart/archive/ArchiveList.h"

#include "cart/base/CartPaths.h"

#include <algorithm>
#include <cstdio>

void ArchiveList::Clamp()
{
    selected = std::clamp(selected, 0, std::max(Count() - 1, 0));
    top = std::clamp(top, 0, std::max(Count() - 1, 0));
}

void ArchiveList::FirstPage()
{
    selected = top = 0;
}

void ArchiveList::PageUp()
{
    if (selected < kArchivePageRows) {
        selected = top = 0;
        return;
    }
    selected -= kArchivePageRows;
    // Integer division rounds down to a page start: from row 21 the selection goes to 13 and the
    // page to 8.
    top = selected / kArchivePageRows * kArchivePageRows;
}

void ArchiveList::PageDown()
{
    selected = std::min(selected + kArchivePageRows, std::max(Count() - 1, 0));
    top = selected / kArchivePageRows * kArchivePageRows;
}

void ArchiveList::LastPage()
{
    selected = std::max(Count() - 1, 0);
    top = selected / kArchivePageRows * kArchivePageRows;
}

void ArchiveList::Down()
{
    if (selected < Count() - 1)
        ++selected;
    if (top + kArchivePageRows - 1 < selected)
        top = selected;
}

void ArchiveList::Up()
{
    if (selected > 0)
        --selected;
    if (selected < top)
        top = selected;
}

void ArchiveList::Press(int band)
{
    if (band < 0 || band >= kArchivePageRows || Count() == 0)
        return;
    selected = std::min(top + band, Count() - 1);
}

void ArchiveList::Scroll(int delta)
{
    top = std::clamp(top + delta, 0, std::max(Count() - kArchivePageRows, 0));
}

std::string RecordingLengthText(long long size)
{
    // A frame takes 24 bytes and 1000 frames make a second: 1800000 bytes are 75000 frames, shown
    // as 01:15.
    const long long frames = size / 24;
    if (frames <= 0)
        return "";
    char text[32];
    std::snprintf(text, sizeof text, "%02lld:%02lld", frames / 60000, (frames / 1000) % 60);
    return text;
}

std::string CaseRecordingPath(const std::string& folder, const char* caseId)
{
    if (!IsBareName(caseId))
        return "";
    const std::string ecg = folder + caseId + ".ecg";
    return StatFileExists(ecg.c_str()) ? ecg : folder + caseId + ".recg";
}
