// The archive screen's list without its window: the rows of the current
// search, the selection and the first row shown, eight rows a page. Every
// move keeps the selection inside the rows shown.
#pragma once

#include "cart/archive/PatientDatabase.h"

#include <string>
#include <vector>

inline constexpr int kArchivePageRows = 8;

struct ArchiveList {
    std::vector<PatientInfo> rows;
    int selected = 0;
    int top = 0;

    int Count() const { return static_cast<int>(rows.size()); }
    bool HasSelection() const { return selected >= 0 && selected < Count(); }

    void FirstPage();
    void PageUp();
    void PageDown();
    void LastPage();
    // One row down or up (the keys); the page follows the selection.
    void Down();
    void Up();
    // A press on row band 0..7 of the page; below the last row selects the
    // last row of the list.
    void Press(int band);
    // The first row moved by delta rows (a swipe), within the list.
    void Scroll(int delta);
    // Keeps selection and page inside the rows after a reload or a delete.
    void Clamp();

    // "Current: n / m" numbers: the selection (1-based) and the count.
    int CurrentNumber() const { return Count() == 0 ? 0 : selected + 1; }
};

// Recording length "%02d:%02d" of a recording file of size bytes; empty when
// it holds no frame.
std::string RecordingLengthText(long long size);

// The path of a case's recording: ".ecg", or ".recg" when there is no
// ".ecg" (the identity checked as a case name first; empty when not one).
std::string CaseRecordingPath(const std::string& folder, const char* caseId);
