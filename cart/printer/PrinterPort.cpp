/*
 * Defines the print side's board flag, initially 0, and shows the placement screen through
 * ShowPlaceholderScreen.
 */
#include "cart/printer/PrinterPort.h"

#include "cart/base/PlaceholderScreen.h"
#include "cart/base/UiTextTable.h"

std::atomic<int> g_PrintBoardIsAds1298 {0};

int ShowPlacementDialog(HWND owner)
{
    return ShowPlaceholderScreen(owner, UiText(TextGroup::MainMenu, "Figure"), 513, 65, 491, 530);
}
