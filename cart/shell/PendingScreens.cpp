/*
 * Opens the same placeholder page for six menu entries; the functions differ only in the text they
 * look up, and each returns the placeholder's result unchanged. The position and size are repeated
 * in every call, so a new page size has to be set in all six.
 */
#include "cart/shell/PendingScreens.h"

#include "cart/base/PlaceholderScreen.h"
#include "cart/base/UiTextTable.h"

int ShowDateTimeDialog(HWND owner)
{
    return ShowPlaceholderScreen(owner, UiText(TextGroup::DateTime, "Date And Time"), 0, 0, 1009, 600);
}

int ShowSystemDialog(HWND owner)
{
    return ShowPlaceholderScreen(owner, UiText(TextGroup::SystemSetup, "System Setup"), 0, 0, 1009, 600);
}

int ShowEcgDispDialog(HWND owner)
{
    return ShowPlaceholderScreen(owner, UiText(TextGroup::SampleSetup, "Sample Setup"), 0, 0, 1009, 600);
}

int ShowAnalyzeDialog(HWND owner)
{
    return ShowPlaceholderScreen(owner, UiText(TextGroup::AnalysisSetup, "Analysis Setup"), 0, 0, 1009, 600);
}

int ShowPrintDialog(HWND owner)
{
    return ShowPlaceholderScreen(owner, UiText(TextGroup::PrintSetup, "Print Setup"), 0, 0, 1009, 600);
}

int ShowAboutDialog(HWND owner)
{
    return ShowPlaceholderScreen(owner, UiText(TextGroup::MainMenu, "About"), 0, 0, 1009, 600);
}
