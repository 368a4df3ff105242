/*
 * Checks the file paths built for a case folder and the rules for filling the global g_casePaths.
 * MakeCasePaths turns a folder into paths, and SetCurrentCasePaths stores such a set, asking the
 * installed source for the archive folder and case id when it gets no folder. CurrentCasePaths
 * answers for the current case without touching the global. As global and source outlive a test,
 * the fixture resets both.
 */
#include "workstation/core/CaseMemberFiles.h"

#include <set>

#include <gtest/gtest.h>

namespace {

// The 31 paths in the order SetCurrentCasePaths sets them.
std::vector<std::string> AllPaths(const CasePaths& p)
{
    // Two sets of nine plus 13 single files make 31. The comparison goes by position, so this
    // order must match the expected list. The .diag files and CaseInfo.xml are not among them.
    std::vector<std::string> all;
    for (int s = 0; s < 2; ++s) {
        for (const std::string* pair :
             {p.raw, p.leadOff, p.overload, p.filtered, p.beats, p.beatIndex, p.pace, p.diagnose, p.summary})
            all.push_back(pair[s]);
    }
    for (const std::string* single : {&p.fcgParam, &p.fcgDiag, &p.hfe, &p.hrv, &p.qt, &p.hrt, &p.stle, &p.ecgPos,
                                      &p.pacePm, &p.paceClass, &p.vlp, &p.vcgReport, &p.tvcg})
        all.push_back(*single);
    return all;
}

class CurrentCasePathsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_casePaths = CasePaths {};
        // The lambda reads m_where at the time of each call, so a test can change the case id and
        // simply ask again.
        SetCurrentCaseSource([this] { return m_where; });
    }
    void TearDown() override
    {
        // The source holds a pointer to this fixture, so it must go before the fixture does.
        SetCurrentCaseSource(nullptr);
        g_casePaths = CasePaths {};
    }
    CurrentCaseLocation m_where {"/opt/corvella/Archive", ""};
};

} // namespace

TEST(CaseMemberFiles, NamesEveryMemberExactly)
{
    const CasePaths p = MakeCasePaths("/c");
    const std::vector<std::string> expected = {
        "/c/ecg.kdx",      "/c/LostW.kdx",     "/c/OverW.kdx",   "/c/tmpecg.kdx",  "/c/qrs.kdx",       "/c/tmpqrs.kdx",
        "/c/pmsW.kdx",     "/c/DiagnoseW.kdx", "/c/commonW.kdx", "/c/vcg.kdx",     "/c/LostF.kdx",     "/c/OverF.kdx",
        "/c/tmpvcg.kdx",   "/c/vrs.kdx",       "/c/tmpvrs.kdx",  "/c/pmsF.kdx",    "/c/DiagnoseF.kdx", "/c/commonF.kdx",
        "/c/FcgParam.kdx", "/c/FcgDiag.kdx",   "/c/hfe.kdx",     "/c/hrv.kdx",     "/c/qt.kdx",        "/c/hrt.kdx",
        "/c/stle.kdx",     "/c/ecgpos.kdx",    "/c/pacepm.kdx",  "/c/pacecls.kdx", "/c/vlp.kdx",       "/c/vcgrpt.kdx",
        "/c/tvcg.kdx"};
    EXPECT_EQ(expected, AllPaths(p));
    // No two members may share a file name, or one would overwrite the other; the set would then
    // hold fewer than 31.
    EXPECT_EQ(31u, std::set<std::string>(expected.begin(), expected.end()).size());
}

// Members that are no .kdx file are named by the table too, so no reader
// spells them itself.
TEST(CaseMemberFiles, NamesTheMembersThatAreNoKdxFile)
{
    const CasePaths p = MakeCasePaths("/c");
    EXPECT_EQ(p.qtDiag, "/c/QT.diag");
    EXPECT_EQ(p.vlpDiag, "/c/vlp.diag");
    EXPECT_EQ(p.caseInfo, "/c/CaseInfo.xml");
}

TEST(CaseMemberFiles, RemovesOnlyOneTrailingSeparator)
{
    EXPECT_EQ("/data/Case1/ecg.kdx", MakeCasePaths("/data/Case1/").raw[kWilsonLeads]);
    // Of two trailing slashes one is dropped and one stays, and the join adds its own, hence the
    // double slash.
    EXPECT_EQ("/data/Case1//ecg.kdx", MakeCasePaths("/data/Case1//").raw[kWilsonLeads]);
    EXPECT_EQ("/data/Case1/vcg.kdx", MakeCasePaths("/data/Case1").raw[kFrankLeads]);
}

TEST_F(CurrentCasePathsTest, EmptyFolderAndEmptyCaseIdChangeNothing)
{
    SetCurrentCasePaths("");
    for (const std::string& path : AllPaths(g_casePaths))
        EXPECT_EQ("", path);

    SetCurrentCasePaths("/x/Case9");
    // No folder and no case id means there is nothing to switch to, so the paths of Case9 stay.
    // Having no source at all, below, counts the same.
    SetCurrentCasePaths();
    EXPECT_EQ("/x/Case9/qrs.kdx", g_casePaths.beats[kWilsonLeads]);

    SetCurrentCaseSource(nullptr);
    SetCurrentCasePaths();
    EXPECT_EQ("/x/Case9/qrs.kdx", g_casePaths.beats[kWilsonLeads]);
}

TEST_F(CurrentCasePathsTest, EmptyFolderMeansTheCurrentCaseInTheArchive)
{
    m_where.caseId = "0000042";
    SetCurrentCasePaths();
    EXPECT_EQ(AllPaths(MakeCasePaths("/opt/corvella/Archive/0000042")), AllPaths(g_casePaths));
    EXPECT_EQ("/opt/corvella/Archive/0000042/DiagnoseF.kdx", g_casePaths.diagnose[kFrankLeads]);

    // An id with a dash is accepted, and the paths of the earlier case are replaced.
    m_where.caseId = "01-0000007";
    SetCurrentCasePaths();
    EXPECT_EQ("/opt/corvella/Archive/01-0000007/tvcg.kdx", g_casePaths.tvcg);
    EXPECT_EQ("/opt/corvella/Archive/01-0000007/ecg.kdx", g_casePaths.raw[kWilsonLeads]);
}

// Unlike an empty id, which keeps the old paths, a refused id clears them, so nobody goes on
// working with the files of Case9.
TEST_F(CurrentCasePathsTest, ACaseIdThatLeavesTheArchiveLeavesNoPaths)
{
    SetCurrentCasePaths("/x/Case9");
    // "." would name the archive itself and ".." its parent. The backslash is refused too,
    // although Linux allows it in file names.
    for (const char* id : {"..", ".", "../../etc", "a/b", "a\\b"}) {
        m_where.caseId = id;
        SetCurrentCasePaths();
        for (const std::string& path : AllPaths(g_casePaths))
            EXPECT_EQ("", path) << id;
    }
}

TEST_F(CurrentCasePathsTest, CurrentCasePathsNameTheCurrentCaseAndSetNothing)
{
    SetCurrentCasePaths("/x/Case9");
    // Here even the empty id gives empty paths, where SetCurrentCasePaths would keep the old ones.
    for (const char* id : {"", "..", "a/b"}) {
        m_where.caseId = id;
        for (const std::string& path : AllPaths(CurrentCasePaths()))
            EXPECT_EQ("", path) << '"' << id << '"';
    }
    m_where.caseId = "0000042";
    EXPECT_EQ(AllPaths(MakeCasePaths("/opt/corvella/Archive/0000042")), AllPaths(CurrentCasePaths()));
    // The global still names Case9 after all these calls, for valid and refused ids alike.
    EXPECT_EQ("/x/Case9/qrs.kdx", g_casePaths.beats[kWilsonLeads]);
}
