// One engine runs the four selector pages and the advanced display page: a
// page is a table of selectors (identifier, label, settings field, texts,
// default); the few rules of single pages sit in the hooks below.
#include "cart/shell/SettingsDialogs.h"

#include "cart/acquisition/BoardLink.h"
#include "cart/base/CartHelpers.h"
#include "cart/base/CartLog.h"
#include "cart/base/LanguageTexts.h"
#include "cart/base/Settings.h"
#include "cart/gui/EtcFile.h"
#include "cart/shell/CommonDialogs.h"
#include "cart/shell/DialogKit.h"
#include "cart/shell/InputDialog.h"
#include "cart/shell/InputEngine.h"
#include "cart/sync/SyncLinks.h"
#include "cart/sync/ui/SyncDialogs.h"

#include <cstring>

namespace {

using G = TextGroup;

// Page rectangle. RunPage puts it into the dialog template, and Paint draws the frame, title and
// separator inside the width and height.
constexpr int kPageX = 513;
constexpr int kPageY = 65;
constexpr int kPageW = 491;
constexpr int kPageH = 530;
// Row n starts at kRowTop + kRowPitch * n. Controls are 50 high, so a pitch of 51 leaves a gap of
// one. The eighth row starts at 35 + 51 * 7 = 392 and ends at 442, above the separator at 470.
constexpr int kRowTop = 35;
constexpr int kRowPitch = 51;
// Longest hospital name without its terminator. The edit control enforces it on input and ReadPage
// asks for one more byte, so DeviceSettings::hospitaldata has to hold at least 61 bytes.
constexpr int kHospitalLimit = 60;

// The hooks test the kind for rules of a whole page; rules of one selector test its identifier
// instead.
enum class PageKind { EcgDisp, AdvEcgDisp, Print, AdvPrint, System };

// One row of a page. What is stored for a row is normally the position of the chosen text, counted
// from 0, so reordering or inserting texts changes the meaning of values already saved.
struct Selector {
    // Serves both as control identifier and as the value the hooks compare with, so changing one
    // means changing the literals in the functions below as well.
    int id;
    TextRef label;
    // Null for the language selector, whose setting is a string. Code that goes through this
    // pointer must branch off for 0x607 first, as StoredPosition, ReadPage and WritePage do.
    int DeviceSettings::*field;
    std::vector<TextRef> items; // empty: built by the page (drift, language, save list)
    // A position in the list, not a physical value. DefaultPosition ignores it for the drift
    // filter and the language.
    int defaultValue;
};

// Constant description of a page. RunPage turns it into controls, and the other functions walk the
// same selector table, so its order sets the rows on screen and the order in which keys are
// written.
struct PageSpec {
    PageKind kind;
    // Goes into the dialog template; the visible, translated heading is the title, which Paint
    // draws.
    const char* caption;
    TextRef title;
    // Drawn only when the table has at most four selectors, because more rows would need the same
    // area for labels.
    const char* bitmap;
    std::vector<Selector> selectors;
    int defaultId;
    // Zero also selects the layout with three wider buttons in place of four.
    int advancedId; // 0: none
    // The OK and back identifiers double as results: Leave ends the dialog with one of them, and
    // the caller tells saved from abandoned by it.
    int okId;
    int backId;
    std::vector<int> leaveKeys; // key-ups for the owner when the page ends
};

// Shorthand for lists whose texts need just a group and a key. Entries that carry a third value
// are written out in braces in the tables.
std::vector<TextRef> Texts(G group, std::initializer_list<const char*> keys)
{
    std::vector<TextRef> refs;
    for (const char* key : keys)
        refs.push_back({group, key});
    return refs;
}

// The static local is built on the first call and lives until the program ends, so PageState may
// keep a plain pointer to it. Defaults count from 0: gain 2 is "10 mm/mV" and speed 4 is "25
// mm/s". Gain positions 5 and 6 are the two mixed gains for which Ok shows a message, so moving
// them means changing Ok too.
const PageSpec& EcgDispSpec()
{
    static const PageSpec layout {
        PageKind::EcgDisp,
        "Sample Setup",
        {G::SampleSetup, "Sample Setup"},
        "res-color/c5_jjj.bmp",
        {
            {0xD00,
             {G::SampleSetup, "AC Filter:"},
             &DeviceSettings::ecgac,
             {{G::SampleSetup, "OFF"}, {G::SampleSetup, "50 Hz"}, {G::SampleSetup, "60 Hz"}},
             0},
            {0xD01,
             {G::SampleSetup, "EMG Filter:"},
             &DeviceSettings::ecgemg,
             {{G::SampleSetup, "OFF", 1},
              {G::SampleSetup, "25 Hz"},
              {G::SampleSetup, "30 Hz"},
              {G::SampleSetup, "35 Hz"},
              {G::SampleSetup, "40 Hz"},
              {G::SampleSetup, "45 Hz"}},
             0},
            {0xD02, {G::SampleSetup, "DFT Filter:"}, &DeviceSettings::ecgdft, {}, 0},
            {0xD03,
             {G::SampleSetup, "Info Input:"},
             &DeviceSettings::ptiinput,
             Texts(G::SampleSetup, {"Before", "After", "NoneInput"}),
             2},
            {0xD04,
             {G::SampleSetup, "Show Style:"},
             &DeviceSettings::ecgstyle,
             Texts(G::SampleSetup, {"3 Leads", "6 Leads", "12 Leads"}),
             1},
            {0xD05,
             {G::SampleSetup, "Sort Lead:"},
             &DeviceSettings::leadmode,
             Texts(G::SampleSetup, {"Routine Lead", "Cabrera Lead"}),
             0},
            {0xD06,
             {G::SampleSetup, "Show Gain:"},
             &DeviceSettings::ecggain,
             Texts(G::SampleSetup,
                   {"2.5 mm/mV", "5 mm/mV", "10 mm/mV", "20 mm/mV", "40 mm/mV", "10/5 mm/mV", "20/10mm/mV"}),
             2},
            {0xD07,
             {G::SampleSetup, "Show Speed:"},
             &DeviceSettings::ecgspeed,
             Texts(G::SampleSetup, {"5 mm/s", "6.25 mm/s", "10 mm/s", "12.5 mm/s", "25 mm/s", "50 mm/s", "100 mm/s"}),
             4},
        },
        IDC_ECGDISP_DEFAULT,
        IDC_ECGDISP_ADVANCED,
        IDC_ECGDISP_OK,
        IDC_ECGDISP_BACK,
        {0x67, 0x69, 0x69},
    };
    return layout;
}

// The rows here are tied to two other places: RunPage has exactly four fixed heights for this
// page, and FocusRing names its selectors one by one. A new selector needs an entry in both. The
// pace lead default 1 is "II".
const PageSpec& AdvEcgDispSpec()
{
    static const PageSpec layout {
        PageKind::AdvEcgDisp,
        "SET Dialog",
        {G::SampleSetup, "Sample Setup"},
        "res-color/c5_jjj.bmp",
        {
            {IDC_ADVECG_GRID,
             {G::SampleSetup, "Background Grid:"},
             &DeviceSettings::backgroudsquare,
             Texts(G::SampleSetup, {"Display", "Not Display"}),
             1},
            {IDC_ADVECG_LEADOFF,
             {G::SampleSetup, "Lead Off Diagram:"},
             &DeviceSettings::showleadlost,
             {{G::SampleSetup, "Not Display", 1},
              {G::SampleSetup, "10 sec"},
              {G::SampleSetup, "20 sec"},
              {G::SampleSetup, "30 sec"}},
             0},
            {IDC_ADVECG_LOCK,
             {G::SampleSetup, "Gather Settings Lock:"},
             &DeviceSettings::gathersettingslock,
             Texts(G::SampleSetup, {"Lock", "unlock"}),
             1},
            {IDC_ADVECG_PACELEAD,
             {G::SampleSetup, "Pace Lead:"},
             &DeviceSettings::paceLead,
             Texts(G::SampleSetup, {"I", "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3", "V4", "V5", "V6"}),
             1},
        },
        IDC_ADVECG_DEFAULT,
        0,
        IDC_ADVECG_OK,
        IDC_ADVECG_CANCEL,
        {108, 106},
    };
    return layout;
}

// Default print mode 3 is "Auto 4x3+1". The hospital name is text and has no row in this table; it
// is created, filled, read, written, labelled and focused by the Print branches of the functions
// below.
const PageSpec& PrintSpec()
{
    static const PageSpec layout {
        PageKind::Print,
        "Print Setup",
        {G::PrintSetup, "Print Setup"},
        "res-color/c7_jjj.bmp",
        {
            {0xA00,
             {G::PrintSetup, "Print Mode:"},
             &DeviceSettings::printmode,
             Texts(G::PrintSetup, {"Manual", "Auto 6x2+1", "Auto 6x2", "Auto 4x3+1", "Auto 4x3", "Auto 3x4+1",
                                   "Auto 3x4", "Auto 2x6+1", "Auto 2x6", "Auto 1x12", "Rhythm 7", "Rhythm 6",
                                   "Rhythm 5", "Rhythm 4", "Rhythm 3", "Rhythm 2"}),
             3},
            {0xA01,
             {G::PrintSetup, "Lead Gain:"},
             &DeviceSettings::printarrange,
             Texts(G::PrintSetup, {"Smart", "Current"}),
             1},
            {0xA02,
             {G::PrintSetup, "Auto Strip:"},
             &DeviceSettings::printlength,
             Texts(G::PrintSetup,
                   {"3 sec", "4 sec", "5 sec", "6 sec", "8 sec", "10 sec", "15 sec", "20 sec", "25 sec"}),
             0},
            {0xA03,
             {G::PrintSetup, "Rhythm Strip:"},
             &DeviceSettings::printrlength,
             {{G::PrintSetup, "10 sec", 1},
              {G::PrintSetup, "15 sec", 1},
              {G::PrintSetup, "20 sec", 1},
              {G::PrintSetup, "25 sec", 1},
              {G::PrintSetup, "30 sec"}},
             0},
            {0xA04,
             {G::PrintSetup, "Average QRS:"},
             &DeviceSettings::printqrs,
             Texts(G::PrintSetup, {"6x2 + Mark", "6x2", "4x3 + Mark", "4x3", "3x4 + Mark", "3x4", "NonePrint"}),
             0},
            {0xA05,
             {G::PrintSetup, "Auto-Diag:"},
             &DeviceSettings::printdata,
             {{G::PrintSetup, "All"},
              {G::PrintSetup, "Data"},
              {G::PrintSetup, "Conclusion"},
              {G::PrintSetup, "NonePrint", 1}},
             0},
            {0xA06,
             {G::PrintSetup, "Periodic:"},
             &DeviceSettings::printperiod,
             Texts(G::PrintSetup,
                   {"3 sec", "4 sec", "5 sec", "6 sec", "8 sec", "10 sec", "15 sec", "20 sec", "25 sec"}),
             0},
        },
        IDC_PRINT_DEFAULT,
        IDC_PRINT_ADVANCED,
        IDC_PRINT_OK,
        IDC_PRINT_BACK,
        {0x6C, 0x6A},
    };
    return layout;
}

// Print-Save has no fixed texts because its choices depend on Print Device (0xA10) on the same
// page; SaveListTexts builds them.
const PageSpec& AdvPrintSpec()
{
    static const PageSpec layout {
        PageKind::AdvPrint,
        "Adv Print Setup",
        {G::PrintSetup, "Adv Print Setup"},
        "res-color/c7_jjj.bmp",
        {
            {0xA0D, {G::PrintSetup, "Print-Save:"}, &DeviceSettings::saveprint, {}, 0},
            {0xA0E,
             {G::PrintSetup, "Print Depth:"},
             &DeviceSettings::printwidth,
             {{G::MainMenu, "1"}, {G::MainMenu, "2"}, {G::MainMenu, "3"}},
             1},
            {0xA0F,
             {G::PrintSetup, "Arrhythmia"},
             &DeviceSettings::printarrhythmia,
             {{G::SampleSetup, "OFF", 2}, {G::SampleSetup, "ON"}},
             0},
            {0xA10,
             {G::PrintSetup, "Print Device:"},
             &DeviceSettings::printdevice,
             Texts(G::PrintSetup, {"Inside", "Outside A4"}),
             0},
            {0xA11,
             {G::PrintSetup, "Print ST Vector:"},
             &DeviceSettings::printstvector,
             {{G::SampleSetup, "OFF", 2}, {G::SampleSetup, "ON"}},
             0},
            {0xA12,
             {G::PrintSetup, "Phase Mode:"},
             &DeviceSettings::printsyncmode,
             Texts(G::PrintSetup, {"In-phase", "Continuity"}),
             0},
        },
        IDC_ADVPRINT_DEFAULT,
        0,
        IDC_ADVPRINT_OK,
        IDC_ADVPRINT_BACK,
        {0x6C, 0x6A},
    };
    return layout;
}

// The two check boxes are not in the table and are handled by the System branches. The advanced
// button slot holds the sync setup here. Defaults such as light 3 ("40% degree") and lamp 5
// ("Always On") are positions.
const PageSpec& SystemSpec()
{
    static const PageSpec layout {
        PageKind::System,
        "System Setup",
        {G::SystemSetup, "System Setup"},
        "res-color/c4_jjj.bmp",
        {
            {0x601,
             {G::SystemSetup, "ScreenSaver:"},
             &DeviceSettings::screensaver,
             Texts(G::SystemSetup, {"None", "30 Seconds", "1 Minute", "2 Minutes", "5 Minutes", "10 Minutes"}),
             0},
            {0x602,
             {G::SystemSetup, "Back-light:"},
             &DeviceSettings::lamp,
             {{G::SystemSetup, "30 Seconds", 1},
              {G::SystemSetup, "1 Minute", 1},
              {G::SystemSetup, "2 Minutes", 1},
              {G::SystemSetup, "5 Minutes", 1},
              {G::SystemSetup, "10 Minutes", 1},
              {G::SystemSetup, "Always On"}},
             5},
            {0x603,
             {G::SystemSetup, "Light-degree:"},
             &DeviceSettings::light,
             Texts(G::SystemSetup, {"10% degree", "20% degree", "30% degree", "40% degree", "50% degree", "60% degree",
                                    "70% degree", "80% degree", "90% degree", "100% degree"}),
             3},
            {0x604,
             {G::SystemSetup, "Auto Off:"},
             &DeviceSettings::autodown,
             {{G::SystemSetup, "None", 1},
              {G::SystemSetup, "1 Minute", 2},
              {G::SystemSetup, "3 Minutes"},
              {G::SystemSetup, "5 Minutes", 1},
              {G::SystemSetup, "10 Minutes", 1},
              {G::SystemSetup, "15 Minutes"},
              {G::SystemSetup, "30 Minutes"},
              {G::SystemSetup, "60 Minutes"}},
             0},
            {0x605,
             {G::SystemSetup, "Low Power:"},
             &DeviceSettings::battery,
             {{G::SystemSetup, "None", 2}, {G::SystemSetup, "Only once"}, {G::SystemSetup, "Always"}},
             2},
            {0x606,
             {G::SystemSetup, "Low-pass Filter:"},
             &DeviceSettings::lowpassfilter,
             Texts(G::SystemSetup, {"Off", "75 Hz", "100 Hz", "150 Hz"}),
             0},
            {0x607, {G::SystemSetup, "Language:"}, nullptr, {}, 0},
        },
        IDC_SYSTEM_DEFAULT,
        IDC_SYSTEM_SYNC_SETUP,
        IDC_SYSTEM_OK,
        IDC_SYSTEM_BACK,
        {0x6C, 0x6A},
    };
    return layout;
}

// The settings.ini key of a selector.
const char* KeyOf(const Selector& selector)
{
    // Member pointers can be compared but carry no name, so this table supplies the key. Every
    // selector with a field needs an entry here, or its value has no key to be saved under.
    static const struct {
        int DeviceSettings::*field;
        const char* key;
    } kKeys[] = {
        {&DeviceSettings::ecgac, "ecgac"},
        {&DeviceSettings::ecgemg, "ecgemg"},
        {&DeviceSettings::ecgdft, "ecgdft"},
        {&DeviceSettings::ptiinput, "ptiinput"},
        {&DeviceSettings::ecgstyle, "ecgstyle"},
        {&DeviceSettings::leadmode, "leadmode"},
        {&DeviceSettings::ecggain, "ecggain"},
        {&DeviceSettings::ecgspeed, "ecgspeed"},
        {&DeviceSettings::backgroudsquare, "backgroudsquare"},
        {&DeviceSettings::showleadlost, "showleadlost"},
        {&DeviceSettings::gathersettingslock, "gathersettingslock"},
        {&DeviceSettings::paceLead, "paceLead"},
        {&DeviceSettings::printmode, "printmode"},
        {&DeviceSettings::printarrange, "printarrange"},
        {&DeviceSettings::printlength, "printlength"},
        {&DeviceSettings::printrlength, "printrlength"},
        {&DeviceSettings::printqrs, "printqrs"},
        {&DeviceSettings::printdata, "printdata"},
        {&DeviceSettings::printperiod, "printperiod"},
        {&DeviceSettings::saveprint, "saveprint"},
        {&DeviceSettings::printwidth, "printwidth"},
        {&DeviceSettings::printarrhythmia, "printarrhythmia"},
        {&DeviceSettings::printdevice, "printdevice"},
        {&DeviceSettings::printstvector, "printstvector"},
        {&DeviceSettings::printsyncmode, "printsyncmode"},
        {&DeviceSettings::screensaver, "screensaver"},
        {&DeviceSettings::lamp, "lamp"},
        {&DeviceSettings::light, "light"},
        {&DeviceSettings::autodown, "autodown"},
        {&DeviceSettings::battery, "battery"},
        {&DeviceSettings::lowpassfilter, "lowpassfilter"},
    };
    for (const auto& entry : kKeys) {
        if (entry.field == selector.field)
            return entry.key;
    }
    // Reached for a field without an entry. The language selector, whose field is null, does not
    // come here because WritePage handles it before asking for a key.
    return "";
}

// Per-dialog state. It lives on the stack of RunPage and reaches the window procedure through the
// dialog parameter, which works because the dialog is modal and ends before RunPage returns.
struct PageState {
    const PageSpec* layout = nullptr;
    // Reset when the dialog opens and handed to ShellCommonKeyUp at each key-up; nothing else here
    // uses it.
    int keyMark = 0;
    // Must match what the selector currently lists, since ReadPage turns a position back into a
    // name through this vector. FillSelectors renews both together.
    std::vector<std::string> languages; // the names the language selector lists
};

// The one condition for the pace lead. Showing, focus order and reading all ask here, so they
// cannot disagree.
bool PaceLeadShown()
{
    return g_blIsAds131 != 0;
}

std::vector<std::string> LanguageNames()
{
    // Zeroed so that unused entries are empty strings. The names are copied into std::string
    // before the array goes out of scope.
    char names[kLanguageListMax][kLanguageNameSize] = {};
    const int n = GetLanguage(names, 1);
    std::vector<std::string> list;
    // A count of zero or less yields an empty list; StoredPosition and ReadPage both cope with
    // that.
    for (int i = 0; i < n; ++i)
        list.emplace_back(names[i]);
    return list;
}

// Position 0 is "Print and Save" in either list, so it stays valid when the device changes. Device
// 1, "Outside A4", leaves just that entry; any other value gives all three.
std::vector<std::string> SaveListTexts(int printdevice)
{
    std::vector<std::string> texts {UiText(G::PrintSetup, "Print and Save")};
    if (printdevice != 1) {
        texts.emplace_back(UiText(G::PrintSetup, "Print no Save"));
        texts.emplace_back(UiText(G::PrintSetup, "Save no Print"));
    }
    return texts;
}

// Fixed texts win; the switch serves the selectors with an empty table. An empty result means a
// selector without choices.
std::vector<std::string> SelectorTexts(const PageState& state, const Selector& selector, HWND hDlg)
{
    if (!selector.items.empty()) {
        std::vector<std::string> texts;
        for (const TextRef& item : selector.items)
            texts.emplace_back(item.Text());
        return texts;
    }
    switch (selector.id) {
    case 0xD02:
        return DriftFilterTexts(g_blIsNew1298 != 0);
    case 0xA0D:
        // With a dialog, the device chosen on screen counts even if it is not saved yet; without
        // one, the stored device does.
        return SaveListTexts(hDlg ? MenuButtonItem(hDlg, 0xA10) : g_Settings.printdevice);
    case 0x607:
        return state.languages;
    default:
        return {};
    }
}

// The position a selector shows for the stored value.
int StoredPosition(const PageState& state, const Selector& selector, const DeviceSettings& settings)
{
    // On this hardware ecgdft holds a filter number rather than a position, because the list
    // varies with the backup settings. The converter takes no argument, so it works from shared
    // state and not from the settings parameter.
    if (selector.id == 0xD02 && g_blIsNew1298)
        return DFTfilenum2dropdownbarnum();
    // The language is stored by name, so its position is searched for. A name missing from the
    // list shows the first entry.
    if (selector.id == 0x607) {
        for (size_t i = 0; i < state.languages.size(); ++i) {
            if (state.languages[i] == settings.language)
                return static_cast<int>(i);
        }
        return 0;
    }
    // Safe for null fields only because the language selector has returned above.
    return settings.*selector.field;
}

// Gives the position that the Default button selects. Most selectors take it from the table; the
// drift filter and the language need their own rule.
int DefaultPosition(const PageState& state, const Selector& selector)
{
    if (selector.id == 0xD02) {
        // The short list has two entries, so the switch decides directly: 1 selects position 1,
        // "0.50 Hz", anything else position 0, "0.05 Hz".
        if (!g_blIsNew1298)
            return g_BkSettings.dft001hz_switch == 1 ? 1 : 0;
        // The converter reads g_Settings.ecgdft, so the default filter number is put there for the
        // call and the stored one is put back. An early return between these lines would leave the
        // default in the live settings.
        const int stored = g_Settings.ecgdft;
        g_Settings.ecgdft = g_BkSettings.dft001hz_switch == 1 ? 1 : 0;
        const int position = DFTfilenum2dropdownbarnum();
        g_Settings.ecgdft = stored;
        return position;
    }
    // The language has no default of its own: the button returns to the stored language.
    if (selector.id == 0x607)
        return StoredPosition(state, selector, g_Settings);
    return selector.defaultValue;
}

// Loads the lists without choosing an entry. It runs at start and again after a language change,
// as the texts are translated when they are fetched.
void FillSelectors(HWND hDlg, PageState& state)
{
    // Must come before the loop, which copies state.languages into the language selector.
    if (state.layout->kind == PageKind::System)
        state.languages = LanguageNames();
    for (const Selector& selector : state.layout->selectors)
        FillMenuButton(hDlg, selector.id, SelectorTexts(state, selector, hDlg));
    // Hiding the control also removes its label, since Paint skips selectors that are not visible.
    if (state.layout->kind == PageKind::AdvEcgDisp) {
        const HWND pace = GetDlgItem(hDlg, IDC_ADVECG_PACELEAD);
        EnableWindow(pace, PaceLeadShown());
        ShowWindow(pace, PaceLeadShown() ? SW_SHOW : SW_HIDE);
    }
}

// Shows g_Settings in the controls and drops unsaved choices. The lists must be filled first, as
// positions refer to them.
void SelectStored(HWND hDlg, const PageState& state)
{
    for (const Selector& selector : state.layout->selectors)
        SetMenuButtonItem(hDlg, selector.id, StoredPosition(state, selector, g_Settings));
    if (state.layout->kind == PageKind::System) {
        CheckDlgButton(hDlg, IDC_SYSTEM_KEYSOUND, g_Settings.keysound ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(hDlg, IDC_SYSTEM_DEMO, g_Settings.demo ? BST_CHECKED : BST_UNCHECKED);
    }
    if (state.layout->kind == PageKind::Print)
        SetDlgItemText(hDlg, IDC_PRINT_HOSPITAL, g_Settings.hospitaldata);
}

// Changes the controls only; g_Settings and the file stay as they are until OK. The hospital name
// is left untouched.
void SelectDefaults(HWND hDlg, const PageState& state)
{
    // The default device is 0, which allows all three save choices, while the list on screen may
    // hold just one if "Outside A4" was selected.
    if (state.layout->kind == PageKind::AdvPrint)
        FillMenuButton(hDlg, 0xA0D, SaveListTexts(0));
    for (const Selector& selector : state.layout->selectors)
        SetMenuButtonItem(hDlg, selector.id, DefaultPosition(state, selector));
    if (state.layout->kind == PageKind::System) {
        CheckDlgButton(hDlg, IDC_SYSTEM_KEYSOUND, BST_CHECKED);
        CheckDlgButton(hDlg, IDC_SYSTEM_DEMO, BST_UNCHECKED);
    }
}

// Replaces the fixed captions from RunPage by texts in the current language, so it has to run at
// start and after each language change.
void SetButtonTexts(HWND hDlg, const PageState& state)
{
    const PageSpec& layout = *state.layout;
    SetDlgItemText(hDlg, layout.defaultId, UiText(G::Buttons, "Default"));
    SetDlgItemText(hDlg, layout.okId, UiText(G::Buttons, "OK"));
    const bool cancel = layout.kind == PageKind::AdvEcgDisp;
    SetDlgItemText(hDlg, layout.backId, UiText(G::Buttons, cancel ? "Cancel" : "Return"));
    // The System page is tested first because its advanced button opens the sync settings and
    // needs its own caption instead of "Adv-opr".
    if (layout.kind == PageKind::System) {
        SetDlgItemText(hDlg, IDC_SYSTEM_SYNC_SETUP, UiText(G::DavaSetup, "RORO Set"));
        SetDlgItemText(hDlg, IDC_SYSTEM_KEYSOUND, UiText(G::SystemSetup, "K-B Sound"));
        SetDlgItemText(hDlg, IDC_SYSTEM_DEMO, UiText(G::SystemSetup, "Demo Mode"));
    } else if (layout.advancedId != 0) {
        SetDlgItemText(hDlg, layout.advancedId, UiText(G::Buttons, "Adv-opr"));
    }
}

// Reads the selectors into settings; the hooks of single pages included.
void ReadPage(HWND hDlg, const PageState& state, DeviceSettings& settings)
{
    // Fields that this page does not show keep the value the caller put into settings, so the
    // caller must pass a copy of the current settings and not an empty structure.
    for (const Selector& selector : state.layout->selectors) {
        const int position = MenuButtonItem(hDlg, selector.id);
        if (selector.id == 0x607) {
            // Guards the vector access. With an empty list or no valid selection the language
            // stays as it was; a long name is cut to the size of the field.
            if (position >= 0 && position < static_cast<int>(state.languages.size()))
                std::snprintf(settings.language, sizeof settings.language, "%s",
                              state.languages[static_cast<size_t>(position)].c_str());
            continue;
        }
        // Leaves the stored pace lead alone while its selector is hidden.
        if (selector.id == 0xA22 && !PaceLeadShown())
            continue;
        // For the drift filter this is provisional on the newer hardware: the EcgDisp case below
        // replaces the position by a filter number.
        settings.*selector.field = position;
    }
    switch (state.layout->kind) {
    case PageKind::EcgDisp:
        // A nonzero inputcontrol overrides the selector: position 0, "Before", is stored whatever
        // was chosen.
        if (g_BkSettings.inputcontrol != 0)
            settings.ptiinput = 0;
        // Reverses the conversion in StoredPosition. Without it a list position would be saved
        // where a filter number is expected.
        if (g_blIsNew1298)
            settings.ecgdft = DFTdropdownbarnum2filenum(MenuButtonItem(hDlg, 0xD02), 0);
        CART_LOG("g_Settings.ecgdft:%d\n", settings.ecgdft);
        break;
    case PageKind::Print: {
        // The zeroed buffer has the size of the field and is copied whole, so no tail of a longer
        // earlier name remains behind the new one.
        char hospital[sizeof settings.hospitaldata] = {};
        GetDlgItemText(hDlg, IDC_PRINT_HOSPITAL, hospital, kHospitalLimit + 1);
        std::memcpy(settings.hospitaldata, hospital, sizeof hospital);
        break;
    }
    case PageKind::System:
        settings.keysound = IsDlgButtonChecked(hDlg, IDC_SYSTEM_KEYSOUND) == BST_CHECKED ? 1 : 0;
        settings.demo = IsDlgButtonChecked(hDlg, IDC_SYSTEM_DEMO) == BST_CHECKED ? 1 : 0;
        break;
    default:
        break;
    }
}

// Writes the page's keys in table order. Results: 0; -1 at the first failure.
int WritePage(const PageState& state, const DeviceSettings& settings)
{
    const std::string file = SettingsFilePath();
    for (const Selector& selector : state.layout->selectors) {
        int result;
        // The language goes out as a string and has neither a field nor an entry in KeyOf.
        if (selector.id == 0x607)
            result = SetValueToEtcFile(file.c_str(), kSettingsSection, "language", settings.language);
        else {
            if (selector.id == IDC_ADVECG_LEADOFF)
                CART_LOG("g_Settings.showleadlost:%d\n", settings.showleadlost);
            result = WriteSettingsKey(KeyOf(selector), settings.*selector.field);
        }
        // Keys written before the failure stay in the file; nothing is rolled back.
        if (result != 0)
            return -1;
    }
    // The settings outside the table follow it, so they are not attempted once a selector has
    // failed. Likewise demo is not written if keysound fails.
    if (state.layout->kind == PageKind::Print &&
        SetValueToEtcFile(file.c_str(), kSettingsSection, "hospitaldata", settings.hospitaldata) != 0)
        return -1;
    if (state.layout->kind == PageKind::System &&
        (WriteSettingsKey("keysound", settings.keysound) != 0 || WriteSettingsKey("demo", settings.demo) != 0))
        return -1;
    return 0;
}

// Common exit for OK and back. The owner gets the page's key-ups first, in table order and with
// repeats: EcgDisp sends 0x67, then 0x69 twice. SendMessage waits, so the owner has handled them
// before the dialog ends with id as its result.
void Leave(HWND hDlg, const PageState& state, int id)
{
    const HWND owner = GetHosting(hDlg);
    if (owner != HWND_NULL && owner != HWND_INVALID && owner != HWND_DESKTOP) {
        for (int key : state.layout->leaveKeys)
            SendMessage(owner, MSG_KEYUP, static_cast<WPARAM>(key), 0);
    }
    EndDialog(hDlg, id);
}

// What the running program does at once with new system settings.
void ApplySystemSettings(HWND hDlg)
{
    // Reads g_Settings, so Ok must have assigned the edited values before calling this.
    SetKeySound(g_Settings.keysound);
    SetBacklight(g_Settings.light);
    const HWND owner = GetHosting(hDlg);
    if (owner != HWND_NULL && owner != HWND_INVALID && owner != HWND_DESKTOP) {
        // The owner is told first and repainted afterwards, so that it draws with the new
        // settings.
        SendMessage(owner, MSG_CART_SETTINGS_CHANGED, 0, 0);
        InvalidateRect(owner, nullptr, TRUE);
    }
}

void Ok(HWND hDlg, PageState& state)
{
    const PageSpec& layout = *state.layout;
    // Positions 5 and 6 are "10/5 mm/mV" and "20/10mm/mV". The answer is not evaluated: the page
    // goes on to save in either case.
    if (layout.kind == PageKind::EcgDisp) {
        const int gain = MenuButtonItem(hDlg, 0xD06);
        if (gain == 5 || gain == 6)
            ConfirmDialog(hDlg, kConfirmGainInfoIncomplete);
    }
    // Copied when OK is pressed, not when the page opens. Changes saved meanwhile by an advanced
    // page opened from here are therefore in the copy and are not overwritten with old values.
    DeviceSettings edited = g_Settings;
    ReadPage(hDlg, state, edited);
    // Has to be compared before the assignment below, after which both names are equal.
    const bool languageChanged = std::strcmp(edited.language, g_Settings.language) != 0;
    // The new values apply in memory before they are written and stay in force even if writing
    // fails.
    g_Settings = edited;
    if (WritePage(state, g_Settings) != 0) {
        CART_LOG("cannot write %s\n", SettingsFilePath().c_str());
        // The other three pages close even after a failed write, so their changes last only as
        // long as g_Settings holds them.
        if (layout.kind == PageKind::AdvPrint || layout.kind == PageKind::AdvEcgDisp)
            return; // these pages stay open on a failed write
    }
    if (layout.kind == PageKind::System) {
        ApplySystemSettings(hDlg);
        if (languageChanged)
            CART_LOG("language: %s\n", g_Settings.language);
    }
    Leave(hDlg, state, layout.okId);
}

// The called dialogs are modal and take this page as owner. Choices not yet saved here stay in the
// controls meanwhile. The advanced pages have advancedId 0, so PageProc does not call this for
// them.
void OpenAdvanced(HWND hDlg, PageState& state)
{
    switch (state.layout->kind) {
    case PageKind::EcgDisp:
        ShowAdvEcgDispDialog(hDlg);
        break;
    case PageKind::Print:
        ShowAdvPrintDialog(hDlg);
        break;
    case PageKind::System:
        cartsync::ShowConnectDialog(hDlg, CartWifiPlatform());
        break;
    default:
        break;
    }
}

// Builds the order in which the keys move the focus: selectors from top to bottom, extra controls,
// then the buttons from left to right as RunPage places them. It is rebuilt at each key press.
std::vector<int> FocusRing(const PageState& state)
{
    const PageSpec& layout = *state.layout;
    std::vector<int> ring;
    // Listed by hand so that the pace lead can be left out while hidden; otherwise the focus could
    // land on an invisible control.
    if (layout.kind == PageKind::AdvEcgDisp) {
        ring = {IDC_ADVECG_GRID, IDC_ADVECG_LEADOFF, IDC_ADVECG_LOCK};
        if (PaceLeadShown())
            ring.push_back(IDC_ADVECG_PACELEAD);
    } else {
        for (const Selector& selector : layout.selectors)
            ring.push_back(selector.id);
    }
    if (layout.kind == PageKind::Print)
        ring.push_back(IDC_PRINT_HOSPITAL);
    if (layout.kind == PageKind::System) {
        ring.push_back(IDC_SYSTEM_KEYSOUND);
        ring.push_back(IDC_SYSTEM_DEMO);
    }
    ring.push_back(layout.defaultId);
    if (layout.advancedId)
        ring.push_back(layout.advancedId);
    ring.push_back(layout.okId);
    ring.push_back(layout.backId);
    return ring;
}

// True means the key is used up; false lets PageProc pass it to DefaultDialogProc. Keys common to
// the shell are offered to ShellCommonKeyUp first and do not reach the switch if it takes them.
bool KeyUp(HWND hDlg, PageState& state, WPARAM wParam, LPARAM lParam)
{
    if (ShellCommonKeyUp(hDlg, wParam, lParam, state.keyMark))
        return true;
    const int key = static_cast<int>(LOWORD(wParam));
    switch (key) {
    // Both keys move through the same ring and differ only in the flag passed on.
    case 0x67:
    case 0x6C:
        MoveFocusInRing(hDlg, FocusRing(state), key == 0x6C);
        return true;
    case 1:
        // On the advanced display page this key passes 108 and 106 to the owner and does not end
        // the dialog; the other pages leave with their back result.
        if (state.layout->kind == PageKind::AdvEcgDisp) {
            const HWND owner = GetHosting(hDlg);
            if (owner != HWND_NULL && owner != HWND_INVALID && owner != HWND_DESKTOP) {
                SendMessage(owner, MSG_KEYUP, 108, 0);
                SendMessage(owner, MSG_KEYUP, 106, 0);
            }
            return true;
        }
        Leave(hDlg, state, state.layout->backId);
        return true;
    case 18:
        // Forwarded with its original parameters from the advanced display page; elsewhere it is
        // left to the default handling.
        if (state.layout->kind == PageKind::AdvEcgDisp) {
            const HWND owner = GetHosting(hDlg);
            if (owner != HWND_NULL && owner != HWND_INVALID)
                SendMessage(owner, MSG_KEYUP, wParam, lParam);
            return true;
        }
        return false;
    default:
        return false;
    }
}

void Paint(HWND hDlg, const PageState& state)
{
    const PageSpec& layout = *state.layout;
    HDC hdc = BeginPaint(hDlg);
    const int rows = static_cast<int>(layout.selectors.size());
    // The picture starts at 270. Four rows end at 236 at the latest, but a fifth would start at 35
    // + 51 * 4 = 239 and run to 289, into the picture.
    if (rows <= 4)
        DrawProgramBitmap(hdc, layout.bitmap, 10, 270, 168, 165);
    DrawDialogFrame(hdc, kPageW, kPageH);
    DrawDialogTitle(hdc, kPageW, layout.title.Text());
    DrawSeparator(hdc, 0, kPageW, 470);
    int row = 0;
    for (const Selector& selector : layout.selectors) {
        const HWND control = GetDlgItem(hDlg, selector.id);
        // Goes by the real visibility of the control, so a hidden pace lead loses its label
        // without a rule of its own here.
        if (control == HWND_NULL || control == HWND_INVALID || !IsWindowVisible(control))
            continue;
        RECT r;
        GetWindowRect(control, &r);
        // Height and position come from the control itself, so the label follows if RunPage moves
        // the row. Labels end at 181, just left of the controls at 185.
        DrawRightLabel(hdc, selector.label.Text(), RECT {6, r.top, 181, r.bottom});
        ++row;
    }
    if (layout.kind == PageKind::Print) {
        // Repeats the calculation in RunPage for the edit control: seven selectors give 35 + 51 *
        // 7 = 392. Both must change together.
        const int top = kRowTop + kRowPitch * rows;
        DrawRightLabel(hdc, UiText(G::PrintSetup, "Hospital:"), RECT {6, top, 181, top + 50});
    }
    EndPaint(hDlg, hdc);
}

LRESULT PageProc(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until MSG_INITDIALOG has stored the pointer. Messages can arrive earlier, hence the
    // null checks in the cases below.
    auto* state = static_cast<PageState*>(GetWindowUserData(hDlg));
    switch (message) {
    case MSG_INITDIALOG: {
        SetWindowBkColor(hDlg, PIXEL_black);
        state = reinterpret_cast<PageState*>(lParam);
        // Stored before the controls are filled, so that messages caused by filling them already
        // find the state.
        SetWindowUserData(hDlg, state);
        SetButtonTexts(hDlg, *state);
        // The lists come before the selection, which refers to positions in them.
        FillSelectors(hDlg, *state);
        SelectStored(hDlg, *state);
        if (state->layout->kind == PageKind::Print)
            SendDlgItemMessage(hDlg, IDC_PRINT_HOSPITAL, EM_LIMITTEXT, kHospitalLimit, 0);
        state->keyMark = 0;
        // Returning 0 afterwards keeps this focus; a nonzero result would let the dialog code set
        // its own.
        FocusControl(hDlg, state->layout->kind == PageKind::AdvPrint ? 0xA0D : state->layout->backId);
        return 0;
    }
    case MSG_PAINT:
        if (state == nullptr)
            break;
        Paint(hDlg, *state);
        return 0;
    case MSG_LBUTTONDOWN:
        // A press inside the hospital field opens the input dialog and ends the handling here; a
        // press anywhere else gets the default handling.
        if (state != nullptr && state->layout->kind == PageKind::Print &&
            PointInControl(hDlg, IDC_PRINT_HOSPITAL, LOSWORD(static_cast<uintptr_t>(lParam)),
                           HISWORD(static_cast<uintptr_t>(lParam)))) {
            FocusControl(hDlg, IDC_PRINT_HOSPITAL);
            InputDialog(hDlg, IDC_PRINT_HOSPITAL, 0, 0, 0);
            return 0;
        }
        break;
    case MSG_COMMAND: {
        if (state == nullptr)
            break;
        const int id = static_cast<int>(LOWORD(wParam));
        const int code = static_cast<int>(HIWORD(wParam));
        const PageSpec& layout = *state->layout;
        // Other notifications of the field, such as text changes, end here so that they are not
        // taken for a button click below.
        if (id == IDC_PRINT_HOSPITAL && layout.kind == PageKind::Print) {
            if (code == EN_CLICKED)
                InputDialog(hDlg, IDC_PRINT_HOSPITAL, 0, 0, 0);
            return 0;
        }
        // Choosing another device changes which save choices exist, so the list is rebuilt at once
        // from the selection on screen.
        if (layout.kind == PageKind::AdvPrint && id == 0xA10 && code == MBN_CHANGED) {
            FillMenuButton(hDlg, 0xA0D, SaveListTexts(MenuButtonItem(hDlg, 0xA10)));
            return 0;
        }
        // Filters out notifications other than clicks. After that, IDCANCEL counts as the back
        // button, so closing the dialog that way also sends the leave keys and gives the back
        // result.
        if (code != BN_CLICKED && code != 0)
            return 0;
        if (id == layout.defaultId)
            SelectDefaults(hDlg, *state);
        else if (layout.advancedId != 0 && id == layout.advancedId)
            OpenAdvanced(hDlg, *state);
        else if (id == layout.okId)
            Ok(hDlg, *state);
        else if (id == layout.backId || id == IDCANCEL)
            Leave(hDlg, *state, layout.backId);
        return 0;
    }
    case MSG_KEYUP:
        if (state != nullptr && KeyUp(hDlg, *state, wParam, lParam))
            return 0;
        break;
    case MSG_CART_LANGUAGE_CHANGED:
        if (state != nullptr) {
            SetButtonTexts(hDlg, *state);
            FillSelectors(hDlg, *state); // keeps the positions
            InvalidateRect(hDlg, nullptr, TRUE);
        }
        return 0;
    case MSG_CART_SWITCH_SYNC: {
        // The sync settings opened from this page ask the window they were
        // opened over to restart the link; that is the main screen's job.
        const HWND owner = GetHosting(hDlg);
        if (owner != HWND_NULL && owner != HWND_INVALID && owner != HWND_DESKTOP)
            SendMessage(owner, message, wParam, lParam);
        return 0;
    }
    // The two parameters act independently: wParam 1 returns the controls to the stored settings
    // and drops unsaved choices, and a low word of 1 in lParam moves the focus to the first
    // selector.
    case MSG_CART_RESELECT:
        if (state != nullptr && wParam == 1)
            SelectStored(hDlg, *state);
        if (state != nullptr && LOWORD(static_cast<uintptr_t>(lParam)) == 1 && !state->layout->selectors.empty())
            FocusControl(hDlg, state->layout->selectors.front().id);
        return 0;
    default:
        break;
    }
    return DefaultDialogProc(hDlg, message, wParam, lParam);
}

// Builds the template at run time from the table, runs the page modally and returns the identifier
// that Leave passed on.
int RunPage(const PageSpec& layout, HWND owner)
{
    std::vector<CTRLDATA> controls;
    const DWORD selectorStyle = WS_VISIBLE | WS_TABSTOP;
    const DWORD buttonStyle = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    int row = 0;
    for (const Selector& selector : layout.selectors) {
        int y = kRowTop + kRowPitch * row;
        if (layout.kind == PageKind::AdvEcgDisp) {
            // The template's rows: grid, lead-off, lock, then the pace lead.
            static const int kAdvRows[] = {35, 86, 136, 186};
            // The array has four entries and is indexed by row, so this page's table must not grow
            // beyond four selectors without extending it.
            y = kAdvRows[row];
        }
        controls.push_back({CTRL_MENUBUTTON, selectorStyle, 185, y, 245, 50, selector.id, "", 0, 0});
        ++row;
    }
    // Takes the next free row below the selectors; Paint computes the same height for the label.
    if (layout.kind == PageKind::Print)
        controls.push_back(
            {CTRL_SLEDIT, selectorStyle, 185, kRowTop + kRowPitch * row, 245, 50, IDC_PRINT_HOSPITAL, "", 0, 0});
    if (layout.kind == PageKind::System) {
        const int y = kRowTop + kRowPitch * row;
        controls.push_back({CTRL_BUTTON, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | BS_PUSHLIKE, 30, y, 200, 45,
                            IDC_SYSTEM_KEYSOUND, "", 0, 0});
        controls.push_back({CTRL_BUTTON, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | BS_PUSHLIKE, 250, y, 200, 45,
                            IDC_SYSTEM_DEMO, "", 0, 0});
    }
    // Four buttons of 116 at steps of 121, or three of 128; either way the last one ends at 485,
    // leaving 6 free on the right as on the left. The captions are provisional, as SetButtonTexts
    // replaces them at start.
    if (layout.advancedId != 0) {
        controls.push_back({CTRL_BUTTON, buttonStyle, 6, 475, 116, 50, layout.defaultId, "Default", 0, 0});
        controls.push_back({CTRL_BUTTON, buttonStyle, 127, 475, 116, 50, layout.advancedId, "", 0, 0});
        controls.push_back({CTRL_BUTTON, buttonStyle, 248, 475, 116, 50, layout.okId, "OK", 0, 0});
        controls.push_back({CTRL_BUTTON, buttonStyle, 369, 475, 116, 50, layout.backId, "Return", 0, 0});
    } else {
        controls.push_back({CTRL_BUTTON, buttonStyle, 6, 475, 128, 50, layout.defaultId, "Default", 0, 0});
        controls.push_back({CTRL_BUTTON, buttonStyle, 223, 475, 128, 50, layout.okId, "OK", 0, 0});
        controls.push_back({CTRL_BUTTON, buttonStyle, 357, 475, 128, 50, layout.backId, "Cancel", 0, 0});
    }
    // Takes the address of the vector's data, so no control may be added after this point: growth
    // could move the array.
    DLGTEMPLATE dialog {WS_VISIBLE,      0,
                        kPageX,          kPageY,
                        kPageW,          kPageH,
                        layout.caption,  nullptr,
                        nullptr,         static_cast<int>(controls.size()),
                        controls.data(), 0};
    PageState state;
    state.layout = &layout;
    return DialogBoxIndirectParam(&dialog, owner, PageProc, reinterpret_cast<LPARAM>(&state));
}

} // namespace

// Builds the drift filter list that matches the hardware, in the current language. Callers have to
// use the same flag when they interpret a position in it.
std::vector<std::string> DriftFilterTexts(bool new1298)
{
    auto text = [](const char* key) { return std::string(UiText(G::SampleSetup, key)); };
    if (!new1298)
        return {text("0.05 Hz"), text("0.50 Hz")};
    std::vector<std::string> list;
    // An optional first entry shifts all others: "0.05 Hz" is position 0 without it and 1 with it.
    // That is why a position cannot be stored as the filter on this hardware.
    if (g_BkSettings.dft001hz_switch == 1)
        list.push_back(text("0.01 Hz"));
    for (const char* key : {"0.05 Hz", "0.15 Hz", "0.25 Hz", "0.32 Hz", "0.50 Hz"})
        list.push_back(text(key));
    // With both switches on the list has eight entries and "1 Hz" is at position 7; with both off
    // it has six and "1 Hz" is at position 5.
    if (g_BkSettings.dft067hz_switch == 1)
        list.push_back(text("0.67 Hz"));
    list.push_back(text("1 Hz"));
    return list;
}

// Returns IDC_ECGDISP_OK or IDC_ECGDISP_BACK when the page is left through its buttons. The
// settings are already stored in g_Settings by then, so the caller has nothing to copy.
int ShowEcgDispDialog(HWND owner)
{
    return RunPage(EcgDispSpec(), owner);
}

int ShowAdvEcgDispDialog(HWND owner)
{
    return RunPage(AdvEcgDispSpec(), owner);
}

int ShowPrintDialog(HWND owner)
{
    return RunPage(PrintSpec(), owner);
}

int ShowAdvPrintDialog(HWND owner)
{
    return RunPage(AdvPrintSpec(), owner);
}

// New system settings are applied by Ok before the dialog ends, including the message to the
// owner, so the caller need not apply them again.
int ShowSystemDialog(HWND owner)
{
    return RunPage(SystemSpec(), owner);
}
