#pragma once

// A page of the system-settings dialog built from a list of items, each
// bound to a field of the settings copy. Load and Save walk the same list,
// so a page never copies its fields by hand. Pages with lists or pictures
// derive from it and add their own controls below the items.
//
// Texts: the page's language section, key "IDC<n>" for item n and
// "IDC<n>_<i>" for its choice i; a missing key keeps the English text.
//
// A folder that holds a path of another system ("C:\Backup") is shown as
// the folder of its last name inside the program folder, with a note that
// says so; OK stores the folder shown. A folder field takes typing; OK
// refuses a typed folder that is not there (TypedFolderRefusalOf).

#include "workstation/settings/CSettingsCopy.h"

#include <wx/panel.h>
#include <wx/scrolwin.h>

#include <string>
#include <vector>

class wxFlexGridSizer;
class wxSizer;
class wxStaticText;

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
    // Kept and saved with its stored value, never shown.
    bool hidden = false;
};

// A page scrolls only where the dialog gives it a scroll rate (on a screen
// too low for it).
class CSettingsPagePanel : public wxScrolled<wxPanel> {
public:
    // `programDir` (ending with '/') is where folders of another system are
    // put; empty leaves them as stored.
    CSettingsPagePanel(wxWindow* parent, SettingsPage page, std::string section, std::vector<PageItem> items,
                       std::string programDir = {});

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
    // Results: the note shown under a folder field ("" when none).
    std::string FolderNoteOf(const std::string& field) const;
    // A folder field whose text was typed (not shown by Load or chosen)
    // and names no folder that is there. Results: the message that refuses
    // the first such ("" when none); `field` (may be null) gets its field.
    std::string TypedFolderRefusalOf(wxWindow** field) const;

    // Every choice put on the page (a derived page's too) takes the mouse
    // wheel to scroll the page: GTK's choice takes the wheel to change its
    // entry, a setting changed without the user knowing while the user
    // meant to scroll.
    void AddChild(wxWindowBase* child) override;

protected:
    // The sizer derived pages add their own controls to.
    wxSizer* Body() const { return m_body; }
    // The language text of `key` in the page's section, else `fallback`.
    std::string Tr(const std::string& key, const std::string& fallback) const;

private:
    struct Bound {
        PageItem item;
        std::vector<wxWindow*> controls; // radio: one per choice; folder/file: the text field
        wxStaticText* note = nullptr;    // folder: shown when the stored path was replaced
        wxString noteText {};            // the note before it is wrapped
        wxString shown {};               // folder: the text Load or the chooser put there
    };
    void Build();
    void UpdateEnabled();
    // Scrolls the page as the wheel turned over it (`rotation` as the class
    // library counts it, 120 a notch, positive away from the user).
    void ScrollByWheel(int rotation, int linesPerNotch);
    // A folder field's text as the chooser left it: taken without a check.
    void MarkShown(wxWindow* field);
    // Wraps each shown note to the width of its field and button, so a
    // long stored path neither widens the dialog nor runs past its edge.
    // Results: whether a note changed.
    bool WrapNotes();

    SettingsPage m_page;
    std::string m_section;
    std::string m_programDir;
    std::vector<Bound> m_bound;
    wxSizer* m_body = nullptr;
    // Wheel rotation not yet a whole notch (touchpads turn in fractions).
    int m_wheelRotation = 0;
};

// Where a chosen folder is stored: the path whole, its trailing separator
// included, so "/" stays the root.
std::string FolderFieldText(const std::string& chosen);

// The folder a stored path names on this system: an absolute path as it
// is; a path of another system ("C:\Backup3", "D:\Reports\") or a bare
// name becomes the folder of its last name inside `programDir`; "" stays "".
// Results: that folder; `replaced` tells whether it differs from `stored`.
std::string LocalFolderOf(const std::string& stored, const std::string& programDir, bool& replaced);
