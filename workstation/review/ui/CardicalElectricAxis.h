#pragma once

// The frontal QRS axis as a needle on the axis circle, with the angle
// written beside it. It reads the owner's angle (radians, screen sense:
// positive turns clockwise) at every paint.

#include <wx/window.h>

class CardicalElectricAxis : public wxWindow {
public:
    explicit CardicalElectricAxis(wxWindow* parent, wxWindowID id = wxID_ANY);

    // The owner's two values; the second is the angle, NaN for none. Kept,
    // not owned.
    void SetAngleSource(const double* angles) { m_pAngle = angles; }
    void SetZeroTo360(bool on) { m_zeroTo360 = on; }

private:
    void OnPaint(wxPaintEvent& event);

    const double* m_pAngle = nullptr;
    bool m_zeroTo360 = false;
};
