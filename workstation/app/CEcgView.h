#pragma once

// The start view: the right-hand pane of the start page. It shows the
// program picture MainPic.jpg or, with the setting MainBmp 0, the details
// of the current case in a two-column list. Texts from language section
// IDD_ECGDLG and the keys of the rows.

#include "workstation/core/ui/CPictureImage.h"
#include "workstation/core/ui/DocTemplates.h"

#include <wx/listctrl.h>
#include <wx/panel.h>

#include <memory>

struct CASE_INFO;
class wxImageList;

class CEcgView : public CFramedView {
public:
    CEcgView();
    ~CEcgView() override;

    // Makes the view's window in `parent` (the frame's splitter pane).
    wxWindow* CreateViewWindow(wxWindow* parent);
    wxWindow* GetViewWindow() const { return m_window; }
    wxListCtrl* GetDetailsList() const { return m_list; }

    void OnInitialUpdate() override;
    bool OnClose(bool deleteWindow) override;

    // Non-zero: hide the list so the picture shows; zero: show the list.
    void ShowPicture(int show);
    // Fills the values of the 26 rows and the custom captions from a case.
    void ShowCaseInfo(const CASE_INFO& record);
    // Renews the headings and captions after a language or settings change.
    void InitCaseInfoList();
    // Titles the page (its document and its frame's tab) in the current
    // language.
    void ShowPageTitle();
    // The end of a print job started by the quick-print dialog.
    void OnEndPrinting();

    bool IsPictureLoaded() const { return m_pictureLoaded; }
    bool IsListShown() const;

private:
    void BuildCaseInfoList();
    void OnPaintWindow();
    void DrawPictureTexts(wxDC& dc, const wxSize& size);
    void OnSizeWindow();

    CPictureImage m_picture;
    bool m_pictureLoaded = false;
    wxPanel* m_window = nullptr;
    wxListCtrl* m_list = nullptr;
    std::unique_ptr<wxImageList> m_rowIcons;
    int m_columnsWidth = 0; // list width the columns were last sized for

    wxDECLARE_DYNAMIC_CLASS(CEcgView);
};
