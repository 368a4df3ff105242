#pragma once

#include "workstation/core/CLanguage.h"

#include <initializer_list>
#include <string>

class wxMenu;
class wxMenuBar;
class wxMessageDialogBase;
class wxWindow;

// Applies language texts to wx windows and menus.
//
// Dialog numbering: a dialog's section gives "CAPTION" for its title and
// "IDC<n>" for its n-th child window, where n counts the dialog's direct
// children in wxWindow::GetChildren() order (creation order, which is also
// the tab and Z order in wx), from 0, skipping top-level windows (owned
// dialogs). Every direct child takes a number, static labels, group boxes,
// buttons and embedded page panels alike, so a dialog creates its controls
// in the order of its section's keys and as children of the dialog itself
// (a wxStaticBox's controls are its siblings, not its children). Controls
// inside a child panel are not numbered: a page panel translates itself
// with its own section. A window that is part of another control (a
// CControlPart, such as a list's skinned header) is no control of the
// dialog: it takes no number and no text, so adding one leaves the
// controls' numbers as they were. A missing key blanks its child. Text
// fields take the text as their label only; their contents stay as they
// are.
//
// Menu numbering: "IDM<i>" for item i of the top level (the bar's menus,
// or a popup menu's items), "IDM<i>-<j>" for item j of its sub-menu, and so
// on. Separators are skipped but keep their place in the numbering.

// Base of windows that draw part of another control and sit beside it as
// its dialog's child (a list's header, a wave pane's lead-name column).
class CControlPart {
public:
    virtual ~CControlPart() = default;
};

// Sets the window's title and the label of each child. Results: false only
// for a null window.
bool TranslateDialog(wxWindow* window, const std::string& section, const CLanguage& language = g_language);

// Sets the label of every menu of the bar and of every item below them.
// Results: false only for a null bar.
bool TranslateMenu(wxMenuBar* menuBar, const std::string& section, const CLanguage& language = g_language);

// The same for a popup menu, whose items are the top level.
bool TranslateMenu(wxMenu* menu, const std::string& section, const CLanguage& language = g_language);

// Prepares the main window's menu bar: removes the commands without effect
// (ID_CHANGE_CASEINFO and ID_SIMILAR_CASES of CommandIds.h) from its first
// menu where they are still present, then translates the bar with section
// IDR_MAINFRAME_DAVA and redraws it. Running it again removes nothing more.
void TranslateMainMenuBar(wxMenuBar* menuBar, std::initializer_list<int> commandsWithoutEffect,
                          const CLanguage& language = g_language);

// Gives the toolkit's stock OK and Cancel buttons inside `window` (those
// that still read the toolkit's own English) the interface language's
// texts; other buttons keep theirs.
void TranslateStockButtons(wxWindow* window, const CLanguage& language = g_language);

// Gives the buttons a message box's style shows the interface language's
// texts (IDS_BTN_OK, IDS_TXT_CANCEL, IDS_TXT_YES, IDS_TXT_NO): the toolkit
// labels them in the system's language, and a box of the Chinese interface
// read "OK". A box whose maker chose labels of its own keeps them, and so
// does a button the language has no text for. Call before the box shows.
void TranslateMessageBoxButtons(wxMessageDialogBase& box, const CLanguage& language = g_language);
