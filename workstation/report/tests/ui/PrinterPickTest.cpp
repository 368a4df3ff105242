// "Select printer when print": the printer choice lists the installed
// printers with the report printer chosen at first; OK takes the choice,
// Cancel prints nothing.

#include "../CupsTestQueue.h"
#include "../ReportTestTools.h"
#include "UiTestTools.h"

#include "workstation/report/ui/PrinterPick.h"

#include <gtest/gtest.h>
#include <wx/choicdlg.h>
#include <wx/modalhook.h>

namespace {

class ChoiceAnswer : public wxModalDialogHook {
public:
    explicit ChoiceAnswer(int answer) : m_answer(answer) { Register(); }
    ~ChoiceAnswer() override { Unregister(); }
    int selection = -1;
    std::string title;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* choice = dynamic_cast<wxSingleChoiceDialog*>(dialog)) {
            title = choice->GetTitle().utf8_string();
            selection = choice->GetSelection();
            choice->Show();
            SaveShot(choice, "report-printer-choice.png");
            choice->Hide();
        }
        return m_answer;
    }
    void Exit(wxDialog*) override {}

private:
    int m_answer;
};

} // namespace

TEST(PrinterChoice, ListsThePrintersAndTakesTheChoice)
{
    TempFolder folder("printerpick");
    CCupsTestQueue queue;
    std::string whyNot;
    if (!queue.Start(folder.Path(), whyNot))
        GTEST_SKIP() << whyNot;
    EnglishTexts texts;
    {
        ChoiceAnswer answer(wxID_OK);
        std::string printer; // none from Printers.ini: the default one first
        EXPECT_TRUE(ChooseReportPrinter(nullptr, printer));
        EXPECT_EQ(printer, CCupsTestQueue::kQueue);
        EXPECT_EQ(answer.selection, 0);
        EXPECT_EQ(answer.title, "Print");
    }
    {
        ChoiceAnswer answer(wxID_CANCEL);
        std::string printer = CCupsTestQueue::kQueue;
        EXPECT_FALSE(ChooseReportPrinter(nullptr, printer));
    }
}
