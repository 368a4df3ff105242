#include "workstation/interchange/AecgCommon.h"
#include "workstation/interchange/AecgReader.h"
#include "workstation/interchange/ImportedCaseInfo.h"
#include "workstation/interchange/SampleConversion.h"
#include "workstation/interchange/tests/InterchangeTestSupport.h"

#include <filesystem>
#include <sstream>

namespace {

struct ReaderTest : ::testing::Test {
    TempFolder temp;
    std::string path = temp.Path() + "/a.aECG";

    AecgWaveforms Read(const std::string& doc, int expected = 0)
    {
        WriteText(path, doc);
        AecgWaveforms waves;
        EXPECT_EQ(ReadAecgLeads(path, 0, 1.0, waves), expected);
        return waves;
    }
};

TEST_F(ReaderTest, DigitsSplitAtAnyWhiteSpaceAndUnitsCount)
{
    AecgWaveforms waves = Read(MiniAecg({{"MDC_ECG_LEAD_I", "1 2 3\n4\t5\r\n  6 +8 -7"}}));
    ASSERT_EQ(waves.leads.size(), 1u);
    EXPECT_EQ(waves.leads[0].samples, (std::vector<int16_t> {1, 2, 3, 4, 5, 6, 8, -7}));
    EXPECT_EQ(waves.rate, 500);
    // Millivolts are millivolts.
    waves = Read(MiniAecg({{"MDC_ECG_LEAD_I", "1 -2"}}, "0.002", "mV"));
    EXPECT_EQ(waves.leads[0].samples, (std::vector<int16_t> {1000, -2000}));
}

// The increment's unit: "2" ms is 0.002 s, 500 samples per second.
TEST_F(ReaderTest, IncrementInMillisecondsGivesTheSameRate)
{
    const std::pair<std::string, int> cases[] = {{"2", 500}, {"1", 1000}, {"0.5", 2000}, {"4", 250}};
    for (const auto& [increment, rate] : cases) {
        std::string doc = MiniAecg({{"MDC_ECG_LEAD_I", "1"}}, increment);
        doc.replace(doc.find("unit=\"s\""), 8, "unit=\"ms\"");
        EXPECT_EQ(Read(doc).rate, rate) << increment << " ms";
    }
}

// Digits, origins and scales that once imported as a flat or clipped line
// without a word: the document is refused, and the reason names the lead
// and the element.
TEST_F(ReaderTest, ValuesThatAreNoSamplesRefuseTheDocument)
{
    struct Case {
        std::string digits, origin, scale, unit, says;
    } cases[] = {
        {"1 1e999 3", "0", "1", "uV", "digit 2 (\"1e999\") is not a whole number"},
        {"abc", "0", "1", "uV", "digit 1 (\"abc\") is not a whole number"},
        {"12abc", "0", "1", "uV", "not a whole number"},
        {"1.5", "0", "1", "uV", "not a whole number"},
        {"5 12345678901234567890", "0", "1", "uV", "digit 2 (\"12345678901234567890\") is too large"},
        {"1234567890123456789", "0", "1", "uV", "outside the recordable range"},
        {"100", "0", "0", "uV", "the scale is 0, not above 0"},
        {"100", "0", "-1", "uV", "the scale is -1"},
        {"100", "1e308", "1", "uV", "digit 1 (\"100\") gives a sample outside the recordable range"},
        {"100", "nan", "1", "uV", "the origin is not a finite number"},
        {"100", "0", "1e999", "uV", "the scale is not a finite number"},
        {"100", "0", "1", "mmHg", "unit is no voltage"},
        {"40000", "0", "1", "uV", "outside the recordable range"},
    };
    for (const Case& c : cases) {
        std::string doc = MiniAecg({{"MDC_ECG_LEAD_II", "1 2 3"}, {"MDC_ECG_LEAD_I", c.digits}});
        const std::string values = "<origin value=\"0\" unit=\"uV\"/><scale value=\"1\" unit=\"uV\"/>";
        doc.replace(doc.find(values, doc.find("MDC_ECG_LEAD_I\"")), values.size(),
                    "<origin value=\"" + c.origin + "\" unit=\"" + c.unit + "\"/><scale value=\"" + c.scale +
                        "\" unit=\"" + c.unit + "\"/>");
        const AecgWaveforms waves = Read(doc, kAecgBadValue);
        EXPECT_TRUE(waves.leads.empty()) << c.digits;
        EXPECT_NE(waves.problem.find("lead MDC_ECG_LEAD_I: "), std::string::npos) << waves.problem;
        EXPECT_NE(waves.problem.find(c.says), std::string::npos) << waves.problem;
    }
    // The import says it in words, never as a bare code.
    TempFolder temp;
    WriteText(path, MiniAecg({{"MDC_ECG_LEAD_I", "abc"}}));
    int wilson = 0, frank = 0;
    std::string why;
    EXPECT_EQ(ImportAecgFile(path, temp.Path() + "/ecg.kdx", "", 2048, 1000, 444.444f, &wilson, &frank, &why),
              kAecgBadValue);
    EXPECT_EQ(why, "a lead of the document lacks a part or holds a wrong value: lead MDC_ECG_LEAD_I: digit 1 (\"abc\") "
                   "is not a whole number");
    EXPECT_FALSE(std::filesystem::exists(temp.Path() + "/ecg.kdx"));
}

TEST_F(ReaderTest, RateIsRoundedAndBadIncrementsGiveNone)
{
    const std::pair<std::string, int> cases[] = {
        {"0.001", 1000}, {"0.002", 500}, {"0.004", 250}, {"0.0005", 2000}, {"0.0033333", 300}, {"0.00199999", 500},
        {"1", 1},        {"0", 0},       {"-0.001", 0},  {"abc", 0},       {"1e-300", 0}};
    for (const auto& [increment, rate] : cases)
        EXPECT_EQ(Read(MiniAecg({{"MDC_ECG_LEAD_I", "1"}}, increment)).rate, rate) << increment;
}

TEST_F(ReaderTest, ValuesRoundHalfAway)
{
    // gain 444.444/1000, base 2048: 100 uV -> 2092.44 -> 2092; -100 -> 2003.56 -> 2004;
    // 69000 uV -> 32714.6 -> 32715, the last millivolts that still fit.
    WriteText(path, MiniAecg({{"MDC_ECG_LEAD_I", "100 -100 69000 -78000"}}));
    AecgWaveforms waves;
    ASSERT_EQ(ReadAecgLeads(path, 2048, 444.444 / 1000, waves), 0);
    EXPECT_EQ(waves.leads[0].samples, (std::vector<int16_t> {2092, 2004, 32715, -32619}));
}

TEST_F(ReaderTest, DocumentChecks)
{
    Read("<?xml version=\"1.0\"?><Other/>", kAecgWrongRoot);
    Read("<AnnotatedECG><component/></AnnotatedECG>", kAecgNoSequences);
    Read("not xml", kAecgNotLoaded);
    const std::string good = MiniAecg({{"MDC_ECG_LEAD_I", "1 2 3"}});
    Read(good.substr(0, good.size() - 40), kAecgNotLoaded); // truncated
}

TEST_F(ReaderTest, HostileDocumentsAreRefusedWithoutHarm)
{
    // Entity expansion: no DTD entity is expanded, the lead holds no number.
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE AnnotatedECG [\n<!ENTITY a \"1 1 1 1 1 1 1 1 1 1\">\n";
    for (int i = 1; i < 10; ++i)
        laughs += "<!ENTITY " + std::string(1, static_cast<char>('a' + i)) + " \"" +
                  std::string(10, ' ').replace(0, 10, "") +
                  [&] {
                      std::string s;
                      for (int k = 0; k < 10; ++k)
                          s += "&" + std::string(1, static_cast<char>('a' + i - 1)) + ";";
                      return s;
                  }() +
                  "\">\n";
    laughs += "]>\n";
    std::string doc = MiniAecg({{"MDC_ECG_LEAD_I", "&j;"}}, "0.002", "uV", laughs);
    WriteText(path, doc);
    AecgWaveforms waves;
    const int r = ReadAecgLeads(path, 0, 1.0, waves);
    EXPECT_TRUE(r == kAecgNotLoaded || r == kAecgBadValue) << r;

    // Deep nesting stops at the parser's depth limit.
    std::string deep = "<AnnotatedECG>";
    for (int i = 0; i < 100000; ++i)
        deep += "<component>";
    WriteText(path, deep);
    EXPECT_EQ(ReadAecgLeads(path, 0, 1.0, waves), kAecgNotLoaded);

    // A document past the size cap is not even read: a sparse file one byte
    // over it (nothing of it on the disk) is refused by its size.
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "<AnnotatedECG><component><series><component><sequenceSet><component><sequence>"
               "<code code=\"MDC_ECG_LEAD_I\"/><value><origin value=\"0\"/><scale value=\"1\"/><digits>";
    }
    std::filesystem::resize_file(path, kMaxAecgDocumentBytes + 1);
    EXPECT_EQ(ReadAecgLeads(path, 0, 1.0, waves), kAecgNotLoaded);
    case_info_dev info;
    EXPECT_EQ(ReadAecgPatientInfo(path, info), -1);
}

TEST(SampleConversion, ReduceSampleBlockKeepsPeaks)
{
    const std::pair<std::vector<int16_t>, int16_t> cases[] = {
        {{0, 5, 3}, 5}, {{0, -2, 3}, -2}, {{0, 1, 2, 3}, 3}, {{0, 5, -2, 3}, 1}};
    for (const auto& [block, expected] : cases)
        EXPECT_EQ(ReduceSampleBlock(block.data(), 0, static_cast<int>(block.size()), 1, 0), expected);
}

TEST(SampleConversion, RatesValuesAndFrames)
{
    EXPECT_EQ(ConvertSamples({0, 10}, 0, 0, 1000, 250, 1, 1, 1), (std::vector<int16_t> {0, 2, 5, 7, 10, 10, 10, 10}));
    EXPECT_EQ(ConvertSamples({10, 0}, 0, 0, 1000, 250, 1, 1, 1), (std::vector<int16_t> {10, 8, 5, 3, 0, 0, 0, 0}));
    EXPECT_EQ(ConvertSamples({2, -1}, 0, 0, 1000, 500, 1, 1, 1), (std::vector<int16_t> {2, 1, -1, -1}));
    EXPECT_EQ(ConvertSamples({0, 5, 3, 1}, 0, 0, 1000, 2000, 1, 1, 1), (std::vector<int16_t> {5, 1}));
    EXPECT_EQ(ConvertSamples(std::vector<int16_t>(600, 7), 0, 0, 1000, 600, 1, 1, 1).size(), 1000u);
    // Equal formats: a copy without the trailing part frame.
    EXPECT_EQ(ConvertSamples({1, 2, 3, 4, 5}, 0, 0, 1000, 1000, 1, 1, 2), (std::vector<int16_t> {1, 2, 3, 4}));
    // Scale: 320 counts/mV on 0 to 444.444 on 2048; large values saturate instead of wrapping.
    EXPECT_EQ(ConvertSamples({320, 30000, -30000}, 2048, 0, 1000, 1000, 444.444, 320, 1),
              (std::vector<int16_t> {2492, 32767, -32768}));
    EXPECT_TRUE(ConvertSamples({}, 0, 0, 1000, 500, 1, 1, 1).empty());
}

TEST(SampleConversion, FileFailuresKeepTheSource)
{
    TempFolder temp;
    const std::string source = temp.Path() + "/src";
    WriteRaw(source, {1, 2, 3, 4});
    EXPECT_EQ(ConvertSampleFile(temp.Path() + "/none", temp.Path() + "/t", 0, 0, 1000, 500, 1, 1, 1, true),
              kConvertNoSource);
    EXPECT_EQ(ConvertSampleFile(source, temp.Path() + "/no/such/folder/t", 0, 0, 1000, 500, 1, 1, 1, true),
              kConvertTargetNotWritten);
    EXPECT_TRUE(std::filesystem::exists(source));
    EXPECT_EQ(ConvertSampleFile(source, temp.Path() + "/t", 0, 0, 1000, 0, 1, 1, 1, true), kConvertBadArguments);
    EXPECT_EQ(ConvertSampleFile(source, temp.Path() + "/t", 0, 0, 1000, 500, 1, 1, 1, true), kConvertOk);
    EXPECT_FALSE(std::filesystem::exists(source));
    EXPECT_EQ(ReadRaw(temp.Path() + "/t").size(), 8u);

    // Lead files of different lengths: frames of the shortest only.
    WriteRaw(temp.Path() + "/a", {1, 2, 3});
    WriteRaw(temp.Path() + "/b", {4, 5});
    EXPECT_EQ(CombineLeadFiles({temp.Path() + "/a", temp.Path() + "/b"}, temp.Path() + "/c", false), 0);
    EXPECT_EQ(ReadRaw(temp.Path() + "/c"), (std::vector<int16_t> {1, 4, 2, 5}));
    EXPECT_EQ(CombineLeadFiles({temp.Path() + "/a", temp.Path() + "/x"}, temp.Path() + "/c", true), -1);
    EXPECT_TRUE(std::filesystem::exists(temp.Path() + "/a"));
}

// A write that failed for want of room says so in plain words.
TEST(AecgImport, AFullDiskIsCalledFull)
{
    TempFolder temp;
    EXPECT_EQ(DescribeWriteFailure(temp.Path(), UINT64_MAX / 2, "cannot write x: No space left on device"),
              "the disk is full");
    EXPECT_EQ(DescribeWriteFailure(temp.Path(), 1, "cannot write x: Permission denied"),
              "cannot write x: Permission denied");
}

TEST(AecgImport, LeadSetsAndForeignCodes)
{
    TempFolder temp;
    const std::string doc = temp.Path() + "/a.aECG";
    const std::string ecg = temp.Path() + "/ecg.kdx";
    const auto leads = [](std::vector<std::string> codes) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const std::string& c : codes)
            out.emplace_back(c, "0 100 200 100");
        return out;
    };
    std::vector<std::string> codes = TwelveLeadCodes();
    codes.push_back("MDC_ECG_LEAD_X");
    WriteText(doc, MiniAecg(leads(codes)));
    int wilson = 0, frank = 0;
    ASSERT_EQ(ImportAecgFile(doc, ecg, "", 2048, 1000, 444.444f, &wilson, &frank), 0);
    EXPECT_EQ(wilson, 12);
    EXPECT_EQ(frank, 1);
    // 4 samples at 500/s become 8 frames of 12 channels at 1000/s.
    EXPECT_EQ(ReadRaw(ecg).size(), 96u);

    // A code outside the tables: refused, no target, and no file named after it anywhere.
    codes.push_back("../../evil");
    WriteText(doc, MiniAecg(leads(codes)));
    std::filesystem::remove(ecg);
    EXPECT_EQ(ImportAecgFile(doc, ecg, "", 2048, 1000, 444.444f, &wilson, &frank), -11);
    EXPECT_FALSE(std::filesystem::exists(ecg));
    EXPECT_FALSE(std::filesystem::exists(temp.Path() + "/evil"));

    // No increment: no rate, refused.
    std::string noRate = MiniAecg(leads(TwelveLeadCodes()));
    noRate.replace(noRate.find("<increment"),
                   noRate.find("/>", noRate.find("<increment")) + 2 - noRate.find("<increment"), "");
    WriteText(doc, noRate);
    EXPECT_EQ(ImportAecgFile(doc, ecg, "", 2048, 1000, 444.444f, &wilson, &frank), -12);
}

// Digits that tell the leads apart: lead `code` holds 4 samples of its
// own, its table index times 10 plus 1 to 4 (I 1 2 3 4, II 11 12 13 14 ...).
std::string DigitsOf(const std::string& code, size_t samples = 4)
{
    const int w = WilsonLeadIndex(code);
    const int index = w >= 0 ? w : 20 + FrankLeadIndex(code);
    std::string digits;
    for (size_t k = 1; k <= samples; ++k)
        digits += (digits.empty() ? "" : " ") + std::to_string(index * 10 + static_cast<int>(k));
    return digits;
}

// A document of these leads, given in reverse order, at 1000 a second.
std::string LeadsDocument(const std::vector<std::string>& codes)
{
    std::vector<std::pair<std::string, std::string>> leads;
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
        leads.emplace_back(*it, DigitsOf(*it));
    return MiniAecg(leads, "0.001");
}

std::vector<std::string> Codes(std::initializer_list<const char*> extra, bool twelve = true)
{
    std::vector<std::string> codes = twelve ? TwelveLeadCodes() : std::vector<std::string>();
    for (const char* name : extra)
        codes.push_back(std::string("MDC_ECG_LEAD_") + name);
    return codes;
}

// A document with the twelve standard leads and one more (V3R, V7), two or
// four more came in as a 12-lead case whose sample file held 13, 14 or 16
// channels: the analysis read its leads interleaved wrong. The sample file
// holds exactly a case's layout (12; with V3R to V5R 15; with V7 to V9 as
// well 18) in table order, whatever order the document gives them in; the
// leads beyond it are named as left out. The 15-, 18- and 21-lead sets
// (the last without a Frank target) come in as before.
TEST(AecgImport, TheSampleFileHoldsExactlyTheCasesLayout)
{
    struct Case {
        const char* what;
        std::vector<std::string> document;
        std::vector<std::string> stored;  // table order
        std::vector<std::string> leftOut; // table order, Wilson then Frank
    } cases[] = {
        {"12", Codes({}), Codes({}), {}},
        {"12 + V3R", Codes({"V3R"}), Codes({}), Codes({"V3R"}, false)},
        {"12 + V7 + V3R", Codes({"V7", "V3R"}), Codes({}), Codes({"V3R", "V7"}, false)},
        {"12 + V7 to V9", Codes({"V7", "V8", "V9"}), Codes({}), Codes({"V7", "V8", "V9"}, false)},
        {"12 + V3R, V4R, V7, V8", Codes({"V3R", "V4R", "V7", "V8"}), Codes({}),
         Codes({"V3R", "V4R", "V7", "V8"}, false)},
        {"15", Codes({"V3R", "V4R", "V5R"}), Codes({"V3R", "V4R", "V5R"}), {}},
        {"15 + V7", Codes({"V3R", "V4R", "V5R", "V7"}), Codes({"V3R", "V4R", "V5R"}), Codes({"V7"}, false)},
        {"18", Codes({"V3R", "V4R", "V5R", "V7", "V8", "V9"}), Codes({"V3R", "V4R", "V5R", "V7", "V8", "V9"}), {}},
        {"21", Codes({"V3R", "V4R", "V5R", "V7", "V8", "V9", "X", "Y", "Z"}),
         Codes({"V3R", "V4R", "V5R", "V7", "V8", "V9"}), Codes({"X", "Y", "Z"}, false)},
    };
    TempFolder temp;
    const std::string doc = temp.Path() + "/a.aECG";
    const std::string ecg = temp.Path() + "/ecg.kdx";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(doc, LeadsDocument(c.document));
        std::filesystem::remove(ecg);
        int wilson = 0, frank = 0;
        std::vector<std::string> leftOut {"stale"};
        std::string why;
        // Baseline 0 and 1000 counts a millivolt: a count is a microvolt,
        // the digit itself.
        ASSERT_EQ(ImportAecgFile(doc, ecg, "", 0, 1000, 1000.0f, &wilson, &frank, &why, &leftOut), 0) << why;
        EXPECT_EQ(wilson, static_cast<int>(c.stored.size()));
        EXPECT_EQ(leftOut, c.leftOut);
        std::vector<int16_t> expected;
        for (size_t k = 0; k < 4; ++k)
            for (const std::string& code : c.stored)
                expected.push_back(static_cast<int16_t>(WilsonLeadIndex(code) * 10 + static_cast<int>(k) + 1));
        EXPECT_EQ(ReadRaw(ecg), expected);
    }
}

// A second time sequence at 0.002 s, or an increment inside one lead's
// sequence, set every lead to 500 a second: a 10-s document became a 20-s
// case. Increments of 2 s and 0.6667 s both came in as 1 a second. A
// document of more than one rate, or of a rate that is no whole number of
// samples a second, is refused naming the rates; one written to a few
// digits short of a whole rate is that rate.
TEST(AecgImport, OneWholeSamplingRateOrTheDocumentIsRefusedNamingIt)
{
    const std::string twelve = LeadsDocument(Codes({}));
    const std::string time = "<increment value=\"0.001\" unit=\"s\"/></value>\n      </sequence></component>\n";
    const auto withIncrement = [&](const std::string& increment) {
        std::string text = twelve;
        const size_t at = text.find("value=\"0.001\"");
        text.replace(at, 13, "value=\"" + increment + "\"");
        return text;
    };
    // A second time sequence after the first, and a lead that carries an
    // increment of its own.
    std::string secondTime = twelve;
    const size_t end = secondTime.find(time) + time.size();
    secondTime.insert(end, "      <component><sequence><code code=\"TIME_RELATIVE\"/><value xsi:type=\"GLIST_PQ\">"
                           "<head value=\"0\" unit=\"s\"/><increment value=\"0.002\" unit=\"s\"/></value>"
                           "</sequence></component>\n");
    // Time sequences of ten rates, two of them written twice a little
    // apart (500 a second, and 333.333, which is no whole number).
    std::string sequences;
    for (const char* increment :
         {"0.002", "0.0020000001", "0.004", "0.005", "0.008", "0.01", "0.003", "0.0030000001", "0.02", "0.025", "0.04"})
        sequences += std::string("      <component><sequence><code code=\"TIME_ABSOLUTE\"/><value "
                                 "xsi:type=\"GLIST_TS\"><head value=\"20230405143012\"/><increment value=\"") +
                     increment + "\" unit=\"s\"/></value></sequence></component>\n";
    std::string manyRates = twelve;
    manyRates.insert(end, sequences);
    std::string leadIncrement = twelve;
    const size_t v2 = leadIncrement.find("<origin", leadIncrement.find("MDC_ECG_LEAD_V2\""));
    leadIncrement.insert(v2, "<increment value=\"2\" unit=\"ms\"/>");
    struct Case {
        const char* what;
        std::string document;
        int result;
        std::string why; // "" when it comes in
        size_t frames;   // at 1000 a second, per lead
    } cases[] = {
        {"a second time sequence", secondTime, -15,
         "the document's leads are sampled at more than one rate: 1000 a second (increment 0.001 s) and 500 a "
         "second (increment 0.002 s)",
         0},
        // All 11,000-odd rates of a document were named; six are, and the
        // others counted.
        {"ten rates", manyRates, -15,
         "the document's leads are sampled at more than one rate: 1000 a second (increment 0.001 s), 500 a second "
         "(increment 0.002 s), 250 a second (increment 0.004 s), 200 a second (increment 0.005 s), 125 a second "
         "(increment 0.008 s), 100 a second (increment 0.01 s) and 4 more",
         0},
        {"an increment inside a lead", leadIncrement, -15,
         "the document's leads are sampled at more than one rate: 1000 a second (increment 0.001 s) and 500 a "
         "second (increment 2 ms)",
         0},
        {"2 s", withIncrement("2"), -16,
         "the document's sampling rate is no whole number of samples per second: the increment 2 s gives 0.5 "
         "samples a second",
         0},
        {"0.6667 s", withIncrement("0.6667"), -16,
         "the document's sampling rate is no whole number of samples per second: the increment 0.6667 s gives "
         "1.49993 samples a second",
         0},
        {"0.003 s", withIncrement("0.003"), -16,
         "the document's sampling rate is no whole number of samples per second: the increment 0.003 s gives "
         "333.333 samples a second",
         0},
        {"0.0033333 s", withIncrement("0.0033333"), 0, "", 14}, // 300 a second: 4 frames to 1000 make 14
        {"0.002 s", withIncrement("0.002"), 0, "", 8},
        {"0.001 s", withIncrement("0.001"), 0, "", 4},
    };
    TempFolder temp;
    const std::string doc = temp.Path() + "/a.aECG";
    const std::string ecg = temp.Path() + "/ecg.kdx";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(doc, c.document);
        std::filesystem::remove(ecg);
        int wilson = 0, frank = 0;
        std::string why;
        EXPECT_EQ(ImportAecgFile(doc, ecg, "", 0, 1000, 1000.0f, &wilson, &frank, &why), c.result);
        EXPECT_EQ(why, c.why);
        if (c.result != 0) {
            EXPECT_FALSE(std::filesystem::exists(ecg));
            continue;
        }
        EXPECT_EQ(ReadRaw(ecg).size(), 12u * c.frames);
    }
}

// Leads of unequal length were cut to the shortest without a word. The
// document is refused naming the leads that differ and their lengths.
TEST(AecgImport, LeadsOfUnequalLengthAreRefusedNamingThem)
{
    std::vector<std::pair<std::string, std::string>> leads;
    for (const std::string& code : TwelveLeadCodes())
        leads.emplace_back(code, DigitsOf(code, code == "MDC_ECG_LEAD_V2" ? 3 : code == "MDC_ECG_LEAD_AVL" ? 6 : 4));
    TempFolder temp;
    const std::string doc = temp.Path() + "/a.aECG";
    WriteText(doc, MiniAecg(leads, "0.001"));
    int wilson = 0, frank = 0;
    std::string why;
    EXPECT_EQ(ImportAecgFile(doc, temp.Path() + "/ecg.kdx", "", 0, 1000, 1000.0f, &wilson, &frank, &why), -17);
    EXPECT_EQ(why, "the document's leads are of unequal length: lead MDC_ECG_LEAD_AVL has 6 samples, lead "
                   "MDC_ECG_LEAD_V2 has 3 samples, the other leads 4");
    EXPECT_FALSE(std::filesystem::exists(temp.Path() + "/ecg.kdx"));
    // A lead the case leaves out does not count.
    leads.clear();
    for (const std::string& code : Codes({"V7"}))
        leads.emplace_back(code, DigitsOf(code, code == "MDC_ECG_LEAD_V7" ? 9 : 4));
    WriteText(doc, MiniAecg(leads, "0.001"));
    EXPECT_EQ(ImportAecgFile(doc, temp.Path() + "/ecg.kdx", "", 0, 1000, 1000.0f, &wilson, &frank, &why), 0) << why;
    EXPECT_EQ(ReadRaw(temp.Path() + "/ecg.kdx").size(), 48u);
}

TEST(PatientInfo, AgesAndTimes)
{
    const auto date = [](int y, int m, int d) {
        return SYSTEMTIME {static_cast<uint16_t>(y), static_cast<uint16_t>(m), 0, static_cast<uint16_t>(d), 0, 0, 0, 0};
    };
    EXPECT_EQ(AgeInYears(date(1980, 2, 29), date(2023, 2, 28)), 43);
    EXPECT_EQ(AgeInYears(date(1980, 2, 29), date(2023, 2, 27)), 42);
    EXPECT_EQ(AgeInYears(date(1980, 2, 29), date(2024, 2, 28)), 43);
    EXPECT_EQ(AgeInYears(date(1980, 2, 29), date(2024, 2, 29)), 44);
    EXPECT_EQ(AgeInYears(date(2000, 3, 15), date(2023, 3, 14)), 22);
    EXPECT_EQ(AgeInYears(date(2000, 3, 15), date(2023, 3, 15)), 23);

    TempFolder temp;
    const std::string path = temp.Path() + "/a.aECG";
    // No declaration: UTF-8; the time with fraction and zone; family + given.
    std::string doc = MiniAecg({{"MDC_ECG_LEAD_I", "1"}}, "0.002", "uV", "");
    doc.replace(doc.find("<family>A</family><given>B</given>"), 34, "<family>王</family><given>五</given>");
    WriteText(path, doc);
    case_info_dev info;
    ASSERT_EQ(ReadAecgPatientInfo(path, info), 0);
    EXPECT_EQ(info.strName, "王五");
    EXPECT_EQ(info.strCheckTime, "2023-04-05 14:30:12");
    EXPECT_EQ(info.strBirthday, "2000-03-15");
    EXPECT_EQ(info.strAge, "23");
    EXPECT_EQ(info.strID, "P-77");
    EXPECT_EQ(info.strSex, "M");
}

// Names in Latin-1 or in bytes that are no UTF-8 once reached the case
// table raw. A declared encoding is converted; undeclared bytes that are no
// UTF-8 refuse the document, and an info file the same way.
TEST(PatientInfo, NamesInOtherEncodingsAreConvertedOrRefused)
{
    TempFolder temp;
    const std::string path = temp.Path() + "/a.aECG";
    std::string doc =
        MiniAecg({{"MDC_ECG_LEAD_I", "1"}}, "0.002", "uV", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n");
    doc.replace(doc.find("<family>A</family>"), 18, "<family>M\xfcller</family>");
    WriteText(path, doc);
    case_info_dev info;
    ASSERT_EQ(ReadAecgPatientInfo(path, info), 0);
    EXPECT_EQ(info.strName, "M\xc3\xbcllerB");

    doc.replace(0, doc.find("?>") + 2, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    WriteText(path, doc);
    EXPECT_EQ(ReadAecgPatientInfo(path, info), kInfoBadEncoding);
    doc.replace(0, doc.find("?>") + 2, "");
    WriteText(path, doc);
    EXPECT_EQ(ReadAecgPatientInfo(path, info), kInfoBadEncoding);

    const std::string infoPath = temp.Path() + "/info.xml";
    WriteText(infoPath, "<otherparam><caseName>M\xfcller</caseName></otherparam>");
    CASE_INFO record;
    record.CaseName = "kept";
    EXPECT_EQ(ReadImportedCaseInfo(infoPath, record), kInfoBadEncoding);
    EXPECT_EQ(record.CaseName, "kept");
    WriteText(infoPath, "<?xml version=\"1.0\" encoding=\"windows-1252\"?><otherparam><caseName>M\xfcller"
                        "</caseName></otherparam>");
    EXPECT_EQ(ReadImportedCaseInfo(infoPath, record), 1);
    EXPECT_EQ(record.CaseName, "M\xc3\xbcller");
}

TEST(PatientInfo, CompanionInfoFile)
{
    TempFolder temp;
    const std::string path = temp.Path() + "/info.xml";
    WriteText(path, "<otherparam><caseName>Li</caseName><age>40</age><checktime>2023-04-05 14:30</checktime>"
                    "<casesource>3</casesource><caseorigin>5</caseorigin><devicename>TAVROC</devicename>"
                    "<SampleType>30</SampleType></otherparam>");
    CASE_INFO record;
    const SYSTEMTIME before = record.CheckTime;
    ASSERT_EQ(ReadImportedCaseInfo(path, record), 1);
    EXPECT_EQ(record.CaseName, "Li");
    EXPECT_EQ(record.CaseAge, "40");
    EXPECT_EQ(record.CheckTime.wYear, before.wYear) << "16-character check time ignored";
    EXPECT_EQ(record.CaseSource, 5);
    EXPECT_EQ(record.DeviceModel, "TAVROX");
    WriteText(path, "<CaseInfo/>");
    EXPECT_EQ(ReadImportedCaseInfo(path, record), 0);
}

// The companion info file was parsed by a tree parser whose work grows with
// the square of an element's attributes: a companion of 1 MB held the
// import two minutes. It is read as the aECG documents are: an element of
// more attributes than any document of ours holds refuses it (nothing
// taken), and a companion in GBK still gives its texts.
TEST(PatientInfo, ACompanionIsReadWithItsWorkBoundedByWhatItHolds)
{
    TempFolder temp;
    const std::string path = temp.Path() + "/info.xml";
    std::string attributes;
    for (int k = 0; k < 65; ++k)
        attributes += " a" + std::to_string(k) + "=\"1\"";
    WriteText(path, "<otherparam" + attributes + "><caseName>Li</caseName></otherparam>");
    CASE_INFO record;
    record.CaseName = "kept";
    EXPECT_EQ(ReadImportedCaseInfo(path, record), 0);
    EXPECT_EQ(record.CaseName, "kept");
    // 张三 in GBK.
    WriteText(path, "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<otherparam><caseName>\xD5\xC5\xC8\xFD</caseName>"
                    "</otherparam>");
    EXPECT_EQ(ReadImportedCaseInfo(path, record), 1);
    EXPECT_EQ(record.CaseName, "张三");
}

} // namespace

namespace {

// Our small schema-valid example: 500 samples per second, digits of 5 uV
// above an origin in millivolts.
const std::string kExample = std::string(TEST_DATA_DIR) + "/example-500hz.aECG";

TEST(ExampleDocument, IsSchemaValid)
{
    const std::string schema = std::string(AECG_SCHEMA_DIR) + "/PORT_MT020001.xsd";
    if (std::string(AECG_SCHEMA_DIR).empty() || !std::filesystem::exists(schema))
        GTEST_SKIP() << "HL7 aECG schema set not found beside the checkout (shared/data/hl7-aecg)";
    if (!HaveProgram("xmllint"))
        GTEST_SKIP() << "xmllint (libxml2-utils) is not installed";
    std::string log;
    EXPECT_EQ(RunCommand("xmllint --noout --schema '" + schema + "' '" + kExample + "' 2>&1", &log), 0) << log;
}

TEST(ExampleDocument, WeReadTheSamplesAnIndependentReaderReads)
{
    if (!HaveProgram("save2gdf"))
        GTEST_SKIP() << "save2gdf (biosig-tools) is not installed";
    AecgWaveforms waves;
    ASSERT_EQ(ReadAecgLeads(kExample, 0, 1.0, waves), 0); // microvolts
    EXPECT_EQ(waves.rate, 500);
    ASSERT_EQ(waves.leads.size(), 12u);
    TempFolder temp;
    std::string header;
    ASSERT_EQ(RunCommand("save2gdf -JSON '" + kExample + "' 2>/dev/null", &header), 0);
    EXPECT_NE(header.find("\"Samplingrate\"\t: 500.000000"), std::string::npos);
    ASSERT_EQ(RunCommand("cd '" + temp.Path() + "' && save2gdf -f=ASCII '" + kExample + "' dump >/dev/null 2>&1"), 0);
    for (int lead = 0; lead < 12; ++lead) {
        char name[32];
        std::snprintf(name, sizeof name, "/dump.a%02d", lead + 1);
        std::istringstream lines(ReadText(temp.Path() + name));
        std::vector<double> values;
        std::string line;
        while (std::getline(lines, line)) {
            char* end = nullptr;
            const double v = std::strtod(line.c_str(), &end);
            if (!line.empty() && line[0] != '#' && end != line.c_str())
                values.push_back(v * 1000.0); // its unit is mV
        }
        ASSERT_EQ(values.size(), waves.leads[static_cast<size_t>(lead)].samples.size()) << name;
        for (size_t k = 0; k < values.size(); ++k)
            ASSERT_NEAR(values[k], waves.leads[static_cast<size_t>(lead)].samples[k], 0.5) << name << " " << k;
    }
}

TEST(ExampleDocument, ImportsAsTwelveLeadsAtTheWorkstationRate)
{
    TempFolder temp;
    int wilson = 0, frank = 0;
    ASSERT_EQ(ImportAecgFile(kExample, temp.Path() + "/ecg.kdx", "", 2048, 1000, 444.444f, &wilson, &frank), 0);
    EXPECT_EQ(wilson, 12);
    const std::vector<int16_t> raw = ReadRaw(temp.Path() + "/ecg.kdx");
    ASSERT_EQ(raw.size(), 12u * 120u);
    // Lead I, first sample: -100 uV -> 2048 - 44.4 -> 2004 counts.
    EXPECT_EQ(raw[0], 2004);
}

} // namespace
