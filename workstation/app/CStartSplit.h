#pragma once

// The start page frame: the outlook bar of task items on the left, the
// case list box and the module toolbar at the top, the start view on the
// right. Choosing a case in the list makes it the program's current case.
// CQuillon2App::m_startFrame points at it while it exists.

#include "workstation/core/ui/DocTemplates.h"
#include "workstation/core/ui/UserMessageEvent.h"

#include <wx/docmdi.h>

#include <string>
#include <vector>

class CEcgView;
class COutlookBar;
class CCaseListBox;
class wxSplitterWindow;
class wxStaticText;
class wxToolBar;

class CStartSplit : public wxDocMDIChildFrame {
public:
    // The outlook-bar items, in order.
    enum Item : int {
        kItemNewPatient = 0,
        kItemCaseDownload = 1,
        kItemDatabase = 2,
        kItemQuickPrint = 3,
        kItemSettings = 4,
        kItemLeadsPlacement = 5,
        kItemHelp = 6,
        kItemExit = 7,
    };

    CStartSplit(wxDocument* doc, CEcgView* view, wxDocMDIParentFrame* parent);
    ~CStartSplit() override;

    // Refills the case list from the case table and settles the current case.
    void RefreshCaseList();
    // Selects the list item of the current case. Results: its index; -1 when it is not listed.
    int SelectCurrentCase();
    // Re-reads the texts of the toolbar, the rebar bands and the outlook bar.
    void RetranslateToolbar();
    void RetranslateOutbar();
    void OpenQuickPrint();
    void OpenCaseDownload();

    // Makes the listed case at `index` current, as choosing it does.
    void ChooseCase(int index);

    CCaseListBox* GetCaseList() const { return m_caseList; }
    const std::vector<std::string>& ListedCaseIds() const { return m_listedIds; }
    COutlookBar* GetOutlookBar() const { return m_outbar; }
    wxToolBar* GetToolBar() const { return m_toolbar; }
    CEcgView* GetStartView() const { return m_view; }

    wxDialog* m_pQuickPrint = nullptr;

private:
    void CreateClient();
    void CreateToolbar();
    void CreateOutbar();
    void EmptyCaseList();
    void UpdateDoctorSignPath();

    void OnOutbarNotify(CUserMessageEvent& event);
    void OnShowCaseInfo(CUserMessageEvent& event);
    void OnShowHelp(CUserMessageEvent& event);
    void OnCaseChosen(wxCommandEvent& event);
    void OnMenuItem(wxCommandEvent& event);

    CEcgView* m_view = nullptr;
    wxSplitterWindow* m_splitter = nullptr;
    COutlookBar* m_outbar = nullptr;
    wxStaticText* m_caseBandCaption = nullptr;
    wxStaticText* m_toolBandCaption = nullptr;
    CCaseListBox* m_caseList = nullptr;
    wxToolBar* m_toolbar = nullptr;
    std::vector<std::string> m_listedIds;
};

// The frame factory of the start page's template.
wxDocMDIChildFrame* CreateStartSplit(wxDocument* doc, wxView* view, wxDocMDIParentFrame* parent);
