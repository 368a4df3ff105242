// PostScript to PDF with a real Ghostscript run.

#include "ReportTestTools.h"

#include "platform/AtomicFile.h"
#include "workstation/report/PrinterChoice.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

const char* const kTwoPages = "%!PS\n/Helvetica findfont 24 scalefont setfont\n"
                              "72 720 moveto (Page one) show showpage\n72 720 moveto (Page two) show showpage\n";

} // namespace

class PsToPdfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ToolAvailable("gs") || !ToolAvailable("qpdf")) {
            GTEST_SKIP() << "ghostscript and qpdf are needed (scripts/setup installs them)";
        }
    }
    TempFolder folder {"ps"};
};

TEST_F(PsToPdfTest, ConvertsAndReportsFailures)
{
    const std::string ps = folder.File("tmp.ps");
    ASSERT_TRUE(WriteFileAtomically(ps, kTwoPages));
    // A '%' in the path would be a page-number pattern to Ghostscript.
    const std::string pdf = folder.File("report 100%d.pdf");
    ASSERT_TRUE(ConvertPsToPdf(ps, pdf));
    EXPECT_EQ(CheckedPdfPageCount(pdf), 2);

    // A failing run: the old PDF of that name must not pass for its result
    // (the old arguments failed on current Ghostscript and still left one).
    ASSERT_TRUE(WriteFileAtomically(ps, "%!PS\nthis is not postscript at all\n"));
    EXPECT_FALSE(ConvertPsToPdf(ps, pdf));
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_FALSE(std::filesystem::exists(pdf + ".part"));

    EXPECT_FALSE(ConvertPsToPdf(folder.File("missing.ps"), pdf));
}

TEST_F(PsToPdfTest, HungConverterIsStoppedAtTheTimeLimit)
{
    const std::string ps = folder.File("tmp.ps");
    ASSERT_TRUE(WriteFileAtomically(ps, kTwoPages));
    const std::string hang = folder.File("hang.sh");
    ASSERT_TRUE(WriteFileAtomically(hang, "#!/bin/sh\nexec sleep 30\n"));
    std::filesystem::permissions(hang, std::filesystem::perms::owner_all);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ConvertPsToPdf(ps, folder.File("out.pdf"), 500, hang));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_FALSE(std::filesystem::exists(folder.File("out.pdf")));
}

TEST(TempPsPathTest, OldFileIsRemoved)
{
    TempFolder folder("tmpps");
    std::filesystem::create_directories(folder.File("0000001"));
    ASSERT_TRUE(WriteFileAtomically(folder.File("0000001/tmp.ps"), "old"));
    EXPECT_EQ(GetTempPsPath(folder.Path(), "0000001"), folder.File("0000001/tmp.ps"));
    EXPECT_FALSE(std::filesystem::exists(folder.File("0000001/tmp.ps")));
}
