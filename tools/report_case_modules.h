#pragma once

// report_case's pages of the analysis modules (report_case_modules.cpp).

#include <string>

struct ModulePageOptions {
    int leads = 12; // the Wilson modules' lead count
    bool b5 = false;
    int dpi = 300;
};

// Results: true when KIND names a module page kind.
bool IsModulePageKind(const std::string& kind);

// Draws the kind's page into out (.pdf: every page; .png/.bmp: the first).
// Results: the exit status (0 written, 2 unreadable or unwritable, 3 a
// page not in this version).
int RenderModulePage(const std::string& folder, const std::string& kind, const std::string& out, bool picture,
                     const ModulePageOptions& options);
