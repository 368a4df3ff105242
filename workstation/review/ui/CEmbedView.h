#pragma once

// The averaged beat of one lead or of all leads, magnified, with the six
// wave-point markers the user drags; the markers are the owner's array and
// change in place. A drag that ends on its marker calls onRemeasure.

#include "workstation/analysis/MeasureRecords.h"
#include "workstation/core/ui/CDrawnTexts.h"

#include <wx/window.h>

#include <cstdint>
#include <functional>

class wxDC;

class CEmbedView : public wxWindow, public CDrawnTexts {
public:
    static constexpr int kAllLeads = 18;

    explicit CEmbedView(wxWindow* parent, wxWindowID id = wxID_ANY);

    void SetMarkerArray(int* markers) { m_pMarkers = markers; }
    void SetLead(int lead);
    void SetBeat(const int16_t* beat, int samples, int meanRR, int leadCount);
    // Keeps the P onset and the fiducial point of the global wave points.
    void SetGlobalPoints(WavePoints points)
    {
        m_nPOnset = points.m_nPOn;
        m_nFiducial = points.m_nRPos;
    }
    void SetGainSpeed(const int* gainIndex, const int* speedIndex);

    // Pixels per sample (speed 0 0.5, 1 1.0) and the gain factor (index 0
    // to 4: 2, 5, 8, 10, 15; 0 for another index).
    static double SpeedFactor(int index);
    static double GainFactor(int index);
    // The drawn window of samples: from 10 before the P onset when the RR
    // is short, to 395 + min(5/6 RR, 600).
    int FirstSample() const;
    int EndSample() const;
    // Marker x in client pixels.
    int MarkerX(int k) const;
    // Moves marker k to client x, kept inside the drawn window.
    void DragMarkerTo(int k, int x);

    std::function<void()> onRemeasure;

    // What a paint draws, on any device of the pane's size.
    void Draw(wxDC& dc);

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);
    int HitMarker(int x) const;
    double Scale() const;
    int OriginX() const;

    int* m_pMarkers = nullptr;
    int m_nShownLead = 0;
    const int16_t* m_pBeat = nullptr;
    int m_nSamples = 1000;
    int m_nMeanRR = 0;
    int m_nLeadCount = 12;
    const int* m_pGainIndex = nullptr;
    const int* m_pSpeedIndex = nullptr;
    int m_nPOnset = 0;
    int m_nFiducial = 400;
    int m_nDragMarker = -1;
    int m_nHoverMarker = -1;
};
