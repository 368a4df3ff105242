// File formats and helpers of the case-download library, without a cart.
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "casefetch/AecgWriter.h"
#include "casefetch/CaseData.h"
#include "casefetch/CaseFetch.h"
#include "casefetch/CaseFetchLibrary.h"
#include "casefetch/CaseList.h"
#include "casefetch/CaseRecord.h"
#include "casefetch/MinnesotaCodes.h"
#include "platform/AtomicFile.h"
#include "platform/WorkFileHold.h"
#include "platform/WorkFileOwner.h"
#include "platform/tests/EndedProcess.h"
#include "platform/tests/WorkHolderProcess.h"

namespace fs = std::filesystem;
using namespace casefetch;

namespace {

struct TempFolder {
    fs::path path;
    TempFolder()
    {
        char pattern[] = "/tmp/casefetch-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~TempFolder() { fs::remove_all(path); }
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

void WriteSamples(const std::string& path, const std::vector<int16_t>& samples)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 2));
}

CaseRecord SampleRecord()
{
    CaseRecord r;
    r.fields[kFieldIndexInDevice] = "0012";
    r.fields[kFieldCaseId] = "H0012";
    r.fields[kFieldName] = "Zhang San";
    r.fields[kFieldTime] = "20240305140709";
    r.fields[kFieldSex] = "1";
    r.fields[kFieldParameters] = "72;160;100;96;180;400;420;60;45;50;1.20;0.80;";
    return r;
}

bool HaveCommand(const char* command)
{
    std::string probe = std::string("command -v ") + command + " >/dev/null 2>&1";
    return std::system(probe.c_str()) == 0;
}

std::string ReadFileText(const std::string& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The document the library writes of a case of 200 frames, each lead its
// own values.
std::string WrittenDocument(TempFolder& t)
{
    std::vector<int16_t> samples(200 * 12);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(2048 + (i % 12) * 10 + (i / 12) % 50);
    WriteSamples(t / "Data.ecg", samples);
    EXPECT_TRUE(WriteAecgFile(t / "case.xml", t / "Data.ecg", SampleRecord()));
    return ReadFileText(t / "case.xml");
}

// The code of a document's text, "none" when it gives none (`why` then
// says why).
std::string CodeOfText(TempFolder& t, const std::string& document, std::string* why = nullptr)
{
    std::ofstream(t / "variant.xml", std::ios::trunc) << document;
    std::string code;
    return ComputeAecgCode(t / "variant.xml", code, why) ? code : std::string("none");
}

} // namespace

TEST(MinnesotaMask, LowestBitDecidesTheLeadingComma)
{
    struct Row {
        std::vector<int> bits;
        const char* text;
    } rows[] = {{{0}, "1-1-1"}, {{1}, ",1-1-2"}, {{131}, ",9-8-4"}, {{0, 9}, "1-1-1,1-1-1"}, {{132, 150, 199}, ""}};
    for (const Row& row : rows) {
        uint8_t mask[kMinnesotaMaskBytes] = {};
        for (int b : row.bits)
            mask[b / 8] |= static_cast<uint8_t>(1u << (b % 8));
        EXPECT_EQ(DecodeMinnesotaMask(mask), row.text);
    }
}

TEST(FileHelpers, CleanNameAndRootRefusal)
{
    EXPECT_EQ(CleanName("ECG-1_2 3"), "ECG123");
    EXPECT_EQ(CleanName("../../etc"), "etc");
    EXPECT_FALSE(DeleteFolderTree("/"));
    EXPECT_FALSE(DeleteFolderTree("/tm"));
    TempFolder t;
    fs::create_directories(t.path / "a" / "b");
    std::ofstream(t / "a/b/f.bin") << "x";
    EXPECT_TRUE(DeleteFolderTree(t / "a"));
    EXPECT_FALSE(fs::exists(t.path / "a"));
}

TEST(CaseList, DateWindowBoundsAreInclusiveToTheSecond)
{
    CaseDateTime from {2024, 3, 5, 14, 7, 9};
    CaseDateTime later {2024, 3, 5, 14, 7, 10};
    CaseDateTime badBound {2024, 2, 30, 0, 0, 0};
    EXPECT_TRUE(CaseInDateWindow("2024-03-05 14:07:09", from, std::nullopt));
    EXPECT_FALSE(CaseInDateWindow("2024-03-05 14:07:09", later, std::nullopt));
    EXPECT_TRUE(CaseInDateWindow("2024-03-05 14:07:09", std::nullopt, from));
    EXPECT_FALSE(CaseInDateWindow("2024-03-05 14:07:10", std::nullopt, from));
    CaseDateTime early {2000, 1, 1, 0, 0, 0};
    EXPECT_FALSE(CaseInDateWindow("2024-02-30 10:00:00", early, std::nullopt));
    EXPECT_TRUE(CaseInDateWindow("2024-02-29 10:00:00", early, std::nullopt));
    EXPECT_FALSE(CaseInDateWindow("", early, std::nullopt));
    EXPECT_FALSE(CaseInDateWindow("2024-03-05 14:07:09", badBound, std::nullopt));
}

// A case whose time names no date was left out of the list when no window
// was asked, with no word: the cart looked empty. Without a window every
// case is kept; with one, each case left out has its reason.
TEST(CaseList, WithoutAWindowEveryCaseIsKeptAndEachLeftOutHasItsReason)
{
    const CaseDateTime from {2024, 3, 1, 0, 0, 0};
    const CaseDateTime to {2024, 3, 31, 23, 59, 59};
    const CaseDateTime noDay {2024, 2, 30, 0, 0, 0};
    const struct Row {
        const char* time;
        std::optional<CaseDateTime> from, to;
        CaseDate verdict;
    } rows[] = {
        {"", std::nullopt, std::nullopt, CaseDate::Kept},
        {"2024-13-45 99:99:99", std::nullopt, std::nullopt, CaseDate::Kept},
        {"2024-02-30 10:00:00", std::nullopt, std::nullopt, CaseDate::Kept},
        {"", from, to, CaseDate::NoDate},
        {"2024-13-45 99:99:99", from, std::nullopt, CaseDate::NoDate},
        {"2024-13-45 99:99:99", std::nullopt, to, CaseDate::NoDate},
        {"2024-03-05 14:07:09", from, to, CaseDate::Kept},
        {"2024-02-29 23:59:59", from, to, CaseDate::Before},
        {"2024-04-01 00:00:00", from, to, CaseDate::After},
        {"2024-03-05 14:07:09", noDay, std::nullopt, CaseDate::BadFrom},
        {"2024-03-05 14:07:09", std::nullopt, noDay, CaseDate::BadTo},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("\"") + row.time + "\"" + (row.from ? " from" : "") + (row.to ? " to" : ""));
        EXPECT_EQ(JudgeCaseDate(row.time, row.from, row.to), row.verdict);
        EXPECT_EQ(CaseInDateWindow(row.time, row.from, row.to), row.verdict == CaseDate::Kept);
        EXPECT_EQ(DescribeCaseDate(row.verdict, row.time).empty(), row.verdict == CaseDate::Kept);
    }
}

TEST(CaseList, WrittenListReadsBackWithParametersAndCuts)
{
    TempFolder t;
    std::vector<ListedCase> cases;
    for (int i = 0; i < 150; ++i) {
        CaseRecord r = SampleRecord();
        r.fields[kFieldSex] = i % 3 == 0 ? "2" : i % 3 == 1 ? "1" : "0";
        if (i == 1)
            r.fields[kFieldParameters] = "72;;100;";
        if (i == 2)
            r.fields[kFieldName] = std::string(150, 'n');
        cases.emplace_back(i, r);
    }
    ASSERT_TRUE(WriteCaseListFile(t / "info.xml", cases));
    std::vector<CaseInformation> buffer(100);
    ASSERT_EQ(ReadCaseInformation((t / "info.xml").c_str(), buffer.data()), 100);
    EXPECT_STREQ(buffer[0].HR, "72");
    EXPECT_STREQ(buffer[0].S_V1, "0.80");
    EXPECT_STREQ(buffer[0].sex, "F");
    EXPECT_STREQ(buffer[1].sex, "M");
    EXPECT_STREQ(buffer[2].sex, "");
    EXPECT_STREQ(buffer[1].HR, "72");
    EXPECT_STREQ(buffer[1].PRInterval, "");
    EXPECT_STREQ(buffer[1].QRSDuration, "");
    EXPECT_EQ(std::strlen(buffer[2].name), 99u);
    EXPECT_STREQ(buffer[99].index, "99");

    // Units travel only with a value.
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.LoadFile((t / "info.xml").c_str()), tinyxml2::XML_SUCCESS);
    auto* second = document.RootElement()->FirstChildElement("information")->NextSiblingElement("information");
    auto* parameters = second->FirstChildElement("Parameters");
    EXPECT_STREQ(parameters->FirstChildElement("HR")->Attribute("unit"), "bpm");
    EXPECT_EQ(parameters->FirstChildElement("PRInterval")->Attribute("unit"), nullptr);
}

// A note between two cases was read as a third, empty record, which a host
// lists as a case of no name and number 0. Only "information" elements are
// records, however the others lie among them.
TEST(CaseList, ReadRefusesOtherRootsAndSkipsForeignSiblings)
{
    TempFolder t;
    std::vector<CaseInformation> buffer(100);
    std::ofstream(t / "a.xml") << "<case_list><information><name>A</name></information><note/>"
                                  "<information><name>B</name></information><note><information/></note>"
                                  "<information><name>C</name></information><note/></case_list>";
    EXPECT_EQ(ReadCaseInformation((t / "a.xml").c_str(), buffer.data()), 3);
    EXPECT_STREQ(buffer[0].name, "A");
    EXPECT_STREQ(buffer[1].name, "B");
    EXPECT_STREQ(buffer[2].name, "C");
    EXPECT_STREQ(buffer[3].name, "");
    std::ofstream(t / "b.xml") << "<other><information/></other>";
    EXPECT_EQ(ReadCaseInformation((t / "b.xml").c_str(), buffer.data()), 0);
    std::ofstream(t / "c.xml") << "<case_list></case_list>";
    EXPECT_EQ(ReadCaseInformation((t / "c.xml").c_str(), buffer.data()), 0);
    EXPECT_EQ(ReadCaseInformation((t / "missing.xml").c_str(), buffer.data()), 0);
    EXPECT_EQ(ReadCaseInformation(nullptr, buffer.data()), 0);
}

TEST(Aecg, MillisecondsCarryThroughEveryField)
{
    EXPECT_EQ(AddMilliseconds("20241231235959.500", 1000), "20250101000000.500");
    EXPECT_EQ(AddMilliseconds("20240228235959.999", 1), "20240229000000.000");
    EXPECT_EQ(AddMilliseconds("20240305140709.000", 0), "20240305140709.000");
}

TEST(Aecg, DigitsAreMicrovoltsAndTheCodeVerifies)
{
    TempFolder t;
    std::vector<int16_t> samples(1000 * 12, 2048);
    samples[0] = 2048;
    samples[12] = 2049;
    samples[24] = 2047;
    samples[36] = 2448;
    WriteSamples(t / "Data.ecg", samples);
    EXPECT_EQ(RecordDurationMs(t / "Data.ecg", 12, 1000), 1000);
    CaseRecord record = SampleRecord();
    ASSERT_TRUE(WriteAecgFile(t / "case.xml", t / "Data.ecg", record));
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.LoadFile((t / "case.xml").c_str()), tinyxml2::XML_SUCCESS);
    auto* root = document.RootElement();
    EXPECT_STREQ(root->FirstChildElement("effectiveTime")->FirstChildElement("high")->Attribute("value"),
                 "20240305140710.000");
    auto* set = root->FirstChildElement("component")
                    ->FirstChildElement("series")
                    ->FirstChildElement("component")
                    ->FirstChildElement("sequenceSet");
    auto* lead1 = set->FirstChildElement("component")->NextSiblingElement("component");
    std::string digits =
        lead1->FirstChildElement("sequence")->FirstChildElement("value")->FirstChildElement("digits")->GetText();
    EXPECT_EQ(digits.substr(0, 11), "0 3 -2 1000");

    ASSERT_TRUE(StampAecgCode(t / "case.xml"));
    std::string first, again;
    ASSERT_TRUE(ComputeAecgCode(t / "case.xml", first));
    ASSERT_TRUE(ComputeAecgCode(t / "case.xml", again));
    EXPECT_EQ(first, again);
    EXPECT_GE(first.size(), 8u);

    std::vector<int16_t> empty;
    WriteSamples(t / "Empty.ecg", empty);
    EXPECT_FALSE(WriteAecgFile(t / "none.xml", t / "Empty.ecg", record));
}

// The code covers a lead's digits as XML reads them (a comment among them
// changes nothing) and counts the leads of every sequence set; a time
// given to less than the second gives none.
TEST(Aecg, TheCodeReadsTheDigitsAndSequenceSetsAsXmlDoes)
{
    TempFolder t;
    std::string text = WrittenDocument(t);
    // Second 13: of 12 leads the second is chosen, of 24 the 14th.
    const size_t low = text.find("value=\"", text.find("<low")) + 7;
    text.replace(low, 14, text.substr(low, 12) + "13");
    const auto codeOf = [&](const std::string& document) { return CodeOfText(t, document); };
    const std::string plain = codeOf(text);
    ASSERT_NE(plain, "none");
    std::string commented = text;
    for (size_t at = commented.find("<digits>"); at != std::string::npos; at = commented.find("<digits>", at + 1))
        commented.insert(at + 10, "<!--x-->");
    EXPECT_EQ(codeOf(commented), plain);
    // The same set again, every digit text of it begun with "7 ".
    const size_t setStart = text.rfind("<component>", text.find("<sequenceSet>"));
    const size_t setEnd = text.find("</component>", text.find("</sequenceSet>")) + 12;
    std::string second = text.substr(setStart, setEnd - setStart);
    for (size_t at = second.find("<digits>"); at != std::string::npos; at = second.find("<digits>", at + 1))
        second.insert(at + 8, "7 ");
    std::string twoSets = text;
    twoSets.insert(setEnd, second);
    EXPECT_NE(codeOf(twoSets), plain);
    std::string minute = text;
    minute.replace(low, 14, text.substr(low, 12) + "+0");
    EXPECT_EQ(codeOf(minute), "none");
}

// CaseFetch computed the code with a copy of its own that joined a lead's
// CDATA pieces without the blank between them and gave no reason for a
// time to the minute. It computes with the workstation's routine: the code
// of digits split into CDATA sections is the code of the plain digits,
// and a check time given to the minute is named.
TEST(Aecg, TheCodeIsTheWorkstationsAndSaysWhyItGivesNone)
{
    TempFolder t;
    const std::string text = WrittenDocument(t);
    const std::string plain = CodeOfText(t, text);
    ASSERT_NE(plain, "none");
    // Every lead's digits as two CDATA sections, split at the blank the
    // code's block ends on (just before the middle of the text).
    std::string split = text;
    for (size_t at = split.find("<digits>"); at != std::string::npos; at = split.find("<digits>", at + 1)) {
        const size_t from = at + 8;
        const size_t to = split.find("</digits>", from);
        const size_t blank = split.rfind(' ', from + (to - from) / 2 - 2);
        ASSERT_GT(blank, from);
        split.replace(to, 0, "]]>");
        split.replace(blank, 1, "]]> <![CDATA[");
        split.replace(from, 0, "<![CDATA[");
    }
    EXPECT_EQ(CodeOfText(t, split), plain);
    // Stamped, the CDATA sections stay as written and the code verifies.
    std::ofstream(t / "split.xml", std::ios::trunc) << split;
    std::string why;
    ASSERT_TRUE(StampAecgCode(t / "split.xml", &why)) << why;
    const std::string stamped = ReadFileText(t / "split.xml");
    EXPECT_NE(stamped.find("]]> <![CDATA["), std::string::npos);
    EXPECT_NE(stamped.find("<uniquecode>" + plain + "</uniquecode>"), std::string::npos);
    // A check time to the minute gives no code, and says so.
    std::string minute = text;
    const size_t low = minute.find("value=\"", minute.find("<low")) + 7;
    minute.replace(low, minute.find('"', low) - low, "202403051407");
    EXPECT_EQ(CodeOfText(t, minute, &why), "none");
    EXPECT_NE(why.find("is given to the minute, not the second"), std::string::npos) << why;
}

// The document was written, then read back whole to be signed: for a
// 30-minute case the signing alone took 2.7 s that no stop could cut. The
// writer signs the document it builds: the file it writes holds one code,
// the one the file gives as the workstation reads it.
TEST(Aecg, TheWrittenDocumentHoldsTheCodeItGives)
{
    TempFolder t;
    std::vector<int16_t> samples(1500 * 12);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(2048 + (i % 12) * 10 + (i / 12) % 50);
    WriteSamples(t / "Data.ecg", samples);
    ASSERT_TRUE(WriteAecgFile(t / "case.xml", t / "Data.ecg", SampleRecord()));
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.LoadFile((t / "case.xml").c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* information = document.RootElement()->FirstChildElement("caseinformation");
    ASSERT_NE(information, nullptr);
    const tinyxml2::XMLElement* stored = information->FirstChildElement("uniquecode");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->NextSiblingElement("uniquecode"), nullptr);
    std::string why, code;
    ASSERT_TRUE(ComputeAecgCode(t / "case.xml", code, &why)) << why;
    EXPECT_STREQ(stored->GetText(), code.c_str());
}

// A stop asked of the writer ends the write at that ask, wherever it comes
// (building a lead's digits, printing an element, at the end), and leaves
// no file.
TEST(Aecg, AStopEndsTheWriteAtOnceAndLeavesNoFile)
{
    TempFolder t;
    // 200 s at 1000 Hz: several asks per lead while its digits are made.
    WriteSamples(t / "Data.ecg", std::vector<int16_t>(200000 * 12, 2100));
    int asks = 0;
    ASSERT_TRUE(WriteAecgFile(t / "whole.xml", t / "Data.ecg", SampleRecord(), [&] {
        ++asks;
        return false;
    }));
    ASSERT_GT(asks, 12 * 3);
    for (const int stopAt : {1, asks / 4, asks / 2, asks - 1, asks}) {
        SCOPED_TRACE("stopped at ask " + std::to_string(stopAt) + " of " + std::to_string(asks));
        int asked = 0;
        EXPECT_FALSE(WriteAecgFile(t / "cut.xml", t / "Data.ecg", SampleRecord(), [&] { return ++asked >= stopAt; }));
        EXPECT_EQ(asked, stopAt) << "asked on after the stop";
        EXPECT_FALSE(fs::exists(t / "cut.xml"));
    }
}

// A case whose number or cart name was long (127 bytes that each become
// U+FFFD, 63 GBK characters) or whose host gave a long prefix could never
// be stored: its work folder's name passed 255 bytes. A base may have 255 -
// 41 - 5 = 209 bytes: 41 for the longest name made from it, the claimed
// "~download-" + tag (8 + 1 + 8 + 1 + 10 digits) + "-" + base + ".9", and 5
// for the number "-1000". The stamp and separators stay whole; the parts
// share the rest, the shortest first, each keeping up to an even share of
// what is left, cut where no character is split.
TEST(CaseNames, EveryPartIsFittedSoThatEveryNameFits)
{
    const std::string tag = "ffffffff.ffffffff.2147483647";
    EXPECT_EQ(kMostCaseBaseBytes + std::string("-1000").size() + std::string("~download-" + tag + "-" + ".9").size(),
              255u);
    const std::string stamp = "20240301090000";
    const std::string fffd = "\xEF\xBF\xBD";
    const auto times = [](const std::string& text, size_t n) {
        std::string out;
        for (size_t i = 0; i < n; ++i)
            out += text;
        return out;
    };
    const struct Row {
        const char* what;
        std::string prefix, device, field0;
        std::string expected; // the base's own name
        std::vector<std::string> cut;
    } rows[] = {
        {"short parts", "", "ECG100", "0001", "ECG100_0001_" + stamp, {}},
        {"parts as cleaned", "a_b", "ECG-100", "00 01", "ab_ECG100_0001_" + stamp, {}},
        // 182 + 13 + 14 = 209: fits as it is.
        {"a prefix that just fits",
         std::string(182, 'p'),
         "ECG100",
         "0001",
         std::string(182, 'p') + "_ECG100_0001_" + stamp,
         {}},
        // Room 209 - 14 - 3 = 192; 4 and 6 kept, 182 left.
        {"a prefix of 200",
         std::string(200, 'p'),
         "ECG100",
         "0001",
         std::string(182, 'p') + "_ECG100_0001_" + stamp,
         {"文件名前缀"}},
        // Room 193; 6 kept, 187 left: 62 characters of 3 bytes.
        {"a number of 127 U+FFFD",
         "",
         "ECG100",
         times(fffd, 127),
         "ECG100_" + times(fffd, 62) + "_" + stamp,
         {"病例编号"}},
        // Room 192, 64 each.
        {"three long parts",
         std::string(250, 'p'),
         std::string(250, 'd'),
         std::string(250, 'f'),
         std::string(64, 'p') + "_" + std::string(64, 'd') + "_" + std::string(64, 'f') + "_" + stamp,
         {"文件名前缀", "设备名称", "病例编号"}},
        // A prefix in the host's code page: room 192 - 4 - 51 = 137, 68 GBK
        // characters of 2 bytes.
        {"a GBK prefix",
         times("\xC0\xEE", 100),
         std::string(51, 'd'),
         "0001",
         times("\xC0\xEE", 68) + "_" + std::string(51, 'd') + "_0001_" + stamp,
         {"文件名前缀"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<std::string> cut;
        const std::string base = CaseBaseName("/cases", row.prefix, row.device, row.field0, stamp, &cut);
        EXPECT_EQ(base, "/cases/" + row.expected);
        EXPECT_EQ(cut, row.cut);
        EXPECT_LE(base.size() - std::string("/cases/").size(), kMostCaseBaseBytes);
    }
    // The longest base, numbered, makes its work folder.
    TempFolder t;
    const std::string longest = CaseBaseName(t.path.string(), std::string(250, 'p'), "ECG100", "0001", stamp);
    ASSERT_EQ(fs::path(longest).filename().string().size(), kMostCaseBaseBytes);
    EXPECT_TRUE(MakeDownloadFolder(longest + "-1000/"));
}

// A case's name is free when nothing of a case stands under it; a taken
// one is followed by -2, -3 ... Every one of the case's names counts.
TEST(CaseNames, ATakenBaseGetsTheFirstFreeNumber)
{
    const struct Row {
        const char* what;
        std::vector<std::string> taken; // file names; a trailing "/" makes a folder
        const char* expected;           // suffix of the free base
    } rows[] = {
        {"nothing", {}, ""},
        {"its .ecg", {"B.ecg"}, "-2"},
        {"its .vcg", {"B.vcg"}, "-2"},
        {"its .xml and the next one's work folder", {"B.xml", "B-2/"}, "-3"},
        {"its work folder and the next .xml", {"B/", "B-2.xml"}, "-3"},
        {"a later name taken only", {"B-2.ecg"}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TempFolder t;
        for (const std::string& name : row.taken) {
            if (name.back() == '/')
                fs::create_directory(t / name.substr(0, name.size() - 1));
            else
                std::ofstream(t / name) << "x";
        }
        EXPECT_EQ(FreeCaseBase(t / "B"), t / "B" + row.expected);
    }
    // A link that leads nowhere still holds the name.
    TempFolder t;
    fs::create_symlink(t / "nowhere", t / "B.ecg");
    EXPECT_EQ(FreeCaseBase(t / "B"), t / "B-2");
}

TEST(Aecg, ValidatesAgainstTheHl7SchemaAndReadsInBiosig)
{
    const std::string schema = "/work/shared/data/hl7-aecg/schema/PORT_MT020001.xsd";
    if (!HaveCommand("xmllint") || !fs::exists(schema))
        GTEST_SKIP() << "xmllint or the HL7 aECG schema is not installed";
    TempFolder t;
    std::vector<int16_t> samples(2000 * 12);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(2048 + (i % 12) * 10 + (i / 12) % 50);
    WriteSamples(t / "Data.ecg", samples);
    ASSERT_TRUE(WriteAecgFile(t / "case.xml", t / "Data.ecg", SampleRecord()));
    ASSERT_TRUE(StampAecgCode(t / "case.xml"));
    // "caseinformation" is the product's own extension, outside the HL7
    // schema: the rest of the document must validate.
    {
        tinyxml2::XMLDocument document;
        ASSERT_EQ(document.LoadFile((t / "case.xml").c_str()), tinyxml2::XML_SUCCESS);
        auto* root = document.RootElement();
        ASSERT_NE(root->FirstChildElement("caseinformation"), nullptr);
        root->DeleteChild(root->FirstChildElement("caseinformation"));
        ASSERT_EQ(document.SaveFile((t / "hl7.xml").c_str()), tinyxml2::XML_SUCCESS);
    }
    std::string command =
        "xmllint --noout --schema " + schema + " " + (t / "hl7.xml") + " > " + (t / "lint.txt") + " 2>&1";
    int result = std::system(command.c_str());
    std::ifstream lint(t / "lint.txt");
    std::string report((std::istreambuf_iterator<char>(lint)), std::istreambuf_iterator<char>());
    EXPECT_EQ(result, 0) << report;

    if (!HaveCommand("save2gdf"))
        GTEST_SKIP() << "biosig's save2gdf is not installed";
    command = "cd " + t.path.string() + " && save2gdf -f=ASCII case.xml case.asc > gdf.txt 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // One text file per lead, one sample in microvolts a line.
    for (int lead = 0; lead < 12; ++lead) {
        char name[16];
        std::snprintf(name, sizeof name, "case.a%02d", lead + 1);
        std::ifstream in(t / name);
        ASSERT_TRUE(in) << name;
        std::vector<int> read;
        for (double v; in >> v;)
            read.push_back(static_cast<int>(std::lround(v)));
        ASSERT_EQ(read.size(), 2000u) << name;
        for (size_t i = 0; i < read.size(); ++i) {
            int expected = static_cast<int>((samples[i * 12 + static_cast<size_t>(lead)] - 2048) * 2.5 + 0.5);
            ASSERT_EQ(read[i], expected) << name << " sample " << i;
        }
    }
}

// A case's files go in place together or not at all: with one of its names
// taken, none is put in place (the ".vcg", moved first, goes back), the file
// of that name is kept, and the whole pieces stay in the work folder until
// Discard. With the name free they all go in place and the work folder goes.
TEST(CaseOutput, ATakenNameKeepsTheWholeCaseOut)
{
    TempFolder t;
    const std::string base = t / "ECG100_0001_20240305140709";
    const std::string work = base + "/";
    const auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const auto writePieces = [&] {
        fs::create_directories(work);
        std::ofstream(CasePiece(work, ".ecg")) << "ecg";
        std::ofstream(CasePiece(work, ".vcg")) << "vcg";
        std::ofstream(CasePiece(work, ".xml")) << "xml";
    };
    writePieces();
    EXPECT_EQ(CasePiece(work, ".xml"), work + "ECG100_0001_20240305140709.xml");
    std::ofstream(base + ".xml") << "earlier";
    const CCaseOutput output(base);
    EXPECT_FALSE(output.Commit());
    EXPECT_FALSE(fs::exists(base + ".ecg"));
    EXPECT_FALSE(fs::exists(base + ".vcg"));
    EXPECT_EQ(read(base + ".xml"), "earlier");
    EXPECT_EQ(read(CasePiece(work, ".vcg")), "vcg");
    EXPECT_FALSE(fs::exists(work + kCaseCompleteFile));
    output.Discard();
    EXPECT_FALSE(fs::exists(work));
    EXPECT_EQ(read(base + ".xml"), "earlier");

    fs::remove(base + ".xml");
    writePieces();
    EXPECT_TRUE(output.Commit());
    EXPECT_EQ(read(base + ".ecg"), "ecg");
    EXPECT_EQ(read(base + ".vcg"), "vcg");
    EXPECT_EQ(read(base + ".xml"), "xml");
    EXPECT_FALSE(fs::exists(work));
}

// The work folder of a download still running stays, also when its tag
// names no process this system can see (a process id of another
// namespace); a killed host's goes.
TEST(Downloads, AWorkFolderGoesOnlyWhenNoLiveDownloadHoldsIt)
{
    TempFolder folder;
    WorkFileOwner unseen = ThisWorkFileOwner();
    unseen.pid = EndedProcessId();
    const std::string work = folder / "ECG100_0009";
    CWorkHolderProcess host;
    ASSERT_TRUE(host.Start([&] {
        return fs::create_directory(work) &&
               WriteFileAtomically(work + "/" + kDownloadOwnerFile, FormatWorkFileOwner(unseen)) &&
               (new CWorkFileHold)->HoldNewWorkFile(work);
    }));
    EXPECT_EQ(RemoveKilledDownloads(folder.path.string() + "/"), 0);
    EXPECT_TRUE(fs::exists(work + "/" + kDownloadOwnerFile));
    host.Kill();
    EXPECT_EQ(RemoveKilledDownloads(folder.path.string() + "/"), 1);
    EXPECT_FALSE(fs::exists(work));
}

// A cart's text holding a control character was written as it came: the
// aECG and the case list were no XML (0x01 in a name), and a file name held
// ESC or a tab. Every character XML 1.0 has no place for is left out of a
// text; tab, line feed and carriage return stay (a file name holds none).
TEST(CaseTexts, WhatXmlCannotHoldIsLeftOutAndNoFileNameHoldsAControlCharacter)
{
    for (int c = 0; c < 0x20; ++c) {
        SCOPED_TRACE(c);
        const std::string text = std::string("Li") + static_cast<char>(c) + "Si";
        const bool kept = c == '\t' || c == '\n' || c == '\r';
        EXPECT_EQ(XmlText(text), kept ? text : std::string("LiSi"));
        EXPECT_EQ(CleanName("00" + std::string(1, static_cast<char>(c)) + "01"), "0001");
    }
    EXPECT_EQ(CleanName("ECG\x7F"), "ECG");
    const struct Row {
        const char* what;
        std::string text, xml;
    } rows[] = {
        {"DEL, which XML allows", "a\x7F", "a\x7F"},
        {"markup, which the writer escapes", "<Li> & \"Si\" ]]>", "<Li> & \"Si\" ]]>"},
        {"U+FFFE and U+FFFF",
         "a\xEF\xBF\xBE"
         "b\xEF\xBF\xBF",
         "ab"},
        {"U+FFFD and a character past the first plane", "\xEF\xBF\xBD\xF0\x9F\x98\x80", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        {"a byte that begins no character",
         "a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"an overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a character cut short", "a\xE6\x9D", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"Chinese", "\xE6\x9D\x8E\xE5\x9B\x9B", "\xE6\x9D\x8E\xE5\x9B\x9B"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(XmlText(row.text), row.xml);
    }
    CaseRecord record;
    record.fields[kFieldName] = "Li\x01Si";
    record.fields[kFieldBedId] = "3";
    record.fields[kFieldParameters] = "7\x1B"
                                      "2;";
    EXPECT_EQ(CleanCaseTexts(record), (std::vector<int> {kFieldName, kFieldParameters}));
    EXPECT_EQ(record.fields[kFieldName], "LiSi");
    EXPECT_EQ(record.fields[kFieldParameters], "72;");
    EXPECT_EQ(CaseFieldName(kFieldName), "name");
    EXPECT_EQ(CaseFieldName(5), "field 5");
}
