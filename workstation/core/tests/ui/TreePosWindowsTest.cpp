/*
 * Restores a dialog's place from a file in three states: not yet written, holding a place on the
 * screen, and holding one far outside it.
 */
#include "workstation/core/ui/TreePosWindows.h"

#include "platform/tests/TempFolder.h"

#include <wx/dialog.h>

#include <gtest/gtest.h>

TEST(TreePosWindows, SavedPlaceComesBackAndAnOffScreenOneIsMovedOn)
{
    TempFolder folder;
    const std::string path = folder / "EcgTreepos.dat";
    auto* dialog = new wxDialog(nullptr, wxID_ANY, "terms", wxPoint(100, 80), wxSize(300, 200));
    ASSERT_FALSE(DisplayWorkAreas().empty());
    EXPECT_FALSE(RestoreWindowTreePos(path, dialog)); // nothing saved yet

    // The numbers are left, top, right and bottom: 520 - 200 gives the width 320, 400 - 150 the
    // height 250.
    ASSERT_TRUE(SaveTreePos(path, {200, 150, 520, 400}));
    ASSERT_TRUE(RestoreWindowTreePos(path, dialog));
    EXPECT_EQ(dialog->GetPosition(), wxPoint(200, 150));
    EXPECT_EQ(dialog->GetSize(), wxSize(320, 250));

    // Saved on a display that is no longer there.
    ASSERT_TRUE(SaveTreePos(path, {5000, 3000, 5320, 3250}));
    ASSERT_TRUE(RestoreWindowTreePos(path, dialog));
    const ScreenRect screen = DisplayWorkAreas().front();
    const wxRect placed(dialog->GetPosition(), dialog->GetSize());
    // GetRight is the last column inside the rectangle, so 1 is added to compare it with the
    // screen's exclusive edge.
    EXPECT_LE(placed.GetRight() + 1, screen.right);
    EXPECT_LE(placed.GetBottom() + 1, screen.bottom);
    EXPECT_GE(placed.x, screen.left);
    dialog->Destroy();
}
