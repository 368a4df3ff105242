#pragma once

// A program folder as installed, for the trials of the whole program on a
// small screen: the language, picture, help, demo and data files,
// Settings.ini in the language given with the one stored case opened last,
// and that case (Alice Smith, recorded with the 12 Wilson leads and the
// Frank leads) in the case database with its analysed demo recordings.

#include "platform/AdoDatabase.h"
#include "platform/RegistryStore.h"
#include "platform/tests/TempFolder.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/casestore/tests/CaseTestSupport.h"
#include "workstation/review/tests/ReviewCaseSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

class TrialProgramFolder {
public:
    static constexpr const char* kCaseId = "0000001";

    // The stored case's record.
    static CASE_INFO StoredCase()
    {
        CASE_INFO record;
        record.CaseID = kCaseId;
        record.CaseName = "Alice Smith";
        record.CaseSex = "1";
        record.CheckTime = MakeDate(2024, 3, 5, 10, 20, 1);
        record.SampleFasion = "11";
        return record;
    }

    explicit TrialProgramFolder(const std::string& language = "English")
    {
        namespace fs = std::filesystem;
        for (const auto& entry : fs::directory_iterator(PROGRAM_DIR)) {
            const std::string name = entry.path().filename().string();
            const std::string ext = entry.path().extension().string();
            if (name == "Language" || ext == ".jpg" || ext == ".sys" || ext == ".html" || ext == ".xml" ||
                ext == ".ecg" || ext == ".vcg")
                fs::copy(entry.path(), fs::path(Dir()) / name, fs::copy_options::recursive);
        }
        TempFolder::WriteFile(m_folder / "Settings.ini", "[INTERFACE_SET]\nDefaultLanguage=English\nLanguage=" +
                                                             language + "\n[OPENCASE]\nLastID=" + kCaseId + "\n");
        CRegistryStore registry(Config());
        EXPECT_TRUE(registry.SetString("Version", "Versioninfo", "V2.0.2"));
        CADODatabase db;
        EXPECT_TRUE(OpenCaseDatabase(db, Dir() + "/")) << db.GetLastError();
        EXPECT_TRUE(InsertCase(db, StoredCase(), Dir() + "/")) << db.GetLastError();
        EXPECT_EQ(MakeAnalysedCase(Dir() + "/Archive", kCaseId, 12, true),
                  m_folder / (std::string("Archive/") + kCaseId));
    }

    std::string Dir() const { return m_folder.Path(); }
    std::string Config() const { return m_folder / "config/Norvane/Corvel V2.0.2"; }

private:
    TempFolder m_folder;
};
