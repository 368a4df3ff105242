#pragma once

#include <wx/dialog.h>

#include <string>

class wxRadioButton;
class wxChoice;

// The download source question, asked when both a cart and a cart archive
// on a USB disk are present. The choices persist in Settings.ini, section
// [DOWNINFO]: DOWNTYPE (0 cart, 1 USB disk), DOWNDATA (0 DAT, 1 aECG) and
// DOWNDEVICE (index of the device family).
class CSetDownInfo : public wxDialog {
public:
    CSetDownInfo(wxWindow* parent, const std::string& settingsFile);

    int Source() const { return m_source; }
    int Format() const { return m_format; }
    int Device() const { return m_device; }

    // The controls tests press.
    wxRadioButton* CartButton() const { return m_cart; }
    wxRadioButton* UsbButton() const { return m_usb; }
    wxRadioButton* AecgButton() const { return m_aecg; }
    // Results: false when a setting could not be written (nothing is
    // chosen then and the dialog stays open).
    bool Confirm();

private:
    void ShowValues();
    void ReadControls();
    void OnSourceCart();
    void OnSourceUsb();

    std::string m_settingsFile;
    int m_source = 0;
    int m_format = 0;
    int m_device = 0;
    wxRadioButton* m_cart = nullptr;
    wxRadioButton* m_usb = nullptr;
    wxRadioButton* m_dat = nullptr;
    wxRadioButton* m_aecg = nullptr;
    wxChoice* m_devices = nullptr;
};
