#pragma once

// A stored demo case for the review's tests: a demo recording copied into a
// case folder and analysed by the re-analysis driver, as a recorded case is.

#include "platform/AdoDatabase.h"
#include "platform/RegistryStore.h"
#include "platform/tests/TempFolder.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/casestore/tests/CaseTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <string>

// Analyses the recording (ecg.kdx) in `caseFolder` with the re-analysis
// driver. Results: the case folder (empty when the driver failed).
inline std::string AnalyseCaseFolder(const std::string& caseFolder, int leads)
{
    const std::string command = std::string("\"") + REANALYSE_CASE_PATH + "\" \"" + caseFolder + "\" " +
                                std::to_string(leads) + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 ? caseFolder : std::string();
}

// Results: the case folder (empty when the driver failed).
inline std::string MakeAnalysedCase(const std::string& parent, const std::string& name, int leads, bool frank = false)
{
    const std::string caseFolder = parent + "/" + name;
    std::filesystem::create_directories(caseFolder);
    const std::string demo = std::string(PROGRAM_DIR) + "/Demo" + std::to_string(leads) + ".ecg";
    std::filesystem::copy_file(demo, caseFolder + "/ecg.kdx", std::filesystem::copy_options::overwrite_existing);
    if (frank)
        std::filesystem::copy_file(std::string(PROGRAM_DIR) + "/Demo.vcg", caseFolder + "/vcg.kdx",
                                   std::filesystem::copy_options::overwrite_existing);
    return AnalyseCaseFolder(caseFolder, leads);
}

inline std::string MakeAnalysedCase(const TempFolder& folder, const std::string& name, int leads, bool frank = false)
{
    return MakeAnalysedCase(folder.Path(), name, leads, frank);
}

// A program folder of the running workstation with its language and
// picture files, Settings.ini choosing English and the case, the case
// database with that case (a Wilson 12-lead case of Alice Smith) and its
// analysed demo recording.
class AnalysedProgramFolder {
public:
    // `language` is the interface's ("English", "Chinese").
    explicit AnalysedProgramFolder(const std::string& caseId, const std::string& language = "English")
        : m_caseId(caseId)
    {
        namespace fs = std::filesystem;
        for (const auto& entry : fs::directory_iterator(PROGRAM_DIR)) {
            const std::string name = entry.path().filename().string();
            if (name == "Language" || entry.path().extension() == ".jpg" || entry.path().extension() == ".sys")
                fs::copy(entry.path(), fs::path(Dir()) / name, fs::copy_options::recursive);
        }
        TempFolder::WriteFile(m_folder / "Settings.ini", "[INTERFACE_SET]\nDefaultLanguage=English\nLanguage=" +
                                                             language + "\n[OPENCASE]\nLastID=" + caseId + "\n");
        CRegistryStore registry(Config());
        EXPECT_TRUE(registry.SetString("Version", "Versioninfo", "V2.0.2"));
        EXPECT_TRUE(registry.SetDword("Setting\\Interface", "Remark", 1));
        CADODatabase db;
        EXPECT_TRUE(OpenCaseDatabase(db, Dir() + "/")) << db.GetLastError();
        CASE_INFO record;
        record.CaseID = caseId;
        record.CaseName = "Alice Smith";
        record.CaseSex = "1";
        record.CheckTime = MakeDate(2024, 3, 5, 10, 20, 1);
        record.SampleFasion = "10";
        EXPECT_TRUE(InsertCase(db, record, Dir() + "/")) << db.GetLastError();
        EXPECT_EQ(MakeAnalysedCase(Dir() + "/Archive", caseId, 12), CaseFolder());
    }

    std::string Dir() const { return m_folder.Path(); }
    std::string Config() const { return m_folder / "config/Norvane/Corvel V2.0.2"; }
    std::string CaseFolder() const { return m_folder / ("Archive/" + m_caseId); }

private:
    std::string m_caseId;
    TempFolder m_folder;
};
