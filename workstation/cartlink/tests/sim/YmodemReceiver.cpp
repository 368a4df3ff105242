/*
 * Puts the protocol's YMODEM receiver on the simulated line: OnTick and OnReceive hand it time and
 * bytes and send what it wrote into `answer`. TakeBlock and AfterBlock override its hooks to bring
 * in the faults that m_options asks for.
 */
#include "workstation/cartlink/tests/sim/YmodemReceiver.h"

#include "cartproto/YmodemBlocks.h"

namespace cartsim {

namespace {

cartproto::YmodemReceiverOptions ReceiverOptions(const YmodemOptions& options)
{
    cartproto::YmodemReceiverOptions receiver;
    receiver.nakFirstEot = options.nakFirstEot;
    receiver.requestDelay = std::chrono::milliseconds(options.requestDelay_ms);
    // Without sendStatus, closingBytes keeps its default.
    if (options.sendStatus)
        receiver.closingBytes = {cartproto::ymodem::kStatusMarker, options.finalStatus};
    return receiver;
}

} // namespace

CYmodemReceiver::CYmodemReceiver(const YmodemOptions& options)
    : cartproto::YmodemReceiver(ReceiverOptions(options)), m_options(options)
{}

void CYmodemReceiver::OnTick(Clock::time_point now, CLineOut& out)
{
    Bytes answer;
    Tick(now, answer);
    out.Send(answer);
}

void CYmodemReceiver::OnReceive(const uint8_t* bytes, size_t count, int, CLineOut& out)
{
    Bytes answer;
    Feed(bytes, count, answer);
    out.Send(answer);
}

bool CYmodemReceiver::TakeBlock(int index)
{
    // With nakDataBlockOnce = 2, the first copy of block 2 is refused and sets m_nakedOnce, so its
    // repeat is taken; nakDataBlockAlways does not look at the flag.
    if (index == m_options.nakDataBlockAlways || (index == m_options.nakDataBlockOnce && !m_nakedOnce)) {
        m_nakedOnce = true;
        return false;
    }
    return true;
}

bool CYmodemReceiver::AfterBlock(int blocks, Bytes& out)
{
    using namespace cartproto::ymodem;
    // The checks run in order, so silence at a block count wins over an answer set for the same
    // count.
    if (blocks == m_options.silentAfterBlocks) {
        End(false); // gone quiet, as a cart that lost power
        return false;
    }
    if (m_options.unexpectedAfterBlocks != 0 && blocks == 1) {
        out.push_back(m_options.unexpectedAfterBlocks);
        End(true);
        return false;
    }
    if (blocks == m_options.cancelAfterBlocks) {
        out.insert(out.end(), {CAN, CAN, kStatusMarker, m_options.cancelStatus});
        End(true);
        return false;
    }
    return true;
}

} // namespace cartsim
