// A module window whose results could not be saved when it closed wrote the
// failure into the program log alone (the FCG, HFECG, QT, HRV, ST-level,
// SAECG and TVCG windows; only the VCG window said so): the user took the
// results for kept. Every window's close that cannot save tells the user
// the case's file and why (through the host, or VCG's own message).

#include "workstation/modules/catalog/tests/ui/ModuleWindowTest.h"

#include <wx/msgdlg.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Answers every modal dialog with OK at once, keeping the text of message
// boxes, while it lives.
class MessageTexts : public wxModalDialogHook {
public:
    MessageTexts() { Register(); }
    ~MessageTexts() override { Unregister(); }
    std::vector<std::string> texts;

protected:
    int Enter(wxDialog* dialog) override
    {
        if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog))
            texts.push_back(box->GetMessage().utf8_string());
        else
            texts.push_back("(a dialog)");
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

} // namespace

class ModuleSaveFailure : public ModuleWindowTest {};

TEST_F(ModuleSaveFailure, EveryWindowThatCannotSaveAtItsCloseSaysWhichFileAndWhy)
{
    caseFolder = MakeAnalysedCase(folder, kCaseId, 12, true);
    ASSERT_FALSE(caseFolder.empty());
    paths = MakeCasePaths(caseFolder);
    OpenWorkstation("Modules");
    MessageTexts messages;
    // The file each window's close writes whatever was changed.
    const struct {
        int module;
        const std::string* file;
    } roads[] = {
        {kModuleFcg, &paths.fcgDiag},   {kModuleHfecg, &paths.hfe}, {kModuleQt, &paths.qt},
        {kModuleHrv, &paths.hrv},       {kModuleStle, &paths.stle}, {kModuleSaecg, &paths.vlp},
        {kModuleVcg, &paths.vcgReport}, {kModuleTvcg, &paths.tvcg},
    };
    for (const auto& road : roads) {
        const ModuleDescriptor* module = host->registry.Find(road.module);
        ASSERT_NE(module, nullptr);
        SCOPED_TRACE(module->id);
        host->notSaved.clear();
        messages.texts.clear();
        ASSERT_EQ(OpenModule(*host, host->registry, module->command), ModuleOpenResult::Opened);
        ASSERT_FALSE(manager->GetDocumentsVector().empty());
        EXPECT_TRUE(host->notSaved.empty()) << host->notSaved.front();
        EXPECT_TRUE(messages.texts.empty()) << messages.texts.front();
        // A folder in the file's place: no write can replace it.
        fs::remove(*road.file);
        ASSERT_TRUE(fs::create_directory(*road.file));
        manager->CloseDocuments(true);
        std::vector<std::string> told = host->notSaved;
        told.insert(told.end(), messages.texts.begin(), messages.texts.end());
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find(*road.file + ": " + std::strerror(EISDIR)), std::string::npos) << told[0];
        EXPECT_TRUE(fs::is_directory(*road.file));
        fs::remove(*road.file);
    }
}
