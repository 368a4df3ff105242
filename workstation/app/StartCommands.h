#pragma once

// Command ids of the start page and of the application's module commands
// (wx ids from the program's command numbers, CommandIds.h).

#include "workstation/core/ui/CommandIds.h"

constexpr int ID_CASE_DOWNLOAD = CommandId(40217);
constexpr int ID_DATABASE_MANAGEMENT = CommandId(40072);
constexpr int ID_QUICK_PRINT = CommandId(40079);
constexpr int ID_SYSTEM_SETTINGS = CommandId(40073);
constexpr int ID_LEADS_PLACEMENT = CommandId(40074);

constexpr int ID_REANALYSE = CommandId(32793);
constexpr int ID_IMPORT = CommandId(40196);
// Module commands 40180 .. 40195; module index = number - 40180 (40192 ..
// 40195 stand for 40180, 40189, 40190 and 40191).
constexpr int kFirstModuleNumber = 40180;
constexpr int kLastModuleNumber = 40195;
constexpr int ModuleCommand(int number)
{
    return CommandId(number);
}
