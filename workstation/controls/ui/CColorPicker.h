#pragma once

// A button that shows a colour and lets the user change it. A press opens a
// palette of 228 colours under the button; moving over it previews a colour,
// a click takes it, a click outside cancels, and a small button in the
// palette opens the colour dialog for more. A changed colour is announced to
// the parent with wxEVT_BUTTON from the picker's id. Colours are Windows
// colour values (0x00BBGGRR), as the settings store them. The palette's
// colours come from its own cell table, not from screen pixels.

#include "workstation/controls/ColorPalette.h"

#include <wx/control.h>
#include <wx/cursor.h>
#include <wx/popupwin.h>

class CColorPicker;

class CColorPalette : public wxPopupTransientWindow {
public:
    CColorPalette(CColorPicker* owner, ColourRef start);

    int GetHoverIndex() const { return m_hover; }
    ColourRef GetCurrentColour() const { return m_current; }

    // Pointer handlers in client coordinates, public for the tests.
    void OnPointerMove(const wxPoint& point);
    void OnPointerDown(const wxPoint& point);
    void OnPointerUp(const wxPoint& point);

protected:
    void OnDismiss() override;

private:
    void OnPaint();

    CColorPicker* m_owner;
    ColourRef m_start;
    ColourRef m_current;
    int m_hover = -1;
    bool m_pressedInside = false;
};

class CColorPicker : public wxControl {
public:
    CColorPicker(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxSize(64, 24));
    ~CColorPicker() override;

    ColourRef GetColor() const { return m_crColor; }
    // Stores the colour, announces it to the parent and repaints.
    void SetColor(ColourRef colour);

    // Opens the palette (nothing while one is open or when disabled).
    void OpenPalette();
    CColorPalette* GetPalette() const { return m_palette; }
    // The palette ends: with `chosen` the colour is taken (when it differs).
    void PaletteDone(ColourRef colour, bool chosen);
    // Closes the palette and runs the colour dialog.
    void ChooseMoreColours();

    const wxCursor& GetPipetteCursor() const { return m_hCursor; }

protected:
    // Runs the colour dialog. Results: true with `colour` set on OK.
    virtual bool RunColourDialog(ColourRef& colour);
    wxSize DoGetBestSize() const override { return wxSize(64, 24); }

private:
    void OnPaint();

    ColourRef m_crColor;
    wxCursor m_hCursor;
    CColorPalette* m_palette = nullptr;
};
