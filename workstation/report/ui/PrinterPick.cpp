/*
 * Lets the user pick an installed printer from a list, with texts in the program's language, and
 * writes the caller's string only when the choice is confirmed.
 */
#include "workstation/report/ui/PrinterPick.h"

#include "workstation/core/CLanguage.h"
#include "workstation/report/PrinterQueue.h"

#include <wx/choicdlg.h>
#include <wx/msgdlg.h>

#include <algorithm>

namespace {

wxString Text(const char* key, const char* english)
{
    // A key without a text falls back to the English wording.
    const std::string text = g_language.GetString(key);
    return wxString::FromUTF8(text.empty() ? english : text);
}

} // namespace

bool ChooseReportPrinter(wxWindow* parent, std::string& printer)
{
    const std::vector<std::string> printers = ListPrinters();
    if (printers.empty()) {
        wxMessageBox(Text("IDS_NOPRINT", "No printer is installed."), "Corvella", wxOK | wxICON_INFORMATION, parent);
        return false;
    }
    std::string first = printer;
    if (first.empty())
        DefaultPrinterName(first);
    wxArrayString names;
    for (const std::string& name : printers)
        names.Add(wxString::FromUTF8(name));
    // A printer that is no longer installed is not found here, and the list then starts at its
    // first entry.
    const auto at = std::find(printers.begin(), printers.end(), first);
    wxSingleChoiceDialog dialog(parent, Text("IDS_TXT_CHOOSEPRINTER", "Choose the printer for this report:"),
                                Text("IDS_TXT_PRINT", "Print"), names);
    dialog.SetSelection(at != printers.end() ? static_cast<int>(at - printers.begin()) : 0);
    if (dialog.ShowModal() != wxID_OK)
        return false;
    // The list was filled in the order of printers, so the selection indexes it directly; the
    // maximum turns wxNOT_FOUND (-1) into 0.
    printer = printers[static_cast<size_t>(std::max(0, dialog.GetSelection()))];
    return true;
}
