/*
 * Fills a temporary folder with a chosen set of member files and checks which module command
 * numbers come out enabled for it. MakeCasePaths and ReadModuleCaseFiles turn the folder into the
 * file state, and Offered puts that state through IsModuleCommandEnabled for a range of numbers.
 * Whole sets are compared, so a command offered by mistake fails a row just as a missing one does.
 */
#include "workstation/core/ModuleCommandRules.h"

#include "workstation/core/CaseMemberFiles.h"
#include "platform/tests/TempFolder.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A case folder holding the members named, each with one byte; an empty
// qrs.kdx where emptyBeats says so.
struct CaseFolderRow {
    const char* what;
    std::vector<std::string> members;
    // Matters only when qrs.kdx is among the members. A zero-length qrs.kdx is not the same as an
    // absent one: with the Wilson analysis it still gives 40182 and 40184 to 40186, and it brings
    // back 40181.
    bool emptyBeats;
    std::set<int> offered;
};

// Which module commands, 40179 .. 40196 (one either side of the range), are
// offered for `files`.
std::set<int> Offered(const ModuleCaseFiles& files, bool acquisitionOpen = false)
{
    ModuleCommandState state;
    state.acquisitionOpen = acquisitionOpen;
    state.files = files;
    std::set<int> offered;
    // No row expects 40179, 40188 or 40196, so a rule that reaches too far shows up as an extra
    // number in the set.
    for (int command = 40179; command <= 40196; ++command)
        if (IsModuleCommandEnabled(command, state))
            offered.insert(command);
    return offered;
}

// Shared by both tests. The last table row shows that these files offer fifteen commands, so an
// empty set in the recording test can only come from the open acquisition.
const std::vector<std::string> kEveryMember = {"tmpecg.kdx", "qrs.kdx",    "DiagnoseW.kdx", "FcgParam.kdx", "qt.kdx",
                                               "pmsW.kdx",   "tmpvcg.kdx", "vrs.kdx",       "DiagnoseF.kdx"};

} // namespace

// 40181 is the least regular command. Filtered leads alone offer it, a full analysis with beats
// takes it away, and either an empty qrs.kdx or FcgParam.kdx restores it. DiagnoseW.kdx alone is
// enough too, but not once a filled qrs.kdx stands beside it.
TEST(ModuleCommandRules, EachCommandFollowsTheMemberFilesOfTheCase)
{
    // Review 40180/40192; FCG 40181; HFECG, HRV, ST level, HRT 40182, 40184,
    // 40185, 40186; QT 40183; pacemaker 40187; SAECG, VCG 40189/40193,
    // 40190/40194; TVCG 40191/40195. T-wave alternans 40188 never.
    const CaseFolderRow rows[] = {
        {"an empty folder", {}, false, {}},
        {"filtered Wilson leads only", {"tmpecg.kdx"}, false, {40180, 40181, 40192}},
        {"the Wilson analysis",
         {"tmpecg.kdx", "qrs.kdx", "DiagnoseW.kdx"},
         false,
         {40180, 40182, 40184, 40185, 40186, 40192}},
        {"the Wilson analysis with no beats",
         {"tmpecg.kdx", "qrs.kdx", "DiagnoseW.kdx"},
         true,
         {40180, 40181, 40182, 40184, 40185, 40186, 40192}},
        {"the Wilson analysis with the FCG parameters",
         {"tmpecg.kdx", "qrs.kdx", "DiagnoseW.kdx", "FcgParam.kdx"},
         false,
         {40180, 40181, 40182, 40184, 40185, 40186, 40192}},
        {"the Wilson analysis with QT",
         {"tmpecg.kdx", "qrs.kdx", "DiagnoseW.kdx", "qt.kdx"},
         false,
         {40180, 40182, 40183, 40184, 40185, 40186, 40192}},
        {"a diagnosis without the beats", {"DiagnoseW.kdx"}, false, {40181}},
        {"a diagnosis with beats and QT but no filtered leads", {"DiagnoseW.kdx", "qrs.kdx", "qt.kdx"}, false, {}},
        {"the FCG parameters without a diagnosis", {"FcgParam.kdx", "qrs.kdx"}, false, {}},
        {"pace marks", {"tmpecg.kdx", "pmsW.kdx"}, false, {40180, 40181, 40187, 40192}},
        {"pace marks without filtered leads", {"pmsW.kdx"}, false, {}},
        {"filtered Frank leads only", {"tmpvcg.kdx"}, false, {40191, 40195}},
        {"the Frank analysis",
         {"tmpvcg.kdx", "vrs.kdx", "DiagnoseF.kdx"},
         false,
         {40189, 40190, 40191, 40193, 40194, 40195}},
        {"the Frank analysis without filtered leads", {"vrs.kdx", "DiagnoseF.kdx"}, false, {}},
        {"the Frank analysis without its diagnosis", {"tmpvcg.kdx", "vrs.kdx"}, false, {40191, 40195}},
        {"every member",
         kEveryMember,
         false,
         {40180, 40181, 40182, 40183, 40184, 40185, 40186, 40187, 40189, 40190, 40191, 40192, 40193, 40194, 40195}},
    };
    for (const CaseFolderRow& row : rows) {
        // Made anew for each row, so no member written for one row can count towards the next.
        TempFolder folder;
        for (const std::string& member : row.members)
            TempFolder::WriteFile(folder / member, row.emptyBeats && member == "qrs.kdx" ? "" : "x");
        EXPECT_EQ(Offered(ReadModuleCaseFiles(MakeCasePaths(folder.Path()))), row.offered) << row.what;
    }
}

TEST(ModuleCommandRules, NothingWhileARecordingRunsOrWithoutACase)
{
    TempFolder folder;
    for (const std::string& member : kEveryMember)
        TempFolder::WriteFile(folder / member, "x");
    EXPECT_EQ(Offered(ReadModuleCaseFiles(MakeCasePaths(folder.Path())), true), std::set<int> {});
    // No current case: no paths, so no member.
    EXPECT_EQ(Offered(ReadModuleCaseFiles(CasePaths {})), std::set<int> {});
}
