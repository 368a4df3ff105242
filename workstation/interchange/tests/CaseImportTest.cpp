#include "platform/AdoDatabase.h"
#include "platform/AdoParameter.h"
#include "platform/AdoRecordset.h"
#include "workstation/casestore/CaseRecord.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/interchange/AecgCode.h"
#include "workstation/interchange/AecgExport.h"
#include "workstation/interchange/CaseImport.h"
#include "workstation/interchange/tests/InterchangeTestSupport.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// A stamped aECG file of `channels` Wilson leads made by our own export.
void MakeStampedAecg(const std::string& path, const std::string& caseId, int channels = 12, bool stamp = true)
{
    const std::string raw = path + ".raw";
    WriteRaw(raw, SyntheticFrames(channels, 3000));
    ASSERT_EQ(ExportAecgXml(raw, path, SyntheticCase(caseId), kAecgWilsonLeads, channels, 0, false), 1);
    fs::remove(raw);
    if (stamp) {
        ASSERT_TRUE(AddCaseInformation(path));
        ASSERT_EQ(StampAecgCode(path.c_str()), 1);
    }
}

struct ImportTest : ::testing::Test {
    TempFolder temp;
    std::string programDir = temp.Path() + "/prog/";
    std::string source = temp.Path() + "/src";
    CADODatabase db;

    void SetUp() override
    {
        fs::create_directories(programDir);
        fs::create_directories(source);
        ASSERT_TRUE(OpenCaseDatabase(db, programDir));
    }

    void Insert(const std::string& id)
    {
        CASE_INFO record = SyntheticCase(id);
        CADORecordset rs(db);
        std::string sign;
        ASSERT_TRUE(rs.OpenTable("CaseManage", "WHERE 0") && rs.AddNew() &&
                    WriteCaseRecord(rs, record, programDir, sign) && rs.Update());
    }

    int Rows()
    {
        CADORecordset rs(db);
        int n = 0;
        if (rs.Open("SELECT CaseID FROM CaseManage"))
            for (; !rs.IsEOF(); rs.MoveNext())
                ++n;
        return n;
    }

    CASE_INFO Row(const std::string& id)
    {
        CASE_INFO record;
        CADORecordset rs(db);
        if (rs.Open("SELECT * FROM CaseManage WHERE CaseID = ?", {CADOParameter(id)}) && !rs.IsEOF())
            ReadCaseRecord(rs, record);
        return record;
    }

    ImportSettings Local()
    {
        ImportSettings s;
        s.importSource = 1;
        s.localPath = source;
        return s;
    }
};

TEST_F(ImportTest, FolderPassImportsMovesAndNumbersConsecutively)
{
    Insert("0000041");
    Insert("01-0099999");                                   // a prefixed ID never decides the next number
    fs::create_directories(programDir + "Archive/0000043"); // a folder without a row is not taken over
    MakeStampedAecg(source + "/Case1.aECG", "x1");
    WriteText(source + "/case1.info",
              "<?xml version=\"1.0\"?><otherparam><caseName>Li Si</caseName><SampleType>30</SampleType></otherparam>");
    WriteText(source + "/case1.pace", "pace");
    MakeStampedAecg(source + "/b.aECG", "x2");
    MakeStampedAecg(source + "/eight.aECG", "x3", 8);
    MakeStampedAecg(source + "/nocode.aECG", "x4", 12, false);
    fs::create_directories(source + "/sub.aECG");

    CCaseImporter importer(programDir, Local());
    EXPECT_EQ(importer.List().size(), 3u);
    std::vector<std::string> statuses;
    const ImportPassResult pass = importer.RunPass([&](const std::string& s, int, int) { statuses.push_back(s); });
    EXPECT_EQ(pass.listed, 3);
    EXPECT_EQ(pass.imported, 2);
    EXPECT_EQ(pass.failed, 1);
    EXPECT_EQ(pass.caseIds, (std::vector<std::string> {"0000042", "0000044"}));
    EXPECT_FALSE(statuses.empty());

    const CASE_INFO first = Row("0000042");
    EXPECT_EQ(first.CaseName, "Li Si");
    EXPECT_EQ(first.SampleFasion, "10") << "the lead count, not the info file, decides";
    EXPECT_EQ(first.CaseSex, "1");
    EXPECT_EQ(Row("0000044").CaseName, "Zhang <San> & 张三");
    EXPECT_TRUE(fs::exists(programDir + "Archive/0000042/ecg.kdx"));
    EXPECT_EQ(ReadText(programDir + "Archive/0000042/pmsW.kdx"), "pace");
    EXPECT_TRUE(fs::exists(programDir + "Archive/0000042/info.xml"));
    EXPECT_EQ(ReadRaw(programDir + "Archive/0000044/ecg.kdx").size(), 12u * 3000u);

    // Sources: done ones moved with their companions, the bad one moved
    // aside once, the unverified one untouched.
    EXPECT_TRUE(fs::exists(source + "/done/0000042_Case1.aECG"));
    EXPECT_TRUE(fs::exists(source + "/done/0000042_case1.info"));
    EXPECT_TRUE(fs::exists(source + "/done/0000044_b.aECG"));
    EXPECT_FALSE(fs::exists(source + "/Case1.aECG"));
    EXPECT_FALSE(fs::exists(source + "/eight.aECG"));
    EXPECT_EQ(std::distance(fs::directory_iterator(source + "/failed"), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::exists(source + "/nocode.aECG"));
    // No case folder is left from the failed file.
    EXPECT_FALSE(fs::exists(programDir + "Archive/0000045"));
    EXPECT_EQ(Rows(), 4);

    const ImportPassResult again = importer.RunPass();
    EXPECT_EQ(again.listed, 0);
    EXPECT_EQ(Rows(), 4);
}

TEST_F(ImportTest, EmptyTableStartsAtOne)
{
    MakeStampedAecg(source + "/a.aECG", "x");
    EXPECT_EQ(CCaseImporter(programDir, Local()).RunPass().caseIds, (std::vector<std::string> {"0000001"}));
}

TEST_F(ImportTest, CompanionNames)
{
    EXPECT_EQ(CompanionName("Case1.aECG", "aecg", "info"), "case1.info");
    EXPECT_EQ(CompanionName("Case1.aECG", "aECG", "info"), "") << "never the source itself";
    EXPECT_EQ(CompanionName("x.aecg.aecg", "aecg", "pace"), "x.pace.pace");
}

struct DriverTest : ImportTest {
    std::string Run(const std::string& args, int* status)
    {
        std::string out;
        *status = RunCommand(std::string(AECG_CASE_PATH) + " " + args + " 2>&1", &out);
        return out;
    }
};

TEST_F(DriverTest, ImportThenExportGivesTheSameCase)
{
    MakeStampedAecg(source + "/a.aECG", "0000007");
    int status = 0;
    std::string out = Run("import '" + source + "/a.aECG' '" + programDir + "'", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(out, "0000001\n");
    EXPECT_TRUE(fs::exists(source + "/a.aECG")) << "the driver leaves the source alone";

    const std::string again = temp.Path() + "/again.xml";
    out = Run("export '" + programDir + "Archive/0000001/' '" + again + "'", &status);
    ASSERT_EQ(status, 0) << out;
    case_info_dev info;
    ASSERT_EQ(ReadAecgPatientInfo(again, info), 0);
    EXPECT_EQ(info.strID, "0000001");
    EXPECT_EQ(info.strName, "Zhang <San> & 张三");
    EXPECT_EQ(info.strCheckTime, "2023-04-05 14:30:27");
    // Same digits as the first export (3000 samples per lead).
    const auto digits = [](const std::string& text) {
        const size_t a = text.find("<digits>");
        return text.substr(a, text.find("</digits>", a) - a);
    };
    EXPECT_EQ(digits(ReadText(again)), digits(ReadText(source + "/a.aECG")));

    out = Run("export-info '" + programDir + "Archive/0000001' '" + temp.Path() + "/info.xml'", &status);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(ReadText(temp.Path() + "/info.xml").find("<Name>Zhang &lt;San&gt; &amp; 张三</Name>"), std::string::npos);
}

TEST_F(DriverTest, RefusedFilesLeaveNoCase)
{
    MakeStampedAecg(source + "/good.aECG", "g");
    const std::string good = ReadText(source + "/good.aECG");
    std::string wrong = good;
    const size_t at = wrong.find("<uniquecode>") + 12;
    wrong[at] = wrong[at] == '1' ? '2' : '1';
    WriteText(source + "/wrong.aECG", wrong);
    WriteText(source + "/short.aECG", good.substr(0, good.size() / 3));
    std::string deep = "<AnnotatedECG>";
    for (int i = 0; i < 50000; ++i)
        deep += "<a>";
    WriteText(source + "/deep.aECG", deep);
    for (const char* name : {"wrong", "short", "deep", "missing"}) {
        int status = 0;
        const std::string out = Run("import '" + source + "/" + name + ".aECG' '" + programDir + "'", &status);
        EXPECT_NE(status, 0) << name << ": " << out;
        EXPECT_FALSE(out.empty()) << name;
    }
    EXPECT_EQ(Rows(), 0);
    EXPECT_FALSE(fs::exists(programDir + "Archive/0000001"));
}

} // namespace
