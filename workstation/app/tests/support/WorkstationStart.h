#pragma once

// The workstation's application object started in a test program on a
// program folder of its own (and its own registry store), as the program
// starts it; the test then joins the windows it needs and runs OnInit.

#include "platform/ProgramFolder.h"
#include "platform/RegistryStore.h"
#include "workstation/app/CQuillon2App.h"
#include "workstation/app/tests/support/PacedSteps.h"

#include <wx/init.h>

#include <gtest/gtest.h>

#include <string>

// `Program` is the application class (the workstation's own by default, or
// one with more windows joined in). Results: false when the class library
// cannot start (no display).
template <class Program = CQuillon2App>
bool EnterWorkstation(const std::string& programDir, const std::string& registryFolder)
{
    SetProgramFolder(programDir);
    CRegistryStore::Instance().SetFolder(registryFolder);
    wxApp::SetInstance(new Program);
    static char name[] = "Corvella";
    static char* args[] = {name, nullptr};
    int argc = 1;
    return wxEntryStart(argc, args);
}

// Runs `steps`, `pauseMs` apart, in the started program's event loop; the
// last of them ends the program as Exit does. Then shuts the program down.
inline void RunProgramSteps(Steps steps, int pauseMs)
{
    CQuillon2App& app = wxGetApp();
    PacedSteps script(std::move(steps), pauseMs);
    script.Start();
    app.OnRun();
    EXPECT_EQ(app.GetMainFrame(), nullptr) << "the program did not end";
    app.OnExit();
    wxEntryCleanup();
    SetProgramFolder("");
}
