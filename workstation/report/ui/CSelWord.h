#pragma once

// The program's term dialog: a tree of ready-made terms with tick boxes.
// It exists once, hidden until a view shows it; OK sends the ticked terms
// (WM_TERM_SELECTED, wParam the text) to the view that named itself
// receiver, which adds them to its own text.

#include "workstation/controls/ui/CResizableDialog.h"

#include <string>

class CWordTreeCtr;
class wxButton;

class CSelWord : public CResizableDialog {
public:
    static constexpr int IDC_WORD_TREE = 1178;
    static constexpr int IDC_SAVE = 1322;
    static constexpr int IDC_FONT = 1329;
    static constexpr int IDC_CLOSE = 1192;
    static constexpr int IDC_EXPORT_ORDER = 1327;

    explicit CSelWord(wxWindow* parent);

    bool OnInitDialog() override;
    void LoadWordTree(const std::string& path, int expandMode, int orderMode);
    // The view that receives the terms; a shown dialog keeps its receiver.
    void SetReceiver(wxEvtHandler* receiver);
    wxEvtHandler* Receiver() const { return m_receiver; }
    // Applies the language section again (after a language change).
    void TranslateTexts();
    CWordTreeCtr* Tree() const { return m_tree; }

    // The button handlers.
    void OnOK();
    void OnCancelSelection();
    void OnClose();

private:
    void Arrange();

    CWordTreeCtr* m_tree = nullptr;
    wxButton* m_btnOK = nullptr;
    wxButton* m_btnCancel = nullptr;
    wxButton* m_btnSave = nullptr;
    wxButton* m_btnClose = nullptr;
    wxButton* m_btnExport = nullptr;
    wxButton* m_btnFont = nullptr;
    wxEvtHandler* m_receiver = nullptr;
    bool m_bInit = false;
};

// The Font button of both term dialogs: the tree's font and text colour
// from a font dialog.
void ChooseTermTreeFont(wxWindow* parent, CWordTreeCtr* tree);
