// Document shapes the schema allows that the readers once took in part
// without a word: digits split by markup, a second sequence set, an
// increment in microseconds. Each is read whole by the import and the
// stamp alike, or refused naming what is not read.

#include "workstation/interchange/AecgCode.h"
#include "workstation/interchange/AecgReader.h"
#include "workstation/interchange/SampleConversion.h"
#include "workstation/interchange/tests/InterchangeTestSupport.h"

#include <cctype>
#include <filesystem>
#include <functional>

namespace {

namespace fs = std::filesystem;

// Lead i of the twelve holds the samples i * 100 + 1 .. i * 100 + n.
std::vector<int> LeadSamples(size_t lead, size_t n)
{
    std::vector<int> samples;
    for (size_t k = 1; k <= n; ++k)
        samples.push_back(static_cast<int>(lead * 100 + k));
    return samples;
}

std::string Join(const std::vector<int>& samples, size_t from, size_t to)
{
    std::string text;
    for (size_t k = from; k < to && k < samples.size(); ++k)
        text += (text.empty() ? "" : " ") + std::to_string(samples[k]);
    return text;
}

// Twelve leads at 1000 a second; lead i's digits are `digits(i)`.
std::string TwelveLeads(const std::function<std::string(size_t)>& digits)
{
    std::vector<std::pair<std::string, std::string>> leads;
    const std::vector<std::string> codes = TwelveLeadCodes();
    for (size_t i = 0; i < codes.size(); ++i)
        leads.emplace_back(codes[i], digits(i));
    return MiniAecg(leads, "0.001");
}

// The frames of a case's sample file, interleaved, from each lead's
// samples (baseline 0, one count a microvolt).
std::vector<int16_t> Frames(const std::vector<std::vector<int>>& leads)
{
    std::vector<int16_t> frames;
    for (size_t k = 0; !leads.empty() && k < leads.front().size(); ++k)
        for (const std::vector<int>& lead : leads)
            frames.push_back(static_cast<int16_t>(lead[k]));
    return frames;
}

struct ShapeTest : ::testing::Test {
    TempFolder temp;
    std::string doc = temp.Path() + "/a.aECG";
    std::string ecg = temp.Path() + "/ecg.kdx";

    // Imports the text with baseline 0 and 1000 counts a millivolt (a
    // count is a microvolt, the digit itself).
    int Import(const std::string& text, std::string& why, int* leads = nullptr,
               std::vector<std::string>* leftOut = nullptr)
    {
        WriteText(doc, text);
        fs::remove(ecg);
        int wilson = 0, frank = 0;
        const int r = ImportAecgFile(doc, ecg, "", 0, 1000, 1000.0f, &wilson, &frank, &why, leftOut);
        if (leads)
            *leads = wilson;
        return r;
    }

    // Imports the text and checks the result: refused with a reason that
    // holds `said` and no sample file, or stored with `leads` leads.
    // Result: true when it was stored.
    bool ImportsAs(const std::string& text, int result, const std::string& said, int leads)
    {
        std::string why;
        int stored = 0;
        EXPECT_EQ(Import(text, why, &stored), result) << why;
        if (result != 0) {
            EXPECT_NE(why.find(said), std::string::npos) << why;
            EXPECT_FALSE(fs::exists(ecg));
            return false;
        }
        EXPECT_EQ(stored, leads);
        return true;
    }

    // The text imports with the result and reason given; one that imports
    // holds the ten samples LeadSamples gives each of the twelve leads.
    void ExpectTwelveLeads(const std::string& text, int result, const std::string& said)
    {
        if (!ImportsAs(text, result, said, 12))
            return;
        std::vector<std::vector<int>> expected;
        for (size_t i = 0; i < 12; ++i)
            expected.push_back(LeadSamples(i, 10));
        EXPECT_EQ(ReadRaw(ecg), Frames(expected));
    }

    // Writes the text with an empty caseinformation and stamps it.
    // Result: the stamp's reason, "" when it stamped.
    std::string Stamp(std::string text)
    {
        text.replace(text.find("</AnnotatedECG>"), 0, "<caseinformation/>\n");
        WriteText(doc, text);
        std::string why;
        return StampAecgFile(doc, "QVX", kMaxAecgDocumentBytes, &why) == 1 ? std::string() : why;
    }
};

// " <!-- x --> " after the 5th number of every lead (or the 9th of 10)
// imported 5 (9) of 10 frames with nothing said. Text, CDATA and comments
// are one text as XML reads them, a number split across pieces included;
// an element among them refuses the document naming the lead.
TEST_F(ShapeTest, EveryPieceOfTheDigitsIsReadOrTheLeadIsNamed)
{
    struct Case {
        const char* what;
        std::function<std::string(const std::vector<int>&)> digits;
        std::function<std::vector<int>(const std::vector<int>&)> samples; // null: refused
        std::string why;
    };
    const auto same = [](const std::vector<int>& s) { return s; };
    const Case cases[] = {
        {"a comment after the 5th of 10", [](const auto& s) { return Join(s, 0, 5) + " <!-- x --> " + Join(s, 5, 10); },
         same, ""},
        {"a comment after the 9th of 10", [](const auto& s) { return Join(s, 0, 9) + " <!-- x --> " + Join(s, 9, 10); },
         same, ""},
        {"a CDATA section in the middle",
         [](const auto& s) { return Join(s, 0, 3) + " <![CDATA[" + Join(s, 3, 7) + "]]> " + Join(s, 7, 10); }, same,
         ""},
        {"two comments with white space on both sides",
         [](const auto& s) { return Join(s, 0, 5) + " <!--a--><!--b--> " + Join(s, 5, 10); }, same, ""},
        {"a number split by a comment", [](const auto& s) { return Join(s, 0, 9) + " 1<!--x-->2"; },
         [](const auto& s) {
             std::vector<int> out(s.begin(), s.begin() + 9);
             out.push_back(12);
             return out;
         },
         ""},
        {"a number split by CDATA", [](const auto& s) { return Join(s, 0, 9) + " 1<![CDATA[2]]>3"; },
         [](const auto& s) {
             std::vector<int> out(s.begin(), s.begin() + 9);
             out.push_back(123);
             return out;
         },
         ""},
        {"an element among the digits", [](const auto& s) { return Join(s, 0, 5) + " <x>7</x> " + Join(s, 5, 10); },
         nullptr, "lead MDC_ECG_LEAD_I: its digits hold an element <x> on line"},
        // The digits' only text beside an element: its numbers were taken
        // and the element's left unread.
        {"an element after all the text",
         [](const auto& s) { return Join(s, 0, 9) + " <x>" + Join(s, 9, 10) + "</x>"; }, nullptr,
         "lead MDC_ECG_LEAD_I: its digits hold an element <x> on line"},
        {"an element before all the text",
         [](const auto& s) { return "<x>" + Join(s, 0, 1) + "</x> " + Join(s, 1, 10); }, nullptr,
         "lead MDC_ECG_LEAD_I: its digits hold an element <x> on line"},
        // Refused once as "split by comments": the parser dropped the
        // blank between two markups. It is read as XML spells it.
        {"a blank between two comments",
         [](const auto& s) { return Join(s, 0, 5) + "<!--a--> <!--b-->" + Join(s, 5, 10); }, same, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = TwelveLeads([&](size_t i) { return c.digits(LeadSamples(i, 10)); });
        std::string why;
        int leads = 0;
        const int r = Import(text, why, &leads);
        if (!c.samples) {
            EXPECT_EQ(r, kAecgBadValue);
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
            EXPECT_FALSE(fs::exists(ecg));
            // The stamp refuses it alike: the document's code would cover
            // a part of its digits.
            EXPECT_NE(Stamp(text).find(": its digits "), std::string::npos);
            continue;
        }
        ASSERT_EQ(r, 0) << why;
        EXPECT_EQ(leads, 12);
        std::vector<std::vector<int>> expected;
        for (size_t i = 0; i < 12; ++i)
            expected.push_back(c.samples(LeadSamples(i, 10)));
        EXPECT_EQ(ReadRaw(ecg), Frames(expected));
    }
}

// The stamp read only the text before the split: a sample edited after a
// comment kept the code in force. The code covers the digits as XML reads
// them, the same as the digits with the markup taken out.
TEST_F(ShapeTest, TheStampCoversEveryPieceOfTheDigits)
{
    const auto split = [](const std::string& markup, int edited) {
        return TwelveLeads([&](size_t i) {
            std::vector<int> s = LeadSamples(i, 10);
            s[7] += edited;
            return Join(s, 0, 5) + " " + markup + " " + Join(s, 5, 10);
        });
    };
    for (const std::string markup : {"<!-- x -->", "<![CDATA[]]>"}) {
        SCOPED_TRACE(markup);
        ASSERT_EQ(Stamp(split(markup, 0)), "");
        char stamped[kAecgCodeBufferBytes] = {}, plain[kAecgCodeBufferBytes] = {};
        ASSERT_EQ(ReadAecgCode(doc.c_str(), stamped), 1);
        // Independently: the same digits with the markup deleted.
        ASSERT_EQ(Stamp(split("", 0)), "");
        ASSERT_EQ(ReadAecgCode(doc.c_str(), plain), 1);
        EXPECT_STREQ(stamped, plain);
        // A sample after the split, edited in the stamped file, breaks it.
        std::string text = split(markup, 1);
        text.replace(text.find("</AnnotatedECG>"), 0,
                     "<caseinformation><uniquecode>" + std::string(stamped) + "</uniquecode></caseinformation>\n");
        WriteText(doc, text);
        EXPECT_EQ(VerifyAecgCode(doc.c_str(), "QVX"), 0);
    }
}

// A document of twelve leads whose series holds a second sequence set of
// `extra` leads (lead i's samples as in LeadSamples, 4 of them) at the
// increment given, after the first.
std::string WithSecondSet(const std::vector<std::string>& first, const std::vector<std::string>& extra,
                          const std::string& increment = "0.001", size_t length = 4,
                          const std::string& head = "20230405143012")
{
    std::vector<std::pair<std::string, std::string>> leads;
    for (const std::string& code : first)
        leads.emplace_back(code, Join(LeadSamples(static_cast<size_t>(WilsonLeadIndex(code)), 4), 0, 4));
    std::string text = MiniAecg(leads, "0.001");
    std::string set = "    <component><sequenceSet>\n      <component><sequence><code code=\"TIME_ABSOLUTE\"/>"
                      "<value xsi:type=\"GLIST_TS\"><head value=\"" +
                      head + "\"/><increment value=\"" + increment + "\" unit=\"s\"/></value></sequence></component>\n";
    for (const std::string& code : extra)
        set += "      <component><sequence><code code=\"" + code +
               "\"/><value xsi:type=\"SLIST_PQ\"><origin value=\"0\" unit=\"uV\"/><scale value=\"1\" "
               "unit=\"uV\"/><digits>" +
               Join(LeadSamples(static_cast<size_t>(WilsonLeadIndex(code)), length), 0, length) +
               "</digits></value></sequence></component>\n";
    set += "    </sequenceSet></component>\n";
    text.insert(text.find("  </series>"), set);
    return text;
}

std::vector<std::string> Lead(std::initializer_list<const char*> names)
{
    std::vector<std::string> codes;
    for (const char* name : names)
        codes.push_back(std::string("MDC_ECG_LEAD_") + name);
    return codes;
}

// A second component/sequenceSet was never read: V3R to V5R there gave a
// 12-lead case, V7 to V9 after 15 leads went unnamed, 12 leads at 250 a
// second escaped the two-rates refusal. Its leads come under the same
// rules as the first set's.
TEST_F(ShapeTest, ASecondSequenceSetIsReadUnderTheSameRules)
{
    const std::vector<std::string> twelve = TwelveLeadCodes();
    std::vector<std::string> fifteen = twelve;
    for (const std::string& code : Lead({"V3R", "V4R", "V5R"}))
        fifteen.push_back(code);
    struct Case {
        const char* what;
        std::string text;
        int result;
        std::vector<std::string> stored; // table order
        std::vector<std::string> leftOut;
        std::string why;
    } cases[] = {
        {"V3R to V5R in the second set", WithSecondSet(twelve, Lead({"V3R", "V4R", "V5R"})), 0, fifteen, {}, ""},
        {"V7 and V8 after 15 leads", WithSecondSet(fifteen, Lead({"V7", "V8"})), 0, fifteen, Lead({"V7", "V8"}), ""},
        {"V3R to V5R at 250 a second",
         WithSecondSet(twelve, Lead({"V3R", "V4R", "V5R"}), "0.004"),
         -15,
         {},
         {},
         "the document's leads are sampled at more than one rate: 1000 a second (increment 0.001 s) and 250 a "
         "second (increment 0.004 s)"},
        {"the twelve again at 250 a second",
         WithSecondSet(twelve, twelve, "0.004"),
         -11,
         {},
         {},
         "lead MDC_ECG_LEAD_I"},
        {"V3R to V5R of another length",
         WithSecondSet(twelve, Lead({"V3R", "V4R", "V5R"}), "0.001", 6),
         -17,
         {},
         {},
         "lead MDC_ECG_LEAD_V3R has 6 samples"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        int leads = 0;
        std::vector<std::string> leftOut;
        EXPECT_EQ(Import(c.text, why, &leads, &leftOut), c.result) << why;
        if (c.result != 0) {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
            EXPECT_FALSE(fs::exists(ecg));
            continue;
        }
        EXPECT_EQ(leads, static_cast<int>(c.stored.size()));
        EXPECT_EQ(leftOut, c.leftOut);
        std::vector<std::vector<int>> expected;
        for (const std::string& code : c.stored)
            expected.push_back(LeadSamples(static_cast<size_t>(WilsonLeadIndex(code)), 4));
        EXPECT_EQ(ReadRaw(ecg), Frames(expected));
    }
}

// The stamp counted only the first set's leads: with the check time's
// second 12 and 15 lead sequences, the chosen lead is the 13th, V3R of
// the second set, and editing it breaks the code.
TEST_F(ShapeTest, TheStampCountsTheLeadsOfEverySequenceSet)
{
    const std::string text = WithSecondSet(TwelveLeadCodes(), Lead({"V3R", "V4R", "V5R"}));
    ASSERT_EQ(Stamp(text), "");
    std::string stamped = ReadText(doc);
    const size_t v3r = stamped.find("<digits>", stamped.find("MDC_ECG_LEAD_V3R")) + 8;
    stamped[v3r] = stamped[v3r] == '1' ? '2' : '1';
    WriteText(doc, stamped);
    std::string why;
    EXPECT_EQ(VerifyAecgCode(doc.c_str(), "QVX", &why), 0) << why;
}

// No test held the reading of a second series in one component: V3R to
// V5R in it, or in a series of a second component, are read as a second
// set's are, by the import (15 leads) and by the stamp (which counts them:
// with the check time's second 12, the 13th lead sequence, V3R, is the one
// its code is made of).
TEST_F(ShapeTest, ASecondSeriesIsReadLikeASecondSet)
{
    const std::string twoSets = WithSecondSet(TwelveLeadCodes(), Lead({"V3R", "V4R", "V5R"}));
    const size_t second = twoSets.rfind("    <component><sequenceSet>");
    std::string sameComponent = twoSets, nextComponent = twoSets;
    sameComponent.insert(second, "  </series>\n  <series>\n");
    nextComponent.insert(second, "  </series></component>\n  <component><series>\n");
    std::vector<std::string> fifteen = TwelveLeadCodes();
    for (const std::string& code : Lead({"V3R", "V4R", "V5R"}))
        fifteen.push_back(code);
    std::vector<std::vector<int>> expected;
    for (const std::string& code : fifteen)
        expected.push_back(LeadSamples(static_cast<size_t>(WilsonLeadIndex(code)), 4));
    for (const auto& [what, text] :
         {std::pair {"in the same component", sameComponent}, std::pair {"in a second component", nextComponent}}) {
        SCOPED_TRACE(what);
        ASSERT_NE(text.find("<series>", text.find("<series>") + 1), std::string::npos) << "two series";
        if (ImportsAs(text, 0, "", 15))
            EXPECT_EQ(ReadRaw(ecg), Frames(expected));
        ASSERT_EQ(Stamp(text), "");
        std::string stamped = ReadText(doc);
        EXPECT_EQ(VerifyAecgCode(doc.c_str(), "QVX"), 1);
        const size_t v3r = stamped.find("<digits>", stamped.find("MDC_ECG_LEAD_V3R")) + 8;
        stamped[v3r] = stamped[v3r] == '1' ? '2' : '1';
        WriteText(doc, stamped);
        EXPECT_EQ(VerifyAecgCode(doc.c_str(), "QVX"), 0) << "V3R's digits are in the code";
    }
}

// Increments in microseconds were "no time interval" while "1 ms" came in;
// a rate above a million a second was told the same. Every time unit of
// the schema's physical quantity is read, and a rate out of range is named.
TEST_F(ShapeTest, IncrementsInEveryTimeUnitAndARateOutOfRangeNamed)
{
    struct Case {
        const char* value;
        const char* unit; // nullptr: none written
        int rate;         // 0: refused
        std::string why;
    } cases[] = {
        {"0.001", "s", 1000, ""},
        // Without a unit it was taken for seconds, HL7's default being
        // "1", no unit of time.
        {"0.001", nullptr, 0, "the increment \"0.001\" has no unit (the import takes no unit of its own choosing)"},
        {"1", "ms", 1000, ""},
        {"1000", "us", 1000, ""},
        {"2000", "us", 500, ""}, // the HL7 example's
        {"4000", "us", 250, ""},
        {"1", "us", 1000000, ""},
        {"0.5", "us", 0,
         "the document's sampling rate is above the highest the import reads: the increment \"0.5 us\" gives "
         "2000000 samples a second, above the 1000000 the import reads"},
        {"1e-300", "s", 0, "the increment \"1e-300 s\" gives 1e+300 samples a second"},
        {"1e-320", "s", 0, "the increment \"1e-320 s\" gives more than 1000000 samples a second"},
        // Units the import does not read were "no time interval"; they are
        // named with the units it reads. A hexadecimal value was read as
        // C reads it, 0x1p-10 s as 1024 a second.
        {"1", "min", 0, "the increment \"1 min\" is in a unit the import does not read (it reads s, ms and us)"},
        {"1000000", "ns", 0,
         "the increment \"1000000 ns\" is in a unit the import does not read (it reads s, ms and us)"},
        {"0.000001", "ks", 0,
         "the increment \"0.000001 ks\" is in a unit the import does not read (it reads s, ms and us)"},
        {"0x1p-10", "s", 0, "the increment \"0x1p-10 s\" is no time interval"},
        {"+-0.001", "s", 0, "the increment \"+-0.001 s\" is no time interval"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " " + (c.unit ? c.unit : "(none)"));
        std::string text = TwelveLeads([](size_t i) { return Join(LeadSamples(i, 4), 0, 4); });
        const std::string written = "value=\"0.001\" unit=\"s\"";
        text.replace(text.find(written), written.size(),
                     std::string("value=\"") + c.value + "\"" +
                         (c.unit ? std::string(" unit=\"") + c.unit + "\"" : ""));
        WriteText(doc, text);
        AecgWaveforms waves;
        ASSERT_EQ(ReadAecgLeads(doc, 0, 1.0, waves), 0);
        EXPECT_EQ(waves.rate, c.rate);
        if (c.rate == 1000000)
            continue; // 4 samples at a million a second make no millisecond
        std::string why;
        const int r = Import(text, why);
        if (c.rate == 0) {
            EXPECT_NE(r, 0);
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
            continue;
        }
        ASSERT_EQ(r, 0) << why;
        EXPECT_EQ(ReadRaw(ecg).size(), 12u * 4u * static_cast<size_t>(1000 / c.rate));
    }
}

// A processing instruction inside the digits was "not well-formed XML:
// XML_ERROR_PARSING_DECLARATION" for a well-formed document. The import
// and the stamp say what they do not read and where.
TEST_F(ShapeTest, AProcessingInstructionIsNamedAsWhatIsNotRead)
{
    const std::string text = TwelveLeads(
        [](size_t i) { return Join(LeadSamples(i, 10), 0, 5) + " <?pi x?> " + Join(LeadSamples(i, 10), 5, 10); });
    const size_t at = text.find("<?pi");
    const std::string line = std::to_string(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n') + 1);
    const std::string said = "the document holds a processing instruction <?pi?> on line " + line +
                             " inside the element <digits> begun on line " + line +
                             "; the import does not read processing instructions inside or after the root element";
    std::string why;
    EXPECT_EQ(Import(text, why), kAecgNotLoaded);
    EXPECT_NE(why.find(said), std::string::npos) << why;
    EXPECT_EQ(why.find("not well-formed"), std::string::npos) << why;
    EXPECT_NE(Stamp(text).find(said), std::string::npos);
    // After the root, the same; before it (a style sheet) it is read.
    std::string after = TwelveLeads([](size_t i) { return Join(LeadSamples(i, 4), 0, 4); }) + "<?pi?>\n";
    Import(after, why);
    EXPECT_NE(why.find("a processing instruction <?pi?> on line"), std::string::npos) << why;
    EXPECT_NE(why.find("after its root element"), std::string::npos) << why;
    std::string before = TwelveLeads([](size_t i) { return Join(LeadSamples(i, 4), 0, 4); });
    before.insert(before.find("<AnnotatedECG"), "<?xml-stylesheet href=\"a.xsl\"?>\n");
    EXPECT_EQ(Import(before, why), 0) << why;
}

// The HL7 example's check time 200211220910 is a valid time to the minute;
// the stamp said only that it "has not the 14 digits". The integrity code
// takes the seconds, so the stamp refuses it naming its precision, and a
// time to the second with a zone still stamps.
TEST_F(ShapeTest, ACheckTimeOfReducedPrecisionIsNamedByItsPrecision)
{
    struct Case {
        const char* value;
        std::string why; // "" when it stamps
    } cases[] = {
        {"200211220910", "value \"200211220910\") is given to the minute, not the second"},
        {"200211220910+0100", "value \"200211220910+0100\") is given to the minute, not the second"},
        {"2002112209", "value \"2002112209\") is given to the hour, not the second"},
        {"20021122", "value \"20021122\") is given to the day, not the second"},
        {"20021122091030", ""},
        {"20021122091030.250-0500", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::string text = TwelveLeads([](size_t i) { return Join(LeadSamples(i, 4), 0, 4); });
        const std::string low = "<low value=\"20230405143012.500+0800\"/>";
        text.replace(text.find(low), low.size(), std::string("<low value=\"") + c.value + "\"/>");
        const std::string why = Stamp(text);
        if (c.why.empty())
            EXPECT_EQ(why, "");
        else
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
}

// Text XML reads one way that the readers read another: blanks between
// CDATA sections and comments dropped (numbers run together, or a digit
// named that is not in the document), a character reference to NUL
// cutting a lead, markup XML forbids taken in, a second declaration or
// root, a sign read twice. Each document is read as XML defines it, or
// refused saying what is not well-formed and where.
TEST_F(ShapeTest, TextIsReadAsXmlDefinesIt)
{
    const auto digitsWith = [](const std::function<std::string(const std::vector<int>&)>& digits) {
        return TwelveLeads([&](size_t i) { return digits(LeadSamples(i, 10)); });
    };
    const std::string plain = digitsWith([](const auto& s) { return Join(s, 0, 10); });
    const auto withHeader = [&](const std::string& header) {
        return header + plain.substr(plain.find("<AnnotatedECG"));
    };
    std::string dashes = plain;
    dashes.insert(dashes.find("<id "), "<!-- made -- by hand -->\n");
    struct Case {
        const char* what;
        std::string text;
        int result;
        std::string why; // a part of the reason, for a refusal
    } cases[] = {
        {"a blank between two CDATA sections", digitsWith([](const auto& s) {
             return Join(s, 0, 3) + " <![CDATA[" + Join(s, 3, 5) + "]]> <![CDATA[" + Join(s, 5, 7) + "]]> " +
                    Join(s, 7, 10);
         }),
         0, ""},
        {"a blank between a comment and a CDATA section",
         digitsWith([](const auto& s) { return Join(s, 0, 5) + "<!--c--> <![CDATA[" + Join(s, 5, 10) + "]]>"; }), 0,
         ""},
        {"a line break between a CDATA section and a comment", digitsWith([](const auto& s) {
             return "<![CDATA[" + Join(s, 0, 5) + "]]>\n<!--c--><![CDATA[" + Join(s, 5, 10) + "]]>";
         }),
         0, ""},
        {"&#13; between the numbers", digitsWith([](const auto& s) {
             std::string text = Join(s, 0, 10);
             for (size_t at = text.find(' '); at != std::string::npos; at = text.find(' ', at))
                 text.replace(at, 1, "&#13;");
             return text;
         }),
         0, ""},
        {"a style sheet after a comment in the prolog",
         withHeader("<?xml version=\"1.0\"?>\n<!-- made by hand -->\n<?xml-stylesheet href=\"a.xsl\"?>\n"), 0, ""},
        {"an internal document type subset",
         withHeader("<?xml version=\"1.0\"?>\n<!DOCTYPE AnnotatedECG [\n  <!ELEMENT digits (#PCDATA)>\n]>\n"), 0, ""},
        {"&#0; among the digits", digitsWith([](const auto& s) { return Join(s, 0, 5) + "&#0;" + Join(s, 5, 10); }),
         kAecgNotLoaded, "not well-formed XML: the character reference \"&#0;\" names no character XML allows on line"},
        {"&#4294967349; among the digits",
         digitsWith([](const auto& s) { return Join(s, 0, 5) + " &#4294967349; " + Join(s, 5, 10); }), kAecgNotLoaded,
         "not well-formed XML: the character reference \"&#4294967349;\" names no character XML allows"},
        {"a lone &", digitsWith([](const auto& s) { return Join(s, 0, 5) + " & " + Join(s, 5, 10); }), kAecgNotLoaded,
         "not well-formed XML: a \"&\" begins no reference"},
        {"an entity no one declared",
         digitsWith([](const auto& s) { return Join(s, 0, 5) + "&nbsp;" + Join(s, 5, 10); }), kAecgNotLoaded,
         "not well-formed XML: the entity reference &nbsp; names no entity the document declares"},
        {"two root elements", plain + "<AnnotatedECG/>\n", kAecgNotLoaded,
         "not well-formed XML: the document holds a second root element <AnnotatedECG>"},
        {"two XML declarations", "<?xml version=\"1.0\"?>\n" + plain, kAecgNotLoaded,
         "not well-formed XML: the document holds a second XML declaration on line 2"},
        {"-- inside a comment", dashes, kAecgNotLoaded, "not well-formed XML: a comment holds \"--\""},
        {"a UTF-8 byte-order mark under a UTF-16 declaration",
         withHeader("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"), kAecgNotLoaded,
         "not well-formed XML: the document begins with the byte-order mark of UTF-8, but its declaration names "
         "the encoding UTF-16"},
        {"+-5 among the digits", digitsWith([](const auto& s) { return Join(s, 0, 5) + " +-5 " + Join(s, 5, 10); }),
         kAecgBadValue, "lead MDC_ECG_LEAD_I: digit 6 (\"+-5\") is not a whole number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectTwelveLeads(c.text, c.result, c.why);
        // The stamp reads the text alike (the digits' numbers are the
        // import's to judge).
        if (c.result == kAecgNotLoaded)
            EXPECT_NE(Stamp(c.text).find(c.why), std::string::npos);
    }
}

// The stamp printed the document again: "&#13;" came back as a raw CR,
// which reads as a line feed, and the code no longer matched; of two
// caseinformation elements it moved the first to the end, so the import
// read the other's old code; an internal document type subset came back
// as "]&gt;", no XML. The stamp changes only the code's bytes and puts
// nothing in place that does not read as the document given and verify.
TEST_F(ShapeTest, TheStampChangesOnlyTheCodeAndVerifiesWhatItWrote)
{
    const std::string plain = TwelveLeads([](size_t i) { return Join(LeadSamples(i, 10), 0, 10); });
    std::string returns = plain;
    for (size_t at = returns.find("<digits>"); at != std::string::npos; at = returns.find("<digits>", at + 1)) {
        const size_t end = returns.find("</digits>", at);
        for (size_t k = returns.find(' ', at); k < end; k = returns.find(' ', k))
            returns.replace(k, 1, "&#13;"), k += 5;
    }
    const std::string subset = "<!DOCTYPE AnnotatedECG [\n  <!ELEMENT digits (#PCDATA)>\n]>\n";
    const std::string withSubset = subset + plain.substr(plain.find("<AnnotatedECG"));
    std::string twoInfos = plain;
    twoInfos.insert(twoInfos.find("</AnnotatedECG>"),
                    "  <caseinformation><uniquecode>0</uniquecode></caseinformation>\n"
                    "  <caseinformation><uniquecode>OLD</uniquecode></caseinformation>\n");
    std::string cdata = TwelveLeads([](size_t i) {
        const std::vector<int> s = LeadSamples(i, 10);
        return "<![CDATA[" + Join(s, 0, 5) + "]]> <![CDATA[" + Join(s, 5, 10) + "]]>";
    });
    std::vector<std::vector<int>> expected;
    for (size_t i = 0; i < 12; ++i)
        expected.push_back(LeadSamples(i, 10));
    const std::pair<const char*, std::string> cases[] = {
        {"&#13; between the numbers", returns},
        {"an internal document type subset", withSubset},
        {"two caseinformation elements", twoInfos},
        {"CDATA sections with a blank between", cdata},
    };
    for (const auto& [what, given] : cases) {
        SCOPED_TRACE(what);
        std::string text = given;
        if (text.find("<caseinformation>") == std::string::npos)
            text.replace(text.find("</AnnotatedECG>"), 0, "<caseinformation/>\n");
        WriteText(doc, text);
        std::string why;
        ASSERT_EQ(StampAecgFile(doc, "QVX", kMaxAecgDocumentBytes, &why), 1) << why;
        EXPECT_EQ(VerifyAecgCode(doc.c_str(), "QVX", &why), 1) << why;
        // The file is the one given with the code in its first
        // caseinformation, the codes it held there taken out.
        std::string stamped = ReadText(doc);
        char code[kAecgCodeBufferBytes] = {};
        ASSERT_EQ(ReadAecgCode(doc.c_str(), code), 1);
        const std::string element = "<uniquecode>" + std::string(code) + "</uniquecode>";
        const size_t at = stamped.find(element);
        ASSERT_NE(at, std::string::npos);
        stamped.erase(at, element.size());
        std::string unstamped = text;
        if (const size_t empty = unstamped.find("<caseinformation/>"); empty != std::string::npos)
            unstamped.replace(empty, 18, "<caseinformation></caseinformation>");
        else
            unstamped.erase(unstamped.find("<uniquecode>0</uniquecode>"), 26);
        EXPECT_EQ(stamped, unstamped);
        ASSERT_EQ(Import(ReadText(doc), why), 0) << why;
        EXPECT_EQ(ReadRaw(ecg), Frames(expected));
    }
}

// The read-back refuses a stamped text that reads otherwise than the
// document given: the old stamp's print of "&#13;" as a raw CR.
TEST_F(ShapeTest, TheReadBackRefusesATextThatReadsOtherwise)
{
    std::string text = TwelveLeads([](size_t i) { return Join(LeadSamples(i, 10), 0, 10); });
    text.replace(text.find("</AnnotatedECG>"), 0, "<caseinformation/>\n");
    std::string returns = text;
    const size_t digits = returns.find("<digits>") + 8;
    returns.replace(returns.find(' ', digits), 1, "&#13;");
    CXmlTree given;
    ASSERT_TRUE(ParseXmlText(returns, given));
    std::string code;
    ASSERT_TRUE(ComputeIntegrityCode(given, "QVX", AecgCheckTime::LowOrCenter, code));
    const CAecgReading reading(given);
    AecgCodeStamp stamp;
    stamp.key = "QVX";
    // The document with the code as the old stamp printed it: "&#13;" as
    // a raw CR, which XML reads as a line feed.
    std::string printed = returns;
    printed.replace(printed.find("<caseinformation/>"), 18,
                    "<caseinformation><uniquecode>" + code + "</uniquecode></caseinformation>");
    printed.replace(printed.find("&#13;"), 5, "\r");
    std::string why;
    EXPECT_FALSE(CheckStampedText(printed, reading, code, stamp, &why));
    EXPECT_EQ(why, "the stamped document would read differently from the one given");
    // The same code put in by hand, the rest as given, reads back.
    std::string spliced = returns;
    spliced.replace(spliced.find("<caseinformation/>"), 18,
                    "<caseinformation><uniquecode>" + code + "</uniquecode></caseinformation>");
    EXPECT_TRUE(CheckStampedText(spliced, reading, code, stamp, &why)) << why;
}

// Sequence sets whose absolute times begin apart were stored side by side
// as one recording's leads. Such a document is refused naming the times;
// the same start written to another precision is the same time.
TEST_F(ShapeTest, SequenceSetsOfDifferentTimesAreRefusedNamingThem)
{
    const std::vector<std::string> twelve = TwelveLeadCodes();
    const std::vector<std::string> right = Lead({"V3R", "V4R", "V5R"});
    std::string three = WithSecondSet(twelve, right, "0.001", 4, "20230405143014.5");
    {
        // A third set, 2.5 s after the second.
        const std::string again = WithSecondSet({}, Lead({"V7", "V8", "V9"}), "0.001", 4, "20230405143017");
        const size_t from = again.rfind("    <component><sequenceSet>");
        const size_t to = again.find("  </series>");
        three.insert(three.find("  </series>"), again.substr(from, to - from));
    }
    struct Case {
        const char* what;
        std::string text;
        int result;
        std::string why;
    } cases[] = {
        {"10 s apart", WithSecondSet(twelve, right, "0.001", 4, "20230405143022"), kAecgSetsApart,
         "the document's sequence sets begin at different times: 20230405143012 (sequence set 1) and "
         "20230405143022 (sequence set 2)"},
        {"1 h apart", WithSecondSet(twelve, right, "0.001", 4, "20230405153012"), kAecgSetsApart,
         "20230405143012 (sequence set 1) and 20230405153012 (sequence set 2)"},
        {"three sets 2.5 s apart", three, kAecgSetsApart,
         "20230405143012 (sequence set 1), 20230405143014.5 (sequence set 2) and 20230405143017 (sequence set 3)"},
        {"the same start to the millisecond", WithSecondSet(twelve, right, "0.001", 4, "20230405143012.000"), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImportsAs(c.text, c.result, c.why, 15);
    }
}

// Starts were compared as written: 20261217043336+0100 and
// 20261217033336+0000, one instant, were refused as "begin at different
// times". A start that gives its zone names an instant, and two such are
// compared as instants (each expected start worked out by hand).
TEST_F(ShapeTest, StartsGivenWithTheirZonesAreComparedAsInstants)
{
    const std::vector<std::string> twelve = TwelveLeadCodes();
    const std::vector<std::string> right = Lead({"V3R", "V4R", "V5R"});
    // The first set's head is the first in the text.
    const auto zoned = [&](const std::string& first, const std::string& second) {
        std::string text = WithSecondSet(twelve, right, "0.001", 4, second);
        const std::string head = "<head value=\"20230405143012\"/>";
        return text.replace(text.find(head), head.size(), "<head value=\"" + first + "\"/>");
    };
    const struct Case {
        const char* what;
        std::string text;
        int result;
        std::string why;
    } cases[] = {
        {"the issue's instant", zoned("20261217043336+0100", "20261217033336+0000"), 0, ""},
        {"west of Greenwich, to the minute", zoned("202304051430-0500", "20230405193000+0000"), 0, ""},
        {"back over midnight and a month's end", zoned("20230501003012+0130", "20230430230012+0000"), 0, ""},
        {"with a fraction", zoned("20230405153012.25+0100", "20230405143012.250+0000"), 0, ""},
        {"one clock time in two zones", zoned("20230405143012+0100", "20230405143012+0000"), kAecgSetsApart,
         "the document's sequence sets begin at different times: 20230405143012+0100 (sequence set 1) and "
         "20230405143012+0000 (sequence set 2)"},
        // A time without its zone names no instant: not the same as one with it.
        {"one with a zone, one without", zoned("20230405143012+0000", "20230405143012"), kAecgSetsApart,
         "20230405143012+0000 (sequence set 1) and 20230405143012 (sequence set 2)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImportsAs(c.text, c.result, c.why, 15);
    }
}

// A start that names no time was compared as the instant it rolls into:
// 20261301000000+0000 (month 13) as 20270101000000+0000, and the sets
// were stored as one recording. A head, or the series' start a relative
// head counts from, that names no time is refused saying what is wrong,
// with one set or more (each field's range worked out by hand).
TEST_F(ShapeTest, StartsThatNameNoTimeAreRefused)
{
    const std::vector<std::string> twelve = TwelveLeadCodes();
    const std::vector<std::string> right = Lead({"V3R", "V4R", "V5R"});
    const std::string head = "<head value=\"20230405143012\"/>";
    const auto zoned = [&](const std::string& first, const std::string& second) {
        std::string text = WithSecondSet(twelve, right, "0.001", 4, second);
        return text.replace(text.find(head), head.size(), "<head value=\"" + first + "\"/>");
    };
    const auto alone = [&](const std::string& first) {
        std::string text = TwelveLeads([](size_t i) { return Join(LeadSamples(i, 4), 0, 4); });
        return text.replace(text.find(head), head.size(), "<head value=\"" + first + "\"/>");
    };
    // A second set at 0 s after its series' start, written `low`.
    const auto relative = [&](const std::string& low) {
        std::string text = WithSecondSet(twelve, right);
        const std::string second =
            "<code code=\"TIME_ABSOLUTE\"/><value xsi:type=\"GLIST_TS\"><head value=\"20230405143012\"/>";
        text.replace(text.find(second), second.size(),
                     "<code code=\"TIME_RELATIVE\"/><value xsi:type=\"GLIST_PQ\"><head value=\"0\" unit=\"s\"/>");
        const std::string start = "<effectiveTime><low value=\"20230405143012\"/>";
        const size_t series = text.find(start, text.find("<series>"));
        return text.replace(series, start.size(), "<effectiveTime><low value=\"" + low + "\"/>");
    };
    const std::string set1 = "the time sequence TIME_ABSOLUTE of sequence set 1: its head \"";
    const std::string set2 = "the time sequence TIME_ABSOLUTE of sequence set 2: its head \"";
    const struct Case {
        const char* what;
        std::string text;
        int result;
        std::string why;
    } cases[] = {
        {"month 13, the instant of the next January", zoned("20270101000000+0000", "20261301000000+0000"),
         kAecgBadValue, set2 + "20261301000000+0000\" names no time: its month is 13"},
        {"month 0", zoned("20230005143012", "20230405143012"), kAecgBadValue,
         set1 + "20230005143012\" names no time: its month is 0"},
        {"30 February", zoned("20230405143012", "20230230143012"), kAecgBadValue,
         set2 + "20230230143012\" names no time: its day is 30 of a month of 28"},
        {"29 February of 2100", zoned("20230405143012", "21000229143012"), kAecgBadValue,
         set2 + "21000229143012\" names no time: its day is 29 of a month of 28"},
        {"31 April", zoned("20230405143012", "20230431"), kAecgBadValue,
         set2 + "20230431\" names no time: its day is 31 of a month of 30"},
        {"day 0", zoned("20230405143012", "20230400"), kAecgBadValue,
         set2 + "20230400\" names no time: its day is 0 of a month of 30"},
        {"hour 24", zoned("20230405143012", "2023040524"), kAecgBadValue,
         set2 + "2023040524\" names no time: its hour is 24"},
        {"minute 60", zoned("20230405143012", "202304051460"), kAecgBadValue,
         set2 + "202304051460\" names no time: its minute is 60"},
        {"second 60", zoned("20230405143012", "20230405143060"), kAecgBadValue,
         set2 + "20230405143060\" names no time: its second is 60"},
        {"an odd number of digits", zoned("20230405143012", "2023040514301"), kAecgBadValue,
         set2 + "2023040514301\" names no time: it is no time stamp"},
        {"no digits", zoned("20230405143012", "now"), kAecgBadValue, set2 + "now\" names no time: it is no time stamp"},
        {"a zone past 14 hours", zoned("20230405143012+1500", "20230405143012"), kAecgBadValue,
         set1 + "20230405143012+1500\" names no time: its zone +1500 is no offset from UTC"},
        {"month 13 in the only set", alone("20261301000000+0000"), kAecgBadValue,
         set1 + "20261301000000+0000\" names no time: its month is 13"},
        {"the series' start of a relative head", relative("20230432143012"), kAecgBadValue,
         "the time sequence TIME_RELATIVE of sequence set 2: its head \"0 s\" counts from the series' "
         "start \"20230432143012\" (effectiveTime/low), which names no time: its day is 32 of a month of 30"},
        // Times that name one are taken as before.
        {"29 February of a leap year", zoned("20240229143012", "20240229143012"), 0, ""},
        {"29 February of 2000", zoned("20000229235959.999-1200", "20000301115959.999+0000"), 0, ""},
        {"to the year", zoned("2023", "20230101000000"), 0, ""},
        {"the first instant of a zone of +14", zoned("20230101000000+1400", "20221231100000+0000"), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImportsAs(c.text, c.result, c.why, 15);
    }
}

// One sample a lead at 500 or 250 a second was stored as 0 counts: the
// conversion skipped a lead of fewer than two frames. The sample stands
// for its interval: it is stored 2 (4) times at 1000 a second.
TEST_F(ShapeTest, OneSampleALeadIsStoredAsItsValue)
{
    for (const auto& [increment, times] : {std::pair {"0.002", 2}, std::pair {"0.004", 4}}) {
        SCOPED_TRACE(increment);
        std::vector<std::pair<std::string, std::string>> leads;
        const std::vector<std::string> codes = TwelveLeadCodes();
        std::vector<int16_t> frame;
        for (size_t i = 0; i < codes.size(); ++i) {
            leads.emplace_back(codes[i], std::to_string(i * 100 + 1));
            frame.push_back(static_cast<int16_t>(i * 100 + 1));
        }
        std::string why;
        ASSERT_EQ(Import(MiniAecg(leads, increment), why), 0) << why;
        std::vector<int16_t> expected;
        for (int k = 0; k < times; ++k)
            expected.insert(expected.end(), frame.begin(), frame.end());
        EXPECT_EQ(ReadRaw(ecg), expected);
    }
}

// Every occurrence of `from` in `text` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The text with `header` in place of what stands before its root.
std::string WithProlog(const std::string& text, const std::string& header)
{
    return header + text.substr(text.find("<AnnotatedECG"));
}

// Stamps the text as CaseFetch does (the check time from effectiveTime/low
// only), with an empty caseinformation. Result: the reason, "" when it
// stamped; a refused stamp must leave the file as it was.
std::string CaseFetchStamp(const std::string& path, std::string text)
{
    text.replace(text.find("</AnnotatedECG>"), 0, "<caseinformation/>\n");
    WriteText(path, text);
    AecgCodeStamp stamp;
    stamp.time = AecgCheckTime::LowOnly;
    std::string why;
    if (StampAecgDocument(path, stamp, &why))
        return {};
    EXPECT_EQ(ReadText(path), text);
    return why.empty() ? "(no reason)" : why;
}

// Attribute defaults the document type declares were not applied: an
// increment of "1" under a declared unit "ms" was read as 1 s (1000 times
// the frames), a scale of "0.001" under "mV" as 0.001 uV (a flat line), an
// origin of "0.5" under "mV" as 0.5 uV. XML has them applied.
TEST_F(ShapeTest, AttributeDefaultsTheDocumentTypeDeclaresAreApplied)
{
    const std::string text = TwelveLeads([](size_t i) { return Join(LeadSamples(i, 10), 0, 10); });
    const auto declared = [&](const std::string& attlist, const std::string& from, const std::string& to) {
        return WithProlog(Replaced(text, from, to),
                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE AnnotatedECG [\n  " + attlist +
                              "\n]>\n");
    };
    const struct Case {
        const char* what;
        std::string text;
        int shift; // uV added to every sample
    } cases[] = {
        {"increment in ms",
         declared("<!ATTLIST increment unit CDATA \"ms\">", "<increment value=\"0.001\" unit=\"s\"/>",
                  "<increment value=\"1\"/>"),
         0},
        {"scale in mV",
         declared("<!ATTLIST scale unit CDATA \"mV\">", "<scale value=\"1\" unit=\"uV\"/>", "<scale value=\"0.001\"/>"),
         0},
        {"origin in mV",
         declared("<!ATTLIST origin unit CDATA \"mV\">", "<origin value=\"0\" unit=\"uV\"/>",
                  "<origin value=\"0.5\"/>"),
         500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<int>> expected;
        for (size_t i = 0; i < 12; ++i) {
            expected.push_back(LeadSamples(i, 10));
            for (int& sample : expected.back())
                sample += c.shift;
        }
        if (ImportsAs(c.text, 0, "", 12))
            EXPECT_EQ(ReadRaw(ecg), Frames(expected));
        EXPECT_EQ(Stamp(c.text), "");
        EXPECT_EQ(CaseFetchStamp(doc, c.text), "");
    }
}

// Documents that are not well-formed, or not namespace-well-formed, were
// stamped and imported; elements and xsi:type were read by the prefix as
// written, not by the namespace it stands for. Each is refused naming what
// is wrong by the import and both stamps alike (the file left as it was),
// or read by namespace.
TEST_F(ShapeTest, WhatXmlAndItsNamespacesForbidIsRefusedAndNamesAreReadByNamespace)
{
    const std::string plain = TwelveLeads([](size_t i) { return Join(LeadSamples(i, 10), 0, 10); });
    const std::string xsi = " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";
    const std::string rootTag = "<AnnotatedECG xmlns=\"urn:hl7-org:v3\"";
    const auto inRoot = [&](const std::string& markup) {
        std::string text = plain;
        text.insert(text.find("<code code=\"93000\""), markup + "\n  ");
        return text;
    };
    std::string leadIDigits = plain;
    leadIDigits.replace(leadIDigits.find("<digits>"), 8, "<digits xmlns=\"urn:other\">");
    const std::string notWellFormed = "not well-formed XML: ";
    const std::string namespaces = "not namespace-well-formed XML: ";
    const struct Case {
        const char* what;
        std::string text;
        int result;           // the import's
        std::string why;      // a part of the import's reason
        std::string stampWhy; // a part of both stamps' reasons; "" when they stamp
    } cases[] = {
        {"a declaration without version", WithProlog(plain, "<?xml encoding=\"UTF-8\"?>\n"), kAecgNotLoaded,
         notWellFormed + "XML declaration not well-formed on line 1", notWellFormed},
        {"encoding before version", WithProlog(plain, "<?xml encoding=\"UTF-8\" version=\"1.0\"?>\n"), kAecgNotLoaded,
         notWellFormed + "XML declaration not well-formed on line 1", notWellFormed},
        {"an extra pseudo-attribute", WithProlog(plain, "<?xml version=\"1.0\" foo=\"bar\"?>\n"), kAecgNotLoaded,
         notWellFormed + "XML declaration not well-formed on line 1", notWellFormed},
        {"standalone=\"maybe\"", WithProlog(plain, "<?xml version=\"1.0\" standalone=\"maybe\"?>\n"), kAecgNotLoaded,
         notWellFormed + "XML declaration not well-formed on line 1", notWellFormed},
        {"an instruction without a target", WithProlog(plain, "<?xml version=\"1.0\"?>\n<? foo?>\n"), kAecgNotLoaded,
         notWellFormed + "not well-formed (invalid token) on line 2", notWellFormed},
        {"an instruction with the target a!b", WithProlog(plain, "<?xml version=\"1.0\"?>\n<?a!b x?>\n"),
         kAecgNotLoaded, notWellFormed + "not well-formed (invalid token) on line 2", notWellFormed},
        {"<!DOCTYPEAnnotatedECG>", WithProlog(plain, "<?xml version=\"1.0\"?>\n<!DOCTYPEAnnotatedECG>\n"),
         kAecgNotLoaded, notWellFormed + "not well-formed (invalid token) on line 2", notWellFormed},
        {"<!FOO bar> in the subset",
         WithProlog(plain, "<?xml version=\"1.0\"?>\n<!DOCTYPE AnnotatedECG [\n<!FOO bar>\n]>\n"), kAecgNotLoaded,
         notWellFormed + "syntax error on line 3", notWellFormed},
        {"a literal U+FFFE in text", Replaced(plain, "<given>B</given>", "<given>B\xEF\xBF\xBE</given>"),
         kAecgNotLoaded, notWellFormed + "not well-formed (invalid token) on line", notWellFormed},
        {"U+00D7 in an element name",
         inRoot("<a\xC3\x97"
                "b/>"),
         kAecgNotLoaded, notWellFormed + "not well-formed (invalid token) on line", notWellFormed},
        // Told "the entity reference &e; names no entity the document
        // declares": what is refused is the declaration.
        {"a parameter entity declared, a general one used",
         WithProlog(Replaced(plain, "<given>B</given>", "<given>&e;</given>"),
                    "<?xml version=\"1.0\"?>\n<!DOCTYPE AnnotatedECG [\n<!ENTITY % e \"1 2 3\">\n]>\n"),
         kAecgNotLoaded,
         "the document type declares the parameter entity %e; the readers do not expand declared "
         "entities, and it stands on line 3",
         "the document type declares the parameter entity %e;"},
        // Declared, maybe, where the readers do not read: not left out.
        {"an entity of an external document type",
         WithProlog(Replaced(plain, "<given>B</given>", "<given>&e;</given>"),
                    "<?xml version=\"1.0\"?>\n<!DOCTYPE AnnotatedECG SYSTEM \"aecg.dtd\">\n"),
         kAecgNotLoaded,
         "the entity reference &e; names no entity the document declares; the readers do not read declarations "
         "outside the document, and it stands on line",
         "the entity reference &e; names no entity the document declares"},
        {"an entity declared, not used",
         WithProlog(plain, "<?xml version=\"1.0\"?>\n<!DOCTYPE AnnotatedECG [\n<!ENTITY e \"1 2 3\">\n]>\n"),
         kAecgNotLoaded, "the document type declares the entity &e;", "the document type declares the entity &e;"},
        {"xsi bound to another namespace", Replaced(plain, xsi, " xmlns:xsi=\"urn:other\""), 0, "", "no lead sequence"},
        {"lead I's digits in another namespace", leadIDigits, kAecgBadValue,
         "lead MDC_ECG_LEAD_I: it has no digits (value/digits)", ""},
        {"a root in another default namespace", Replaced(plain, rootTag, "<AnnotatedECG xmlns=\"urn:other\""),
         kAecgWrongRoot, "its root element is not AnnotatedECG",
         "no aECG document: its root element is <AnnotatedECG> of the namespace urn:other, not <AnnotatedECG> of "
         "urn:hl7-org:v3"},
        {"an undeclared prefix", inRoot("<foo:note/>"), kAecgNotLoaded, namespaces + "unbound prefix on line",
         namespaces + "unbound prefix"},
        {"xsi undeclared on every lead", Replaced(plain, xsi, ""), kAecgNotLoaded,
         namespaces + "unbound prefix on line", namespaces + "unbound prefix"},
        {"xmlns:voc=\"\"", Replaced(plain, rootTag, rootTag + " xmlns:voc=\"\""), kAecgNotLoaded,
         namespaces + "must not undeclare prefix on line 2", namespaces + "must not undeclare prefix"},
        {"a:b:c", inRoot("<a:b:c xmlns:a=\"urn:a\"/>"), kAecgNotLoaded, notWellFormed, notWellFormed},
        {"a rebound xml prefix", Replaced(plain, rootTag, rootTag + " xmlns:xml=\"urn:other\""), kAecgNotLoaded,
         namespaces + "reserved prefix (xml)", namespaces + "reserved prefix (xml)"},
        {"an xsi:type of an undeclared prefix", Replaced(plain, "xsi:type=\"SLIST_PQ\"", "xsi:type=\"foo:SLIST_PQ\""),
         kAecgNotLoaded, "the xsi:type \"foo:SLIST_PQ\" names the prefix foo, which no namespace declaration binds",
         "which no namespace declaration binds"},
        {"xsi under another prefix",
         Replaced(Replaced(plain, xsi, " xmlns:s=\"http://www.w3.org/2001/XMLSchema-instance\""),
                  "xsi:type=", "s:type="),
         0, "", ""},
        {"an xsi:type of the HL7 namespace under a prefix",
         Replaced(Replaced(plain, rootTag, rootTag + " xmlns:h=\"urn:hl7-org:v3\""), "xsi:type=\"SLIST_PQ\"",
                  "xsi:type=\"h:SLIST_PQ\""),
         0, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectTwelveLeads(c.text, c.result, c.why);
        const std::string stamped = Stamp(c.text);
        const std::string fetched = CaseFetchStamp(doc, c.text);
        if (c.stampWhy.empty()) {
            EXPECT_EQ(stamped, "");
            EXPECT_EQ(fetched, "");
            EXPECT_EQ(VerifyAecgCode(doc.c_str(), "QVX"), 1);
        } else {
            EXPECT_NE(stamped.find(c.stampWhy), std::string::npos) << stamped;
            EXPECT_NE(fetched.find(c.stampWhy), std::string::npos) << fetched;
        }
    }
}

// Attributes the internal subset declares NMTOKEN or enumerated were read
// as written, not as XML gives them (XML 1.0, 3.3.3: blanks around them
// dropped): " 1 " was "the scale is not a finite number", " MDC_ECG_LEAD_I "
// no sequence of lead I. Each is read as XML gives it; an undeclared
// (CDATA) attribute keeps its blanks, and is refused as before.
TEST_F(ShapeTest, AttributesAreReadAsXmlNormalisesThem)
{
    const std::string text = TwelveLeads([](size_t i) { return Join(LeadSamples(i, 10), 0, 10); });
    const auto declared = [&](const std::string& attlist, const std::string& from, const std::string& to) {
        return WithProlog(Replaced(text, from, to),
                          "<?xml version=\"1.0\"?>\n<!DOCTYPE AnnotatedECG [\n  " + attlist + "\n]>\n");
    };
    const std::string scale = "<scale value=\"1\" unit=\"uV\"/>";
    const std::string increment = "<increment value=\"0.001\" unit=\"s\"/>";
    const std::string leadI = "<code code=\"MDC_ECG_LEAD_I\"";
    const struct Case {
        const char* what;
        std::string text;
        int result;
        std::string why;
    } cases[] = {
        {"a scale's value NMTOKEN",
         declared("<!ATTLIST scale value NMTOKEN #IMPLIED>", scale, "<scale value=\" 1 \" unit=\"uV\"/>"), 0, ""},
        {"a scale's unit NMTOKEN",
         declared("<!ATTLIST scale unit NMTOKEN #IMPLIED>", scale, "<scale value=\"1\" unit=\"\tuV \"/>"), 0, ""},
        {"an increment's unit of (s|ms)",
         declared("<!ATTLIST increment unit (s|ms) #IMPLIED>", increment, "<increment value=\"0.001\" unit=\" s \"/>"),
         0, ""},
        {"a code NMTOKEN", declared("<!ATTLIST code code NMTOKEN #IMPLIED>", leadI, "<code code=\" MDC_ECG_LEAD_I \""),
         0, ""},
        {"a scale's value undeclared", Replaced(text, scale, "<scale value=\" 1 \" unit=\"uV\"/>"), kAecgBadValue,
         "lead MDC_ECG_LEAD_I: the scale is not a finite number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectTwelveLeads(c.text, c.result, c.why);
    }
}

// An element's attributes cost the tree's parser time quadratic in their
// number: one of 100,000 held the stamp 80 s. No element of an aECG
// document holds more than a dozen; one of more than 64 (its namespace
// declarations and declared defaults counted) is refused naming it, by the
// import and both stamps alike (the file left as it was).
TEST_F(ShapeTest, AnElementOfMoreAttributesThanAnyAecgElementIsRefusedNamingIt)
{
    const std::string text = TwelveLeads([](size_t i) { return Join(LeadSamples(i, 10), 0, 10); });
    const std::string scale = "<scale value=\"1\" unit=\"uV\"";
    // Lead V1's scale with `extra` more attributes (its value and unit 2).
    const auto withAttributes = [&](int extra, const std::string& prefix, const std::string& header = "") {
        std::string more;
        for (int k = 0; k < extra; ++k)
            more += " " + prefix + std::to_string(k) + "=\"u\"";
        std::string out = header.empty() ? text : WithProlog(text, header);
        const size_t v1 = out.find(scale, out.find("MDC_ECG_LEAD_V1"));
        return out.insert(v1 + scale.size(), more);
    };
    // The refusal of a text whose V1 scale holds `count` attributes.
    const auto refused = [&](const std::string& t, int count) {
        const size_t at = t.find(scale, t.find("MDC_ECG_LEAD_V1"));
        const long line = std::count(t.begin(), t.begin() + static_cast<long>(at), '\n') + 1;
        return "the element <scale> on line " + std::to_string(line) + " holds " + std::to_string(count) +
               " attributes (namespace declarations and declared defaults counted); no element of an aECG "
               "document holds more than 64";
    };
    const std::string defaults = "<?xml version=\"1.0\"?>\n<!DOCTYPE AnnotatedECG [\n  <!ATTLIST scale d1 CDATA \"1\" "
                                 "d2 CDATA \"2\">\n]>\n";
    const std::string many = withAttributes(99998, "a");
    const std::string declarations = withAttributes(63, "xmlns:p");
    const std::string withDefaults = withAttributes(61, "a", defaults);
    const struct Case {
        const char* what;
        std::string text;
        std::string why; // "" when read
    } cases[] = {
        {"64 attributes", withAttributes(62, "a"), ""},
        {"65 attributes", withAttributes(63, "a"), refused(text, 65)},
        {"64 with 62 namespace declarations", withAttributes(62, "xmlns:p"), ""},
        {"65 with 63 namespace declarations", declarations, refused(declarations, 65)},
        {"65 with 2 declared defaults", withDefaults, refused(withDefaults, 65)},
        {"100,000 attributes", many, refused(many, 100000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectTwelveLeads(c.text, c.why.empty() ? 0 : kAecgNotLoaded, c.why);
        const std::string stamped = Stamp(c.text);
        const std::string fetched = CaseFetchStamp(doc, c.text);
        if (c.why.empty()) {
            EXPECT_EQ(stamped, "");
            EXPECT_EQ(fetched, "");
        } else {
            EXPECT_EQ(stamped, c.why);
            EXPECT_EQ(fetched, c.why);
        }
    }
}

// A document whose units only an external document type declares (which
// the readers do not read, as a processor that validates nothing may)
// stored 10 s as 10,000 s under an increment of "1", and a flat line under
// a scale of "0.001": a missing unit was taken for s or uV. A value without
// its unit is refused naming its element, and the declarations outside
// the document when it refers to some.
TEST_F(ShapeTest, AValueWithoutItsUnitIsRefusedNamingItsElement)
{
    const std::string text = TwelveLeads([](size_t i) { return Join(LeadSamples(i, 10), 0, 10); });
    const std::string external = "<?xml version=\"1.0\"?>\n<!DOCTYPE AnnotatedECG SYSTEM \"aecg-defaults.dtd\">\n";
    const std::string outside = "has no unit in the document, and the declarations it refers to outside itself "
                                "(aecg-defaults.dtd), which the import does not read, may give it one";
    const std::string ours = "has no unit (the import takes no unit of its own choosing)";
    const std::string increment = "<increment value=\"0.001\" unit=\"s\"/>";
    const std::string scale = "<scale value=\"1\" unit=\"uV\"/>";
    const std::string origin = "<origin value=\"0\" unit=\"uV\"/>";
    const struct Case {
        const char* what;
        std::string text;
        int result;
        std::string why;
    } cases[] = {
        {"an increment of 1, its unit outside",
         WithProlog(Replaced(text, increment, "<increment value=\"1\"/>"), external), -12,
         "the document gives no sampling rate (no usable increment): the increment \"1\" " + outside},
        {"a scale of 0.001, its unit outside", WithProlog(Replaced(text, scale, "<scale value=\"0.001\"/>"), external),
         kAecgBadValue, "lead MDC_ECG_LEAD_I: the scale (value/scale) " + outside},
        {"an origin without a unit", Replaced(text, origin, "<origin value=\"0\"/>"), kAecgBadValue,
         "lead MDC_ECG_LEAD_I: the origin (value/origin) " + ours},
        {"a scale of an empty unit", Replaced(text, scale, "<scale value=\"1\" unit=\"\"/>"), kAecgBadValue,
         "lead MDC_ECG_LEAD_I: the scale (value/scale) " + ours},
        // A parameter entity reference stands for declarations not read.
        {"a scale, its unit maybe in a parameter entity",
         WithProlog(Replaced(text, scale, "<scale value=\"1\"/>"),
                    "<?xml version=\"1.0\"?>\n<!DOCTYPE AnnotatedECG [\n  %units;\n]>\n"),
         kAecgBadValue,
         "lead MDC_ECG_LEAD_I: the scale (value/scale) has no unit in the document, and the declarations it "
         "refers to outside itself (a parameter entity), which the import does not read, may give it one"},
        // Given where the value stands, the outside declarations do not matter.
        {"every unit given, an external document type", WithProlog(text, external), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectTwelveLeads(c.text, c.result, c.why);
    }
}

// The HL7 document written with a prefix for its namespace was refused as
// no aECG; it is the same document, and the stamp puts its code in with
// that prefix.
TEST_F(ShapeTest, TheDocumentWrittenWithPrefixesIsReadAndStamped)
{
    const std::string plain = TwelveLeads([](size_t i) { return Join(LeadSamples(i, 10), 0, 10); });
    std::string text =
        Replaced(plain, "<AnnotatedECG xmlns=\"urn:hl7-org:v3\"", "<AnnotatedECG xmlns:v3=\"urn:hl7-org:v3\"");
    for (size_t at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
        const size_t name = at + (text[at + 1] == '/' ? 2 : 1);
        if (std::isalpha(static_cast<unsigned char>(text[name])))
            text.insert(name, "v3:");
    }
    // A type's name is a QName too: the document's namespace has a prefix.
    text = Replaced(text, "xsi:type=\"", "xsi:type=\"v3:");
    text.replace(text.find("</v3:AnnotatedECG>"), 0, "<v3:caseinformation/>\n");
    ASSERT_EQ(text.find("<id "), std::string::npos);
    ExpectTwelveLeads(text, 0, "");
    WriteText(doc, text);
    std::string why;
    ASSERT_EQ(StampAecgFile(doc, "QVX", kMaxAecgDocumentBytes, &why), 1) << why;
    EXPECT_EQ(VerifyAecgCode(doc.c_str(), "QVX", &why), 1) << why;
    EXPECT_NE(ReadText(doc).find("<v3:caseinformation><v3:uniquecode>"), std::string::npos);
}

// Sets whose heads are TIME_RELATIVE were never compared: sets at 0 s and
// 10 s were stored side by side as one recording. Every set's start is
// compared whatever its head's kind; a relative head is a time after its
// series' start (20230405143012 here).
TEST_F(ShapeTest, SetsOfRelativeTimesAreComparedLikeAbsoluteOnes)
{
    const std::vector<std::string> twelve = TwelveLeadCodes();
    const std::vector<std::string> right = Lead({"V3R", "V4R", "V5R"});
    const std::string firstHead = "<code code=\"TIME_ABSOLUTE\" codeSystem=\"2.16.840.1.113883.5.4\"/>\n        "
                                  "<value xsi:type=\"GLIST_TS\"><head value=\"20230405143012\"/>";
    const std::string secondHead =
        "<code code=\"TIME_ABSOLUTE\"/><value xsi:type=\"GLIST_TS\"><head value=\"20230405143012\"/>";
    const auto relative = [](const std::string& head) {
        return "<code code=\"TIME_RELATIVE\"/><value xsi:type=\"GLIST_PQ\"><head " + head + "/>";
    };
    // The first set's head and the second's, each absolute ("") or relative.
    const auto sets = [&](const std::string& first, const std::string& second) {
        std::string text = WithSecondSet(twelve, right);
        if (!second.empty())
            text.replace(text.find(secondHead), secondHead.size(), relative(second));
        if (!first.empty())
            text.replace(text.find(firstHead), firstHead.size(), relative(first));
        return text;
    };
    const struct Case {
        const char* what;
        std::string text;
        int result;
        std::string why;
    } cases[] = {
        {"relative at 0 s and 10 s", sets("value=\"0\" unit=\"s\"", "value=\"10\" unit=\"s\""), kAecgSetsApart,
         "the document's sequence sets begin at different times: 0 s after the series' start (sequence set 1) and "
         "10 s after the series' start (sequence set 2)"},
        {"absolute, then relative 5 s later", sets("", "value=\"5\" unit=\"s\""), kAecgSetsApart,
         "20230405143012 (sequence set 1) and 5 s after the series' start (sequence set 2)"},
        {"relative at 0 s and 10000 ms", sets("value=\"0\" unit=\"s\"", "value=\"10000\" unit=\"ms\""), kAecgSetsApart,
         "0 s after the series' start (sequence set 1) and 10000 ms after the series' start (sequence set 2)"},
        {"relative at 0 s and 0 ms", sets("value=\"0\" unit=\"s\"", "value=\"0\" unit=\"ms\""), 0, ""},
        // Heads in minutes and hours were refused as an unread unit: a set
        // may begin minutes into its series.
        {"relative at 0 s and 0 min", sets("value=\"0\" unit=\"s\"", "value=\"0\" unit=\"min\""), 0, ""},
        {"relative at 120 s and 2 min", sets("value=\"120\" unit=\"s\"", "value=\"2\" unit=\"min\""), 0, ""},
        {"relative at 5400 s and 1.5 h", sets("value=\"5400\" unit=\"s\"", "value=\"1.5\" unit=\"h\""), 0, ""},
        {"relative at 0 s and 2 min", sets("value=\"0\" unit=\"s\"", "value=\"2\" unit=\"min\""), kAecgSetsApart,
         "0 s after the series' start (sequence set 1) and 2 min after the series' start (sequence set 2)"},
        {"absolute, then relative 1 h later", sets("", "value=\"1\" unit=\"h\""), kAecgSetsApart,
         "20230405143012 (sequence set 1) and 1 h after the series' start (sequence set 2)"},
        // A unit the import does not read was told as a different time;
        // a missing one was taken for seconds.
        {"relative at 0 wk", sets("value=\"0\" unit=\"s\"", "value=\"0\" unit=\"wk\""), kAecgBadValue,
         "the time sequence TIME_RELATIVE of sequence set 2: its head \"0 wk\" is in a unit the import does not read "
         "(it reads s, ms, us, min and h)"},
        {"relative at 0 without a unit", sets("value=\"0\"", "value=\"0\" unit=\"s\""), kAecgBadValue,
         "the time sequence TIME_RELATIVE of sequence set 1: its head \"0\" has no unit (the import takes no unit of "
         "its own choosing) (value/head)"},
        {"absolute, then relative at 0 s", sets("", "value=\"0\" unit=\"s\""), 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImportsAs(c.text, c.result, c.why, 15);
    }
}

// A second digits, scale, origin, value, increment or sequence in a lead
// was ignored without a word; a second sequenceSet in one component, or a
// second series, was not read at all. An element a lead holds once is
// refused when it is there twice, naming it; every set is read by one
// rule (placed, or named as left out).
TEST_F(ShapeTest, RepeatedElementsAreRefusedAndEverySetIsRead)
{
    const std::string plain = TwelveLeads([](size_t i) { return Join(LeadSamples(i, 4), 0, 4); });
    // `markup` put in after the first `after` of lead `lead`.
    const auto twice = [&](const char* lead, const std::string& after, const std::string& markup) {
        std::string text = plain;
        const size_t at = text.find(after, text.find(std::string("MDC_ECG_LEAD_") + lead + "\"")) + after.size();
        text.insert(at, markup);
        return text;
    };
    std::string increment = plain;
    increment.insert(increment.find("</value>"), "<increment value=\"0.002\" unit=\"s\"/>");
    // V3R alone in a second set of the last component, and V3R to V5R in
    // a second series.
    std::string secondSet = plain;
    {
        const std::string set = WithSecondSet({}, Lead({"V3R"}));
        const size_t from = set.rfind("<sequenceSet>");
        const size_t to = set.rfind("</sequenceSet>") + 14;
        secondSet.insert(secondSet.rfind("</sequenceSet>") + 14, set.substr(from, to - from));
    }
    std::string secondSeries = plain;
    {
        const std::string set = WithSecondSet({}, Lead({"V3R", "V4R", "V5R"}));
        const size_t from = set.rfind("<component><sequenceSet>");
        const size_t to = set.rfind("</sequenceSet></component>") + 26;
        secondSeries.insert(secondSeries.rfind("</AnnotatedECG>"),
                            "  <component><series>\n" + set.substr(from, to - from) + "\n  </series></component>\n");
    }
    const std::string where = "), where it may hold one";
    const struct Case {
        const char* what;
        std::string text;
        int result;
        std::string why; // a part of the import's reason
        std::vector<std::string> stored;
        std::vector<std::string> leftOut;
        std::string stampWhy; // a part of the stamps' reasons; "" when they stamp
    } cases[] = {
        {"digits twice",
         twice("I", "</digits>", "<digits>1 2 3 4</digits>"),
         kAecgBadValue,
         "lead MDC_ECG_LEAD_I: it holds <digits> twice (value/digits" + where,
         {},
         {},
         "lead MDC_ECG_LEAD_I: it holds <digits> twice"},
        {"scale twice",
         twice("II", "<origin value=\"0\" unit=\"uV\"/>", "<scale value=\"2\" unit=\"uV\"/>"),
         kAecgBadValue,
         "lead MDC_ECG_LEAD_II: it holds <scale> twice (value/scale" + where,
         {},
         {},
         ""},
        {"origin twice",
         twice("V1", "<origin value=\"0\" unit=\"uV\"/>", "<origin value=\"5\" unit=\"uV\"/>"),
         kAecgBadValue,
         "lead MDC_ECG_LEAD_V1: it holds <origin> twice (value/origin" + where,
         {},
         {},
         ""},
        {"value twice",
         twice("V2", "</value>", "<value xsi:type=\"SLIST_PQ\"/>"),
         kAecgBadValue,
         "lead MDC_ECG_LEAD_V2: it holds <value> twice (sequence/value" + where,
         {},
         {},
         ""},
        {"sequence twice",
         twice("V3", "</sequence>", "<sequence/>"),
         kAecgBadValue,
         "lead MDC_ECG_LEAD_V3: it holds <sequence> twice (component/sequence" + where,
         {},
         {},
         ""},
        {"increment twice",
         increment,
         kAecgBadValue,
         "the time sequence TIME_ABSOLUTE: it holds <increment> twice (value/increment" + where,
         {},
         {},
         ""},
        {"V3R alone in a second set of one component", secondSet, 0, "", TwelveLeadCodes(), Lead({"V3R"}), ""},
        {"V3R to V5R in a second series",
         secondSeries,
         0,
         "",
         [] {
             std::vector<std::string> codes = TwelveLeadCodes();
             for (const std::string& code : Lead({"V3R", "V4R", "V5R"}))
                 codes.push_back(code);
             return codes;
         }(),
         {},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        int leads = 0;
        std::vector<std::string> leftOut;
        EXPECT_EQ(Import(c.text, why, &leads, &leftOut), c.result) << why;
        if (c.result != 0) {
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
            EXPECT_FALSE(fs::exists(ecg));
        } else {
            EXPECT_EQ(leads, static_cast<int>(c.stored.size()));
            EXPECT_EQ(leftOut, c.leftOut);
            std::vector<std::vector<int>> expected;
            for (const std::string& code : c.stored)
                expected.push_back(LeadSamples(static_cast<size_t>(WilsonLeadIndex(code)), 4));
            EXPECT_EQ(ReadRaw(ecg), Frames(expected));
        }
        const std::string stamped = Stamp(c.text);
        const std::string fetched = CaseFetchStamp(doc, c.text);
        if (c.stampWhy.empty()) {
            EXPECT_EQ(stamped, "");
            EXPECT_EQ(fetched, "");
        } else {
            EXPECT_NE(stamped.find(c.stampWhy), std::string::npos) << stamped;
            EXPECT_NE(fetched.find(c.stampWhy), std::string::npos) << fetched;
        }
    }
}

} // namespace
