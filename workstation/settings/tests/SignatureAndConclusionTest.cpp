/*
 * Checks signature staging, conclusion file editing and the restoring of default conclusions
 * against real files. Each test builds its own temporary folder, so the tests share no state and
 * can run in any order. Most follow one path: write starting files, call the code, then read the
 * files back to see which bytes changed. Failures are provoked through the file system itself,
 * with a file where a folder is needed, a folder where a file is needed, or a folder without write
 * permission.
 */
#include "workstation/settings/CConclusionFile.h"
#include "workstation/settings/CSignatureStaging.h"

#include "platform/tests/TempFolder.h"
#include "workstation/core/FileUtils.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace {

// Choosing or replacing a picture wrote it at once and Cancel could not
// take it back; a typed "../Archive" named a folder outside "Physign".
TEST(SignatureStaging, NothingReachesTheDiskBeforeOkAndOnlyPlainNamesCount)
{
    TempFolder temp;
    // The trailing slash matters: file and folder names are appended to this string directly.
    const std::string dir = temp.Path() + "/";
    ASSERT_TRUE(MakeDirectoryPath(dir + "Physign/Li"));
    TempFolder::WriteFile(dir + "Physign/Li/DoctorSign.bmp", "old");

    CSignatureStaging staging(dir);
    EXPECT_FALSE(staging.StagePhysician("../Archive", "BM"));
    EXPECT_FALSE(staging.StagePhysician("a/b", "BM"));
    EXPECT_EQ(staging.PhysicianSignaturePath(".."), "");
    // Li already has a folder and a picture while Wu has neither, so the checks below cover both
    // replacing a file and creating a folder.
    ASSERT_TRUE(staging.StagePhysician("Li", "new"));
    ASSERT_TRUE(staging.StagePhysician("Wu", "wu"));
    ASSERT_TRUE(staging.StageReviewer("rev"));
    ASSERT_NE(staging.StagedPhysician("Li"), nullptr);
    EXPECT_EQ(TempFolder::ReadFile(dir + "Physign/Li/DoctorSign.bmp"), "old");
    EXPECT_FALSE(PathExists(dir + "Physign/Wu"));
    EXPECT_FALSE(PathExists(dir + "SHDoctor.bmp"));

    // Cancel: everything stays as it was.
    staging.Discard();
    EXPECT_TRUE(staging.Empty());
    EXPECT_EQ(TempFolder::ReadFile(dir + "Physign/Li/DoctorSign.bmp"), "old");

    // OK: only kept physicians get their picture.
    ASSERT_TRUE(staging.StagePhysician("Li", "new"));
    ASSERT_TRUE(staging.StagePhysician("Wu", "wu"));
    ASSERT_TRUE(staging.StageReviewer("rev"));
    // Wu is staged but not in the list, so that picture is dropped and Apply still succeeds. The
    // reviewer's picture does not depend on the list.
    EXPECT_TRUE(staging.Apply({"Li"}));
    EXPECT_EQ(TempFolder::ReadFile(dir + "Physign/Li/DoctorSign.bmp"), "new");
    EXPECT_FALSE(PathExists(dir + "Physign/Wu"));
    EXPECT_EQ(TempFolder::ReadFile(dir + "SHDoctor.bmp"), "rev");
    EXPECT_TRUE(staging.Empty());
}

TEST(SignatureStaging, AFailedWriteIsReported)
{
    TempFolder temp;
    const std::string dir = temp.Path() + "/";
    // A plain file under this name keeps the folder from being created, which fails for root as
    // well, unlike a permission bit.
    TempFolder::WriteFile(dir + "Physign", "a file where the folder should be");
    CSignatureStaging staging(dir);
    ASSERT_TRUE(staging.StagePhysician("Li", "new"));
    std::vector<std::string> failed;
    EXPECT_FALSE(staging.Apply({"Li"}, &failed));
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0], dir + "Physign/Li/DoctorSign.bmp");
}

std::string SampleConclusions()
{
    std::string data;
    for (int i = 0; i < 11; ++i)
        data += "header " + std::to_string(i) + "  \r\n";
    data += "str11=Sinus rhythm;\r\n";
    data += "str12=;\r\n";
    data += "str13=Line\\none\\tTab; more;   \r\n";
    data += "str99=Wrong place;\r\n"; // line 14 carries another code
    data += "str15=Last;";            // no line end
    return data;
}

TEST(ConclusionFile, UneditedSaveKeepsEveryByteAndOneEditChangesOneLine)
{
    TempFolder temp;
    const std::string path = temp / "conclusion_en.sys";
    const std::string original = SampleConclusions();
    TempFolder::WriteFile(path, original);

    CConclusionFile file;
    ASSERT_TRUE(file.Load(path));
    ASSERT_EQ(file.Rows().size(), 4u);
    EXPECT_EQ(file.Rows()[0].text, "Sinus rhythm");
    // The stored \n and \t become real characters, the semicolons go, and the trailing blanks
    // stay.
    EXPECT_EQ(file.Rows()[1].text, "Line\none\tTab more   ");
    EXPECT_EQ(file.Rows()[1].line, 13);
    EXPECT_FALSE(file.Rows()[2].editable); // code 99 on line 14
    EXPECT_TRUE(file.Rows()[3].editable);

    // Unchanged texts set back count as no edit.
    EXPECT_TRUE(file.SetText(1, "Line\none\tTab more   "));
    // The shown text has lost its semicolons, so writing it back would alter the line; a text
    // equal to the shown one must not count as an edit.
    EXPECT_EQ(file.Save(), ConclusionSave::Unchanged);
    EXPECT_EQ(TempFolder::ReadFile(path), original);

    EXPECT_FALSE(file.SetText(2, "Overwrites statement 99?"));
    EXPECT_FALSE(file.SetText(9, "x"));
    ASSERT_TRUE(file.SetText(1, "Two\nlines;"));
    EXPECT_EQ(file.Save(), ConclusionSave::Written);
    std::string expected = original;
    // The replaced part stops before the line end, so the edited line must keep its \r\n.
    expected.replace(expected.find("str13="), std::string("str13=Line\\none\\tTab; more;   ").size(),
                     "str13=Two\\nlines;");
    EXPECT_EQ(TempFolder::ReadFile(path), expected);
}

TEST(ConclusionFile, ShortFilesShowNothingAndAFailedWriteIsReported)
{
    TempFolder temp;
    const std::string path = temp / "short.sys";
    TempFolder::WriteFile(path, "a\nb\n");
    CConclusionFile file;
    ASSERT_TRUE(file.Load(path));
    EXPECT_TRUE(file.Rows().empty());
    EXPECT_EQ(file.Contents(), "a\nb\n");

    const std::string locked = temp.Path() + "/locked";
    ASSERT_TRUE(MakeDirectoryPath(locked));
    TempFolder::WriteFile(locked + "/c.sys", SampleConclusions());
    ASSERT_TRUE(file.Load(locked + "/c.sys"));
    ASSERT_TRUE(file.SetText(0, "Changed"));
    // Only the folder loses write permission; the file keeps its own, and Save must still report
    // failure.
    ASSERT_EQ(chmod(locked.c_str(), 0500), 0);
    // Root ignores permission bits, so the write would not fail there.
    if (geteuid() != 0) {
        std::string error;
        EXPECT_EQ(file.Save(&error), ConclusionSave::WriteFailed);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(TempFolder::ReadFile(locked + "/c.sys"), SampleConclusions());
    }
    // Restores write permission so that the folder's contents can be deleted. The EXPECT checks
    // above do not return early, so a failed one still reaches this line.
    chmod(locked.c_str(), 0700);
}

// A failed second copy left one language restored and the other not.
TEST(DefaultConclusions, BothOrNeither)
{
    TempFolder temp;
    const std::string dir = temp.Path() + "/";
    TempFolder::WriteFile(dir + "conclusion_cn.sys", "cn edited");
    TempFolder::WriteFile(dir + "conclusion_en.sys", "en edited");
    TempFolder::WriteFile(dir + "conclusion_cn_default.sys", "cn default");

    std::string failed;
    EXPECT_FALSE(RestoreDefaultConclusions(dir, &failed));
    // The Chinese default exists, yet its target must stay untouched because the English source is
    // missing.
    EXPECT_EQ(failed, dir + "conclusion_en_default.sys");
    EXPECT_EQ(TempFolder::ReadFile(dir + "conclusion_cn.sys"), "cn edited");

    TempFolder::WriteFile(dir + "conclusion_en_default.sys", "en default");
    // The English target cannot be replaced: a folder stands in its place.
    std::remove((dir + "conclusion_en.sys").c_str());
    ASSERT_TRUE(MakeDirectoryPath(dir + "conclusion_en.sys"));
    EXPECT_FALSE(RestoreDefaultConclusions(dir, &failed));
    EXPECT_EQ(failed, dir + "conclusion_en.sys");
    EXPECT_EQ(TempFolder::ReadFile(dir + "conclusion_cn.sys"), "cn edited");

    // rmdir removes only an empty folder, so this also shows that the failed restore left nothing
    // inside.
    ASSERT_EQ(rmdir((dir + "conclusion_en.sys").c_str()), 0);
    EXPECT_TRUE(RestoreDefaultConclusions(dir, &failed));
    EXPECT_EQ(TempFolder::ReadFile(dir + "conclusion_cn.sys"), "cn default");
    EXPECT_EQ(TempFolder::ReadFile(dir + "conclusion_en.sys"), "en default");
}

} // namespace
