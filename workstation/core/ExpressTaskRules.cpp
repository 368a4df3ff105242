#include "workstation/core/ExpressTaskRules.h"

bool IsExpressTaskEnabled(int command, const ExpressTaskState& state)
{
    switch (command) {
    case kTaskNewPatient:
    case kTaskExit:
        return !state.acquisitionOpen;
    // The start page runs these; while a module or a recording has taken
    // its place there is nothing to run them. A start page shown beside a
    // window that holds a case would let them delete or replace it.
    case kTaskCaseDownload:
    case kTaskDatabaseManagement:
    case kTaskQuickPrint:
    case kTaskSystemSettings:
    case kTaskLeadsPlacement:
        return state.startPageOpen && !state.caseWindowOpen && !state.acquisitionOpen;
    // An import would number its cases beside the recording's.
    case kTaskImport:
        return !state.autoImport && !state.acquisitionOpen;
    // No action; the menu drops them before it shows.
    case kTaskChangeCaseInfo:
    case kTaskSimilarCases:
    default:
        return false;
    }
}
