/*
 * Draws a colour button and its popup palette and carries a choice from one to the other.
 * OpenPalette creates the popup and keeps it in m_palette, which also tells the button's OnPaint
 * to leave out the raised edge. The popup's handlers turn pointer positions into palette indexes
 * and report back through calls queued on the picker. Those calls end in PaletteDone or
 * ChooseMoreColours, which clear m_palette before they destroy the popup, so a late dismissal
 * report finds nothing to do. SetColor stores the result and tells the parent.
 */
#include "workstation/controls/ui/CColorPicker.h"

#include <wx/colordlg.h>
#include <wx/dcbuffer.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/settings.h>

namespace {

wxColour ToWx(ColourRef c)
{
    return wxColour(RedOf(c), GreenOf(c), BlueOf(c));
}

// Alpha is dropped, since only the three colour channels go into a ColourRef here.
ColourRef FromWx(const wxColour& c)
{
    return MakeColourRef(c.Red(), c.Green(), c.Blue());
}

// The pipette: 16 x 16, hot spot at the tip (0, 15). Masks as the system
// cursor format has them, two bytes a row, most significant bit leftmost:
// AND 1 = transparent, otherwise XOR 1 = white, 0 = black.
constexpr unsigned char kPipetteAnd[32] = {0xFF, 0xF1, 0xFF, 0xE0, 0xFF, 0xC0, 0xFF, 0x00, 0xFF, 0x81, 0xFF,
                                           0x03, 0xFE, 0x07, 0xFC, 0x17, 0xF8, 0x3F, 0xF0, 0x7F, 0xE0, 0xFF,
                                           0xC1, 0xFF, 0x83, 0xFF, 0x87, 0xFF, 0x0F, 0xFF, 0x3F, 0xFF};
constexpr unsigned char kPipetteXor[32] = {0x00, 0x00, 0x00, 0x0C, 0x00, 0x08, 0x00, 0x10, 0x00, 0x00, 0x00,
                                           0x40, 0x00, 0xE0, 0x01, 0xC0, 0x03, 0x80, 0x07, 0x00, 0x0E, 0x00,
                                           0x1C, 0x00, 0x38, 0x00, 0x30, 0x00, 0x40, 0x00, 0x00, 0x00};

// Magenta marks transparency while the image is built; visible pixels are only black or white, so
// none can be mistaken for the mask.
wxCursor MakePipetteCursor()
{
    wxImage image(16, 16);
    image.SetMaskColour(255, 0, 255);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // A row is two bytes and its leftmost pixel the top bit: x = 10, y = 3 reads byte 3 *
            // 2 + 1 = 7, bit 7 - 2 = 5.
            const int byte = y * 2 + x / 8;
            const int bit = 7 - x % 8;
            const bool transparent = (kPipetteAnd[byte] >> bit) & 1;
            const bool white = (kPipetteXor[byte] >> bit) & 1;
            if (transparent)
                image.SetRGB(x, y, 255, 0, 255);
            else if (white)
                image.SetRGB(x, y, 255, 255, 255);
            else
                image.SetRGB(x, y, 0, 0, 0);
        }
    }
    // The cursor takes its hot spot from the image options, so they must be set before the
    // conversion.
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, 0);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, 15);
    return wxCursor(image);
}

} // namespace

CColorPalette::CColorPalette(CColorPicker* owner, ColourRef start)
    : wxPopupTransientWindow(owner, wxBORDER_SIMPLE), m_owner(owner), m_start(start), m_current(start)
{
    SetClientSize(kPaletteWidth_px, kPaletteHeight_px);
    // wxAutoBufferedPaintDC needs this style; OnPaint then has to cover the whole client area
    // itself.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    SetCursor(owner->GetPipetteCursor());
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) { OnPaint(); });
    Bind(wxEVT_MOTION, [this](wxMouseEvent& event) { OnPointerMove(event.GetPosition()); });
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        OnPointerDown(event.GetPosition());
        event.Skip();
    });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) { OnPointerUp(event.GetPosition()); });
}

// A cell previews its colour and the bar brings back the start colour; anywhere else the last
// preview stays.
void CColorPalette::OnPointerMove(const wxPoint& point)
{
    const int index = PaletteHitTest(point.x, point.y);
    const bool inBar = point.y >= kPaletteGridHeight_px && point.x >= 0 && point.x < kPaletteWidth_px;
    SetCursor(inBar ? *wxSTANDARD_CURSOR : m_owner->GetPipetteCursor());
    if (index >= 0)
        m_current = PaletteIndexColour(index);
    else if (inBar)
        m_current = m_start;
    // Movement within one cell needs no repaint; in the bar the preview may just have been reset,
    // so it repaints there even when the index is unchanged.
    if (index != m_hover || inBar) {
        m_hover = index;
        Refresh(false);
    }
}

void CColorPalette::OnPointerDown(const wxPoint& point)
{
    m_pressedInside = wxRect(GetClientSize()).Contains(point);
}

// Only a press made in the palette counts: the release of the press that
// opened it never chooses.
void CColorPalette::OnPointerUp(const wxPoint& point)
{
    if (!m_pressedInside)
        return;
    // Cleared at once, so one press gives at most one choice.
    m_pressedInside = false;
    if (OnMoreColoursButton(point.x, point.y)) {
        // Queued on the picker because the call destroys this palette, which must not happen
        // inside the palette's own mouse event. The owner pointer is copied, since this object may
        // be gone when the call runs.
        m_owner->CallAfter([owner = m_owner] { owner->ChooseMoreColours(); });
        return;
    }
    const int index = PaletteHitTest(point.x, point.y);
    // A release that hits no cell gives back the colour the palette was opened with, so
    // PaletteDone normally just closes it without a notice.
    const ColourRef colour = index >= 0 ? PaletteIndexColour(index) : m_start;
    m_owner->CallAfter([owner = m_owner, colour] { owner->PaletteDone(colour, true); });
}

// wxWidgets calls this when the popup closes itself, not after a direct Dismiss, so the Dismiss in
// PaletteDone does not lead back here. The colour 0 is a filler that PaletteDone ignores when
// nothing was chosen.
void CColorPalette::OnDismiss()
{
    m_owner->CallAfter([owner = m_owner] { owner->PaletteDone(0, false); });
}

void CColorPalette::OnPaint()
{
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    dc.SetPen(*wxBLACK_PEN);
    const int gridWidth = kPaletteColumns * kPaletteCellPitch_px;
    // Separators lie on the last pixel of each 10 pixel step: l = 0 gives 9, l = 1 gives 19. The
    // last column gets none on its right, while the last row does get one below it.
    for (int l = 0; l < kPaletteColumns - 1; ++l)
        dc.DrawLine(10 * l + 9, 0, 10 * l + 9, kPaletteGridHeight_px);
    for (int l = 0; l < kPaletteRows; ++l)
        dc.DrawLine(0, 10 * l + 9, gridWidth, 10 * l + 9);
    dc.SetPen(*wxTRANSPARENT_PEN);
    for (int row = 0; row < kPaletteRows; ++row) {
        for (int column = 0; column < kPaletteColumns; ++column) {
            dc.SetBrush(wxBrush(ToWx(PaletteCellColour(column, row))));
            // With a transparent pen only the 9 x 9 fill is drawn, which leaves the separators
            // visible.
            dc.DrawRectangle(column * kPaletteCellPitch_px, row * kPaletteCellPitch_px, 9, 9);
        }
    }
    if (m_hover >= 0) {
        // The index counts along the rows, so the remainder is the column and the quotient the
        // row.
        const int column = m_hover % kPaletteColumns;
        const int row = m_hover / kPaletteColumns;
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(*wxWHITE_PEN);
        // The frame lies on the lines around the cell; for column 0 it starts at -1, so the window
        // edge clips its left side. Black dots over solid white keep it visible on light and dark
        // colours.
        dc.DrawRectangle(column * kPaletteCellPitch_px - 1, row * kPaletteCellPitch_px - 1, 11, 11);
        dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_DOT));
        dc.DrawRectangle(column * kPaletteCellPitch_px - 1, row * kPaletteCellPitch_px - 1, 11, 11);
    }
    // Bottom bar: swatch, hex text, more-colours button.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(212, 208, 200)));
    dc.DrawRectangle(0, kPaletteGridHeight_px, kPaletteWidth_px, kPaletteHeight_px - kPaletteGridHeight_px);
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(wxBrush(ToWx(m_current)));
    dc.DrawRectangle(5, 125, 35, 18);
    dc.SetFont(wxFont(wxFontInfo(9)));
    dc.SetTextForeground(*wxBLACK);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    dc.DrawText(ColourHexText(m_current), 80, 127);
    const wxRect more(kMoreButtonX_px, kMoreButtonY_px, kMoreButtonSize_px, kMoreButtonSize_px);
    dc.SetPen(*wxWHITE_PEN);
    dc.DrawLine(more.GetLeft(), more.GetTop(), more.GetRight(), more.GetTop());
    dc.DrawLine(more.GetLeft(), more.GetTop(), more.GetLeft(), more.GetBottom());
    dc.SetPen(*wxBLACK_PEN);
    // DrawLine leaves out its end point, so the extra pixel is what paints the lower right corner.
    dc.DrawLine(more.GetRight(), more.GetTop(), more.GetRight(), more.GetBottom() + 1);
    dc.DrawLine(more.GetLeft(), more.GetBottom(), more.GetRight(), more.GetBottom());
    const wxColour swatches[3] = {*wxRED, wxColour(0, 160, 0), wxColour(255, 220, 0)};
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_3DDKSHADOW)));
    for (int i = 0; i < 3; ++i) {
        dc.SetBrush(wxBrush(swatches[i]));
        // The swatches start 3, 5 and 7 pixels into the button, each partly covering the one
        // before.
        dc.DrawRectangle(more.x + 3 + 2 * i, more.y + 3 + 2 * i, 6, 6);
    }
}

// The swatch starts in the button face colour, and no notice is sent for it.
CColorPicker::CColorPicker(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE),
      m_crColor(FromWx(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE))), m_hCursor(MakePipetteCursor())
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) { OnPaint(); });
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) { OpenPalette(); });
}

CColorPicker::~CColorPicker()
{
    // The palette holds a plain pointer to this picker, so it must not stay open after it.
    if (m_palette) {
        m_palette->Dismiss();
        m_palette->Destroy();
        m_palette = nullptr;
    }
}

// Announces even an unchanged colour; PaletteDone and ChooseMoreColours compare first. The event
// is queued, so the parent's handler runs later and already reads the new value from GetColor.
void CColorPicker::SetColor(ColourRef colour)
{
    m_crColor = colour;
    wxCommandEvent* notice = new wxCommandEvent(wxEVT_BUTTON, GetId());
    notice->SetEventObject(this);
    // QueueEvent takes ownership of the event; without a parent it has to be deleted here.
    if (GetParent())
        GetParent()->GetEventHandler()->QueueEvent(notice);
    else
        delete notice;
    Refresh();
}

void CColorPicker::OpenPalette()
{
    if (m_palette || !IsEnabled())
        return;
    m_palette = new CColorPalette(this, m_crColor);
    const wxRect button = GetScreenRect();
    const int display = wxDisplay::GetFromWindow(this);
    const wxRect screen = wxDisplay(display == wxNOT_FOUND ? 0 : static_cast<unsigned>(display)).GetGeometry();
    int x = 0, y = 0;
    // Positions go in relative to the display's corner, which is added back afterwards: a left
    // edge of 2020 on a display starting at 1920 is passed as 100. GetBottom is the button's last
    // row, so + 1 is the first one below it.
    PlacePalette(button.GetLeft() - screen.x, button.GetBottom() + 1 - screen.y, screen.width, screen.height, x, y);
    // The size is zero because the point is already final and no anchor extent should be added to
    // it.
    m_palette->Position(wxPoint(screen.x + x, screen.y + y), wxSize(0, 0));
    m_palette->Popup();
    Refresh();
}

void CColorPicker::PaletteDone(ColourRef colour, bool chosen)
{
    if (!m_palette)
        return;
    CColorPalette* palette = m_palette;
    // Cleared before the popup is touched, so a further call, such as a queued dismissal, returns
    // at the check above.
    m_palette = nullptr;
    if (palette->IsShown())
        palette->Dismiss();
    palette->Destroy();
    Refresh();
    if (chosen && colour != m_crColor)
        SetColor(colour);
}

void CColorPicker::ChooseMoreColours()
{
    if (m_palette) {
        CColorPalette* palette = m_palette;
        m_palette = nullptr;
        if (palette->IsShown())
            palette->Dismiss();
        palette->Destroy();
    }
    // The dialog starts from the stored colour, not from the last hover preview, and a cancelled
    // dialog leaves it as it was.
    ColourRef colour = m_crColor;
    if (RunColourDialog(colour) && colour != m_crColor)
        SetColor(colour);
}

bool CColorPicker::RunColourDialog(ColourRef& colour)
{
    wxColourData data;
    data.SetChooseFull(true);
    data.SetColour(ToWx(colour));
    wxColourDialog dialog(this, &data);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    colour = FromWx(dialog.GetColourData().GetColour());
    return true;
}

void CColorPicker::OnPaint()
{
    wxAutoBufferedPaintDC dc(this);
    const bool enabled = IsEnabled();
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_3DDKSHADOW);
    wxRect r = GetClientRect();
    dc.SetBackground(wxBrush(face));
    dc.Clear();
    // The edge is left out while the palette is open; OpenPalette and PaletteDone repaint the
    // button for this.
    if (!m_palette) {
        // Raised edge.
        dc.SetPen(*wxWHITE_PEN);
        dc.DrawLine(r.GetLeft(), r.GetBottom(), r.GetLeft(), r.GetTop());
        dc.DrawLine(r.GetLeft(), r.GetTop(), r.GetRight(), r.GetTop());
        dc.SetPen(wxPen(shadow));
        dc.DrawLine(r.GetRight(), r.GetTop(), r.GetRight(), r.GetBottom());
        dc.DrawLine(r.GetLeft(), r.GetBottom(), r.GetRight() + 1, r.GetBottom());
    }
    // In a 64 x 24 button the swatch now covers x 3 to 60 and y 3 to 20; the notch later takes x
    // 55 to 60 and y 17 to 20 from its corner.
    r.Deflate(3);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(enabled ? ToWx(m_crColor) : wxColour(233, 233, 233)));
    dc.DrawRectangle(r);
    dc.SetPen(wxPen(shadow));
    dc.DrawLine(r.GetLeft() - 1, r.GetTop() - 1, r.GetRight() + 1, r.GetTop() - 1);
    dc.DrawLine(r.GetLeft() - 1, r.GetTop() - 1, r.GetLeft() - 1, r.GetBottom() + 1);
    dc.SetPen(*wxWHITE_PEN);
    dc.DrawLine(r.GetLeft() - 1, r.GetBottom() + 1, r.GetRight() - 5, r.GetBottom() + 1);
    dc.DrawLine(r.GetRight() - 5, r.GetBottom() + 1, r.GetRight() - 5, r.GetBottom() - 3);
    dc.DrawLine(r.GetRight() - 5, r.GetBottom() - 3, r.GetRight() + 1, r.GetBottom() - 3);
    dc.DrawLine(r.GetRight() + 1, r.GetTop() - 1, r.GetRight() + 1, r.GetBottom() - 2);
    // The notch with the arrow.
    const wxRect notch(r.GetRight() - 5, r.GetBottom() - 3, 6, 4);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(face));
    dc.DrawRectangle(notch);
    if (enabled) {
        dc.SetPen(*wxBLACK_PEN);
        // As end points are not drawn, the three lines are 5, 3 and 1 pixels wide and form an
        // arrow pointing down.
        dc.DrawLine(notch.x, notch.y + 1, notch.x + 5, notch.y + 1);
        dc.DrawLine(notch.x + 1, notch.y + 2, notch.x + 4, notch.y + 2);
        dc.DrawLine(notch.x + 2, notch.y + 3, notch.x + 3, notch.y + 3);
    }
}
