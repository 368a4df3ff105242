#pragma once

// Helpers of the report window tests: screenshots into the build's
// test-artifacts folder and the program's English texts.

#include "workstation/core/CLanguage.h"

#include <filesystem>
#include <string>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/utils.h>
#include <wx/window.h>

inline void SaveShot(wxWindow* window, const std::string& name)
{
    const std::string folder = std::string(PROGRAM_DIR) + "/../test-artifacts";
    std::filesystem::create_directories(folder);
    window->Refresh();
    window->Update();
    for (int i = 0; i < 30; ++i) {
        wxTheApp->ProcessIdle();
        wxYield();
        wxMilliSleep(10);
    }
    const wxRect rect = window->GetScreenRect();
    wxBitmap bitmap(rect.width, rect.height, 24);
    {
        wxScreenDC screen;
        wxMemoryDC memory(bitmap);
        memory.Blit(0, 0, rect.width, rect.height, &screen, rect.x, rect.y);
    }
    bitmap.ConvertToImage().SaveFile(wxString::FromUTF8(folder + "/" + name), wxBITMAP_TYPE_PNG);
}

// The program's language texts for the dialogs' labels, for one test.
class EnglishTexts {
public:
    EnglishTexts()
    {
        m_savedDir = g_languageDir;
        g_languageDir = std::string(PROGRAM_DIR) + "/Language";
        g_language.Load("English");
    }
    ~EnglishTexts()
    {
        g_languageDir = m_savedDir;
        g_language.Load("");
    }

private:
    std::string m_savedDir;
};
