#include "workstation/app/CHelpFrame.h"

#include "workstation/core/HtmlLineBreaks.h"
#include "workstation/core/ProgramFiles.h"

#include <wx/display.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/html/htmlcell.h>
#include <wx/html/htmlwin.h>
#include <wx/html/winpars.h>
#include <wx/sizer.h>

#include <algorithm>
#include <iterator>

namespace {

// <wbr>: a place where a line may break inside a word. The page's renderer
// breaks only at blanks; an empty word lets it break there without a gap.
class CLineBreakTag : public wxHtmlWinTagHandler {
public:
    wxString GetSupportedTags() override { return "WBR"; }
    bool HandleTag(const wxHtmlTag&) override
    {
        m_WParser->GetContainer()->InsertCell(new wxHtmlWordCell(wxEmptyString, *m_WParser->GetDC()));
        return false;
    }
};

} // namespace

CHelpFrame::CHelpFrame(wxWindow* parent, const wxString& title)
    : wxFrame(parent, wxID_ANY, title, wxDefaultPosition, wxDefaultSize, wxDEFAULT_FRAME_STYLE)
{
    m_page = new wxHtmlWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxHW_SCROLLBAR_AUTO);
    // The page's parser owns its handlers.
    m_page->GetParser()->AddTagHandler(new CLineBreakTag);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_page, 1, wxEXPAND);
    SetSizer(sizer);
    // Most of the screen, never more than it.
    const wxRect area = wxDisplay(parent != nullptr ? wxDisplay::GetFromWindow(parent) : 0).GetClientArea();
    SetSize(std::min(area.width, std::max(640, area.width * 3 / 4)), std::min(area.height, area.height * 9 / 10));
    CentreOnScreen();
}

bool CHelpFrame::LoadHelpFile(const std::string& path, std::string* why)
{
    std::string html;
    if (ReadProgramFile(ProgramFileKind::Help, path, html, why) != FileReadResult::Ok)
        return false;
    // Links and pictures of the page are found beside its file.
    if (wxFileSystem* files = m_page->GetParser()->GetFS())
        files->ChangePathTo(wxFileName(wxString::FromUTF8(path)).GetFullPath());
    return m_page->SetPage(wxString::FromUTF8(MarkHtmlLineBreaks(html)));
}
