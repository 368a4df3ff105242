// The TVCG module's averaging selection: one flag per Frank beat record
// (vrs.kdx) saying whether the beat goes into the Frank averaged beat, as
// the user sets it by clicking beat labels or through the selection menu,
// and its case file tvcg.kdx.
//
// tvcg.kdx: one 32-bit little-endian int per beat record, in record order,
// no header; 1 selected, 0 not (any nonzero value reads as selected). It is
// read only when its length is 4 x the record count.
//
// Rules:
// 1. Clicks: a plain (or Ctrl-) click toggles the beat and becomes the
//    anchor; a Shift-click selects every beat from the anchor to the clicked
//    one, both ends included, and keeps the anchor; without an anchor it
//    selects the clicked beat alone and becomes the anchor.
// 2. Inserting or deleting a beat record keeps every other beat's flag with
//    its beat; an inserted beat is not selected.
// 3. Changed() tells whether the selection or the beats differ from what
//    the window opened with: only then does closing the window rebuild the
//    Frank averaged beat (TvcgClose.h).
// 4. tvcg.kdx is replaced as a whole through a temporary file, and only
//    when its bytes differ from the selection.
#pragma once

#include <string>
#include <vector>

class CTvcgBeatSelection {
public:
    enum class Click { Plain, Ctrl, Shift };

    // A selection of `beatCount` beats, none selected, no anchor, unchanged.
    explicit CTvcgBeatSelection(int beatCount = 0);

    // Reads tvcg.kdx for `beatCount` beats. A missing file or one of another
    // length leaves every beat unselected. Either way the result is the
    // selection the window opened with (Changed() false).
    // Results: true when the file was taken.
    bool Load(const std::string& path, int beatCount);

    int Count() const { return static_cast<int>(m_flags.size()); }
    bool IsSelected(int beat) const;
    int SelectedCount() const;
    // One int per beat, 1 or 0, as tvcg.kdx holds them.
    const std::vector<int>& Flags() const { return m_flags; }
    // The last plain or Ctrl-click; -1 for none.
    int Anchor() const { return m_anchor; }

    // A click on a beat label (rule 1). Results: false, nothing changed,
    // for a beat outside 0 ... Count() - 1.
    bool ClickBeat(int beat, Click kind);

    // The selection menu on beat c: cancel or set c, cancel or set all.
    // Results: false for a beat outside the selection.
    bool SetBeat(int beat, bool selected);
    void SetAll(bool selected);

    // Beat edits of the wave view (rule 2). Results: false, nothing
    // changed, for an index outside the selection (Insert takes 0 ...
    // Count()).
    bool InsertBeat(int index);
    bool DeleteBeat(int index);
    // A beat record was rewritten in place (its class or wave points).
    void BeatModified() { m_beatsEdited = true; }

    // Rule 3.
    bool Changed() const { return m_beatsEdited || m_flags != m_opened; }
    bool BeatsEdited() const { return m_beatsEdited; }

    // Writes tvcg.kdx (rule 4). Results: true when the file holds the
    // selection (also when it already did); false, the file untouched,
    // when it cannot be written (error, when given, says why).
    bool WriteSelectionFile(const std::string& path, std::string* error = nullptr) const;

private:
    std::vector<int> m_flags;
    std::vector<int> m_opened;
    int m_anchor = -1;
    bool m_beatsEdited = false;
};
