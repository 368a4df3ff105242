/*
 * Puts interface texts on windows and menus by walking them in order and building a section key
 * from each position, so the order of children or items decides which text each one gets. The
 * dialog and menu functions share one lookup helper, and menu bars and popup menus end in the same
 * recursive walk over sub-menus. The button functions at the end look texts up by fixed names
 * instead and leave a button's label alone when its text is empty.
 */
#include "workstation/core/ui/LanguageWindows.h"

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/stockitem.h>
#include <wx/toplevel.h>
#include <wx/window.h>

namespace {

constexpr const char* kMainMenuSection = "IDR_MAINFRAME_DAVA";

wxString TextOf(const CLanguage& language, const std::string& section, const std::string& key)
{
    std::string text;
    language.Lookup(section, key, text);
    return wxString::FromUTF8(text);
}

void TranslateMenuLevel(wxMenu* menu, const std::string& section, const std::string& prefix, const CLanguage& language)
{
    // The index counts every position, skipped ones included, because it goes into the key. With a
    // separator at position 1, the items around it use 0 and 2.
    const int count = static_cast<int>(menu->GetMenuItemCount());
    for (int i = 0; i < count; ++i) {
        wxMenuItem* item = menu->FindItemByPosition(static_cast<size_t>(i));
        // An item with id 0 is passed over unless it opens a sub-menu, which still needs its label
        // and the descent below.
        if (item == nullptr || item->IsSeparator() || (item->GetId() == 0 && !item->IsSubMenu()))
            continue;
        item->SetItemLabel(TextOf(language, section, CLanguage::MenuItemKey(prefix, i)));
        if (wxMenu* popup = item->GetSubMenu())
            TranslateMenuLevel(popup, section, CLanguage::MenuPopupPrefix(prefix, i), language);
    }
}

} // namespace

bool TranslateDialog(wxWindow* window, const std::string& section, const CLanguage& language)
{
    if (window == nullptr)
        return false;
    const wxString caption = TextOf(language, section, CLanguage::kCaptionKey);
    if (auto* frame = dynamic_cast<wxTopLevelWindow*>(window))
        frame->SetTitle(caption);
    else
        window->SetLabel(caption);
    int n = 0;
    for (wxWindow* child : window->GetChildren()) {
        // The skip comes before the increment, so a skipped window leaves no gap: a button, a
        // CControlPart and a label take IDC0, no key and IDC1.
        if (child->IsTopLevel() || dynamic_cast<const CControlPart*>(child) != nullptr)
            continue;
        child->SetLabel(TextOf(language, section, CLanguage::ControlKey(n)));
        ++n;
    }
    return true;
}

bool TranslateMenu(wxMenuBar* menuBar, const std::string& section, const CLanguage& language)
{
    if (menuBar == nullptr)
        return false;
    const std::string prefix = CLanguage::kMenuBarPrefix;
    const int count = static_cast<int>(menuBar->GetMenuCount());
    for (int i = 0; i < count; ++i) {
        menuBar->SetMenuLabel(static_cast<size_t>(i), TextOf(language, section, CLanguage::MenuItemKey(prefix, i)));
        TranslateMenuLevel(menuBar->GetMenu(static_cast<size_t>(i)), section, CLanguage::MenuPopupPrefix(prefix, i),
                           language);
    }
    return true;
}

bool TranslateMenu(wxMenu* menu, const std::string& section, const CLanguage& language)
{
    if (menu == nullptr)
        return false;
    TranslateMenuLevel(menu, section, CLanguage::kMenuBarPrefix, language);
    return true;
}

void TranslateMainMenuBar(wxMenuBar* menuBar, std::initializer_list<int> commandsWithoutEffect,
                          const CLanguage& language)
{
    if (menuBar == nullptr)
        return;
    // Removed by command rather than by position, so that a second run does
    // not take away the items that have moved up.
    if (menuBar->GetMenuCount() > 0) {
        // Removal has to come before the translation, since the keys follow the positions that
        // remain: once item 3 is gone, the former item 4 is labelled with the key for 3.
        wxMenu* first = menuBar->GetMenu(0);
        for (int id : commandsWithoutEffect) {
            if (wxMenuItem* item = first->FindChildItem(id))
                first->Destroy(item);
        }
    }
    TranslateMenu(menuBar, kMainMenuSection, language);
    menuBar->Refresh();
}

void TranslateStockButtons(wxWindow* window, const CLanguage& language)
{
    if (window == nullptr)
        return;
    static const struct {
        int id;
        const char* key;
    } kStock[] = {{wxID_OK, "IDS_BTN_OK"}, {wxID_CANCEL, "IDS_TXT_CANCEL"}};
    for (wxWindow* child : window->GetChildren()) {
        if (child->IsTopLevel())
            continue;
        if (auto* button = dynamic_cast<wxButton*>(child)) {
            for (const auto& stock : kStock) {
                const std::string text = language.GetString(stock.key);
                // The label is compared without its mnemonic and accelerator codes. A button that
                // has its new text no longer matches unless both texts are equal, so repeated
                // calls do no harm.
                if (button->GetId() == stock.id && !text.empty() &&
                    wxStripMenuCodes(button->GetLabel()) == wxGetStockLabel(stock.id, wxSTOCK_NOFLAGS))
                    button->SetLabel(wxString::FromUTF8(text));
            }
        }
        // Descends into every child that is not a top-level window, so buttons inside nested
        // panels are reached too.
        TranslateStockButtons(child, language);
    }
}

void TranslateMessageBoxButtons(wxMessageDialogBase& box, const CLanguage& language)
{
    if (box.HasCustomLabels())
        return;
    const auto text = [&language](const char* key) { return wxString::FromUTF8(language.GetString(key)); };
    const wxString ok = text("IDS_BTN_OK"), cancel = text("IDS_TXT_CANCEL");
    const wxString yes = text("IDS_TXT_YES"), no = text("IDS_TXT_NO");
    const long style = box.GetMessageDialogStyle();
    const bool withCancel = (style & wxCANCEL) != 0 && !cancel.empty();
    if ((style & wxYES_NO) != 0) {
        // Yes and No are set as a pair; if either text is missing, the box keeps all its labels,
        // Cancel included.
        if (yes.empty() || no.empty())
            return;
        if (withCancel)
            box.SetYesNoCancelLabels(yes, no, cancel);
        else
            box.SetYesNoLabels(yes, no);
    } else if (!ok.empty()) {
        // Without a Cancel text only OK is replaced, even when the box also shows Cancel.
        if (withCancel)
            box.SetOKCancelLabels(ok, cancel);
        else
            box.SetOKLabel(ok);
    }
}
