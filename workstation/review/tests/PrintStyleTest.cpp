/*
 * Checks that a report template name stored in Settings.ini takes effect only when it names a file
 * inside the template folder, and that a saved orientation comes back on the next load.
 */
#include "platform/tests/TempFolder.h"
#include "workstation/review/PrintStyle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

TEST(PrintStyle, TemplateNamesFromTheSettingsStayInTheTemplateFolder)
{
    TempFolder folder;
    const std::string program = folder.Path() + "/";
    std::filesystem::create_directories(program + "ReportTemplate/ECG");
    std::ofstream(program + "ReportTemplate/ECG/Mine.rpt") << "x";
    // The file exists, and "../../outside" leads from ReportTemplate/ECG straight to it, so the
    // empty name expected for that case cannot be put down to a missing file.
    std::ofstream(program + "outside.rpt") << "x";
    struct Case {
        const char* stored;
        const char* used;
    };
    const Case cases[] = {{"Mine", "Mine"}, {"Missing", ""}, {"../../outside", ""}, {"", ""}};
    for (const Case& c : cases) {
        std::ofstream(program + "Settings.ini") << "[PRINT_STYLE_12]\nHORIZONTAL=1\nSelfRptName=" << c.stored << "\n";
        const PrintStyle style = LoadPrintStyle(program, 12);
        EXPECT_EQ(style.ecgTemplateName, c.used) << c.stored;
        EXPECT_EQ(style.landscape, 1);
    }
    ASSERT_TRUE(SavePrintOrientation(program, 12, 0));
    EXPECT_EQ(LoadPrintStyle(program, 12).ecgTemplateName, "");
    EXPECT_EQ(LoadPrintStyle(program, 12).landscape, 0);
    const auto templates = ListReportTemplates(program, "ECG");
    ASSERT_EQ(templates.size(), 1u);
    EXPECT_EQ(TemplateName(templates[0]), "Mine");
}
