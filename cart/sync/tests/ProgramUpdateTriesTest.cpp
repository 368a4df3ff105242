// A block of a program update that does not come is asked for again with
// 0x8E at most 9 times; the tenth failure ends the transfer without asking
// once more.
#include "cart/base/tests/CartFolder.h"
#include "cart/sync/ProgramUpdate.h"
#include "cartproto/SevenBit.h"
#include "cartproto/SyncCommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// A workstation that sends its one block only after `resends` requests
// for it (never, when negative).
class LateSender : public cartproto::IByteStream {
public:
    explicit LateSender(int resends) : m_resends(resends) {}
    int Read(uint8_t* buffer, int count) override
    {
        if (m_resends < 0 || Resends() < m_resends || m_sent)
            return 0;
        const uint8_t byte = 0x5A;
        const std::vector<uint8_t> block = cartproto::PackSevenBit(&byte, 1);
        const int n = std::min<int>(count, static_cast<int>(block.size()));
        std::copy(block.begin(), block.begin() + n, buffer);
        m_sent = true;
        return n;
    }
    int Write(const uint8_t* bytes, int count) override
    {
        m_written.insert(m_written.end(), bytes, bytes + count);
        return count;
    }
    int BytesWaiting() override { return 0; }
    bool Purge(bool, bool) override { return true; }
    int Resends() const
    {
        return static_cast<int>(std::count(m_written.begin(), m_written.end(), cartproto::sync::kResend));
    }

private:
    int m_resends;
    bool m_sent = false;
    std::vector<uint8_t> m_written;
};

TEST(ProgramUpdateTries, NineRequestsAgainAndTheTenthFailureEnds)
{
    CartFolder folder;
    struct Row {
        int delivered; // after this many requests; -1 never
        bool received;
        int resends;
    } rows[] = {{9, true, 9}, {-1, false, 9}, {0, true, 0}};
    for (const Row& r : rows) {
        LateSender link(r.delivered);
        const cartsync::UpdateResult result =
            cartsync::ReceiveProgramUpdate(link, 1, folder.Program("TAVROA_UPDATE"), folder.Program("install"), {}, 5);
        EXPECT_EQ(result.received, r.received) << r.delivered;
        EXPECT_EQ(link.Resends(), r.resends) << r.delivered;
    }
}

} // namespace
