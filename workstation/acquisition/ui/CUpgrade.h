#pragma once
// The firmware-upgrade dialog: the user picks a package, the sender thread
// sends it to the cart found in upgrade mode and reports here; the dialog
// shows progress and the cart's answer.

#include "workstation/cartlink/UpgradeLink.h"

#include <wx/dialog.h>

#include <string>

class CCartLinkHost;
class wxButton;
class wxGauge;
class wxStaticText;
class wxTextCtrl;

class CUpgrade : public wxDialog, private IUpgradeReporter {
public:
    CUpgrade(wxWindow* parent, CCartLinkHost& host);
    ~CUpgrade() override;

    // Looks for a cart in upgrade mode. Results: true when one was found
    // (its port stays open for the dialog).
    bool FindUpgradePort();
    const std::string& CartVersionText() const { return m_link.CartVersion(); }
    // Handlers (public for the tests).
    void ChoosePackage(const std::string& path);
    void OnSelect();
    void OnUpdate();
    void OnCancel();

    wxTextCtrl* m_path = nullptr;
    wxStaticText* m_size = nullptr;
    wxStaticText* m_cartVersion = nullptr;
    wxStaticText* m_packageVersion = nullptr;
    wxStaticText* m_status = nullptr;
    wxGauge* m_progress = nullptr;
    wxButton* m_select = nullptr;
    wxButton* m_update = nullptr;
    wxButton* m_cancel = nullptr;
    std::string m_lastMessage;

private:
    void OnProgress(int percent) override;
    void OnMessage(const std::string& key) override;
    void OnTransferEnded(bool cartAnswered) override;
    void OnTransferFailed() override;
    void OnUpgradeEnd() override;
    void ShowMessage(const std::string& key);

    CUpgradeLink m_link;
    std::string m_packagePath;
    bool m_ending = false;
};

// The firmware-upgrade command: finds a cart and runs the dialog. Results:
// false when no cart was found (the caller says so).
bool RunFirmwareUpgradeDialog(wxWindow* parent, CCartLinkHost& host);
