#pragma once

// A page of the system-settings dialog built from a list of items, each
// bound to a field of the settings copy. Load and Save walk the same list,
// so a page never copies its fields by hand. Pages with lists or pictures
// derive from it and add their own controls below the items.
//
// Texts: the page's language section, key "IDC<n>" for item n; a missing
// key keeps the English text of the item.

#include "workstation/settings/CSettingsCopy.h"

#include <wx/panel.h>

#include <string>
#include <vector>

class wxFlexGridSizer;
class wxSizer;

struct PageItem {
    enum class Kind {
        Group,    // a heading
        Text,     // text field
        Password, // hidden text
        Digits,   // text field that takes digits only
        Check,    // 0/1
        Choice,   // index into choices
        Radio,    // index into choices, one radio button each
        Colour,   // colour picker (0x00BBGGRR)
        Folder,   // folder path with a browse button
        File,     // file path with a browse button
        ReadOnly, // text shown only
        Number,   // a number typed as text; the dialog checks it
        Named,    // a text chosen from choices (no entry when none matches)
    };
    Kind kind;
    std::string field; // settings-copy field; empty for a heading
    std::string label; // English text
    std::vector<std::string> choices = {};
    int maxLength = 0;
    // Check-box fields that must all be ticked for this item to be usable.
    std::vector<std::string> enabledBy = {};
};

class CSettingsPagePanel : public wxPanel {
public:
    CSettingsPagePanel(wxWindow* parent, SettingsPage page, std::string section, std::vector<PageItem> items);

    SettingsPage Page() const { return m_page; }
    const std::string& Section() const { return m_section; }

    // Shows the copy's values.
    virtual void Load(const CSettingsCopy& copy);
    // Puts the shown values into the copy.
    virtual void Save(CSettingsCopy& copy) const;

    // The control of a field (null for none); tests and derived pages use it.
    wxWindow* ControlOf(const std::string& field) const;
    // Results: the text a Text / Digits / Password / Folder / File field shows.
    std::string TextOf(const std::string& field) const;

protected:
    // The sizer derived pages add their own controls to.
    wxSizer* Body() const { return m_body; }
    // The language text of `key` in the page's section, else `fallback`.
    std::string Tr(const std::string& key, const std::string& fallback) const;

private:
    struct Bound {
        PageItem item;
        std::vector<wxWindow*> controls; // radio: one per choice; folder/file: the text field
    };
    void Build();
    void UpdateEnabled();

    SettingsPage m_page;
    std::string m_section;
    std::vector<Bound> m_bound;
    wxSizer* m_body = nullptr;
};

// Where a chosen folder is stored: the path whole, its trailing separator
// included, so "/" stays the root.
std::string FolderFieldText(const std::string& chosen);
