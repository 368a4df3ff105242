#pragma once

class wxListCtrl;
class wxString;
class wxWindow;

// Results: the window that draws the report list's column headers: the
// generic list's header child; the list itself where the toolkit's own
// list draws them.
wxWindow* ListHeaderWindow(wxListCtrl* list);

// Results: the width a column of the report list needs to show `title`
// whole in its header: the title in the header's own font and the header
// button's margin on either side, as the header lays the title out.
int HeaderTitleWidth(wxListCtrl* list, const wxString& title);

// Results: the width a column of the report list needs to show `text`
// whole in its cells: the text in the list's font and the margin the list
// keeps (it ellipsizes a cell's text wider than the column less 8 pixels).
int CellTextWidth(wxListCtrl* list, const wxString& text);
