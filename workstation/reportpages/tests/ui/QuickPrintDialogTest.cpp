// The Quick Print dialog: rows by the case's files, the request it builds,
// a file route run from it, the preview window, and what it says when the
// report printer cannot make a PDF, with screenshots.

#include "platform/AtomicFile.h"
#include "workstation/analysis/DiagnosisFile.h"
#include "workstation/core/CLanguage.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/tests/support/ScreenGrab.h"
#include "workstation/report/PictureFile.h"
#include "workstation/report/tests/CupsTestQueue.h"
#include "workstation/report/tests/ReportTestTools.h"
#include "workstation/reportpages/PrintContext.h"
#include "workstation/reportpages/QuickPrint.h"
#include "workstation/reportpages/tests/RecordingDC.h"
#include "workstation/reportpages/tests/TwelveLeadCase.h"
#include "workstation/reportpages/ui/CQuickPrintDlg.h"
#include "workstation/settings/CSystemSettingStore.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/anybutton.h>
#include <wx/checkbox.h>
#include <wx/image.h>
#include <wx/radiobox.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::shared_ptr<CLanguage> LoadLanguage(const std::string& name)
{
    const std::string languageDir = g_languageDir;
    g_languageDir = std::string(PROGRAM_DIR) + "/Language";
    auto language = std::make_shared<CLanguage>();
    EXPECT_GT(language->Load(name), 0) << name;
    g_languageDir = languageDir;
    return language;
}

std::vector<std::string> WordsOf(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    for (const char c : text + " ") {
        if (std::isalpha(static_cast<unsigned char>(c)) != 0) {
            word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else {
            if (word.size() >= 2)
                words.push_back(word);
            word.clear();
        }
    }
    return words;
}

// The English words that the Chinese file puts in other words: those of
// every English text whose Chinese counterpart differs, less the words the
// Chinese texts themselves keep (PDF, QT, ...).
std::set<std::string> TranslatedEnglishWords(const CLanguage& english, const CLanguage& chinese)
{
    std::set<std::string> translated;
    std::string section;
    for (const std::string& raw : english.Lines()) {
        const std::string line = raw.substr(std::min(raw.find_first_not_of(" \t"), raw.size()));
        if (line.rfind("[", 0) == 0) {
            section = line.substr(1, line.find(']') - 1);
            continue;
        }
        const size_t equals = line.find('=');
        if (line.empty() || std::isalpha(static_cast<unsigned char>(line[0])) == 0 || equals == std::string::npos)
            continue;
        const std::string key = line.substr(0, line.find_last_not_of(' ', equals - 1) + 1);
        std::string inEnglish, inChinese;
        english.Lookup(section, key, inEnglish);
        chinese.Lookup(section, key, inChinese);
        // A Chinese text in Latin letters alone translates nothing (the
        // name of a file of the language's own, "%s_cn.jpg").
        const bool chineseWords = std::any_of(inChinese.begin(), inChinese.end(),
                                              [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        if (inEnglish.empty() || !chineseWords || inEnglish == inChinese)
            continue;
        for (const std::string& word : WordsOf(inEnglish))
            translated.insert(word);
    }
    for (const std::string& line : chinese.Lines()) {
        const bool chineseText =
            std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
        const size_t equals = line.find('=');
        if (chineseText && equals != std::string::npos)
            for (const std::string& word : WordsOf(line.substr(equals + 1)))
                translated.erase(word);
    }
    return translated;
}

// Every text a user reads in the window and its children: its title, the
// labels of texts, buttons, boxes and choices.
void CollectShownTexts(wxWindow* window, std::vector<std::string>& texts)
{
    if (window->IsTopLevel())
        texts.push_back(window->GetLabel().utf8_string());
    if (dynamic_cast<wxStaticText*>(window) != nullptr || dynamic_cast<wxAnyButton*>(window) != nullptr ||
        dynamic_cast<wxCheckBox*>(window) != nullptr || dynamic_cast<wxStaticBox*>(window) != nullptr)
        texts.push_back(window->GetLabel().utf8_string());
    if (auto* choices = dynamic_cast<wxRadioBox*>(window)) {
        texts.push_back(choices->GetLabel().utf8_string());
        for (unsigned i = 0; i < choices->GetCount(); ++i)
            texts.push_back(choices->GetString(i).utf8_string());
    }
    for (wxWindow* child : window->GetChildren())
        if (!child->IsTopLevel())
            CollectShownTexts(child, texts);
}

// The texts of the window that hold a word the Chinese file translates;
// `folder` (a path the user chose) is left out of them.
std::vector<std::string> EnglishLeftIn(wxWindow* window, const std::set<std::string>& translated,
                                       const std::string& folder)
{
    std::vector<std::string> texts, english;
    CollectShownTexts(window, texts);
    for (std::string text : texts) {
        if (const size_t at = folder.empty() ? std::string::npos : text.find(folder); at != std::string::npos)
            text.erase(at, folder.size());
        for (const std::string& word : WordsOf(text))
            if (translated.count(word) != 0) {
                english.push_back("\"" + text + "\" (" + word + ")");
                break;
            }
    }
    return english;
}

// The program's interface language (g_language and the settings' name of
// it) for a test's scope; the empty language again afterwards.
class ProgramLanguage {
public:
    ProgramLanguage() : m_savedDir(g_languageDir), m_savedName(CSystemSettingStore::Language)
    {
        g_languageDir = std::string(PROGRAM_DIR) + "/Language";
    }
    ~ProgramLanguage()
    {
        g_languageDir = m_savedDir;
        g_language.Load("");
        CSystemSettingStore::Language = m_savedName;
    }
    ProgramLanguage(const ProgramLanguage&) = delete;
    ProgramLanguage& operator=(const ProgramLanguage&) = delete;
    bool Choose(const std::string& name)
    {
        CSystemSettingStore::Language = name;
        return g_language.Load(name) > 0;
    }

private:
    std::string m_savedDir;
    std::string m_savedName;
};

// The labels of the report page's header (name, outpatient number, sex,
// age, department, inpatient number, bed number, time).
const char* const kHeaderLabelKeys[] = {"IDS_TXT_109", "IDS_TXT_112", "IDS_TXT_110", "IDS_TXT_111",
                                        "IDS_TXT_113", "IDS_TXT_115", "IDS_TXT_116", "IDS_TXT_117"};

// Results: true when the page drew a text that begins with `label` and ":".
bool DrawsLabel(const box_test::RecordingDC& page, const std::string& label)
{
    return std::any_of(page.texts.begin(), page.texts.end(),
                       [&](const box_test::RecordingDC::Text& text) { return text.text.rfind(label + ":", 0) == 0; });
}

} // namespace

TEST(QuickPrintDialog, RowsRequestFilesAndPreview)
{
    TempFolder folder("quickprintdlg");
    const std::string caseFolder = folder.File("0000007");
    WriteTwelveLeadCase(caseFolder);
    CQuickPrintDlg::Context context;
    context.qcase.caseFolder = caseFolder;
    context.qcase.info.CaseID = "0000007";
    context.qcase.info.CaseName = "Dialog Patient";
    context.qcase.info.SampleFasion = "10";
    context.settings.saveFolder = folder.File("reports");
    auto* dialog = new CQuickPrintDlg(nullptr, context);
    dialog->Show();

    // Only the 12-lead report has its data; its row starts ticked at 1 copy.
    EXPECT_TRUE(dialog->RowAvailable(0));
    for (int row = 1; row < kQuickPrintRows; ++row)
        EXPECT_FALSE(dialog->RowAvailable(row)) << row;
    QuickPrintRequest request = dialog->BuildRequest();
    EXPECT_EQ(request.copies[0], 1);
    EXPECT_EQ(request.Total(), 1);
    dialog->SetRowCopies(0, 2);
    dialog->SetRowCopies(4, 3); // unavailable rows cannot be ticked
    EXPECT_EQ(dialog->BuildRequest().copies[0], 2);
    EXPECT_EQ(dialog->BuildRequest().copies[6], 0);

    dialog->SetPrintMode(4); // PNG
    const std::string status = dialog->Run(dialog->PrintMode() + 1);
    EXPECT_NE(status.find("2 file(s)"), std::string::npos) << status;
    int pictures = 0;
    for (const auto& entry : fs::directory_iterator(context.settings.saveFolder)) {
        EXPECT_EQ(entry.path().extension(), ".png");
        EXPECT_NE(entry.path().filename().string().find("_0000007__ECG_"), std::string::npos);
        ++pictures;
    }
    EXPECT_EQ(pictures, 2);
    SaveWindowPicture(dialog, "report-quickprint-dialog.png");

    std::vector<RgbImage> shown;
    dialog->m_showPreview = [&](const std::vector<RgbImage>& pages) { shown = pages; };
    dialog->Run(kQuickPreview);
    ASSERT_EQ(shown.size(), 1u); // a preview shows each report once
    // The page the preview window shows (a screen grab of the preview
    // window comes out empty under the virtual display).
    wxImage page(shown[0].width, shown[0].height, false);
    std::copy(shown[0].pixels.begin(), shown[0].pixels.end(), page.GetData());
    page.SaveFile(wxString::FromUTF8(std::string(PROGRAM_DIR) + "/../test-artifacts/report-quickprint-preview.png"),
                  wxBITMAP_TYPE_PNG);
    wxDialog* preview = dialog->MakePreview(shown);
    EXPECT_GT(preview->GetChildren().size(), 0u);
    preview->Destroy();

    // Nothing ticked: nothing is made and nothing is said.
    dialog->SetRowCopies(0, 0);
    EXPECT_EQ(dialog->Run(kQuickPdf), "");
    dialog->Destroy();
}

// Quick Print wrote its files into the home folder without a word: the
// dialog shows the folder of a file route before anything is written, the
// user can pick another, and without any folder it asks first.
TEST(QuickPrintDialog, FilesGoWhereTheUserSees)
{
    TempFolder folder("quickprintfolder");
    const std::string caseFolder = folder.File("0000008");
    WriteTwelveLeadCase(caseFolder);
    CQuickPrintDlg::Context context;
    context.qcase.caseFolder = caseFolder;
    context.qcase.info.CaseID = "0000008";
    context.qcase.info.SampleFasion = "10";
    auto* dialog = new CQuickPrintDlg(nullptr, context); // no report folder set
    std::vector<std::string> asked;
    std::string answer;
    dialog->m_chooseFolder = [&](const std::string& start) {
        asked.push_back(start);
        return answer;
    };
    dialog->SetPrintMode(1); // PDF
    // Cancelled: nothing is written anywhere.
    EXPECT_EQ(dialog->Run(dialog->PrintMode() + 1), "");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(dialog->SaveFolder().empty());

    answer = folder.File("chosen");
    const std::string status = dialog->Run(dialog->PrintMode() + 1);
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(dialog->SaveFolder(), answer);
    EXPECT_NE(status.find(answer), std::string::npos) << status;
    EXPECT_EQ(std::distance(fs::directory_iterator(answer), fs::directory_iterator()), 1);
    // Once chosen, the folder is used without asking again.
    dialog->Run(dialog->PrintMode() + 1);
    EXPECT_EQ(asked.size(), 2u);
    dialog->Destroy();
}

// The folder field took the focus and a caret and ignored the keys. A
// folder typed there is where the files go; one that is not there is
// refused by name and nothing is written.
TEST(QuickPrintDialog, ATypedFolderIsWhereTheFilesGoAndOneThatIsNotThereIsRefused)
{
    TempFolder folder("quickprinttyped");
    const std::string caseFolder = folder.File("0000009");
    WriteTwelveLeadCase(caseFolder);
    const std::string typed = folder.File("typed");
    fs::create_directories(typed);
    const std::string missing = folder.File("no such folder");
    CQuickPrintDlg::Context context;
    context.qcase.caseFolder = caseFolder;
    context.qcase.info.CaseID = "0000009";
    context.qcase.info.SampleFasion = "10";
    context.settings.saveFolder = folder.File("reports");
    auto* dialog = new CQuickPrintDlg(nullptr, context);
    int asked = 0;
    dialog->m_chooseFolder = [&](const std::string&) {
        ++asked;
        return std::string();
    };
    dialog->SetPrintMode(1); // PDF
    wxTextCtrl* field = nullptr;
    for (wxWindow* child : dialog->GetChildren())
        if (auto* text = dynamic_cast<wxTextCtrl*>(child);
            text != nullptr && text->GetValue() == context.settings.saveFolder)
            field = text;
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->IsEditable());

    field->ChangeValue(wxString::FromUTF8(missing));
    const std::string refused = dialog->Run(dialog->PrintMode() + 1);
    EXPECT_NE(refused.find(missing), std::string::npos) << refused;
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_FALSE(fs::exists(context.settings.saveFolder));
    EXPECT_EQ(dialog->SaveFolder(), context.settings.saveFolder);

    field->ChangeValue(wxString::FromUTF8(" " + typed + "\n"));
    const std::string status = dialog->Run(dialog->PrintMode() + 1);
    EXPECT_EQ(dialog->SaveFolder(), typed);
    EXPECT_NE(status.find(typed), std::string::npos) << status;
    EXPECT_EQ(std::distance(fs::directory_iterator(typed), fs::directory_iterator()), 1);
    EXPECT_EQ(asked, 0);
    dialog->Destroy();
}

// "Printer Create PDF" with a report printer that cannot make the PDF: the
// dialog gives the driver's reason, never a file that could not be written
// (which sent the user to look at the disk).
TEST(QuickPrintDialog, AReportPrinterThatCannotMakeThePdfIsNamedWithItsReason)
{
    if (!ToolAvailable("gs") || !ToolAvailable("qpdf"))
        GTEST_SKIP() << "ghostscript and qpdf are needed (scripts/setup installs them)";
    TempFolder cups("quickprintdlgcups");
    CCupsTestQueue queue;
    std::string whyNot;
    if (!queue.Start(cups.Path(), whyNot, true))
        GTEST_SKIP() << whyNot;
    TempFolder folder("quickprintdlgprinter");
    const std::string caseFolder = folder.File("0000009");
    WriteTwelveLeadCase(caseFolder);
    const std::string languageDir = g_languageDir;
    g_languageDir = std::string(PROGRAM_DIR) + "/Language";
    auto english = std::make_shared<CLanguage>();
    ASSERT_GT(english->Load("English"), 0);
    g_languageDir = languageDir;
    CQuickPrintDlg::Context context;
    context.qcase.caseFolder = caseFolder;
    context.qcase.info.CaseID = "0000009";
    context.qcase.info.SampleFasion = "10";
    context.settings.saveFolder = folder.File("reports");
    context.settings.printerPdf.enabled = true;
    context.settings.printerPdf.programDir = folder.Path() + "/";
    context.settings.printerPdf.timeoutMs = 60000;
    context.text = [english](const std::string& key) { return english->GetString(key); };
    auto* dialog = new CQuickPrintDlg(nullptr, context);
    dialog->Show();
    dialog->SetPrintMode(1); // PDF

    struct Printer {
        const char* name;
        const char* reason; // the driver's own words
    };
    const Printer printers[] = {
        {CCupsTestQueue::kQueue, "has no driver of its own (a raw queue)"},
        {CCupsTestQueue::kRasterQueue, "gave neither whole PostScript nor a whole PDF"},
        {CCupsTestQueue::kFailingQueue, "failed (exit"},
        {CCupsTestQueue::kReasonedFailQueue, CCupsTestQueue::kReasonedFailReason},
    };
    for (const Printer& printer : printers) {
        ASSERT_TRUE(WriteFileAtomically(folder.File("Printers.ini"),
                                        std::string("[PRINTER_SET]\nUseSpecifyPrinter=1\nUseDefaultPrinter=0\n"
                                                    "[SPECIFYPRINTERS]\nPrinter00=") +
                                            printer.name + "\n"));
        const std::string status = dialog->Run(dialog->PrintMode() + 1);
        EXPECT_EQ(status.rfind("The report could not be made: ", 0), 0u) << status;
        EXPECT_NE(status.find(printer.name), std::string::npos) << status;
        EXPECT_NE(status.find(printer.reason), std::string::npos) << status;
        EXPECT_EQ(status.find("cannot write"), std::string::npos) << status;
        // The whole reason shows: the label holds every wrapped line and
        // ends above the buttons.
        const wxStaticText* label = dialog->StatusLabel();
        wxClientDC dc(const_cast<wxStaticText*>(label));
        dc.SetFont(label->GetFont());
        const wxSize text = dc.GetMultiLineTextExtent(label->GetLabel());
        EXPECT_GE(label->GetSize().y, text.y) << label->GetLabel();
        EXPECT_LE(text.x, label->GetSize().x) << label->GetLabel();
        const wxWindow* close = dialog->FindWindow(wxID_CANCEL);
        ASSERT_NE(close, nullptr);
        EXPECT_LE(label->GetRect().GetBottom(), close->GetRect().GetTop()) << label->GetLabel();
        if (std::string(printer.name) == CCupsTestQueue::kFailingQueue)
            SaveWindowPicture(dialog, "report-quickprint-printer-failed.png");
        if (std::string(printer.name) == CCupsTestQueue::kReasonedFailQueue)
            SaveWindowPicture(dialog, "report-quickprint-printer-reason.png");
    }
    EXPECT_TRUE(!fs::exists(context.settings.saveFolder) || fs::is_empty(context.settings.saveFolder));
    EXPECT_EQ(queue.JobCount(), 0) << "a job reached the scheduler";
    dialog->Destroy();
}

// The dialog's title, the preview's title and its Close button stayed
// English in the Chinese interface: every text of both windows comes from
// the language file, in either language. The page is made as the program's
// Quick Print command makes it, in the program's language: its header
// labels are those of the language file (the page once seen here with
// English labels was made without the program's page texts).
TEST(QuickPrintDialog, ItsWindowsShowNoEnglishWordInChinese)
{
    const auto english = LoadLanguage("English");
    const auto chinese = LoadLanguage("Chinese");
    const std::set<std::string> translated = TranslatedEnglishWords(*english, *chinese);
    ASSERT_GT(translated.count("close"), 0u);
    ASSERT_EQ(translated.count("pdf"), 0u); // Chinese texts say PDF too
    TempFolder folder("qpchinese");
    const std::string caseFolder = folder.File("0000010");
    WriteTwelveLeadCase(caseFolder);
    ProgramLanguage program;
    for (const auto& language : {english, chinese}) {
        SCOPED_TRACE(language->Name());
        ASSERT_TRUE(program.Choose(language->Name()));
        CQuickPrintDlg::Context context;
        context.qcase.caseFolder = caseFolder;
        context.qcase.info.CaseID = "0000010";
        context.qcase.info.SampleFasion = "10";
        context.qcase.pages = PrintContextFromStore();
        context.settings.saveFolder = folder.File("reports");
        context.text = [](const std::string& key) { return g_language.GetString(key); };
        box_test::RecordingDC page;
        DrawQuickPrintPage(page, ReportRect {0, 0, 4950, 7008}, 0, QuickPrintContext(context.qcase), 12);
        for (const char* key : kHeaderLabelKeys) {
            EXPECT_TRUE(DrawsLabel(page, language->GetString(key))) << key << " " << language->GetString(key);
            if (language == chinese) {
                EXPECT_FALSE(DrawsLabel(page, english->GetString(key))) << key << " " << english->GetString(key);
            }
        }
        auto* dialog = new CQuickPrintDlg(nullptr, context);
        dialog->Show();
        EXPECT_EQ(dialog->GetTitle().utf8_string(), language->GetString("IDS_TXT_374"));
        dialog->SetPrintMode(4); // PNG
        EXPECT_FALSE(dialog->Run(dialog->PrintMode() + 1).empty());
        const std::string lang = language == english ? "english" : "chinese";
        SaveWindowPicture(dialog, "report-quickprint-dialog-" + lang + ".png");
        if (language == chinese) {
            EXPECT_EQ(EnglishLeftIn(dialog, translated, context.settings.saveFolder), std::vector<std::string> {});
        }
        std::vector<RgbImage> pages;
        dialog->m_showPreview = [&](const std::vector<RgbImage>& shown) { pages = shown; };
        dialog->Run(kQuickPreview);
        ASSERT_EQ(pages.size(), 1u);
        wxDialog* preview = dialog->MakePreview(pages);
        preview->SetSize(wxSize(420, 360));
        preview->Show();
        SaveWindowPicture(preview, "report-quickprint-preview-window-" + lang + ".png");
        if (language == chinese) {
            EXPECT_EQ(EnglishLeftIn(preview, translated, ""), std::vector<std::string> {});
        }
        preview->Destroy();
        dialog->Destroy();
        RunEventLoopFor(50);
    }
}
