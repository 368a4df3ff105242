/*
 * Lays out a resizable dialog that draws its own frame and caption buttons. The constructor only
 * binds handlers; OnInitDialog then makes the buttons, and from there each size event runs
 * ArrangeControls over the recorded anchors. Dragging is a small state machine over mouse press,
 * motion, release and lost capture, held in m_dragging and m_dragOffset.
 */
#include "workstation/controls/ui/CResizableDialog.h"

#include <wx/bmpbuttn.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

#include <algorithm>

namespace {

constexpr int kMinCaptionHeight_px = 32;
constexpr int kIcon_px = 16;
const wxColour kFrame(192, 192, 192);
const wxColour kIconBlue(0, 0, 128);

// The caption-button pictures: our own 16 x 16 drawings on a transparent
// background.
enum class CaptionIcon { Close, Minimize, Maximized, Restored };

// Draws on magenta and then masks that colour out, so whatever is still magenta at the end becomes
// transparent.
wxBitmap MakeCaptionIcon(CaptionIcon icon)
{
    wxBitmap bitmap(kIcon_px, kIcon_px, 32);
    {
        // The inner block ends the DC's life, which releases the bitmap before it is converted to
        // an image.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(wxColour(255, 0, 255)));
        dc.Clear();
        switch (icon) {
        case CaptionIcon::Close:
            dc.SetPen(wxPen(*wxRED, 2));
            dc.DrawLine(3, 3, 13, 13);
            dc.DrawLine(13, 3, 3, 13);
            break;
        case CaptionIcon::Minimize:
            dc.SetPen(*wxTRANSPARENT_PEN);
            dc.SetBrush(wxBrush(kIconBlue));
            dc.DrawRectangle(3, 11, 10, 3);
            break;
        case CaptionIcon::Maximized:
            dc.SetPen(wxPen(kIconBlue));
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(5, 2, 9, 8);
            dc.DrawLine(5, 3, 14, 3);
            // The front window is filled with the mask colour to wipe out the lines of the back
            // window behind it; the fill itself turns transparent later.
            dc.SetBrush(wxBrush(wxColour(255, 0, 255)));
            dc.DrawRectangle(2, 6, 9, 8);
            dc.DrawLine(2, 7, 11, 7);
            break;
        case CaptionIcon::Restored:
            dc.SetPen(wxPen(kIconBlue));
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawRectangle(2, 2, 12, 12);
            dc.DrawLine(2, 3, 14, 3);
            break;
        }
    }
    wxImage image = bitmap.ConvertToImage();
    image.SetMaskColour(255, 0, 255);
    return wxBitmap(image);
}

} // namespace

// The metric can be -1 where the platform has no value; the maximum keeps the strip at 32 pixels
// or more.
CResizableDialog::CResizableDialog(wxWindow* parent, wxWindowID id, const wxString& title, const wxSize& size)
    : wxDialog(parent, id, title, wxDefaultPosition, size, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_captionHeight(std::max(kMinCaptionHeight_px, wxSystemSettings::GetMetric(wxSYS_CAPTION_Y)))
{
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& event) {
        event.Skip();
        // OnInitDialog sets the flag itself, so a dialog initialised by a direct call does not get
        // a second set of buttons from this event.
        if (!m_initialised)
            OnInitDialog();
    });
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        ArrangeControls();
        // The frame follows the client edge, so a full repaint is needed to remove the line left
        // at the old edge.
        if (m_frameOn)
            Refresh();
    });
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) { OnPaintFrame(); });
    Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        // Returning without Skip ends the key's handling here, so neither the dialog's default
        // buttons nor the focused control receive it.
        if (key == WXK_ESCAPE || key == WXK_RETURN || key == WXK_NUMPAD_ENTER)
            return;
        event.Skip();
    });
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        event.Skip();
        if (event.GetPosition().y >= m_captionHeight)
            return;
        m_dragging = true;
        // The offset from the window's corner to the mouse stays fixed during a drag. With the
        // dialog at (100, 50) and a press at screen (130, 60) it is (30, 10); moving the mouse to
        // (200, 90) puts the dialog at (170, 80).
        m_dragOffset = ClientToScreen(event.GetPosition()) - GetPosition();
        CaptureMouse();
    });
    Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
        event.Skip();
        if (m_dragging && event.LeftIsDown())
            Move(ClientToScreen(event.GetPosition()) - m_dragOffset);
    });
    Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
        event.Skip();
        // Releasing a capture that is not held is an error in wxWidgets, hence the HasCapture
        // test.
        if (m_dragging && HasCapture())
            ReleaseMouse();
        m_dragging = false;
    });
    // wxWidgets requires a window that captures the mouse to handle this event; the capture is
    // already gone, so only the flag is cleared.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { m_dragging = false; });
}

bool CResizableDialog::OnInitDialog()
{
    m_initialised = true;
    SetMinSize(GetSize());
    const int border = std::max(1, wxSystemSettings::GetMetric(wxSYS_BORDER_Y));
    // Buttons are placed leftwards from the right edge. With a caption of 32, a border of 1 and a
    // client width of 400, side is 30, closeLeft is 367, and the maximise and minimise buttons
    // start at 337 and 307.
    const int side = m_captionHeight - 2 * border;
    const int width = GetClientSize().x;
    const int closeLeft = width - border - m_captionHeight;
    auto makeButton = [&](int id, int left, CaptionIcon icon) {
        auto* button = new wxBitmapButton(this, id, MakeCaptionIcon(icon), wxPoint(left, border), wxSize(side, side),
                                          wxBORDER_NONE);
        // The id is captured by value because the handler runs long after makeButton has returned;
        // m_maximize is read at click time, when it has been assigned.
        button->Bind(wxEVT_BUTTON, [this, id](wxCommandEvent&) {
            switch (id) {
            case kCloseId:
                Close();
                break;
            case kMinimizeId:
                Iconize(true);
                break;
            case kMaximizeId: {
                const bool maximize = !IsMaximized();
                Maximize(maximize);
                m_maximize->SetBitmap(MakeCaptionIcon(maximize ? CaptionIcon::Maximized : CaptionIcon::Restored));
                Refresh();
                break;
            }
            }
        });
        // With both corners tied to the top right, a button keeps its size and moves with the
        // right edge.
        AnchorControl(button, kAnchorTopRight, kAnchorTopRight);
        return button;
    };
    m_close = makeButton(kCloseId, closeLeft, CaptionIcon::Close);
    m_maximize = makeButton(kMaximizeId, closeLeft - side, CaptionIcon::Maximized);
    m_minimize = makeButton(kMinimizeId, closeLeft - 2 * side, CaptionIcon::Minimize);
    // This has to follow the button assignments, since ApplyBackground recognises the caption
    // buttons by these pointers.
    ApplyBackground();
    return true;
}

bool CResizableDialog::AnchorControl(int id, AnchorPoint topLeft, AnchorPoint bottomRight)
{
    return AnchorControl(FindWindow(id), topLeft, bottomRight);
}

// Records the child's distances from its present rectangle and the present client size, so call it
// once the child is in place. Anchoring a child twice adds a second entry, and the later one
// decides its final position. The list keeps plain pointers and entries are not removed, so an
// anchored child must stay alive as long as layouts run.
bool CResizableDialog::AnchorControl(wxWindow* child, AnchorPoint topLeft, AnchorPoint bottomRight)
{
    if (!child || child->GetParent() != this)
        return false;
    const wxSize client = GetClientSize();
    const wxRect rect = child->GetRect();
    m_anchors.push_back(
        {child, MakeControlAnchor(client.x, client.y, {rect.x, rect.y, rect.x + rect.width, rect.y + rect.height},
                                  topLeft, bottomRight)});
    return true;
}

void CResizableDialog::ArrangeControls()
{
    const wxSize client = GetClientSize();
    for (const Anchor& anchor : m_anchors) {
        const PixelRect target = ArrangeAnchoredRect(anchor.anchor, client.x, client.y);
        const wxRect rect(target.left, target.top, target.Width(), target.Height());
        // Unchanged children are left alone, which spares needless size events and repaints.
        if (anchor.window->GetRect() != rect)
            anchor.window->SetSize(rect);
    }
}

void CResizableDialog::ShowMinimizeButton(bool show)
{
    if (m_minimize)
        m_minimize->Show(show);
}

void CResizableDialog::ShowMaximizeButton(bool show)
{
    if (m_maximize)
        m_maximize->Show(show);
}

void CResizableDialog::ShowCloseButton(bool show)
{
    if (m_close)
        m_close->Show(show);
}

void CResizableDialog::SetWhiteBackground(bool white)
{
    m_whiteBackground = white;
    ApplyBackground();
}

// wxNullColour puts a window back to its default background. Children added later keep their own
// colour until this runs again.
void CResizableDialog::ApplyBackground()
{
    const wxColour colour = m_whiteBackground ? *wxWHITE : wxNullColour;
    SetBackgroundColour(colour);
    for (wxWindow* child : GetChildren()) {
        // Top-level children are separate windows owned by the dialog, not controls on its
        // surface.
        if (child == m_close || child == m_maximize || child == m_minimize || child->IsTopLevel())
            continue;
        child->SetBackgroundColour(colour);
    }
    Refresh();
}

void CResizableDialog::OnPaintFrame()
{
    // The paint DC is created even when no frame is drawn, because a paint handler must make one
    // to mark the area as repainted.
    wxPaintDC dc(this);
    if (!m_frameOn)
        return;
    const int border = std::max(1, wxSystemSettings::GetMetric(wxSYS_BORDER_Y));
    dc.SetPen(wxPen(kFrame, border));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(GetClientRect());
}
