#pragma once

// Base of the dialogs the user can resize: anchored controls follow the
// dialog's size, it cannot be made smaller than it opened, a strip of
// caption height at its top drags it, a thin silver frame runs along its
// client edge, controls may get a white background, its own minimise,
// maximise and close buttons sit in the top-right corner, and Escape and
// Enter close nothing.

#include "workstation/controls/ControlGeometry.h"

#include <wx/dialog.h>

#include <vector>

class wxBitmapButton;

class CResizableDialog : public wxDialog {
public:
    // Ids of the caption buttons (the system-command numbers they stand for,
    // 0xF060, 0xF030 and 0xF020, lie outside the window library's id range).
    static constexpr int kCloseId = 0x7060;
    static constexpr int kMaximizeId = 0x7030;
    static constexpr int kMinimizeId = 0x7020;

    CResizableDialog(wxWindow* parent, wxWindowID id, const wxString& title = wxEmptyString,
                     const wxSize& size = wxDefaultSize);

    // Anchors a child: its corners keep their distance to the anchor points
    // (percent of the client size); a bottom-right of kNoAnchor is the
    // top-left anchor. Results: false for an unknown child.
    bool AnchorControl(int id, AnchorPoint topLeft, AnchorPoint bottomRight = kNoAnchor);
    bool AnchorControl(wxWindow* child, AnchorPoint topLeft, AnchorPoint bottomRight = kNoAnchor);

    void ShowMinimizeButton(bool show);
    void ShowMaximizeButton(bool show);
    void ShowCloseButton(bool show);
    void SetWhiteBackground(bool white);
    bool HasWhiteBackground() const { return m_whiteBackground; }

    // Fixes the minimum size and makes the caption buttons; derived dialogs
    // call it first from their own.
    virtual bool OnInitDialog();
    bool IsInitialised() const { return m_initialised; }
    // Moves the anchored controls for the present client size.
    void ArrangeControls();

    int m_captionHeight; // height of the drag strip, pixels

protected:
    void OnPaintFrame();
    void ApplyBackground();

private:
    struct Anchor {
        wxWindow* window;
        ControlAnchor anchor;
    };

    std::vector<Anchor> m_anchors;
    bool m_initialised = false;
    bool m_frameOn = true;
    bool m_whiteBackground = true;
    wxBitmapButton* m_maximize = nullptr;
    wxBitmapButton* m_minimize = nullptr;
    wxBitmapButton* m_close = nullptr;
    bool m_dragging = false;
    wxPoint m_dragOffset;
};
