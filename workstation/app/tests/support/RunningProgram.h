#pragma once

// The whole program started on a trial program folder (TrialProgramFolder.h)
// in the language given, driven by paced steps and ended with Exit.

#include "platform/ProgramFolder.h"
#include "workstation/app/COutlookBar.h"
#include "workstation/app/CStartSplit.h"
#include "workstation/app/CorvellaProgram.h"
#include "workstation/app/tests/support/PacedSteps.h"
#include "workstation/app/tests/support/TrialProgramFolder.h"
#include "workstation/app/tests/support/WorkstationStart.h"

#include <wx/init.h>

#include <gtest/gtest.h>

#include <string>

// The program started on a program folder of the language given.
struct RunningProgram {
    explicit RunningProgram(const std::string& language) : program(language)
    {
        started = EnterWorkstation<CCorvellaProgram>(program.Dir(), program.Config()) && wxGetApp().CallOnInit() &&
                  wxGetApp().GetMainFrame() != nullptr && wxGetApp().m_startFrame != nullptr;
    }
    // Runs the steps, ending with Exit, in the program's event loop.
    void Run(Steps steps)
    {
        CQuillon2App& app = wxGetApp();
        steps.push_back(Do([&app] {
            ASSERT_NE(app.m_startFrame, nullptr);
            app.m_startFrame->GetOutlookBar()->ClickItem(CStartSplit::kItemExit);
        }));
        RunProgramSteps(std::move(steps), 300);
    }

    TrialProgramFolder program;
    bool started = false;
};
