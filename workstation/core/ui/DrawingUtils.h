#pragma once

// Drawing and window chores that views and dialogs share. The drawing
// functions draw on whatever device context they are given (screen,
// printer, the report devices) and put back what they select into it,
// except where said. The geometry comes from workstation/core/DrawingGeometry.h.

#include "workstation/core/DrawingGeometry.h"
#include "workstation/core/TextLineBreak.h"

#include <wx/gdicmn.h>
#include <wx/pen.h>

#include <string>
#include <vector>

class wxClassInfo;
class wxDC;
class wxDocument;
class wxView;
class wxWindow;

// Lines (left,top)-(left,bottom)-(right,bottom)-(right,top)-(left,top)
// with the current pen.
void DrawRectOutline(wxDC& dc, int left, int top, int right, int bottom);
// Lines (x1,y1)-(x1,y2)-(x2,y2) with the current pen.
void DrawAxisCorner(wxDC& dc, int x1, int y1, int x2, int y2);
// ECG grid paper over the rectangle: 4-pixel and 20-pixel squares.
void DrawGridPaper(wxDC& dc, const wxRect& rect);
// A black circle of radius `radius` with a pointer toward `angle_rad`; the
// circle's outline uses the current pen.
void DrawDialPointer(wxDC& dc, int centreX, int centreY, double angle_rad, int radius);
// The direction mark of a vector loop from point 1 to point 2, with three
// pens; the pen used last stays selected.
void DrawLoopArrow(wxDC& dc, float x1, float y1, float x2, float y2, const wxPen pens[3]);

// Results: the text in lines no wider than `width` in the DC's font, broken
// where TextLineBreak.h allows (between words, between Chinese characters,
// at its own line breaks); at least one line. A word that alone is wider
// breaks at the character (a path shows whole), or with `overlong` Keep
// stands whole on its own line, wider than `width`, for the caller to
// shrink the type or cut it; `wasOverlong` (may be null) tells whether
// there was such a word.
std::vector<wxString> WrapTextToWidth(const wxDC& dc, const wxString& text, int width,
                                      OverlongPiece overlong = OverlongPiece::Break, bool* wasOverlong = nullptr);

// Results: the bitmap of a bitmap resource, the file Bitmaps/<id>.png of
// the program folder; an invalid bitmap when there is none.
wxBitmap LoadResourceBitmap(int bitmapId);
// Copies the bitmap 1:1 to (x, y), or with its middle at y when
// `centreVertically`. Results: its width and height; (0, 0) without one.
wxSize DrawResourceBitmap(wxDC& dc, int bitmapId, int x, int y, bool centreVertically);
wxSize DrawResourceBitmap(wxDC& dc, const wxBitmap& bitmap, int x, int y, bool centreVertically);

// Applies a scroll code (DrawingGeometry.h) to a window's own scroll bar
// (wxVERTICAL or wxHORIZONTAL); `trackPos` is the thumb position of a
// thumb event. A handled code moves the bar and repaints the window.
// Results: the bar's state afterwards.
ScrollState ScrollByCode(wxWindow* window, int orientation, int code, int trackPos = 0);

// Command ids of the single-lead menu, one per lead in lead order.
int LeadMenuCommand(int lead);
// Pops up the single-lead menu at `point` (client coordinates of `window`):
// the first `leadCount` lead names of the program's table, texts from the
// language section of the lead standard (`leadStandard` 0 IEC, 1 AAMI).
// The main frame receives the chosen command.
void ShowLeadMenu(wxWindow* window, const wxPoint& point, int leadCount, int leadStandard);

// Shows the text in the main window's message pane. Results: 1.
int SetStatusText(const std::string& text);

// Results: the screen-size class of the display the program runs on.
int GetScreenSizeClass();

// Results: the child window `id` of `parent` (null when none), with its
// rectangle in the parent's client coordinates in `rect`.
wxWindow* GetChildRectInParent(wxWindow* parent, int id, wxRect& rect);

// Results: the first view of the document that is of the class or derives
// from it; null when none is.
wxView* FindViewOfClass(wxDocument* document, wxClassInfo* viewClass);
