#pragma once

// Whether a top-level window fits the screen it opens on: it lies on the
// screen, every control it shows lies inside the part of its parents that
// shows (a control cut by a window's edge shows half of itself), and every
// label has the room its text needs. The window tests of the whole program
// use these checks on each window they open.

#include "workstation/controls/ControlGeometry.h"
#include "workstation/core/ui/CDrawnTexts.h"

#include <wx/anybutton.h>
#include <wx/bookctrl.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/control.h>
#include <wx/display.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cctype>
#include <functional>
#include <set>
#include <string>
#include <vector>

// The screen's work area (the whole screen unless a desktop panel takes part).
inline wxRect ScreenWorkArea()
{
    return wxDisplay(0u).GetClientArea();
}

// A window's client area in screen coordinates.
inline wxRect ScreenClientRect(wxWindow* window)
{
    return wxRect(window->ClientToScreen(wxPoint(0, 0)), window->GetClientSize());
}

// The controls of a composite control and the pages of a scrolled window
// are its own affair (the user scrolls to the latter); books and static
// boxes hold controls of the window's own, and so does a window that could
// scroll but does not (a settings page on a screen with room for it).
inline bool HoldsOwnControls(wxWindow* window)
{
    if (const auto* scrolled = dynamic_cast<wxScrollHelperBase*>(window)) {
        int x = 0, y = 0;
        scrolled->GetScrollPixelsPerUnit(&x, &y);
        return x == 0 && y == 0 && dynamic_cast<wxControl*>(window) == nullptr;
    }
    if (dynamic_cast<wxBookCtrlBase*>(window) != nullptr || dynamic_cast<wxStaticBox*>(window) != nullptr)
        return true;
    return dynamic_cast<wxControl*>(window) == nullptr;
}

inline bool IsLabel(wxWindow* window)
{
    return dynamic_cast<wxStaticText*>(window) != nullptr || dynamic_cast<wxCheckBox*>(window) != nullptr ||
           dynamic_cast<wxRadioButton*>(window) != nullptr || dynamic_cast<wxAnyButton*>(window) != nullptr;
}

inline std::string Describe(wxWindow* window)
{
    std::string text =
        window->GetClassInfo() != nullptr ? wxString(window->GetClassInfo()->GetClassName()).utf8_string() : "";
    const wxString label = window->GetLabel();
    if (!label.empty())
        text += " \"" + label.utf8_string() + "\"";
    text += " id " + std::to_string(window->GetId());
    return text;
}

inline std::string RectText(const wxRect& rect)
{
    return std::to_string(rect.x) + "," + std::to_string(rect.y) + " " + std::to_string(rect.width) + "x" +
           std::to_string(rect.height);
}

// The room a label's text needs: a button's own best size keeps a
// minimum width that short texts do not need, so a button is measured by
// its text alone.
inline int NeededLabelWidth(wxWindow* label)
{
    if (dynamic_cast<wxAnyButton*>(label) == nullptr)
        return label->GetBestSize().x;
    return label->GetTextExtent(wxControl::RemoveMnemonics(label->GetLabel())).x;
}

// `top`, which the window manager shows at `outer` with its frame and at
// `inner` without, lies inside the screen's work area, and every control
// shown inside it lies inside what its parents show of it (a pixel of a
// border aside), every label as wide as its text needs. Results: how many
// controls were checked.
inline int ExpectWindowFits(wxWindow* top, const wxRect& outer, const wxRect& inner, const std::string& what)
{
    const wxRect screen = ScreenWorkArea();
    EXPECT_TRUE(screen.Contains(outer)) << what << " lies at " << RectText(outer) << ", outside the screen's "
                                        << RectText(screen);
    int checked = 0;
    std::function<void(wxWindow*, const wxRect&)> walk = [&](wxWindow* parent, const wxRect& shown) {
        for (wxWindow* child : parent->GetChildren()) {
            if (child->IsTopLevel() || !child->IsShown())
                continue;
            // A static box where the layout put it: the toolkit reports its
            // place below its title but its whole height.
            const wxRect area = dynamic_cast<wxStaticBox*>(child) != nullptr
                                    ? wxRect(parent->ClientToScreen(child->GetPosition()), child->GetSize())
                                    : child->GetScreenRect();
            if (area.width <= 0 || area.height <= 0)
                continue; // laid out of the way on purpose
            ++checked;
            EXPECT_TRUE(wxRect(shown).Inflate(1).Contains(area))
                << what << ": " << Describe(child) << " at " << RectText(area) << " is cut; the window shows "
                << RectText(shown);
            if (IsLabel(child) && !child->GetLabel().empty()) {
                EXPECT_GE(area.width, NeededLabelWidth(child))
                    << what << ": " << Describe(child) << " is " << area.width << " wide, its text needs "
                    << NeededLabelWidth(child);
            }
            if (HoldsOwnControls(child))
                walk(child, wxRect(shown).Intersect(ScreenClientRect(child)));
        }
    };
    walk(top, wxRect(screen).Intersect(inner));
    return checked;
}

// The room a tab of a notebook takes beside its text (the theme's padding
// on either side), and the strip of tabs beside its tabs.
constexpr int kTabPadding_px = 32;
constexpr int kTabStripEnds_px = 16;

// The room a label's text needs in height.
inline int NeededLabelHeight(wxWindow* label)
{
    if (dynamic_cast<wxAnyButton*>(label) == nullptr)
        return label->GetBestSize().y;
    return label->GetTextExtent(wxControl::RemoveMnemonics(label->GetLabel())).y;
}

// Where a control shows: a static box where the layout put it (the toolkit
// reports its place below its title but its whole height).
inline wxRect ShownRect(wxWindow* window)
{
    if (dynamic_cast<wxStaticBox*>(window) != nullptr && window->GetParent() != nullptr)
        return wxRect(window->GetParent()->ClientToScreen(window->GetPosition()), window->GetSize());
    return window->GetScreenRect();
}

// The width a report list shows its rows in: the generic list's window of
// rows (below its header), less its scroll bar.
inline int ListRowsWidth(wxListCtrl* list)
{
    wxWindow* rows = nullptr;
    for (wxWindow* child : list->GetChildren())
        if (rows == nullptr || child->GetSize().y > rows->GetSize().y)
            rows = child;
    return rows != nullptr ? rows->GetClientSize().x : list->GetClientSize().x;
}

// The toolkit's layout of a multi-line field's text (its text view is the
// field's connect widget), asked through the toolkit loaded in the process.
struct TextViewLayout {
    using GetBuffer = void* (*)(void* view);
    using GetEndIter = void (*)(void* buffer, void* iter);
    using GetLineRange = void (*)(void* view, const void* iter, int* y, int* height);
    struct Rectangle {
        int x, y, width, height;
    };
    using GetVisibleRect = void (*)(void* view, Rectangle* rect);

    GetBuffer buffer = reinterpret_cast<GetBuffer>(dlsym(RTLD_DEFAULT, "gtk_text_view_get_buffer"));
    GetEndIter endIter = reinterpret_cast<GetEndIter>(dlsym(RTLD_DEFAULT, "gtk_text_buffer_get_end_iter"));
    GetLineRange lineRange = reinterpret_cast<GetLineRange>(dlsym(RTLD_DEFAULT, "gtk_text_view_get_line_yrange"));
    GetVisibleRect visibleRect =
        reinterpret_cast<GetVisibleRect>(dlsym(RTLD_DEFAULT, "gtk_text_view_get_visible_rect"));

    bool Loaded() const { return buffer && endIter && lineRange && visibleRect; }
};

// How high the toolkit lays out the field's whole text, from the top of
// its first line to the foot of its last; 0 when it cannot be asked.
inline int MultiLineTextHeight(wxTextCtrl* field)
{
    static const TextViewLayout gtk;
    void* view = field->GetConnectWidget();
    if (!gtk.Loaded() || view == nullptr)
        return 0;
    // Room for the toolkit's iterator, whose size its headers give.
    alignas(16) unsigned char iter[256] = {};
    gtk.endIter(gtk.buffer(view), iter);
    int y = 0;
    int height = 0;
    gtk.lineRange(view, iter, &y, &height);
    return y + height;
}

// How much of its text the field shows, from the text's top.
inline int MultiLineShownHeight(wxTextCtrl* field)
{
    static const TextViewLayout gtk;
    void* view = field->GetConnectWidget();
    if (!gtk.Loaded() || view == nullptr)
        return 0;
    TextViewLayout::Rectangle visible {};
    gtk.visibleRect(view, &visible);
    return visible.y + visible.height;
}

// The children of `parent` it shows inside itself.
inline std::vector<wxWindow*> ShownChildren(wxWindow* parent)
{
    std::vector<wxWindow*> shown;
    for (wxWindow* child : parent->GetChildren())
        if (!child->IsTopLevel() && child->IsShown())
            shown.push_back(child);
    return shown;
}

// Calls `visit` on every shown child of every window inside `top` that
// `descend` lets it walk into (with the child's shown siblings and its
// place among them). Results: the sum of what `visit` counted.
inline int
WalkShownParts(wxWindow* top,
               const std::function<int(wxWindow* child, const std::vector<wxWindow*>& shown, size_t i)>& visit,
               const std::function<bool(wxWindow*)>& descend)
{
    int checked = 0;
    std::function<void(wxWindow*)> walk = [&](wxWindow* parent) {
        const std::vector<wxWindow*> shown = ShownChildren(parent);
        for (size_t i = 0; i < shown.size(); ++i) {
            checked += visit(shown[i], shown, i);
            if (descend(shown[i]))
                walk(shown[i]);
        }
    };
    walk(top);
    return checked;
}

// Two shown siblings lie apart (a pixel of their borders aside), or one is
// a static box that frames the other.
inline void ExpectApart(wxWindow* one, wxWindow* other, const std::string& what)
{
    const wxRect area = ShownRect(one), otherArea = ShownRect(other);
    const bool framed = (dynamic_cast<wxStaticBox*>(one) != nullptr && area.Contains(otherArea)) ||
                        (dynamic_cast<wxStaticBox*>(other) != nullptr && otherArea.Contains(area));
    EXPECT_TRUE(framed || !wxRect(area).Deflate(1).Intersects(wxRect(otherArea).Deflate(1)))
        << what << ": " << Describe(one) << " at " << RectText(area) << " lies over " << Describe(other) << " at "
        << RectText(otherArea);
}

// Every text `window` drew itself (CDrawnTexts) lies inside it, clear of
// its other texts; what a scrolled window draws beyond its edge the user
// scrolls to. Results: how many texts were checked.
inline int ExpectDrawnTextsClear(wxWindow* window, const std::string& what)
{
    const auto* drawn = dynamic_cast<const CDrawnTexts*>(window);
    if (drawn == nullptr)
        return 0;
    const bool scrolls = dynamic_cast<wxScrollHelperBase*>(window) != nullptr;
    const wxRect client(window->GetClientSize());
    const std::vector<DrawnText>& texts = drawn->DrawnTexts();
    for (size_t t = 0; t < texts.size(); ++t) {
        EXPECT_TRUE(scrolls || client.Contains(texts[t].rect))
            << what << ": \"" << texts[t].text.utf8_string() << "\" drawn at " << RectText(texts[t].rect) << " in "
            << Describe(window) << ", which shows " << RectText(client);
        // Texts that touch side by side read as one.
        for (size_t u = t + 1; u < texts.size(); ++u)
            EXPECT_FALSE(wxRect(texts[t].rect)
                             .Inflate(kDrawnTextGap_px / 2, 0)
                             .Intersects(wxRect(texts[u].rect).Inflate(kDrawnTextGap_px / 2, 0)))
                << what << ": \"" << texts[t].text.utf8_string() << "\" drawn at " << RectText(texts[t].rect)
                << " over \"" << texts[u].text.utf8_string() << "\" at " << RectText(texts[u].rect) << " in "
                << Describe(window);
    }
    return static_cast<int>(texts.size());
}

// Beyond ExpectWindowFits: every part shown inside `top` shows whole. No
// control is shown at no size or below the least size it was given, no
// control lies over a sibling (a static box over the controls it frames
// aside), every label is as high as its text, every one-line text field
// as wide as the text it holds, every choice as wide as its entries, every
// notebook as wide as its tabs, every column of a table beside the others
// inside its rows' width, and every text a window drew itself
// (CDrawnTexts) lies inside that window, clear of its other texts.
// Results: how many parts were checked.
inline int ExpectPartsWhole(wxWindow* top, const std::string& what)
{
    const auto visit = [&what](wxWindow* child, const std::vector<wxWindow*>& shown, size_t i) {
        int checked = 0;
        const wxRect area = ShownRect(child);
        ++checked;
        EXPECT_TRUE(area.width > 0 && area.height > 0)
            << what << ": " << Describe(child) << " is shown at " << RectText(area);
        // A window given the least size it can show its contents in.
        const wxSize least = child->GetMinSize();
        EXPECT_TRUE(area.width >= least.x && area.height >= least.y)
            << what << ": " << Describe(child) << " is shown at " << RectText(area) << ", it needs " << least.x << "x"
            << least.y;
        for (size_t j = i + 1; j < shown.size(); ++j)
            ExpectApart(child, shown[j], what);
        if (IsLabel(child) && !child->GetLabel().empty()) {
            EXPECT_GE(area.height, NeededLabelHeight(child)) << what << ": " << Describe(child) << " is " << area.height
                                                             << " high, its text needs " << NeededLabelHeight(child);
        }
        if (auto* field = dynamic_cast<wxTextCtrl*>(child); field != nullptr && !field->IsMultiLine()) {
            const wxString value = field->GetValue();
            const int needed = field->GetSizeFromTextSize(field->GetTextExtent(value).x).x;
            EXPECT_TRUE(value.empty() || area.width >= needed)
                << what << ": " << Describe(child) << " is " << area.width << " wide, \"" << value.utf8_string()
                << "\" needs " << needed;
        }
        if (auto* field = dynamic_cast<wxTextCtrl*>(child);
            field != nullptr && field->IsMultiLine() && field->HasFlag(wxTE_NO_VSCROLL)) {
            // No scroll bar reaches lines below the field's foot: the
            // toolkit's own layout of its text must end inside it.
            const int needed = MultiLineTextHeight(field);
            const int shown = MultiLineShownHeight(field);
            EXPECT_LE(needed, shown) << what << ": " << Describe(child) << " shows " << shown
                                     << " pixels of its text, which needs " << needed;
        }
        if (auto* tabs = dynamic_cast<wxNotebook*>(child)) {
            // The toolkit scrolls tabs that do not fit in a row and cuts
            // the ones at the ends: every tab's text and its padding.
            int needed = kTabStripEnds_px;
            for (size_t page = 0; page < tabs->GetPageCount(); ++page)
                needed += tabs->GetTextExtent(tabs->GetPageText(page)).x + kTabPadding_px;
            EXPECT_GE(area.width, needed)
                << what << ": " << Describe(child) << " is " << area.width << " wide, its tabs need " << needed;
        }
        if (auto* choice = dynamic_cast<wxChoice*>(child);
            choice != nullptr && dynamic_cast<wxComboBox*>(child) == nullptr) {
            EXPECT_GE(area.width, choice->GetBestSize().x) << what << ": " << Describe(child) << " is " << area.width
                                                           << " wide, its entries need " << choice->GetBestSize().x;
        }
        if (auto* list = dynamic_cast<wxListCtrl*>(child); list != nullptr && list->InReportView()) {
            // Every column whole beside the others in the rows' area:
            // a table the user must scroll sideways hides its last
            // columns (a sum, a plane).
            const int rows = ListRowsWidth(list);
            int right = 0;
            for (int column = 0; column < list->GetColumnCount(); ++column) {
                const int width = list->GetColumnWidth(column);
                right += width;
                wxListItem item;
                item.SetMask(wxLIST_MASK_TEXT);
                list->GetColumn(column, item);
                EXPECT_GE(width, list->GetTextExtent(item.GetText()).x)
                    << what << ": column \"" << item.GetText().utf8_string() << "\" of " << Describe(child) << " is "
                    << width << " wide";
                // Cells cut short end in an ellipsis.
                int cells = 0;
                for (long row = 0; row < list->GetItemCount(); ++row)
                    cells = std::max(cells, list->GetTextExtent(list->GetItemText(row, column)).x);
                EXPECT_GE(width, cells == 0 ? 0 : cells + kListCellMargins_px)
                    << what << ": column \"" << item.GetText().utf8_string() << "\" of " << Describe(child) << " is "
                    << width << " wide, its widest cell needs " << cells;
                EXPECT_LE(right, rows) << what << ": column \"" << item.GetText().utf8_string() << "\" of "
                                       << Describe(child) << " ends at " << right << ", its rows show " << rows;
            }
        }
        return checked + ExpectDrawnTextsClear(child, what);
    };
    return WalkShownParts(top, visit, HoldsOwnControls);
}

// Every label shown inside `top` (a text, a check box, a radio button, a
// button) is as high as its text and lies over no control beside it (a
// static box over the controls it frames aside), and every text a window
// drew itself lies inside that window, clear of its other texts: the least
// a window shows whatever the screen (Database Management's Exit was
// squeezed to 14 pixels of a text 18 high; the review's last two time
// labels stood one on the other). Results: how many parts were checked.
inline int ExpectLabelsWhole(wxWindow* top, const std::string& what)
{
    const auto visit = [&what](wxWindow* child, const std::vector<wxWindow*>& shown, size_t i) {
        int checked = 0;
        if (IsLabel(child) && !child->GetLabel().empty()) {
            ++checked;
            // A text as the toolkit lays it out; a button's, check box's or
            // radio button's text beside its own parts.
            const int text = dynamic_cast<wxStaticText*>(child) != nullptr
                                 ? child->GetBestSize().y
                                 : child->GetTextExtent(wxControl::RemoveMnemonics(child->GetLabel())).y;
            const int height = ShownRect(child).height;
            EXPECT_GE(height, text) << what << ": " << Describe(child) << " is " << height << " high, its text "
                                    << text;
        }
        for (size_t j = i + 1; j < shown.size(); ++j)
            if (IsLabel(child) || IsLabel(shown[j]))
                ExpectApart(child, shown[j], what);
        return checked + ExpectDrawnTextsClear(child, what);
    };
    // A scrolled window's labels are whole too where it scrolls to.
    return WalkShownParts(top, visit, [](wxWindow* child) {
        return HoldsOwnControls(child) ||
               (dynamic_cast<wxScrollHelperBase*>(child) != nullptr && dynamic_cast<wxControl*>(child) == nullptr);
    });
}

// Every book control inside `top` (a settings tree, a dialog's tabs).
inline std::vector<wxBookCtrlBase*> BooksIn(wxWindow* top)
{
    std::vector<wxBookCtrlBase*> books;
    std::function<void(wxWindow*)> walk = [&](wxWindow* parent) {
        for (wxWindow* child : parent->GetChildren()) {
            if (child->IsTopLevel())
                continue;
            if (auto* book = dynamic_cast<wxBookCtrlBase*>(child))
                books.push_back(book);
            walk(child);
        }
    };
    walk(top);
    return books;
}

// The words of the interface's second language that stay in Latin letters:
// lead and wave names, units, the modules' and measures' short names, file
// kinds and the program's name. Anything else in Latin letters in the
// Chinese interface is an English text that was not translated.
inline bool IsSharedLatinWord(const std::string& word)
{
    static const std::set<std::string> shared = {
        // leads and waves
        "I", "II", "III", "aVR", "aVL", "aVF", "V", "V1", "V2", "V3", "V4", "V5", "V6", "V7", "V8", "V9", "V3R", "V4R",
        "V5R", "X", "Y", "Z", "P", "Q", "R", "S", "T", "U", "QRS", "ST", "QT", "QTc", "PR", "RR", "NN", "J", "Tp", "Te",
        "Ta", "RA", "LA", "LL", "RL", "C1", "C2", "C3", "C4", "C5", "C6",
        // units
        "mm", "s", "ms", "mV", "uV", "Hz", "bpm", "kg", "cm", "min", "uW", "dB", "KB", "MB", "GB", "mmHg", "x",
        // measures, modules and standards
        "ECG", "FCG", "HFECG", "HFE", "HRV", "HRT", "TWA", "SAECG", "VLP", "VCG", "TVCG", "PMECG", "QTD", "STLE", "LF",
        "HF", "VLF", "ULF", "TP", "SDNN", "SDANN", "RMSSD", "SDSD", "NN50", "pNN50", "TO", "TS", "LAS", "LAS40", "RMS",
        "RMS40", "fQRS", "QRSd", "SV", "RV", "HR", "ID", "DFT", "EMG", "AC", "QTd", "QTcd", "JTd", "JTcd", "IEC", "AV",
        "Cornell", "Ch", "AAMI", "Wilson", "Frank", "Poincar", "A4", "B5", "A", "B",
        // the pacemaker's beat classes and the planes of the vector loops
        "AP", "AOS", "VP", "VUS", "VOS", "VO", "VFB", "DD", "RS", "H", "F",
        // files, devices and names
        "Corvella", "aECG", "HL7", "XML", "PDF", "CSV", "BMP", "JPG", "JPEG", "PNG", "FTP", "PASV", "USB", "IP", "COM",
        "PC", "DAT", "OK", "English", "Chinese",
        // what the trial program folder holds as the user's data
        "Alice", "Smith", "Dr", "Wang", "Cardiology", "media", "usb", "db", "CaseManage", "C", "Backup3", "Item"};
    return shared.count(word) > 0;
}

// The Latin words of `text` that are not shared ones (see above).
inline std::vector<std::string> UntranslatedWords(const wxString& text)
{
    std::vector<std::string> words;
    std::string word;
    // A mnemonic's letter is no word: "取消(&C)" reads 取消.
    wxString shown = text;
    for (size_t at = shown.find("(&"); at != wxString::npos && at + 3 < shown.length() && shown[at + 3] == ')';
         at = shown.find("(&"))
        shown.erase(at, 4);
    shown.Replace("&", "");
    const auto flush = [&] {
        // Numbers with a unit ("60s", "25mm") are the unit's word; a layout
        // of rows by columns ("3x4") is no word.
        size_t first = word.find_first_not_of("0123456789.");
        const std::string letters = first == std::string::npos ? "" : word.substr(first);
        const bool layout = first != std::string::npos && first > 0 && word[first] == 'x' && first + 1 < word.size() &&
                            word.find_first_not_of("0123456789", first + 1) == std::string::npos;
        if (!letters.empty() && !layout && !IsSharedLatinWord(letters) && !IsSharedLatinWord(word))
            words.push_back(word);
        word.clear();
    };
    for (wxUniChar c : shown) {
        const auto v = c.GetValue();
        if (v < 128 && (std::isalnum(static_cast<int>(v)) != 0))
            word += static_cast<char>(v);
        else
            flush();
    }
    flush();
    return words;
}

// Every text `top` shows (labels, buttons, tabs, list cells and headers,
// choices, texts its windows draw) in the interface's second language:
// no English word left untranslated. Results: how many texts were read.
inline int ExpectNoEnglishWords(wxWindow* top, const std::string& what)
{
    int read = 0;
    const auto check = [&](const wxString& text, const std::string& where) {
        ++read;
        for (const std::string& word : UntranslatedWords(text))
            ADD_FAILURE() << what << ": \"" << word << "\" untranslated in \"" << text.utf8_string() << "\" of "
                          << where;
    };
    std::function<void(wxWindow*)> walk = [&](wxWindow* parent) {
        for (wxWindow* child : parent->GetChildren()) {
            if (child->IsTopLevel() || !child->IsShown())
                continue;
            const std::string where = Describe(child);
            if (IsLabel(child) || dynamic_cast<wxStaticBox*>(child) != nullptr)
                check(child->GetLabel(), where);
            if (auto* tabs = dynamic_cast<wxBookCtrlBase*>(child))
                for (size_t page = 0; page < tabs->GetPageCount(); ++page)
                    check(tabs->GetPageText(page), where);
            if (auto* choice = dynamic_cast<wxChoice*>(child))
                for (unsigned i = 0; i < choice->GetCount(); ++i)
                    check(choice->GetString(i), where);
            if (auto* list = dynamic_cast<wxListCtrl*>(child); list != nullptr && list->InReportView()) {
                for (int column = 0; column < list->GetColumnCount(); ++column) {
                    wxListItem item;
                    item.SetMask(wxLIST_MASK_TEXT);
                    list->GetColumn(column, item);
                    check(item.GetText(), where);
                    for (long row = 0; row < list->GetItemCount(); ++row)
                        check(list->GetItemText(row, column), where);
                }
            }
            if (const auto* drawn = dynamic_cast<const CDrawnTexts*>(child))
                for (const DrawnText& text : drawn->DrawnTexts())
                    check(text.text, where);
            walk(child);
        }
    };
    walk(top);
    return read;
}
