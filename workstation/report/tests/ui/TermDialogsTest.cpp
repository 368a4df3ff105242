// The term dialogs: ticked terms go to the receiving view (CSelWord) or
// onto a new line of the edited conclusion (CSonAdjustDlg), with screenshots.

#include "../ReportTestTools.h"
#include "UiTestTools.h"

#include "workstation/controls/tests/ui/WordTreeTicks.h"
#include "workstation/controls/PhraseFile.h"
#include "workstation/controls/ui/CWordTreeCtr.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/ui/UserMessageEvent.h"
#include "workstation/report/TermSelection.h"
#include "workstation/report/ui/CSelWord.h"
#include "workstation/report/ui/CSonAdjustDlg.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/utils.h>

namespace {

// Builds a tree with one group holding two terms and one term at the top level, so the tests can
// tick at either depth. The file must be used while the caller's TempFolder exists.
std::string TermFile(const TempFolder& folder)
{
    PhraseDocument doc;
    PhraseItem rhythm {"Rhythm", true, {{"Sinus rhythm", false, {}}, {"Atrial fibrillation", false, {}}}};
    doc.items.push_back(rhythm);
    doc.items.push_back({"Normal ECG", false, {}});
    const std::string path = folder.File("terms.txt");
    EXPECT_TRUE(WritePhraseFile(path, doc));
    return path;
}

// Stands in for a view: it keeps the text of each term message in order of arrival, so a test can
// check both what was sent and that nothing was sent.
class Receiver : public wxEvtHandler {
public:
    Receiver()
    {
        Bind(
            EVT_USER_MESSAGE,
            [this](CUserMessageEvent& event) {
                // The event carries the address of a string, not the text itself. It is copied
                // here, inside the handler, so the list does not depend on how long the sender
                // keeps its string.
                texts.push_back(*reinterpret_cast<const std::string*>(event.WParam()));
            },
            WM_TERM_SELECTED);
    }
    std::vector<std::string> texts;
};

} // namespace

TEST(TermDialogs, TermsGoToTheFirstReceiver)
{
    TempFolder folder("terms");
    EnglishTexts texts;
    auto* dialog = new CSelWord(nullptr);
    dialog->OnInitDialog();
    dialog->LoadWordTree(TermFile(folder), 1, 0);
    Receiver first, second;
    dialog->SetReceiver(&first);
    dialog->Show();
    // A shown dialog keeps the view that opened it.
    dialog->SetReceiver(&second);
    EXPECT_EQ(dialog->Receiver(), &first);
    dialog->OnOK(); // nothing ticked: nothing sent
    EXPECT_TRUE(first.texts.empty());
    Tick(dialog->Tree(), "Sinus rhythm");
    SaveShot(dialog, "report-terms-dialog.png");
    dialog->OnOK();
    ASSERT_EQ(first.texts.size(), 1u);
    EXPECT_NE(first.texts[0].find("Sinus rhythm"), std::string::npos);
    EXPECT_TRUE(second.texts.empty());
    EXPECT_TRUE(dialog->Tree()->GetSelectedText().empty()); // the ticks are reset
    dialog->OnClose();
    EXPECT_FALSE(dialog->IsShown());
    // wxWidgets windows are ended with Destroy, not delete. A top level window is then deleted
    // later, at idle time.
    dialog->Destroy();
}

TEST(TermDialogs, ConclusionEditKeepsLinesAndTheLimit)
{
    TempFolder folder("sonadjust");
    EnglishTexts texts;
    // Gives idle processing a chance to delete top level windows that an earlier test destroyed,
    // before a new dialog is opened and photographed.
    for (int i = 0; i < 20; ++i) {
        wxTheApp->ProcessIdle();
        wxYield();
    }
    const std::string terms = TermFile(folder);
    auto* dialog = new CSonAdjustDlg(nullptr);
    dialog->SetTermSource(terms, "Old text", 1, 0, true);
    // The callback supplies the automatic conclusion that OnAutoConclude puts into the edit field
    // further down.
    dialog->SetOwner([] { return std::string("Automatic\r\nconclusion"); });
    dialog->OnInitDialog();
    dialog->Show();
    Tick(dialog->Tree(), "Normal ECG");
    dialog->OnOK();
    // The old text gets a line end before the new term, and the term's own line is ended as well.
    EXPECT_EQ(dialog->EditText(), "Old text\r\nNormal ECG\r\n");
    SaveShot(dialog, "report-conclusion-dialog.png");

    dialog->OnClear();
    Tick(dialog->Tree(), "Normal ECG");
    dialog->OnOK();
    EXPECT_EQ(dialog->EditText(), "Normal ECG\r\n"); // no leading line end

    // Terms that would take the text to 1000 characters are left out.
    dialog->OnClear();
    // 995 characters, a CR LF and the 10 of "Normal ECG" make 1007, so the insert is refused as a
    // whole and the text stays as it was.
    const std::string full(995, 'x');
    dialog->SetTermSource(terms, full, 1, 0, true);
    dialog->OnInitDialog();
    Tick(dialog->Tree(), "Normal ECG");
    dialog->OnOK();
    EXPECT_EQ(dialog->EditText(), full);

    dialog->OnAutoConclude();
    // The automatic conclusion replaces the whole text; the 995 characters before it are gone.
    EXPECT_EQ(dialog->EditText(), "Automatic\r\nconclusion");
    // Closing keeps the edits for the caller.
    dialog->OnCancel();
    EXPECT_EQ(dialog->Result(), "Automatic\r\nconclusion");
    dialog->Destroy();
}
