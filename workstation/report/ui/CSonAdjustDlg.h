#pragma once

// Editing one conclusion text with the term tree beside it: OK adds the
// ticked terms to the text on a new line (while it stays under 1000
// characters), Clear empties it, Auto-Conclude takes the owner's automatic
// conclusion. Whatever way the dialog closes, the caller takes the edited
// text from Result().

#include "workstation/controls/ui/CResizableDialog.h"

#include <functional>
#include <string>

class CWordTreeCtr;
class wxButton;
class wxTextCtrl;

class CSonAdjustDlg : public CResizableDialog {
public:
    static constexpr int IDC_WORD_TREE = 1178;
    static constexpr int IDC_EDIT = 312;
    static constexpr int IDC_CLEAR = 2273;
    static constexpr int IDC_AUTO = 2272;
    static constexpr int IDC_SAVE = 1322;
    static constexpr int IDC_FONT = 1329;
    static constexpr int IDC_CLOSE = 1192;

    explicit CSonAdjustDlg(wxWindow* parent);

    void SetTermSource(const std::string& termFile, const std::string& text, int expandMode, int orderMode,
                       bool showAutoConclude);
    // The owner's automatic conclusion, for Auto-Conclude.
    void SetOwner(std::function<std::string()> autoConclusion) { m_autoConclusion = std::move(autoConclusion); }

    bool OnInitDialog() override;
    const std::string& Result() const { return m_result; }
    std::string EditText() const;
    CWordTreeCtr* Tree() const { return m_tree; }

    // The button handlers.
    void OnOK();
    void OnClear();
    void OnAutoConclude();
    void OnCancel();

private:
    CWordTreeCtr* m_tree = nullptr;
    wxTextCtrl* m_edit = nullptr;
    wxButton* m_btnAuto = nullptr;
    std::string m_termFile;
    std::string m_text;
    std::string m_result;
    int m_expandMode = 1;
    int m_orderMode = 0;
    bool m_showAuto = false;
    std::function<std::string()> m_autoConclusion;
};
