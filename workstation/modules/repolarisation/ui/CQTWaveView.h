#pragma once

// The QT module's wave pane: the case's strip on the review's base wave
// view, with the QRS onset, QRS end and T end marks of the five measured
// beats on every shown lead and the selected beat's QT interval drawn green
// on the selected lead. A click on a beat label measures the five beats
// around it; a click near a mark selects it; Tab cycles the mark, Left and
// Right move it one pixel of the strip (the document keeps every lead's
// marks in order), Up and Down choose the lead. A measured beat selected
// whose marks on the selected lead do not all lie on the strip is scrolled
// to the middle of it.

#include "workstation/review/ui/CWaveView.h"

#include <functional>

class CQtCaseData;

class CQTWaveView : public CWaveView {
public:
    CQTWaveView(wxWindow* parent, wxWindowID id = wxID_ANY);

    // The data the marks come from and go to (the document's); null: none.
    void SetData(CQtCaseData* data);
    // Clears the selections; the selected beat is the middle of the five.
    void ResetSelection();

    int SelectedLead() const { return m_selectedLead; }
    int SelectedBeatOfFive() const { return m_selectedBeatOfFive; }
    int SelectedMark() const { return m_selectedMark; }
    void SelectLead(int lead);
    void SelectMark(int beatOfFive, int mark);

    // The commands of the keys (public for tests).
    void CycleMark();
    void MoveSelectedMark(int pixels);
    void StepLead(int direction);
    // A beat label chosen: the five beats centred on `beat` are measured.
    void ChooseCentreBeat(int beat);

    void SelectAdjacentBeat(int forward) override;
    wxRect GetWaveRect() const override;

    // Column of a byte position on screen (negative: left of the strip).
    int ColumnOf(uint32_t bytePosition) const;

    // The five beats or a mark changed: the form shows the results again.
    std::function<void()> onResultsChanged;

private:
    void OnQtPaint(wxPaintEvent& event);
    void OnQtLeftDown(wxMouseEvent& event);
    void OnQtKeyDown(wxKeyEvent& event);
    void DrawMarks(wxDC& dc, const wxSize& size);
    // Scrolls the selected measured beat into view when a mark of it on the
    // selected lead lies off the strip.
    void ShowSelectedBeat();
    void Changed();

    CQtCaseData* m_data = nullptr;
    int m_selectedLead = 0;
    int m_selectedBeatOfFive = 0;
    int m_selectedMark = 0;
    // Screen columns of the marks drawn last: [beat][mark][lead].
    int m_markColumns[5][3][18] = {};
};
