// The start page's own windows without the application around them: the
// outlook bar and the case list control.
#include "workstation/app/CCaseListCtrl.h"
#include "workstation/app/COutlookBar.h"
#include "workstation/core/ui/UserMessageEvent.h"

#include "platform/RegistryStore.h"
#include "platform/tests/TempFolder.h"
#include "workstation/core/tests/support/TestLanguage.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

TEST(OutlookBar, ClickSendsTheItemIndexToTheOwner)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bar", wxDefaultPosition, wxSize(200, 700));
    auto* bar = new COutlookBar(frame, wxID_ANY);
    bar->SetSize(0, 0, 200, 700);
    wxEvtHandler owner;
    std::vector<std::pair<std::intptr_t, std::intptr_t>> received;
    owner.Bind(
        EVT_USER_MESSAGE, [&](CUserMessageEvent& event) { received.emplace_back(event.WParam(), event.LParam()); },
        WM_OUTBAR_NOTIFY);
    bar->SetOwner(&owner);
    for (int i = 0; i < 8; ++i)
        bar->AddItem(wxString::Format("item %d", i), wxBitmap(32, 32));
    bar->ClickItem(5);
    bar->ClickItem(8); // no such item
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], (std::pair<std::intptr_t, std::intptr_t> {1, 5}));
    EXPECT_EQ(bar->HitTest(bar->GetItemRect(3).GetPosition() + wxPoint(100, 20)), 3);
    EXPECT_EQ(bar->HitTest(wxPoint(100, 2)), -1); // the folder caption
    bar->SetItemCaption(2, "renamed");
    EXPECT_EQ(bar->GetItemCaption(2), "renamed");
    frame->Destroy();
}

// A bar shorter than its items tightens its spacing, then scrolls, and
// shows with arrows that more items lie beyond; an arrow scrolls by an item.
TEST(OutlookBar, ShortBarTightensThenScrollsWithArrows)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bar", wxDefaultPosition, wxSize(200, 700));
    auto* bar = new COutlookBar(frame, wxID_ANY);
    for (int i = 0; i < 8; ++i)
        bar->AddItem(wxString::Format("item %d", i), wxBitmap(32, 32));
    bar->SetSize(0, 0, 200, 700);
    EXPECT_FALSE(bar->IsCompact());
    EXPECT_FALSE(bar->MoreBelow());
    const int roomy = bar->GetItemRect(1).y - bar->GetItemRect(0).y;

    bar->SetSize(0, 0, 200, 300);
    EXPECT_TRUE(bar->IsCompact());
    EXPECT_LT(bar->GetItemRect(1).y - bar->GetItemRect(0).y, roomy);
    EXPECT_FALSE(bar->MoreAbove());
    ASSERT_TRUE(bar->MoreBelow());
    // The down arrow sits at the bottom right corner and scrolls one item.
    wxMouseEvent click(wxEVT_LEFT_UP);
    click.SetPosition(wxPoint(bar->GetClientSize().x - 12, bar->GetClientSize().y - 8));
    bar->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(bar->MoreAbove());
    EXPECT_GE(bar->CalcUnscrolledPosition(wxPoint(0, 0)).y, bar->GetItemRect(1).y - bar->GetItemRect(0).y - 12);
    bar->ScrollToItem(7);
    EXPECT_FALSE(bar->MoreBelow());
    frame->Destroy();
}

class CaseListCtrlTest : public ::testing::Test {
protected:
    CaseListCtrlTest()
    {
        for (int i = 0; i < kCaseListFieldCount; ++i)
            m_titles[i] = "Field " + std::to_string(i);
        m_frame = new wxFrame(nullptr, wxID_ANY, "cases", wxDefaultPosition, wxSize(800, 400));
        m_frame->Bind(
            EVT_USER_MESSAGE, [this](CUserMessageEvent&) { ++m_reloads; }, WM_CASELIST_COLUMNS);
    }
    // The lists save into the store when they go, so they go before it does.
    ~CaseListCtrlTest() override { delete m_frame; }

    TempFolder m_languageFolder;
    TestLanguage m_language {m_languageFolder, [] {
                                 std::string text = "[IDR_LIST_SEL_COLUMN]\n";
                                 for (int i = 0; i < kCaseListFieldCount; ++i)
                                     text += "IDM" + std::to_string(i) + "=Column " + std::to_string(i) + "\n";
                                 return text;
                             }()};

    CCaseListCtrl* MakeList()
    {
        auto* list = new CCaseListCtrl(m_frame, wxID_ANY, m_store);
        list->m_fieldTitles = m_titles;
        return list;
    }
    static CCaseListCtrl::Row Row(const std::string& sn, const std::string& name)
    {
        CCaseListCtrl::Row row;
        row[0] = sn;
        row[1] = name;
        return row;
    }

    TempFolder m_folder;
    CRegistryStore m_store {m_folder.Path()};
    std::string m_titles[kCaseListFieldCount];
    wxFrame* m_frame = nullptr;
    int m_reloads = 0;
};

TEST_F(CaseListCtrlTest, RowsSortByTheClickedColumnBothWays)
{
    CCaseListCtrl* list = MakeList();
    list->InsertFieldColumn(0, "SN", wxLIST_FORMAT_LEFT, 60, 0);
    list->InsertFieldColumn(1, "Name", wxLIST_FORMAT_LEFT, 60, 1);
    list->SetRows({Row("9", "b"), Row("10", "c"), Row("11", "a")});
    EXPECT_EQ(list->GetItemText(0, 1), "b");
    list->SortByColumn(1); // a new column sorts ascending
    EXPECT_EQ(list->GetItemText(0, 1), "a");
    EXPECT_EQ(list->GetSortIndicator(), 1);
    EXPECT_TRUE(list->IsAscendingSortIndicator());
    list->SortByColumn(1);
    EXPECT_EQ(list->GetItemText(0, 1), "c");
    EXPECT_FALSE(list->IsAscendingSortIndicator());
    list->SortByColumn(0); // as text: "10" before "11" before "9"
    EXPECT_EQ(list->GetItemText(0, 0), "10");
    EXPECT_EQ(list->GetItemText(2, 0), "9");
    list->ClearSortMarks();
    EXPECT_EQ(list->GetSortIndicator(), -1);
}

TEST_F(CaseListCtrlTest, ChooserSwitchesColumnsAndKeepsTheirWidths)
{
    CCaseListCtrl* list = MakeList();
    list->InsertFieldColumn(0, "SN", wxLIST_FORMAT_LEFT, 60, 0);
    list->InsertFieldColumn(1, "Name", wxLIST_FORMAT_LEFT, 60, 1);
    list->OnChooseColumn(CCaseListCtrl::ChooserCommand(5));
    EXPECT_EQ(list->FindFieldColumn(5), 2);
    EXPECT_EQ(list->GetColumnWidth(2), kDefaultColumnWidth_px);
    list->SetColumnWidth(2, 137);
    list->OnChooseColumn(CCaseListCtrl::ChooserCommand(5)); // off: its width is kept
    EXPECT_EQ(list->FindFieldColumn(5), -1);
    list->OnChooseColumn(CCaseListCtrl::ChooserCommand(5)); // on again at that width
    EXPECT_EQ(list->GetColumnWidth(list->FindFieldColumn(5)), 137);
    list->OnChooseColumn(CCaseListCtrl::ChooserCommand(1)); // "Name" cannot be switched off
    EXPECT_EQ(list->FindFieldColumn(1), 1);
    wxTheApp->ProcessPendingEvents();
    EXPECT_EQ(m_reloads, 3);

    std::unique_ptr<wxMenu> menu(list->CreateColumnMenu());
    EXPECT_TRUE(menu->IsChecked(CCaseListCtrl::ChooserCommand(5)));
    EXPECT_FALSE(menu->IsChecked(CCaseListCtrl::ChooserCommand(6)));
    EXPECT_FALSE(menu->IsEnabled(CCaseListCtrl::ChooserCommand(20)));
    EXPECT_TRUE(menu->IsEnabled(CCaseListCtrl::ChooserCommand(19)));
}

TEST_F(CaseListCtrlTest, LayoutComesBackAfterTheWindowIsReopened)
{
    CCaseListCtrl* list = MakeList();
    for (int field : {0, 1, 18, 20})
        list->InsertFieldColumn(list->Columns().Count(), "x", wxLIST_FORMAT_LEFT, 70 + field, field);
    list->Destroy(); // saves widths and layout

    CCaseListCtrl* reopened = MakeList();
    EXPECT_EQ(reopened->LoadColumnLayout(m_titles), 4);
    int fields[kCaseListFieldCount];
    reopened->GetColumnFields(fields);
    EXPECT_EQ(std::vector<int>(fields, fields + 5), (std::vector<int> {0, 1, 18, 20, -1}));
    EXPECT_EQ(reopened->GetColumnWidth(2), 88);
    wxListItem heading;
    heading.SetMask(wxLIST_MASK_TEXT);
    reopened->GetColumn(2, heading);
    EXPECT_EQ(heading.GetText(), "Field 18");
}
