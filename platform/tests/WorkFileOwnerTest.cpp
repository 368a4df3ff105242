#include "platform/WorkFileOwner.h"
#include "platform/tests/EndedProcess.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// The same id with its last digit changed: another machine or boot.
std::string Other(std::string id)
{
    id.back() = id.back() == '0' ? '1' : '0';
    return id;
}

} // namespace

TEST(WorkFileOwner, TagsReadBackAndOthersAreRefused)
{
    const WorkFileOwner self = ThisWorkFileOwner();
    EXPECT_EQ(self.pid, static_cast<long>(getpid()));
    WorkFileOwner read;
    ASSERT_TRUE(ParseWorkFileOwner(FormatWorkFileOwner(self), read));
    EXPECT_EQ(read.machine, self.machine);
    EXPECT_EQ(read.boot, self.boot);
    EXPECT_EQ(read.pid, self.pid);

    ASSERT_TRUE(ParseWorkFileOwner("0a1b2c3d.deadbeef.4242", read));
    EXPECT_EQ(read.machine, "0a1b2c3d");
    EXPECT_EQ(read.boot, "deadbeef");
    EXPECT_EQ(read.pid, 4242);
    for (const char* bad : {"", "0a1b2c3d.deadbeef.", "0a1b2c3d.deadbeef.0", "0a1b2c3d.deadbeef.042",
                            "0a1b2c3d.deadbeef.12a", "0a1b2c3d.deadbeef.2147483648", "0A1B2C3D.deadbeef.42",
                            "0a1b2c3.deadbeef.42", "0a1b2c3d-deadbeef-42", "0a1b2c3d.deadbeef.42.7"})
        EXPECT_FALSE(ParseWorkFileOwner(bad, read)) << bad;
}

// Only a writer proven gone lets its files be taken: a live process (this
// one) or another machine's keeps them, an ended one or an earlier boot's
// does not.
TEST(WorkFileOwner, OnlyAProvenEndIsGone)
{
    const WorkFileOwner self = ThisWorkFileOwner();
    ASSERT_NE(self.machine, "00000000") << "this machine has no id to test with";

    WorkFileOwner ended = self;
    ended.pid = EndedProcessId();
    WorkFileOwner otherMachine = ended;
    otherMachine.machine = Other(self.machine);
    WorkFileOwner unknownMachine = ended;
    unknownMachine.machine = "00000000";
    WorkFileOwner earlierBoot = self; // its id is in use now, by this process
    earlierBoot.boot = Other(self.boot);
    WorkFileOwner unknownBoot = ended;
    unknownBoot.boot = "00000000";
    WorkFileOwner unknownBootLive = self;
    unknownBootLive.boot = "00000000";

    const struct {
        const char* what;
        WorkFileOwner owner;
        bool gone;
    } cases[] = {
        {"this process", self, false},
        {"an ended process", ended, true},
        {"another machine", otherMachine, false},
        {"an unknown machine", unknownMachine, false},
        {"an earlier boot", earlierBoot, self.boot != "00000000"},
        {"an ended process of an unknown boot", unknownBoot, true},
        {"a live process of an unknown boot", unknownBootLive, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsWorkFileOwnerGone(c.owner), c.gone) << c.what;
}
