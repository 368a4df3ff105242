// The memory an import takes. A document declaring a prime rate near
// 1 MHz made the rate conversion ask for a buffer of the two rates' least
// common multiple: a 1.27 MB document took 479 MB, a 12 MB one ended the
// import (and the workstation's automatic import on every pass) on an
// uncaught std::bad_alloc and left its stage folder behind. The conversion
// now holds only the source and the result, and an allocation that fails
// refuses the document with its reason and leaves nothing behind.
//
// The checks of memory run the import in a child process under an address
// space limit (RLIMIT_AS); the sanitizers reserve terabytes of address
// space, so under them the imports run without the limit, and the one
// check that needs the limit to fail is skipped.

#include "platform/AdoDatabase.h"
#include "platform/ProgramFolder.h"
#include "platform/tests/TempFolder.h"
#include "workstation/casestore/CaseTable.h"
#include "workstation/interchange/AecgCode.h"
#include "workstation/interchange/AecgDocument.h"
#include "workstation/interchange/CaseImport.h"
#include "workstation/interchange/SampleConversion.h"
#include "workstation/interchange/tests/InterchangeTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__)
#define CORVELLA_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVELLA_TEST_SANITIZED 1
#endif
#endif

namespace {

// The rate conversion of the Part, step by step with the raised recording
// held whole: the reference the bounded conversion must equal.
std::vector<int16_t> ReferenceConversion(const std::vector<int16_t>& samples, int targetRate, int sourceRate)
{
    long long a = sourceRate, b = targetRate;
    while (b != 0) {
        const long long r = a % b;
        a = b;
        b = r;
    }
    const long long lcm = static_cast<long long>(sourceRate) / a * targetRate;
    const long long up = lcm / sourceRate, down = lcm / targetRate;
    const long long frames = static_cast<long long>(samples.size());
    std::vector<int> raised;
    if (up == 1) {
        raised.assign(samples.begin(), samples.end());
    } else if (frames > 0) {
        // A recording of one frame is that frame, repeated.
        for (long long j = 0; j + 1 < frames; ++j) {
            const int s = samples[static_cast<size_t>(j)];
            const int d = samples[static_cast<size_t>(j + 1)] - s;
            raised.push_back(s);
            for (long long m = 1; m < up; ++m)
                raised.push_back(static_cast<int>(s + d * m / up));
        }
        for (long long m = 0; m < up; ++m)
            raised.push_back(samples.back());
    }
    std::vector<int16_t> out;
    for (size_t first = 0; first < raised.size(); first += static_cast<size_t>(down)) {
        const size_t last = std::min(raised.size(), first + static_cast<size_t>(down)) - 1;
        const int hi = std::max(raised[first], raised[last]);
        const int lo = std::min(raised[first], raised[last]);
        int max = raised[first], min = raised[first];
        long long sum = 0;
        for (size_t k = first; k <= last; ++k) {
            max = std::max(max, raised[k]);
            min = std::min(min, raised[k]);
            sum += raised[k];
        }
        const long long n = static_cast<long long>(last - first + 1);
        out.push_back(static_cast<int16_t>(max == hi && min == lo  ? raised[last]
                                           : max > hi && min == lo ? max
                                           : max == hi && min < lo ? min
                                                                   : sum / n));
    }
    return out;
}

// Samples that swing over the whole 16-bit range now and then.
std::vector<int16_t> Wandering(size_t count, unsigned seed)
{
    std::vector<int16_t> samples(count);
    unsigned state = seed;
    int value = 0;
    for (int16_t& s : samples) {
        state = state * 1103515245u + 12345u;
        const int step = static_cast<int>((state >> 16) % 2001) - 1000;
        value = (state >> 8) % 97 == 0 ? ((state >> 4) % 2 ? 32767 : -32768) : std::clamp(value + step, -32768, 32767);
        s = static_cast<int16_t>(value);
    }
    return samples;
}

TEST(BoundedConversion, EqualsTheRaisedAndLoweredRecordingAtAnyRates)
{
    struct Rates {
        int source, target;
        size_t frames;
    };
    const Rates cases[] = {
        {999983, 1000, 3000}, {1000, 999983, 4}, {44100, 1000, 5000}, {1000, 999, 5000}, {1001, 1000, 4000},
        {600, 1000, 900},     {250, 1000, 700},  {2000, 1000, 800},   {7, 1000, 30},     {3, 1000, 2},
        {1, 1000, 1},         {500, 1000, 1},    {1000, 1000, 50},    {1000, 7, 3000},   {999983, 999979, 5},
    };
    constexpr int kChannels = 3;
    for (const Rates& rates : cases) {
        SCOPED_TRACE(std::to_string(rates.source) + " to " + std::to_string(rates.target));
        std::vector<std::vector<int16_t>> channels;
        std::vector<int16_t> interleaved(rates.frames * kChannels);
        for (int c = 0; c < kChannels; ++c) {
            channels.push_back(Wandering(rates.frames, 17u + static_cast<unsigned>(c) * 31u + rates.frames));
            for (size_t k = 0; k < rates.frames; ++k)
                interleaved[k * kChannels + c] = channels.back()[k];
        }
        const std::vector<int16_t> out = ConvertSamples(interleaved, 0, 0, rates.target, rates.source, 1, 1, kChannels);
        for (int c = 0; c < kChannels; ++c) {
            const std::vector<int16_t> expected = ReferenceConversion(channels[c], rates.target, rates.source);
            ASSERT_EQ(out.size(), expected.size() * kChannels);
            EXPECT_EQ(ConvertedFrameCount(rates.frames, rates.source, rates.target), expected.size());
            size_t wrong = 0;
            for (size_t k = 0; k < expected.size(); ++k)
                if (out[k * kChannels + c] != expected[k] && wrong++ < 3)
                    ADD_FAILURE() << "channel " << c << " frame " << k << ": " << out[k * kChannels + c] << " for "
                                  << expected[k];
        }
    }
}

// Twelve leads of `frames` digits each; `increment` seconds a sample.
std::string TwelveLeadDocument(size_t frames, const std::string& increment)
{
    std::string digits;
    digits.reserve(frames * 3);
    for (size_t k = 0; k < frames; ++k)
        digits += std::to_string(k % 50) + " ";
    std::vector<std::pair<std::string, std::string>> leads;
    for (const std::string& code : TwelveLeadCodes())
        leads.emplace_back(code, digits);
    return MiniAecg(leads, increment);
}

struct MemoryTest : ::testing::Test {
    TempFolder temp;
    std::string programDir = temp.Path() + "/prog/";
    std::string source = temp.Path() + "/src";

    void SetUp() override
    {
        fs::create_directories(programDir);
        fs::create_directories(source);
        CADODatabase db;
        ASSERT_TRUE(OpenCaseDatabase(db, programDir));
    }

    void WriteStamped(const std::string& path, const std::string& document)
    {
        WriteText(path, document);
        std::string why;
        ASSERT_EQ(StampAecgFile(path, kDefaultAecgCodeKey, kMaxAecgDocumentBytes, &why), 1) << why;
    }

    // Stage folders ("~import--...") and cases left in the program folder.
    std::vector<std::string> Archive() const
    {
        std::vector<std::string> names;
        if (fs::exists(programDir + "Archive"))
            for (const auto& entry : fs::directory_iterator(programDir + "Archive"))
                names.push_back(entry.path().filename().string());
        return names;
    }
};

// Runs `child` in the death test's child process, its address space
// allowed to grow by `bytes` from there (memory the process freed before
// may be had again on top); its result is the exit status.
[[noreturn]] void RunBounded(size_t bytes, const std::function<int()>& child)
{
#ifndef CORVELLA_TEST_SANITIZED
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + bytes;
    const rlimit bound {limit, limit};
    if (pages == 0 || setrlimit(RLIMIT_AS, &bound) != 0)
        _exit(90);
#else
    (void)bytes;
#endif
    _exit(child());
}

// 200 s of twelve leads (2.4 million samples, a document of some 8 MB)
// declaring 999,983 samples a second: the common multiple with 1000 is
// 999,983,000, and the old conversion asked for 4.8 GB. Within 512 MB more
// than the test process holds it comes in, to 201 frames at 1000 a second.
TEST_F(MemoryTest, APrimeRateNearOneMegahertzComesInWithinTheSamplesMemory)
{
    const std::string file = source + "/prime.aECG";
    ASSERT_NO_FATAL_FAILURE(WriteStamped(file, TwelveLeadDocument(200000, "0.000001000017")));
    const auto import = [&] {
        std::string caseId, reason;
        if (!ImportSingleAecgFile(file, programDir, caseId, reason)) {
            std::fprintf(stderr, "refused: %s\n", reason.c_str());
            return 1;
        }
        return ReadRaw(programDir + "Archive/" + caseId + "/ecg.kdx").size() == 12u * 201u ? 0 : 2;
    };
    EXPECT_EXIT(RunBounded(size_t {512} << 20, import), ::testing::ExitedWithCode(0), "");
}

// The workstation's automatic import reads the same documents: its pass
// takes the document in, and aecg_case does, each under the same bound.
TEST_F(MemoryTest, TheAutomaticImportAndTheToolTakeThePrimeRateToo)
{
    const std::string file = source + "/prime.aECG";
    ASSERT_NO_FATAL_FAILURE(WriteStamped(file, TwelveLeadDocument(200000, "0.000001000017")));
    const std::string other = temp.Path() + "/prime.aECG";
    ASSERT_NO_FATAL_FAILURE(WriteStamped(other, TwelveLeadDocument(200001, "0.000001000017")));
    const auto pass = [&] {
        ImportSettings settings;
        settings.localPath = source;
        return CCaseImporter(programDir, settings).RunPass().imported == 1 ? 0 : 1;
    };
    EXPECT_EXIT(RunBounded(size_t {512} << 20, pass), ::testing::ExitedWithCode(0), "");
    // The shell and the tool inherit the bound.
    const auto tool = [&] {
        const int status = std::system(
            (std::string(AECG_CASE_PATH) + " import '" + other + "' '" + programDir + "' >/dev/null").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
    };
    EXPECT_EXIT(RunBounded(size_t {512} << 20, tool), ::testing::ExitedWithCode(0), "");
    std::vector<std::string> cases = Archive();
    std::sort(cases.begin(), cases.end());
    EXPECT_EQ(cases, (std::vector<std::string> {"0000001", "0000002"}));
}

// 200,000 frames of twelve leads at 10 samples a second (a document of
// some 7 MB) convert to 20 million frames, 480 MB. With 64 MB to spare the
// document is read and the conversion's memory cannot be had: the import
// refuses the document saying so, and leaves no stage folder behind; the
// automatic import's pass survives it the same way.
TEST_F(MemoryTest, MemoryThatCannotBeHadRefusesTheDocumentAndLeavesNothing)
{
#ifdef CORVELLA_TEST_SANITIZED
    GTEST_SKIP() << "an address space limit and the sanitizers do not mix";
#endif
    const std::string file = source + "/slow.aECG";
    ASSERT_NO_FATAL_FAILURE(WriteStamped(file, TwelveLeadDocument(200000, "0.1")));
    const auto import = [&] {
        std::string caseId, reason;
        if (ImportSingleAecgFile(file, programDir, caseId, reason))
            return 1;
        std::fprintf(stderr, "%s\n", reason.c_str());
        return reason == "there is not enough memory to import the file" ? 0 : 2;
    };
    EXPECT_EXIT(RunBounded(size_t {64} << 20, import), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(Archive(), std::vector<std::string>()) << "no stage folder, no case";
    const auto pass = [&] {
        ImportSettings settings;
        settings.localPath = source;
        const ImportPassResult result = CCaseImporter(programDir, settings).RunPass();
        return result.failed == 1 && result.setAside.size() == 1 && result.setAside[0].fault == ImportFault::NoMemory
                   ? 0
                   : 1;
    };
    EXPECT_EXIT(RunBounded(size_t {64} << 20, pass), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(Archive(), std::vector<std::string>()) << "no stage folder, no case";
    EXPECT_TRUE(fs::exists(source + "/failed")) << "set aside with its reason";
}

// A rate far below the workstation's multiplies the samples: 1 sample a
// second makes each sample a thousand. Such a document whose converted
// recording would pass a case's sample-file limit is refused naming its
// rate, before any of that memory is asked for.
TEST_F(MemoryTest, ARateThatWouldMakeTheRecordingTooLargeIsRefusedByName)
{
    const std::string file = source + "/one-hertz.aECG";
    // 30,000 s at 1 a second: 30 million frames of 12 leads, 720 MB.
    ASSERT_NO_FATAL_FAILURE(WriteStamped(file, TwelveLeadDocument(30000, "1")));
    std::string caseId, reason;
    EXPECT_FALSE(ImportSingleAecgFile(file, programDir, caseId, reason));
    EXPECT_NE(reason.find("at 1 samples per second its 30000 samples a lead would become 30000000 at 1000"),
              std::string::npos)
        << reason;
    EXPECT_EQ(Archive(), std::vector<std::string>());
}

// An attribute default the document type declares was copied into every
// element of its name: 20,000 "<z/>" under a default of 300,000 bytes (a
// document of 1 MB) asked for 6 GB and 30 s, as the HL7 example asked
// 1.5 GB under a 3 MB default on "component". Defaults may add no more
// than the document holds: each is refused within the memory of its text,
// naming the attribute and the element; the stamp and the import alike.
TEST_F(MemoryTest, DefaultsThatMultiplyTheTextAreRefusedWithinItsMemory)
{
    const std::string z =
        "<!DOCTYPE AnnotatedECG [\n<!ATTLIST z junk CDATA \"" + std::string(300000, 'x') + "\">\n]>\n";
    std::string many;
    for (int k = 0; k < 20000; ++k)
        many += "<z/>";
    const std::string twelve = TwelveLeadDocument(10, "0.001");
    std::string zs = z + twelve.substr(twelve.find("<AnnotatedECG"));
    zs.insert(zs.find("<id "), many + "\n");
    const std::string component =
        "<!DOCTYPE AnnotatedECG [\n<!ATTLIST component junk CDATA \"" + std::string(3 << 20, 'x') + "\">\n]>\n";
    const std::string components = component + twelve.substr(twelve.find("<AnnotatedECG"));
    const struct Case {
        const char* what;
        std::string text;
        std::string said;
    } cases[] = {
        {"20,000 elements under a 300,000-byte default", zs,
         "(the default of junk, 300000 bytes, given to the element <z> on line"},
        {"every component under a 3 MB default", components,
         "(the default of junk, 3145728 bytes, given to the element "
         "<component> on line"},
    };
    const std::string file = source + "/defaults.aECG";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(file, c.text);
        const auto read = [&] {
            CAecgDocument document;
            document.Load(file);
            std::string why;
            const bool stamped = StampAecgFile(file, kDefaultAecgCodeKey, kMaxAecgDocumentBytes, &why) == 1;
            std::fprintf(stderr, "%s\n%s\n", document.Problem().c_str(), why.c_str());
            const std::string words = "the attribute defaults its document type declares would add more than ";
            return !document.IsLoaded() && document.Fault() == XmlFault::Unsupported &&
                           document.Problem().starts_with(words) &&
                           document.Problem().find(c.said) != std::string::npos && !stamped && why == document.Problem()
                       ? 0
                       : 1;
        };
        EXPECT_EXIT(RunBounded(size_t {160} << 20, read), ::testing::ExitedWithCode(0), "");
        EXPECT_EQ(ReadText(file), c.text) << "the file as it was";
    }
}

// A document of nothing but start tags (48 MB of "<a>") fails the parser at
// its depth limit. Telling where it ends early kept a list of every element
// left open, 16 million of them and some 400 MB, so under a bound it came
// out as memory that could not be had, and without one that memory went to
// it. It is refused as too deep within the memory of its text.
TEST_F(MemoryTest, ADocumentOfOnlyStartTagsIsRefusedWithinItsTextsMemory)
{
    const std::string file = source + "/deep.aECG";
    std::string text;
    text.reserve(size_t {48} << 20);
    while (text.size() + 3 <= text.capacity())
        text += "<a>";
    WriteText(file, text);
    std::string().swap(text);
    const auto load = [&] {
        CAecgDocument document;
        document.Load(file);
        std::fprintf(stderr, "%s\n", document.Problem().c_str());
        return !document.IsLoaded() && document.Fault() == XmlFault::TooDeep &&
                       document.Problem().find("its elements nest deeper than") != std::string::npos
                   ? 0
                   : 1;
    };
    EXPECT_EXIT(RunBounded(size_t {256} << 20, load), ::testing::ExitedWithCode(0), "");
}

} // namespace
