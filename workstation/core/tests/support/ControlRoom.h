#pragma once

// Whether texts fit their controls, measured in each control's own font.

#include <wx/anybutton.h>
#include <wx/textctrl.h>

// Room of fewer pixels on either side of a label: the text touches the
// button's border.
constexpr int kLeastRoomBesideLabel_px = 4;

// Results: the room a button leaves on either side of its label (pixels;
// negative when the label is cut).
inline int RoomBesideLabel(const wxAnyButton& button)
{
    return (button.GetSize().x - button.GetTextExtent(button.GetLabelText()).x) / 2;
}

// Results: whether the field is as wide as the toolkit needs to show its
// whole value.
inline bool ShowsWholeValue(const wxTextCtrl& field)
{
    return field.GetSizeFromTextSize(field.GetTextExtent(field.GetValue()).x).x <= field.GetSize().x;
}
