#pragma once

// The QT module's colour map: the five measured beats of every lead as
// stripes of 30 colours, 2.5 ms a pixel from 200 ms before to 400 ms after
// each beat, the colour growing with the deviation from the lead's level
// 70 ms before the beat. It reads the samples when the five beats change
// and paints only in its paint handler.

#include "workstation/modules/repolarisation/QtColourMap.h"

#include <wx/window.h>

#include <memory>

class CQTColorView : public wxWindow {
public:
    static constexpr int kWidth_px = 270;
    static constexpr int kHeight_px = 345;
    // A low form draws the map this low (its stripes thinner) so that the
    // results below it stay whole.
    static constexpr int kLeastHeight_px = 100;

    CQTColorView(wxWindow* parent, wxWindowID id = wxID_ANY);

    // The first of the five beats of the case as the window read it (a
    // re-analysis put in place meanwhile is not mixed in); none without.
    void ShowBeats(const std::shared_ptr<const CCaseReadState>& state, int leads, int firstBeat);
    const QtColourMapData& Map() const { return m_map; }

    // The map's colour of index k (0 ... 29).
    static wxColour Colour(int k);

private:
    void OnPaint(wxPaintEvent& event);

    int m_leads = 0;
    int m_firstBeat = -1;
    QtColourMapData m_map;
};
