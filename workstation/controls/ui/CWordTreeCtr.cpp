/*
 * Keeps the tick and fixed state of each phrase in its image number, and a separate click-order
 * record keyed by entry ids. Loading builds the items recursively from a PhraseDocument, and
 * saving walks them back into one. Mouse and menu events end in a few operations: ToggleTick,
 * RunCommand, FinishLabelEdit and DropOn. Branches are moved by copying them and then deleting the
 * source, so item handles change while the ids stay. ResetTree clears ticks and click record
 * together, and edits and deletions finish with it.
 */
#include "workstation/controls/ui/CWordTreeCtr.h"

#include "platform/TextTrim.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/ProgramFiles.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/core/ui/LanguageWindows.h"

#include <wx/dcmemory.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/textctrl.h>
#include <wx/time.h>

#include <algorithm>
#include <functional>

namespace {

// The text of a language key; `fallback` when the language has none.
std::string LanguageText(const char* key, const char* fallback)
{
    const std::string text = g_language.GetString(key);
    return text.empty() ? fallback : text;
}

constexpr int kImage_px = 16;
constexpr int kDragDelay_ms = 60;
constexpr int kDropMargin_px = 20;
constexpr const char* kMenuSection = "IDR_TREEMODE_MENU";
constexpr int kHoverTimerId = 1;
constexpr int kScrollTimerId = 2;
constexpr int kHoverDelay_ms = 800;
constexpr int kScrollPeriod_ms = 40;
constexpr int kScrollEdge_px = 10;

// Carries the id under which m_clicks knows an entry. A wxTreeItemId would not do, since a move
// creates a new item. The tree owns the object and deletes it with its item.
class EntryData : public wxTreeItemData {
public:
    explicit EntryData(uint64_t id) : m_id(id) {}
    uint64_t Id() const { return m_id; }

private:
    uint64_t m_id;
};

// One branch as it was, so that it can be put back elsewhere (also inside
// itself) without reading a tree that changes under the copy.
struct Branch {
    std::string text;
    int image = 0;
    uint64_t id = 0;
    std::vector<Branch> children;
};

// Draws a box on white. The constructor adds it to the image list with white as the mask colour,
// so the ground and the inside of the box become transparent.
wxBitmap MakeBox(bool ticked, const wxColour& colour)
{
    wxBitmap bitmap(kImage_px, kImage_px, 24);
    {
        // The inner scope ends the DC, which lets go of the bitmap before it is returned.
        wxMemoryDC dc(bitmap);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetPen(wxPen(colour));
        dc.SetBrush(*wxWHITE_BRUSH);
        dc.DrawRectangle(2, 2, 12, 12);
        if (ticked) {
            dc.SetPen(wxPen(colour, 2));
            dc.DrawLine(4, 8, 7, 11);
            dc.DrawLine(7, 11, 12, 4);
        }
    }
    return bitmap;
}

// Red is in the lowest byte: 0x00804020 gives red 32, green 64, blue 128.
wxColour ToWx(uint32_t c)
{
    return wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

} // namespace

CWordTreeCtr::CWordTreeCtr(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxTreeCtrl(parent, id, pos, size,
                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_EDIT_LABELS | wxTR_HIDE_ROOT | wxTR_SINGLE),
      m_imageList(kImage_px, kImage_px, true, 4), m_hoverTimer(this, kHoverTimerId), m_scrollTimer(this, kScrollTimerId)
{
    const wxColour darkRed(128, 0, 0);
    const wxColour grey(128, 128, 128);
    // The order must match the Image enum: bit 0 means ticked and bit 1 means fixed. IsTicked,
    // IsFixed and ToggleTick work on these bits.
    m_imageList.Add(MakeBox(false, darkRed), *wxWHITE);
    m_imageList.Add(MakeBox(true, darkRed), *wxWHITE);
    m_imageList.Add(MakeBox(false, grey), *wxWHITE);
    m_imageList.Add(MakeBox(true, grey), *wxWHITE);
    // SetImageList, unlike AssignImageList, leaves the list owned by this object.
    SetImageList(&m_imageList);
    AddRoot(wxEmptyString);

    Bind(wxEVT_LEFT_DOWN, &CWordTreeCtr::OnLeftDown, this);
    Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& event) { OnRightClick(event.GetPosition()); });
    // The ids from ID_INSERT_CHILD to ID_MOVE_BOTTOM are bound as one range, so a new command has
    // to lie between them to arrive here.
    Bind(
        wxEVT_MENU, [this](wxCommandEvent& event) { RunCommand(event.GetId()); }, ID_INSERT_CHILD, ID_MOVE_BOTTOM);
    Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, [this](wxTreeEvent& event) {
        if (IsFixed(event.GetItem())) {
            event.Veto();
            return;
        }
        // The edit control does not exist yet while this event is handled, so the length limit is
        // set once the tree has created it.
        CallAfter([this] {
            if (wxTextCtrl* edit = GetEditControl())
                edit->SetMaxLength(kMaxLabelChars);
        });
    });
    Bind(wxEVT_TREE_END_LABEL_EDIT, [this](wxTreeEvent& event) {
        const wxTreeItemId item = event.GetItem();
        // A cancelled edit is judged by the text the entry already has. A new entry still has
        // none, so cancelling its first edit removes it, while cancelling a rename keeps the old
        // text.
        const std::string text =
            event.IsEditCancelled() ? GetItemText(item).utf8_string() : event.GetLabel().utf8_string();
        if (TrimBlanks(text).empty()) {
            event.Veto();
            // The deletion waits until the tree has finished with its own edit event, which still
            // refers to the item.
            CallAfter([this, item] { FinishLabelEdit(item, ""); });
            return;
        }
        CallAfter([this] { ResetTree(); });
    });
    Bind(wxEVT_TREE_BEGIN_DRAG, [this](wxTreeEvent& event) {
        // A drag that starts within 60 ms of the button press is taken for a shaky click.
        // Returning without Allow() refuses it, because wxWidgets drags are off unless allowed.
        if (wxGetLocalTimeMillis().GetLo() - m_buttonDownTick_ms < kDragDelay_ms)
            return;
        m_hDragSource = event.GetItem();
        m_nScrollTicks = 0;
        m_scrollTimer.Start(kScrollPeriod_ms);
        event.Allow();
    });
    Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
        m_ptHover = event.GetPosition();
        // Each movement starts the 800 ms again, so the timer fires only after the pointer has
        // rested that long.
        m_hoverTimer.StartOnce(kHoverDelay_ms);
        event.Skip();
    });
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { OnHoverTimer(); }, kHoverTimerId);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { OnScrollTimer(); }, kScrollTimerId);
    Bind(wxEVT_TREE_END_DRAG, [this](wxTreeEvent& event) {
        wxTreeItemId target = event.GetItem();
        // A release in the leftmost 20 pixels counts as beside the entries, which makes DropOn
        // refuse it and gives the user a way to call off a drag.
        if (event.GetPoint().x < kDropMargin_px)
            target = wxTreeItemId();
        // The source is taken out of the member before the drop, because a valid m_hDragSource is
        // what tells both timer handlers that a drag is going on.
        const wxTreeItemId source = m_hDragSource;
        m_hDragSource = wxTreeItemId();
        m_scrollTimer.Stop();
        DropOn(source, target);
    });
}

// The hover timer is started by plain pointer movement too, so without a drag source nothing
// opens.
void CWordTreeCtr::OnHoverTimer()
{
    if (!m_hDragSource.IsOk())
        return;
    int flags = 0;
    const wxTreeItemId item = HitTest(m_ptHover, flags);
    if (item.IsOk() && ItemHasChildren(item))
        Expand(item);
}

// Runs every 40 ms during a drag and scrolls one unit up or down on some of its ticks; the
// distance past the start of the 10 pixel edge zone decides on which.
void CWordTreeCtr::OnScrollTimer()
{
    if (!m_hDragSource.IsOk()) {
        m_scrollTimer.Stop();
        return;
    }
    ++m_nScrollTicks;
    const int height = GetClientSize().y;
    int distance = 0;
    int step = 0;
    if (m_ptHover.y < kScrollEdge_px) {
        distance = kScrollEdge_px - m_ptHover.y;
        step = -1;
    } else if (m_ptHover.y > height - kScrollEdge_px) {
        distance = m_ptHover.y - (height - kScrollEdge_px);
        step = 1;
    }
    if (step == 0)
        return;
    // The period falls from 6 ticks to 1 as the distance grows. A distance of 5 gives 6 ticks, or
    // 240 ms per step; 40 gives 4 ticks, or 160 ms; 100 or more gives every tick. The lower bound
    // of 1 also keeps the remainder below from dividing by zero.
    const unsigned period = static_cast<unsigned>(std::max(1, 6 - distance / 20));
    if (m_nScrollTicks % period != 0)
        return;
    int x = 0, y = 0;
    GetViewStart(&x, &y);
    Scroll(x, std::max(0, y + step));
}

// Returns 0 for an invalid item and for the root, which has no data. Real ids start at 1, so 0
// never names an entry. The cast relies on entries being given no other data class than EntryData.
uint64_t CWordTreeCtr::EntryId(const wxTreeItemId& item) const
{
    const auto* data = item.IsOk() ? static_cast<const EntryData*>(GetItemData(item)) : nullptr;
    return data ? data->Id() : 0;
}

bool CWordTreeCtr::IsFixed(const wxTreeItemId& item) const
{
    return item.IsOk() && GetItemImage(item) >= kFixed;
}

bool CWordTreeCtr::IsTicked(const wxTreeItemId& item) const
{
    return item.IsOk() && (GetItemImage(item) & 1) != 0;
}

void CWordTreeCtr::LoadWordFile(const std::string& path, int expandMode, int collectMode)
{
    DeleteAllItems();
    // DeleteAllItems removes the hidden root as well, and each entry needs a root to hang from.
    AddRoot(wxEmptyString);
    // The click record and the current item refer to entries that are now gone. m_nextEntryId runs
    // on, so ids from an earlier load are not used again.
    m_clicks.Clear();
    m_hCurItem = wxTreeItemId();
    m_nExpandMode = expandMode;
    m_nCollectMode = collectMode;
    m_strFile = path;

    const wxFont parentFont = GetParent() ? GetParent()->GetFont() : GetFont();
    PhraseDocument doc;
    m_loadProblem.clear();
    const PhraseFileStatus status = ReadPhraseFile(path, doc, &m_loadProblem);
    if (status != PhraseFileStatus::Ok) {
        // A missing file starts an empty tree (a save creates it); one that
        // cannot be read is told, and kept from a save that would empty it.
        // Either way: the parent's font.
        SetFont(parentFont);
        m_fontRecord = GetTreeFont();
        SetTreeTextColour(0);
        if (status == PhraseFileStatus::Missing) {
            // An empty m_loadProblem lets SaveWordFile create the missing file without asking; any
            // other failure leaves its reason here and makes the save ask.
            m_loadProblem.clear();
        } else {
            WriteLog("phrases not loaded: " + m_loadProblem);
            ShowMessage(LanguageText("IDS_TXT_PHRASES_UNREAD", "The phrases could not be loaded:") + "\n" +
                        m_loadProblem);
        }
        return;
    }
    if (doc.font && !doc.font->cFaceName.empty()) {
        SetTreeFont(*doc.font);
    } else {
        SetFont(parentFont);
        m_fontRecord = GetTreeFont();
    }
    if (doc.colour)
        SetTreeTextColour(*doc.colour);
    for (const PhraseItem& item : doc.items)
        AddEntry(GetRootItem(), item);
    if (GetFirstVisibleItem().IsOk())
        ScrollTo(GetFirstVisibleItem());
}

// Appends one phrase and then its children, parents first. Each entry gets the next free id and
// starts unticked.
wxTreeItemId CWordTreeCtr::AddEntry(const wxTreeItemId& parent, const PhraseItem& item)
{
    const int image = item.fixed ? kFixed : kEditable;
    const wxTreeItemId id =
        AppendItem(parent, wxString::FromUTF8(item.text), image, image, new EntryData(m_nextEntryId++));
    // Top-level entries are left out because their parent is the hidden root, which cannot be
    // expanded or collapsed. The parent is expanded only now, since it needs a child before it can
    // open.
    if (parent != GetRootItem()) {
        if (m_nExpandMode == 1) {
            Expand(parent);
            EnsureVisible(id);
        } else if (m_nExpandMode == 0) {
            Collapse(parent);
        }
    }
    for (const PhraseItem& child : item.children)
        AddEntry(id, child);
    return id;
}

// Asks, then copies, then writes, each step only after the one before succeeded. If the copy of an
// unread file fails, the file itself is left untouched.
bool CWordTreeCtr::SaveWordFile()
{
    if (m_strFile.empty())
        return false;
    std::string copy, error;
    if (!m_loadProblem.empty()) {
        // The tree does not hold what the file holds: written over without
        // a word, its phrases would be gone.
        if (!AskYesNo(LanguageText("IDS_TXT_PHRASES_SAVEOVER",
                                   "The phrase file could not be read when it was opened. Save the phrases shown "
                                   "over it? A copy of the file is kept beside it.") +
                      "\n\n" + m_loadProblem))
            return false;
        if (!KeepUnreadCopy(m_strFile, copy, &error)) {
            WriteLog("phrases not saved: " + error);
            ShowMessage(LanguageText("IDS_TXT_PHRASES_NOTSAVED", "The phrases were not saved:") + "\n" + error);
            return false;
        }
    }
    if (!WritePhraseFile(m_strFile, ToDocument(), &error)) {
        WriteLog("phrases not saved: " + error);
        ShowMessage(LanguageText("IDS_TXT_PHRASES_NOTSAVED", "The phrases were not saved:") + "\n" + error);
        return false;
    }
    if (!m_loadProblem.empty())
        WriteLog("phrases saved over the file that could not be read; its copy: " + (copy.empty() ? "none" : copy));
    // Cleared only after a successful write, so a failed save asks again the next time. From here
    // on the file and the tree agree.
    m_loadProblem.clear();
    return true;
}

// Converts the children of one parent, depth first and in display order. Only text, the fixed flag
// and nesting are taken over, so ticks are not saved.
void CWordTreeCtr::ToItems(const wxTreeItemId& parent, std::vector<PhraseItem>& items) const
{
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(parent, cookie); child.IsOk(); child = GetNextChild(parent, cookie)) {
        PhraseItem item;
        item.text = GetItemText(child).utf8_string();
        item.fixed = IsFixed(child);
        ToItems(child, item.children);
        items.push_back(std::move(item));
    }
}

PhraseDocument CWordTreeCtr::ToDocument() const
{
    PhraseDocument doc;
    doc.font = GetTreeFont();
    doc.colour = m_textColour;
    ToItems(GetRootItem(), doc.items);
    return doc;
}

// Adds a ticked parent before its ticked children, each text ending in CR LF: a ticked "A" with a
// ticked child "B" gives "A\r\nB\r\n". Children of an unticked parent are still visited.
void CWordTreeCtr::CollectTicked(const wxTreeItemId& parent, std::string& text) const
{
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(parent, cookie); child.IsOk(); child = GetNextChild(parent, cookie)) {
        if (IsTicked(child))
            text += GetItemText(child).utf8_string() + "\r\n";
        CollectTicked(child, text);
    }
}

std::string CWordTreeCtr::GetSelectedText() const
{
    // Mode 0 reads the click record kept by ToggleTick; other modes read the images in the tree.
    if (m_nCollectMode == 0)
        return m_clicks.Text();
    std::string text;
    CollectTicked(GetRootItem(), text);
    return text;
}

void CWordTreeCtr::UntickAll(const wxTreeItemId& parent)
{
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = GetFirstChild(parent, cookie); child.IsOk(); child = GetNextChild(parent, cookie)) {
        if (IsTicked(child)) {
            // Clearing bit 0 turns 1 into 0 and 3 into 2, so the fixed bit survives. The selected
            // image is set as well, or the selected entry would go on showing its tick.
            SetItemImage(child, GetItemImage(child) & ~1);
            SetItemImage(child, GetItemImage(child), wxTreeItemIcon_Selected);
        }
        UntickAll(child);
    }
}

// Images and click record hold the same ticks in two forms, so both must be cleared together. In
// expand mode 0 the top-level entries are also collapsed.
void CWordTreeCtr::ResetTree()
{
    UntickAll(GetRootItem());
    m_clicks.Clear();
    if (m_nExpandMode == 0)
        ExpandAll(1);
}

void CWordTreeCtr::ExpandAll(int mode)
{
    if (mode != 0 && mode != 1)
        return;
    wxTreeItemIdValue cookie;
    const wxTreeItemId root = GetRootItem();
    // Only direct children of the root are handled; deeper entries keep their own open or closed
    // state.
    for (wxTreeItemId child = GetFirstChild(root, cookie); child.IsOk(); child = GetNextChild(root, cookie)) {
        if (mode == 0) {
            if (ItemHasChildren(child))
                Expand(child);
            EnsureVisible(child);
        } else if (ItemHasChildren(child)) {
            Collapse(child);
        }
    }
}

// Applies a stored font over the current one. An empty face name, a height of 0 or a weight of 0
// or less leaves that property as it is, while italic, underline and strikeout are always set from
// the record.
void CWordTreeCtr::SetTreeFont(const PhraseFont& record)
{
    m_fontRecord = record;
    m_fontRecord.cFaceName = CutFaceName(record.cFaceName);
    wxFont font = GetFont();
    if (!m_fontRecord.cFaceName.empty())
        font.SetFaceName(wxString::FromUTF8(m_fontRecord.cFaceName));
    // The sign of the height is dropped and the size kept within 4 to 200 pixels, so -16 gives 16
    // and -300 gives 200. Width 0 lets the system choose the matching width.
    if (record.nHeight != 0)
        font.SetPixelSize(wxSize(0, std::clamp(std::abs(record.nHeight), 4, 200)));
    if (record.nWeight > 0)
        font.SetNumericWeight(std::clamp(record.nWeight, 1, 1000));
    font.SetStyle(record.bItalic ? wxFONTSTYLE_ITALIC : wxFONTSTYLE_NORMAL);
    font.SetUnderlined(record.bUnderline != 0);
    font.SetStrikethrough(record.cStrikeOut != 0);
    SetFont(font);
    Refresh();
}

PhraseFont CWordTreeCtr::GetTreeFont() const
{
    // Starting from the stored record keeps any fields that are not overwritten below; the rest is
    // read from the font really in use. The height is returned as a negative number of pixels.
    PhraseFont record = m_fontRecord;
    const wxFont font = GetFont();
    record.nHeight = -font.GetPixelSize().y;
    record.nWeight = font.GetNumericWeight();
    record.bItalic = font.GetStyle() != wxFONTSTYLE_NORMAL ? 1 : 0;
    record.bUnderline = font.GetUnderlined() ? 1 : 0;
    record.cStrikeOut = font.GetStrikethrough() ? 1 : 0;
    record.cFaceName = CutFaceName(font.GetFaceName().utf8_string());
    return record;
}

void CWordTreeCtr::SetTreeTextColour(uint32_t colour)
{
    // The given value is kept as it is, so a save writes the default marker and not the system
    // colour that stands for it on screen.
    m_textColour = colour;
    SetForegroundColour(colour == kDefaultTreeTextColour ? wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT)
                                                         : ToWx(colour));
    Refresh();
}

// Flips bit 0 of the image (0 and 1, or 2 and 3) and passes the change to m_clicks, so that click
// order and images stay in step.
void CWordTreeCtr::ToggleTick(const wxTreeItemId& item)
{
    if (!item.IsOk() || item == GetRootItem())
        return;
    const int image = GetItemImage(item) ^ 1;
    SetItemImage(item, image);
    SetItemImage(item, image, wxTreeItemIcon_Selected);
    if (image & 1)
        m_clicks.Ticked(EntryId(item), GetItemText(item).utf8_string());
    else
        m_clicks.Unticked(EntryId(item));
}

void CWordTreeCtr::OnLeftDown(wxMouseEvent& event)
{
    m_buttonDownTick_ms = wxGetLocalTimeMillis().GetLo();
    int flags = 0;
    const wxTreeItemId item = HitTest(event.GetPosition(), flags);
    // Only the box and the label toggle; a press on the expand button or beside the entries does
    // not.
    if (item.IsOk() && (flags & (wxTREE_HITTEST_ONITEMICON | wxTREE_HITTEST_ONITEMLABEL)))
        ToggleTick(item);
    // Skipping lets the tree do its own work with the press: selecting, expanding and detecting a
    // drag.
    event.Skip();
}

void CWordTreeCtr::OnRightClick(const wxPoint& point)
{
    int flags = 0;
    const wxTreeItemId item = HitTest(point, flags);
    // A click beside the entries stores an invalid item. RunCommand then inserts at the top level,
    // or shows a message for commands that need an entry.
    m_hCurItem = item;
    if (item.IsOk())
        SelectItem(item);
    wxMenu menu;
    // Indexed by command minus ID_INSERT_CHILD, so the order must follow the Command enum, whose
    // values have to stay consecutive.
    const char* defaults[] = {"Insert child", "Add",       "Modify",          "Delete",
                              "Move up",      "Move down", "Move to the top", "Move to the bottom"};
    for (int command = ID_INSERT_CHILD; command <= ID_MOVE_BOTTOM; ++command)
        menu.Append(command, defaults[command - ID_INSERT_CHILD]);
    TranslateMenu(&menu, kMenuSection);
    const bool fixed = IsFixed(item);
    menu.Enable(ID_MODIFY, !fixed);
    menu.Enable(ID_DELETE, !fixed);
    PopupMenu(&menu, point);
}

// Appends an empty entry and opens its editor. If the text stays blank, the handler for the end of
// the edit removes the entry again.
wxTreeItemId CWordTreeCtr::NewEntry(const wxTreeItemId& parent)
{
    const wxTreeItemId item = AppendItem(parent, wxEmptyString, kEditable, kEditable, new EntryData(m_nextEntryId++));
    m_hCurItem = item;
    SelectItem(item);
    EnsureVisible(item);
    EditLabel(item);
    return item;
}

void CWordTreeCtr::RunCommand(int command)
{
    if (command == ID_INSERT_CHILD) {
        NewEntry(m_hCurItem.IsOk() ? m_hCurItem : GetRootItem());
        return;
    }
    if (command == ID_ADD) {
        // The new entry becomes the last sibling of the current one; for a top-level entry the
        // parent is the root.
        NewEntry(m_hCurItem.IsOk() ? GetItemParent(m_hCurItem) : GetRootItem());
        return;
    }
    if (!m_hCurItem.IsOk()) {
        ShowMessage(g_language.GetString("IDC_CONTEXT_SELECT"));
        return;
    }
    const wxTreeItemId item = m_hCurItem;
    switch (command) {
    case ID_MODIFY:
        if (!IsFixed(item)) {
            // Reset first: collapsing under an open editor would end it.
            ResetTree();
            // ResetTree may just have collapsed the branch that holds the entry, so its path is
            // opened again before the editor starts.
            EnsureVisible(item);
            EditLabel(item);
        }
        break;
    case ID_DELETE:
        if (!IsFixed(item)) {
            // The current item is forgotten before the deletion, since its handle is not valid
            // afterwards.
            m_hCurItem = wxTreeItemId();
            Delete(item);
            ResetTree();
        }
        break;
    case ID_MOVE_UP: {
        const wxTreeItemId previous = GetPrevSibling(item);
        // Moving up means standing behind the entry two above. In A, B, C, moving C finds B, then
        // A, and inserts after A: A, C, B. Without an entry two above, the branch goes first.
        const wxTreeItemId twoAbove = previous.IsOk() ? GetPrevSibling(previous) : wxTreeItemId();
        MoveBranch(item, twoAbove.IsOk() ? Place::After : Place::First, twoAbove);
        break;
    }
    case ID_MOVE_DOWN: {
        const wxTreeItemId next = GetNextSibling(item);
        // In A, B, C, moving A inserts it after B. The last entry has no next one and is put last
        // again, so its place does not change.
        MoveBranch(item, next.IsOk() ? Place::After : Place::Last, next);
        break;
    }
    case ID_MOVE_TOP:
        if (GetPrevSibling(item).IsOk())
            MoveBranch(item, Place::First, wxTreeItemId());
        break;
    case ID_MOVE_BOTTOM:
        if (GetNextSibling(item).IsOk())
            MoveBranch(item, Place::Last, wxTreeItemId());
        break;
    default:
        break;
    }
}

bool CWordTreeCtr::FinishLabelEdit(const wxTreeItemId& item, const std::string& text)
{
    if (!item.IsOk())
        return false;
    // Blank text deletes the entry together with its children. The current item is cleared only if
    // it is this entry.
    if (TrimBlanks(text).empty()) {
        if (m_hCurItem == item)
            m_hCurItem = wxTreeItemId();
        m_clicks.Unticked(EntryId(item));
        Delete(item);
        ResetTree();
        return false;
    }
    SetItemText(item, wxString::FromUTF8(text));
    ResetTree();
    return true;
}

// Copies a whole branch with texts, images and thus ticks, and returns the new top item. `after`
// is read only for Place::After. With newIds false the copy keeps its ids, so m_clicks still finds
// the entries once the source is deleted; with true the source stays and the copy needs ids of its
// own.
wxTreeItemId CWordTreeCtr::CopyBranch(const wxTreeItemId& item, const wxTreeItemId& parent, Place place,
                                      const wxTreeItemId& after, bool newIds)
{
    std::function<Branch(const wxTreeItemId&)> snapshot = [&](const wxTreeItemId& at) {
        Branch branch {GetItemText(at).utf8_string(), GetItemImage(at), EntryId(at), {}};
        wxTreeItemIdValue cookie;
        for (wxTreeItemId child = GetFirstChild(at, cookie); child.IsOk(); child = GetNextChild(at, cookie))
            branch.children.push_back(snapshot(child));
        return branch;
    };
    // The snapshot is complete before the first insertion. When the target lies inside the source,
    // copying straight from the tree would meet the newly added items as well.
    const Branch branch = snapshot(item);
    std::function<wxTreeItemId(const Branch&, const wxTreeItemId&, Place, const wxTreeItemId&)> put =
        [&](const Branch& b, const wxTreeItemId& under, Place where, const wxTreeItemId& behind) {
            auto* data = new EntryData(newIds ? m_nextEntryId++ : b.id);
            const wxString text = wxString::FromUTF8(b.text);
            wxTreeItemId copy;
            if (where == Place::First)
                copy = InsertItem(under, 0, text, b.image, b.image, data);
            else if (where == Place::After)
                copy = InsertItem(under, behind, text, b.image, b.image, data);
            else
                copy = AppendItem(under, text, b.image, b.image, data);
            for (const Branch& child : b.children)
                put(child, copy, Place::Last, wxTreeItemId());
            return copy;
        };
    return put(branch, parent, place, after);
}

// Moves a branch among its siblings. The copy is made first because `item` supplies the parent and
// the content; after Delete its handle is dead, so selection and current item pass to the copy.
wxTreeItemId CWordTreeCtr::MoveBranch(const wxTreeItemId& item, Place place, const wxTreeItemId& after)
{
    const wxTreeItemId copy = CopyBranch(item, GetItemParent(item), place, after, false);
    Delete(item);
    SelectItem(copy);
    m_hCurItem = copy;
    if (ItemHasChildren(copy))
        Expand(copy);
    return copy;
}

bool CWordTreeCtr::DropOn(const wxTreeItemId& source, const wxTreeItemId& target)
{
    // A drop beside every entry, or without a source, moves nothing.
    if (!source.IsOk() || !target.IsOk() || source == target || source == GetRootItem() || target == GetRootItem())
        return false;
    if (ItemHasChildren(target))
        Expand(target);
    bool insideSource = false;
    // Climbs from the target to the root to see whether the source is one of its ancestors.
    for (wxTreeItemId up = GetItemParent(target); up.IsOk(); up = GetItemParent(up))
        if (up == source) {
            insideSource = true;
            break;
        }
    wxTreeItemId copy;
    if (insideSource) {
        // A branch cannot be moved into itself, since deleting the source would delete the copy
        // too. The source therefore stays, and a copy with new ids is put behind the target.
        copy = CopyBranch(source, GetItemParent(target), Place::After, target, true);
    } else {
        // Which comes first in the tree's order: the source or the target?
        bool sourceFirst = false;
        bool found = false;
        // Walks the tree in display order and stops at whichever of the two comes first; `found`
        // also ends the loops of the outer calls.
        std::function<void(const wxTreeItemId&)> walk = [&](const wxTreeItemId& parent) {
            wxTreeItemIdValue cookie;
            for (wxTreeItemId child = GetFirstChild(parent, cookie); child.IsOk() && !found;
                 child = GetNextChild(parent, cookie)) {
                if (child == source || child == target) {
                    sourceFirst = child == source;
                    found = true;
                    return;
                }
                walk(child);
            }
        };
        walk(GetRootItem());
        // The branch takes the target's place in the direction of the drag. In A, B, C, dropping A
        // on C gives B, C, A, and dropping C on A gives C, A, B.
        if (sourceFirst) {
            copy = CopyBranch(source, GetItemParent(target), Place::After, target, false);
        } else {
            // The previous sibling cannot be the source here, because the source comes later in
            // the tree than the target.
            const wxTreeItemId previous = GetPrevSibling(target);
            copy = CopyBranch(source, GetItemParent(target), previous.IsOk() ? Place::After : Place::First, previous,
                              false);
        }
        Delete(source);
    }
    SelectItem(copy);
    m_hCurItem = copy;
    if (ItemHasChildren(copy))
        Expand(copy);
    return true;
}

void CWordTreeCtr::ShowMessage(const std::string& text)
{
    wxMessageBox(wxString::FromUTF8(text), "Corvella", wxOK, this);
}

bool CWordTreeCtr::AskYesNo(const std::string& text)
{
    // No is the preselected button, and any answer other than Yes counts as a refusal, so
    // SaveWordFile then leaves the file alone.
    return wxMessageBox(wxString::FromUTF8(text), "Corvella", wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this) == wxYES;
}
