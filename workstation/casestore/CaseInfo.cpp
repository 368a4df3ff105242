/*
 * Builds an empty case record, stamped with the local time.
 */
#include "workstation/casestore/CaseInfo.h"

CASE_INFO::CASE_INFO() : CasePace("0")
{
    GetLocalTime(CheckTime);
}
