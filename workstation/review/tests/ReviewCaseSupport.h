#pragma once

// A stored demo case for the review's tests: a demo recording copied into a
// case folder and analysed by the re-analysis driver, as a recorded case is.

#include "platform/tests/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <string>

// Results: the case folder (empty when the driver failed).
inline std::string MakeAnalysedCase(const TempFolder& folder, const std::string& name, int leads, bool frank = false)
{
    const std::string caseFolder = folder.Path() + "/" + name;
    std::filesystem::create_directories(caseFolder);
    const std::string demo = std::string(PROGRAM_DIR) + "/Demo" + std::to_string(leads) + ".ecg";
    std::filesystem::copy_file(demo, caseFolder + "/ecg.kdx", std::filesystem::copy_options::overwrite_existing);
    if (frank)
        std::filesystem::copy_file(std::string(PROGRAM_DIR) + "/Demo.vcg", caseFolder + "/vcg.kdx",
                                   std::filesystem::copy_options::overwrite_existing);
    const std::string command = std::string("\"") + REANALYSE_CASE_PATH + "\" \"" + caseFolder + "\" " +
                                std::to_string(leads) + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 ? caseFolder : std::string();
}
