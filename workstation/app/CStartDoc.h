#pragma once

// The start page's document. It holds no data.

#include <wx/docview.h>

class CStartDoc : public wxDocument {
public:
    CStartDoc() = default;

private:
    wxDECLARE_DYNAMIC_CLASS(CStartDoc);
};
