#pragma once

// The printer choice of "Select printer when print" (SelectPrinter): before
// a report goes to paper the user picks one of the installed printers, the
// report printer of the settings chosen at first.

#include <string>

class wxWindow;

// Results: true with the chosen printer in `printer` (which comes in as the
// one chosen at first; empty: the default printer); false when the user
// cancels or no printer is installed (a message says so): nothing is
// printed then.
bool ChooseReportPrinter(wxWindow* parent, std::string& printer);
