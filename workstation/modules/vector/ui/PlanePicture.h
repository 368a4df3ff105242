#pragma once

// The orientation picture of a loop plane for the module windows: the
// figure the report pages draw (print_tvcg::DrawPlanePicture), drawn once
// on the panes' black and kept as a bitmap.

#include <wx/bitmap.h>
#include <wx/gdicmn.h>

// plane: the pages' plane index (0 X-Y from the front, 1 X-Z from above,
// 2 Z-Y from the patient's right). Results: the picture; an invalid bitmap
// when it could not be drawn.
wxBitmap DrawPlanePictureBitmap(int plane, const wxSize& size);
