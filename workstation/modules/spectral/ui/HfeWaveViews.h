#pragma once

// The HFECG module's wave windows. CHFWaveView is one of six panes, each
// showing the current beat of one lead magnified (one sample a pixel, 25
// cm/s, 10 to 60 mm/mV) with the lead's name, gain, speed and the names of
// the marks set on it; a right click opens the mark menu (notching,
// slurring, beading) of that beat and lead. CHFSingleWaveView is the
// rhythm strip: one lead at 25 mm/s on the page of 10 x width frames that
// holds the current beat, the beat bracketed 200 ms either side.
//
// The form drives them (beat, gain, group, strip lead); marks live in the
// document and are read at every paint. Drawing happens only in the paint
// handlers, through one buffered picture.

#include "workstation/core/ui/CDrawnTexts.h"

#include <wx/scrolwin.h>
#include <wx/window.h>

#include <functional>
#include <memory>
#include <string>

class CHfeResult;

class CHFWaveView : public wxScrolledCanvas, public CDrawnTexts {
public:
    static constexpr int kPictureHeight = 1000;
    // Commands of the mark menu (notching, slurring, beading).
    enum : int { kIdNotching = 1471, kIdSlurring = 1472, kIdBeading = 1473 };

    // The waves are read from the files the result was read with.
    CHFWaveView(wxWindow* parent, std::shared_ptr<CHfeResult> result, int pane);

    void SetBeat(int beat);
    void SetGain(int gainIndex);
    void SetGroup(int offset);
    int Pane() const { return m_nPane; }
    // The lead this pane draws: group offset + pane.
    int Lead() const { return m_nGroupOffset + m_nPane; }
    int Beat() const { return m_nBeat; }
    int Gain() const { return m_nGain; }
    // Shows the baseline in the middle of the pane again.
    void CentreBaseline();

    // Toggles a mark bit of the current beat in this pane's lead. Results:
    // true when it changed (the form is told through onMarkChanged).
    bool ToggleMark(int bit);
    std::function<void()> onMarkChanged;

private:
    void OnPaint(wxPaintEvent& event);
    void OnRightDown(wxMouseEvent& event);

    std::shared_ptr<CHfeResult> m_result; // the document's marks
    int m_nPane;
    int m_nGroupOffset = 0;
    int m_nBeat = 0;
    int m_nGain = 1;
};

class CHFSingleWaveView : public wxWindow {
public:
    CHFSingleWaveView(wxWindow* parent, int leads, std::shared_ptr<const CHfeResult> result);

    // The beat within the beat file's records, the lead within the leads.
    void SetBeat(int beat);
    void SetLead(int lead);
    int Beat() const { return m_nBeat; }
    int Lead() const { return m_nLead; }

private:
    void OnPaint(wxPaintEvent& event);

    int m_nLeads;
    std::shared_ptr<const CHfeResult> m_result; // the files it was read with
    int m_nBeat = 0;
    int m_nLead = 0;
};
