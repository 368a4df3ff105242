#pragma once

// The child frame of an analysis module: maximised, with caption, sizing
// border, minimise and maximise boxes and no system menu, titled with the
// document's title; once made it has the application translate the main
// menu again.

#include <wx/docmdi.h>

class CModuleFrame : public wxDocMDIChildFrame {
public:
    CModuleFrame(wxDocument* doc, wxView* view, wxDocMDIParentFrame* parent);
};
