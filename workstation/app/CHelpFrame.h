#pragma once

// The help window: the program's help file (HTML, shipped in the program
// folder under the name the language gives) shown inside the program, so
// Help needs no outside viewer. One window at a time; Help brings an open
// one to the front. The page's lines break between Chinese characters too
// (workstation/core/HtmlLineBreaks.h), so it keeps to the window's width.

#include <wx/frame.h>

#include <string>

class wxHtmlWindow;

class CHelpFrame : public wxFrame {
public:
    // `title`: the help window's title (IDS_TXT_322).
    CHelpFrame(wxWindow* parent, const wxString& title);

    // Shows the file (UTF-8), read through the program files' door. Results:
    // false when it cannot be read or shown (`why`, when given, says why
    // it cannot be read).
    bool LoadHelpFile(const std::string& path, std::string* why = nullptr);
    wxHtmlWindow* GetPage() const { return m_page; }

private:
    wxHtmlWindow* m_page = nullptr;
};
