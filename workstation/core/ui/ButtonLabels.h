#pragma once

// Buttons made to fit their labels (wxBU_EXACTFIT) lose the theme's own
// padding under GTK: their text ran into the border.

class wxAnyButton;

// The room a button keeps on either side of its label (pixels).
constexpr int kButtonLabelMargin_px = 8;

// Widens the button to its label and the margin on either side (never
// below its best size). Call again when its label or font changes.
void KeepRoomAroundLabel(wxAnyButton* button);
