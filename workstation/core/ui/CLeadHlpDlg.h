#pragma once

// The lead-placement help: a picture of where the electrodes go, for the
// Wilson leads (12, 15 or 18) or the Frank leads. Before a recording part
// it waits for "Start"; from the start page it is a viewer that switches
// between the pictures. Texts from language section IDD_LEADHLP_DLG.

#include "workstation/core/CLanguage.h"
#include "workstation/core/ui/CPictureImage.h"

#include <wx/dialog.h>

#include <string>

class wxButton;
class wxPanel;
class wxRadioButton;

// Picture files in the program folder by lead standard (0 IEC, 1 AAMI):
// 12, 15 and 18 Wilson leads, then the Frank leads. Results: the file
// name; "" for another standard or index.
std::string LeadHelpPictureName(int leadStandard, int picture);

// The file of the language's own copy of the picture file `name`, whose
// instructions are in that language: the language's IDS_LEADHLP_PICTURE
// with the stem of `name` (without ".jpg") for its "%s". Results: `name`
// when the language gives no plain file name. The pictures of the English
// interface are the files of LeadHelpPictureName; the Chinese ones showed
// them, English words and all.
std::string LeadHelpPictureNameIn(const std::string& name, const CLanguage& language = g_language);

class CLeadHlpDlg : public wxDialog {
public:
    // The picture frame's size before the pictures' own size is known, and
    // the smallest the frame gets.
    static constexpr int kWidth_px = 518;
    static constexpr int kHeight_px = 400;

    // `programDir` ends in '/'; `leadStandard` is the setting LeadStandard.
    CLeadHlpDlg(wxWindow* parent, const std::string& programDir, int leadStandard);

    // Set by the caller before ShowModal.
    int m_showFrank = 3;  // 0 Wilson picture, 1 Frank picture, 3 neither
    int m_browseOnly = 0; // 1 viewer: switch button and lead choice, no Start
    int m_leadChoice = 0; // 0 = 12, 1 = 15, 2 = 18 Wilson leads

    // ShowModal (or InitDialog) lays the dialog out from these; its result
    // is wxID_OK for Start, wxID_CANCEL otherwise. The pictures show at
    // their own size where the screen has room, so that the names in their
    // legend stay readable, and never larger; the dialog can be resized.
    int ShowModal() override;

    // The picture drawn now; null when none is loaded.
    const CPictureImage* CurrentPicture() const;
    // Handlers, public for the tests.
    void OnSwitchLeads();
    void OnLeadChoice();

private:
    void OnInitDialog(wxInitDialogEvent& event);
    // Texts, shown controls and size from the members; once.
    void Arrange();
    void UpdateCaption();
    void OnPaintPicture();
    // Results: the frame size that shows the pictures whole within the screen.
    wxSize PictureFrameSize() const;
    // Makes the dialog at least as large as its controls need now.
    void KeepRowInside();

    CPictureImage m_pictures[4]; // Wilson 12, 15, 18, Frank
    wxPanel* m_frame = nullptr;
    wxButton* m_start = nullptr;
    wxButton* m_cancel = nullptr;
    wxButton* m_switch = nullptr;
    wxRadioButton* m_radios[3] = {};
    bool m_arranged = false;
};
