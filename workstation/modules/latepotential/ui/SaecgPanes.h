#pragma once

// The four panes of the SAECG form: the RR trend and the recording strip of
// the overview, the averaged leads and the time/frequency pane of the two
// analysis modes. They paint from what the form's analysis holds and never
// compute it; a change they make (beat selection, marks, filter, gain,
// window start) goes to the form, which computes once and refreshes them.

#include "workstation/core/ui/CDrawnTexts.h"

#include <wx/font.h>
#include <wx/window.h>

class wxDC;

#include <cstdint>
#include <vector>

class CVLPFormView;

// The background of the analysis panes.
wxColour SaecgPaneBackground();

// A line of the note a pane shows in place of what it cannot show: its
// text and where it was drawn.
struct SaecgNoteLine {
    wxString text;
    wxRect rect;
};

// Bars of the RR interval of every selected beat, one column per beat, 300 ms at the bottom to 1500 ms at the top; a red cursor on the
// current beat. A click in the chart turns the strip to that beat.
class CVLPRRTrendView : public wxWindow {
public:
    CVLPRRTrendView(wxWindow* parent, CVLPFormView& form);

    void SetCurrentBeat(int beat);
    int CurrentBeat() const { return m_nCurBeat; }
    // The plot rectangle of the last paint.
    wxRect PlotRect() const;
    // Pixels a beat: 1, or up to 8 when few beats leave room.
    int ColumnWidth() const;
    // A click at x of the plot. Results: the beat it chooses; -1 when the
    // recording has no beats (nothing is asked of the strip then).
    int ClickAt(int x, int y);

    // What a paint draws, on any device of the pane's size.
    void Draw(wxDC& dc);

private:
    void OnPaint(wxPaintEvent&);

    CVLPFormView& m_form;
    int m_nCurBeat = 0;
};

// The recording, one column per 20 samples, cut into rows of the strip's
// width, five rows a page; the traces of selected beats white, excluded
// ones grey, above each beat the RR interval that ends at it. A click on a
// beat toggles it. Only the columns of the shown page are read, once per
// page (or size).
class CVLPWaveView : public wxWindow, public CDrawnTexts {
public:
    static constexpr int kLeftMargin = 70;
    static constexpr int kRightMargin = 10;
    static constexpr int kRows = 5;

    CVLPWaveView(wxWindow* parent, CVLPFormView& form);

    // Strip width in columns (one page row), at least 1.
    int StripWidth() const;
    int RowHeight() const;
    // Pages of the recording at the current width (at least 1).
    int PageCount() const;
    int Page() const { return m_nPage; }
    int CurrentBeat() const { return m_nCurBeat; }
    void SetPage(int beat, int page);
    // Highlights the beat and turns to its page.
    void ShowBeat(int beat);
    int PageOfBeat(int beat) const;
    // The beat under a point of the window; -1 for none (margins, the top
    // and bottom 10 pixels of a row, after the recording).
    int BeatAt(const wxPoint& point) const;
    // Toggles the beat under the point and reports the new flags. Results:
    // the beat toggled, -1 for none.
    int ClickAt(const wxPoint& point);
    // The column data of the page were read anew (for tests: a paint of an
    // unchanged page reads nothing).
    int ColumnReads() const { return m_nColumnReads; }
    // The note of the last paint: a case without the Frank recording says
    // so; empty otherwise.
    const std::vector<SaecgNoteLine>& NoteLines() const { return m_noteLines; }

    // What a paint draws, on any device of the pane's size.
    void Draw(wxDC& dc);
    // The baseline of a lead's trace in a row of the last paint, in client
    // coordinates.
    int LaneBaseline(int row, int lead) const { return row * RowHeight() + m_layout.LaneY(lead); }

private:
    // Where a row's texts and lanes go (offsets from the row's top).
    struct StripRowLayout {
        bool compact = false;
        wxFont labelFont, timeFont, nameFont;
        int labelBottom = 18; // the RR labels' foot
        int laneTop = 0;
        int laneStep = 1;
        int timeTop = 2;
        int nameTop[3] = {};
        int LaneY(int lead) const { return laneTop + ((2 * lead + 1) * laneStep) / 2; }
    };

    void OnPaint(wxPaintEvent&);
    void LoadPageColumns();
    // Leaves the DC's font changed.
    StripRowLayout LayOutRows(wxDC& dc) const;

    CVLPFormView& m_form;
    StripRowLayout m_layout;
    std::vector<SaecgNoteLine> m_noteLines;
    int m_nPage = 0;
    int m_nCurBeat = 0;
    // Columns of the shown page: X, Y, Z of each, and which page and width
    // they belong to.
    std::vector<int16_t> m_columns;
    int m_nColumnsRead = 0;
    int m_nLoadedPage = -1;
    int m_nLoadedWidth = -1;
    int m_nColumnReads = 0;
};

// The unfiltered averaged leads of the 600-ms window (one pixel per
// sample) with two marks: in time mode the QRS onset and offset, in
// frequency mode the onset and the start of the spectral segments. The
// channel menu (right button) shows X, Y, Z or all; in frequency mode it
// also chooses the lead of the waterfall.
class CVLPXYZView : public wxWindow, public CDrawnTexts {
public:
    // The menu's commands 32841 ... 32844, moved below 0x7fff for the toolkit.
    enum : int { kIdChannelX = 32841 - 20000, kIdChannelY, kIdChannelZ, kIdChannelAll };

    CVLPXYZView(wxWindow* parent, CVLPFormView& form);

    void SetTimeMode(bool time);
    bool TimeMode() const { return m_bTimeMode; }
    int Channel() const { return m_nChannel; }
    void SetChannel(int channel);
    // x of sample 0 in the window.
    int LeadLeft() const;
    // Mouse and keys as the user gives them (public for the tests).
    void PressAt(int x);
    void DragTo(int x);
    void Release() { m_nDrag = 0; }
    void ArrowKey(int step);
    // The marker the arrow keys move in time mode: 1 onset, 2 offset.
    int Selected() const { return m_nSelected; }

    // What a paint draws, on any device of the pane's size.
    void Draw(wxDC& dc);

private:
    void OnPaint(wxPaintEvent&);
    void OnRightDown(wxMouseEvent&);

    CVLPFormView& m_form;
    bool m_bTimeMode = true;
    int m_nChannel = 0;
    int m_nDrag = 0;
    int m_nSelected = 2;
};

// Time mode: the filtered vector magnitude with the QRS marks, the 40 uV
// line and the last 40 ms before the offset filled red to green; the menu
// chooses the high pass (25 or 40 Hz) and the scale (10 or 5 uV/div).
// Frequency mode: the spectra of 80-ms segments of one lead as a
// waterfall.
class CVLPTimeOrFreView : public wxWindow, public CDrawnTexts {
public:
    enum : int { kIdFilter25 = 1502, kIdFilter40, kIdGain10, kIdGain5 };

    CVLPTimeOrFreView(wxWindow* parent, CVLPFormView& form);

    void SetTimeMode(bool time);
    bool TimeMode() const { return m_bTimeMode; }
    // x of sample 0 and the baseline's y.
    int PlotLeft() const;
    int Baseline() const;
    void PressAt(int x);
    void DragTo(int x);
    void Release() { m_nDrag = 0; }
    void ArrowKey(int step);
    int Selected() const { return m_nSelected; }
    // The note of the last paint, as the recording strip's.
    const std::vector<SaecgNoteLine>& NoteLines() const { return m_noteLines; }

    // What a paint draws, on any device of the pane's size.
    void Draw(wxDC& dc);

private:
    void OnPaint(wxPaintEvent&);
    void OnRightDown(wxMouseEvent&);
    void PaintTime(wxDC& dc, const wxRect& r);
    void PaintFrequency(wxDC& dc, const wxRect& r);

    CVLPFormView& m_form;
    std::vector<SaecgNoteLine> m_noteLines;
    bool m_bTimeMode = true;
    int m_nDrag = 0;
    int m_nSelected = 2;
};
