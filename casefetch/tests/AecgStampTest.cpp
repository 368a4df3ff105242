// CaseFetch's stamp reads a document by the same XML rules as the
// workstation's import: what XML or its namespaces forbid is refused
// naming it (the file left as it was), names are read by namespace, and
// attribute defaults the document type declares are applied.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "casefetch/AecgWriter.h"
#include "casefetch/tests/NamingHook.h"
#include "platform/WorkFileHold.h"
#include "platform/tests/WorkHolderProcess.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct StampFolder : ::testing::Test {
    fs::path folder;
    std::string path;
    void SetUp() override
    {
        char pattern[] = "/tmp/casefetch-stamp-XXXXXX";
        folder = ::mkdtemp(pattern);
        path = (folder / "case.xml").string();
    }
    void TearDown() override { fs::remove_all(folder); }

    void Write(const std::string& text) const { std::ofstream(path, std::ios::binary | std::ios::trunc) << text; }
    std::string Read() const
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
};

// A document as CaseFetch writes it, two leads; `root` is the root's start
// tag up to its end, `type` the xsi:type attribute's name.
std::string Document(const std::string& root = "<AnnotatedECG xmlns=\"urn:hl7-org:v3\" "
                                               "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"",
                     const std::string& prolog = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n",
                     const std::string& type = "xsi:type")
{
    std::string text = prolog + root + ">\n  <effectiveTime><low value=\"20240305140727.000\"/></effectiveTime>\n";
    text += "  <component><series><component><sequenceSet>\n";
    for (const char* lead : {"MDC_ECG_LEAD_I", "MDC_ECG_LEAD_II"})
        text += std::string("    <component><sequence><code code=\"") + lead + "\"/><value " + type +
                "=\"SLIST_PQ\"><origin value=\"0\" unit=\"uV\"/><scale value=\"1\" unit=\"uV\"/><digits>1 2 3 4"
                "</digits></value></sequence></component>\n";
    text += "  </sequenceSet></component></series></component>\n  <caseinformation/>\n</AnnotatedECG>\n";
    return text;
}

const std::string kHl7 = "<AnnotatedECG xmlns=\"urn:hl7-org:v3\"";
const std::string kXsi = " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";

TEST_F(StampFolder, WhatXmlOrItsNamespacesForbidIsRefusedNamingItAndTheFileKept)
{
    const struct Case {
        const char* what;
        std::string text;
        std::string why; // a part of the reason
    } cases[] = {
        {"encoding before version", Document(kHl7 + kXsi, "<?xml encoding=\"UTF-8\" version=\"1.0\"?>\n"),
         "not well-formed XML: XML declaration not well-formed on line 1"},
        {"standalone=\"maybe\"", Document(kHl7 + kXsi, "<?xml version=\"1.0\" standalone=\"maybe\"?>\n"),
         "not well-formed XML: XML declaration not well-formed"},
        {"<!DOCTYPEAnnotatedECG>", Document(kHl7 + kXsi, "<!DOCTYPEAnnotatedECG>\n"), "not well-formed XML"},
        {"an entity declared", Document(kHl7 + kXsi, "<!DOCTYPE AnnotatedECG [<!ENTITY e \"1\">]>\n"),
         "the document type declares the entity &e;"},
        {"xsi undeclared", Document(kHl7), "not namespace-well-formed XML: unbound prefix"},
        {"xsi bound to another namespace", Document(kHl7 + " xmlns:xsi=\"urn:other\""), "no lead sequence"},
        {"a root of another namespace", Document("<AnnotatedECG xmlns=\"urn:other\"" + kXsi),
         "its root element is <AnnotatedECG> of the namespace urn:other"},
        {"a rebound xml prefix", Document(kHl7 + kXsi + " xmlns:xml=\"urn:other\""),
         "not namespace-well-formed XML: reserved prefix (xml)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.text);
        std::string why;
        EXPECT_FALSE(casefetch::StampAecgCode(path, &why));
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
        EXPECT_EQ(Read(), c.text);
    }
}

// xsi under another prefix, and a type's unit given by the document
// type's default, are the same document: it is stamped, and the code it
// holds is the one it gives.
TEST_F(StampFolder, NamesAreReadByNamespaceAndDeclaredDefaultsApplied)
{
    const struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"xsi under the prefix s", Document(kHl7 + " xmlns:s=\"http://www.w3.org/2001/XMLSchema-instance\"",
                                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", "s:type")},
        {"the type a declared default",
         Document(kHl7 + kXsi, "<!DOCTYPE AnnotatedECG [<!ATTLIST value xsi:type CDATA \"SLIST_PQ\">]>\n",
                  "unit=\"\" x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.text);
        std::string why;
        std::string code;
        EXPECT_TRUE(casefetch::StampAecgCode(path, &why)) << why;
        EXPECT_TRUE(casefetch::ComputeAecgCode(path, code, &why)) << why;
        EXPECT_NE(Read().find("<uniquecode>" + code + "</uniquecode>"), std::string::npos);
    }
}

// The stamp's copies beside the document: "case.xml.tmp-XXXXXX".
std::vector<std::string> Copies(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("case.xml.tmp-", 0) == 0)
            names.push_back(entry.path().filename().string());
    return names;
}

// A stamp killed between naming its stamped copy and the rename left the
// whole copy beside the document, and no later stamp removed it. The next
// stamp removes it; the copy of a stamp still at work stays.
TEST_F(StampFolder, AKilledStampsCopyGoesWithTheNextStampAndALiveOnesStays)
{
    const std::string given = Document();
    Write(given);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        DieAfterNamingCalls(1); // its copy named, not yet renamed
        casefetch::StampAecgCode(path);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(Read(), given) << "the document as it was";
    const std::vector<std::string> left = Copies(folder);
    if (left.empty())
        GTEST_SKIP() << "this file system names a copy while it is written: its first naming is the rename";
    ASSERT_EQ(left.size(), 1u);
    // A stamp at work beside it holds its copy, as a writer does.
    const std::string working = (folder / "case.xml.tmp-W0rk1n").string();
    CWorkHolderProcess live;
    ASSERT_TRUE(live.Start([&] {
        const int fd = ::open(working.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        return fd >= 0 && (new CWorkFileHold)->HoldOpenWorkFile(fd);
    }));
    std::string why;
    ASSERT_TRUE(casefetch::StampAecgCode(path, &why)) << why;
    EXPECT_NE(Read().find("<uniquecode>"), std::string::npos);
    EXPECT_EQ(Copies(folder), std::vector<std::string> {"case.xml.tmp-W0rk1n"});
}

} // namespace
