#pragma once

// A tree of ready-made phrases with a tick box per entry. Ticking entries
// collects their texts (in click order, or in tree order); the user edits
// the tree in place through a context menu and moves branches with the
// mouse. The tree, its font and its text colour are loaded from and saved
// to a phrase file (PhraseFile.h). Fixed entries (grey boxes) can be ticked
// and moved but neither renamed nor deleted.

#include "workstation/controls/PhraseFile.h"

#include <wx/imaglist.h>
#include <wx/timer.h>
#include <wx/treectrl.h>

#include <optional>
#include <string>

class CWordTreeCtr : public wxTreeCtrl {
public:
    // Images: editable unticked and ticked, fixed unticked and ticked.
    enum Image { kEditable = 0, kEditableTicked = 1, kFixed = 2, kFixedTicked = 3 };
    // Context-menu commands.
    enum Command {
        ID_INSERT_CHILD = 32771,
        ID_ADD = 32772,
        ID_MODIFY = 32773,
        ID_DELETE = 32774,
        ID_MOVE_UP = 32775,
        ID_MOVE_DOWN = 32776,
        ID_MOVE_TOP = 32777,
        ID_MOVE_BOTTOM = 32778,
    };
    static constexpr int kMaxLabelChars = 126;

    CWordTreeCtr(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize);

    // Replaces the tree by the file's content. expandMode: 1 expand while
    // loading, 0 collapse (also on reset), other values leave it;
    // collectMode: 0 click order, other values tree order. A file that
    // cannot be read or is damaged is told (a box and the log) and the tree
    // starts empty.
    void LoadWordFile(const std::string& path, int expandMode, int collectMode);
    // Writes the tree into the file. Over a file that could not be read at
    // the load the user is asked first, and a copy of the file is kept
    // (KeepUnreadCopy) before it is written over. A failure is told.
    // Results: true when the file holds the tree; false when it was not
    // written (or no file was loaded).
    bool SaveWordFile();
    // Why the loaded file could not be read; "" when it was (or is missing).
    const std::string& LoadProblem() const { return m_loadProblem; }

    std::string GetSelectedText() const;
    std::string GetClickedText() const { return m_clicks.Text(); }
    void ResetTree();
    void SetTreeFont(const PhraseFont& font);
    PhraseFont GetTreeFont() const;
    // The text colour (0x00BBGGRR); kDefaultTreeTextColour for the default.
    void SetTreeTextColour(uint32_t colour);
    uint32_t GetTreeTextColour() const { return m_textColour; }
    // 0 expands and 1 collapses every top-level entry; others do nothing.
    void ExpandAll(int mode);

    // Handlers, public for the tests.
    void ToggleTick(const wxTreeItemId& item);
    void SetCurrentItem(const wxTreeItemId& item) { m_hCurItem = item; }
    wxTreeItemId GetCurrentItem() const { return m_hCurItem; }
    void RunCommand(int command);
    // Ends a label edit with `text`. Results: false when the entry went.
    bool FinishLabelEdit(const wxTreeItemId& item, const std::string& text);
    // Drops `source` on `target`. Results: false when nothing moved (no
    // target, or the source itself).
    bool DropOn(const wxTreeItemId& source, const wxTreeItemId& target);

    bool IsFixed(const wxTreeItemId& item) const;
    bool IsTicked(const wxTreeItemId& item) const;
    PhraseDocument ToDocument() const;
    const std::string& GetFile() const { return m_strFile; }

protected:
    virtual void ShowMessage(const std::string& text);
    // Results: true when the user answers Yes.
    virtual bool AskYesNo(const std::string& text);

private:
    enum class Place { First, After, Last };
    wxTreeItemId AddEntry(const wxTreeItemId& parent, const PhraseItem& item);
    wxTreeItemId CopyBranch(const wxTreeItemId& item, const wxTreeItemId& parent, Place place,
                            const wxTreeItemId& after, bool newIds);
    wxTreeItemId MoveBranch(const wxTreeItemId& item, Place place, const wxTreeItemId& after);
    wxTreeItemId NewEntry(const wxTreeItemId& parent);
    uint64_t EntryId(const wxTreeItemId& item) const;
    void OnRightClick(const wxPoint& point);
    void OnLeftDown(wxMouseEvent& event);
    void OnHoverTimer();
    void OnScrollTimer();
    void CollectTicked(const wxTreeItemId& parent, std::string& text) const;
    void UntickAll(const wxTreeItemId& parent);
    void ToItems(const wxTreeItemId& parent, std::vector<PhraseItem>& items) const;

    wxTreeItemId m_hCurItem;
    wxTreeItemId m_hDragSource;
    wxImageList m_imageList;
    std::string m_strFile;
    std::string m_loadProblem;
    CClickOrder m_clicks;
    PhraseFont m_fontRecord;
    uint32_t m_textColour = kDefaultTreeTextColour;
    int m_nExpandMode = 0;
    int m_nCollectMode = 0;
    uint64_t m_nextEntryId = 1;
    long m_buttonDownTick_ms = 0;
    // While dragging: an entry the pointer rests on opens, and a pointer
    // near the top or bottom edge scrolls the tree, faster the further out.
    wxTimer m_hoverTimer;
    wxTimer m_scrollTimer;
    wxPoint m_ptHover;
    unsigned m_nScrollTicks = 0;
};
