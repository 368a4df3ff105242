#pragma once

// When each command of the Express Task menu is offered. The menu's update
// and the commands that other windows start without the menu (the start
// page's task items, the case manager's Resample) read this one table.

// The program's state as the rules read it.
struct ExpressTaskState {
    bool acquisitionOpen = false; // a live-acquisition document exists
    bool startPageOpen = false;   // the start page frame exists
    bool caseWindowOpen = false;  // a review or module window holds a case open
    bool autoImport = false;      // case folders are imported automatically
};

// The commands of the menu, by their command numbers.
enum ExpressTaskCommand : int {
    kTaskNewPatient = 57600,
    kTaskCaseDownload = 40217,
    kTaskDatabaseManagement = 40072,
    kTaskQuickPrint = 40079,
    kTaskSystemSettings = 40073,
    kTaskLeadsPlacement = 40074,
    kTaskChangeCaseInfo = 40206,
    kTaskSimilarCases = 40228,
    kTaskImport = 40196,
    kTaskExit = 57665,
};

// Results: true when `command` is offered in `state`; false for a number
// that is not a command of the menu.
bool IsExpressTaskEnabled(int command, const ExpressTaskState& state);
