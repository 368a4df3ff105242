// The start page's own windows without the application around them: the
// outlook bar.
#include "workstation/app/COutlookBar.h"
#include "workstation/core/ui/UserMessageEvent.h"

#include <wx/app.h>
#include <wx/frame.h>

#include <gtest/gtest.h>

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
