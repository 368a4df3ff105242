// Our own single-layer, single-plane JBIG (T.85) encoder. Printed pages are
// mostly white: a run of white dots whose whole template is white is coded in
// one step per renormalisation of the arithmetic coder instead of one step a
// dot, which is where the time of a page went.
//
// Rules the stream keeps (a printer's decoder reads nothing else):
// 1. The bytes are those JBIG-KIT's row encoder writes for the same size,
//    options, L0 and MX; the tests hold both side by side.
// 2. Probability states live on from stripe to stripe; only the coder's
//    registers restart at a stripe.
// 3. Every 0xFF the coder writes is followed by a stuffed 0x00; a stripe
//    ends with the coder's flush and ESC SDNORM.
// 4. The adaptive template's column is chosen from the dots of the first
//    rows of a stripe and moves, by an ATMOVE at the start of the next
//    stripe, only where the counts favour it clearly.
#include "cart/printer/JbigLineEncoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

// Probability estimation of the arithmetic coder: the LPS interval of each
// state, the state after an MPS, and after an LPS (bit 7: the MPS sense
// flips).
constexpr uint16_t kLpsSize[113] = {
    0x5a1d, 0x2586, 0x1114, 0x080b, 0x03d8, 0x01da, 0x00e5, 0x006f, 0x0036, 0x001a, 0x000d, 0x0006, 0x0003,
    0x0001, 0x5a7f, 0x3f25, 0x2cf2, 0x207c, 0x17b9, 0x1182, 0x0cef, 0x09a1, 0x072f, 0x055c, 0x0406, 0x0303,
    0x0240, 0x01b1, 0x0144, 0x00f5, 0x00b7, 0x008a, 0x0068, 0x004e, 0x003b, 0x002c, 0x5ae1, 0x484c, 0x3a0d,
    0x2ef1, 0x261f, 0x1f33, 0x19a8, 0x1518, 0x1177, 0x0e74, 0x0bfb, 0x09f8, 0x0861, 0x0706, 0x05cd, 0x04de,
    0x040f, 0x0363, 0x02d4, 0x025c, 0x01f8, 0x01a4, 0x0160, 0x0125, 0x00f6, 0x00cb, 0x00ab, 0x008f, 0x5b12,
    0x4d04, 0x412c, 0x37d8, 0x2fe8, 0x293c, 0x2379, 0x1edf, 0x1aa9, 0x174e, 0x1424, 0x119c, 0x0f6b, 0x0d51,
    0x0bb6, 0x0a40, 0x5832, 0x4d1c, 0x438e, 0x3bdd, 0x34ee, 0x2eae, 0x299a, 0x2516, 0x5570, 0x4ca9, 0x44d9,
    0x3e22, 0x3824, 0x32b4, 0x2e17, 0x56a8, 0x4f46, 0x47e5, 0x41cf, 0x3c3d, 0x375e, 0x5231, 0x4c0f, 0x4639,
    0x415e, 0x5627, 0x50e7, 0x4b85, 0x5597, 0x504f, 0x5a10, 0x5522, 0x59eb};
constexpr uint8_t kNextAfterMps[113] = {
    1,  2,  3,  4,  5,  6,  7,  8,   9,  10,  11,  12,  13, 13,  15,  16,  17,  18,  19,  20,  21, 22, 23,
    24, 25, 26, 27, 28, 29, 30, 31,  32, 33,  34,  35,  9,  37,  38,  39,  40,  41,  42,  43,  44, 45, 46,
    47, 48, 49, 50, 51, 52, 53, 54,  55, 56,  57,  58,  59, 60,  61,  62,  63,  32,  65,  66,  67, 68, 69,
    70, 71, 72, 73, 74, 75, 76, 77,  78, 79,  48,  81,  82, 83,  84,  85,  86,  87,  71,  89,  90, 91, 92,
    93, 94, 86, 96, 97, 98, 99, 100, 93, 102, 103, 104, 99, 106, 107, 103, 109, 107, 111, 109, 111};
constexpr uint8_t kNextAfterLps[113] = {
    129, 14, 16, 18,  20,  23,  25,  28,  30, 33,  35,  9,   10,  12,  143, 36,  38,  39,  40,  42,  43, 45, 46,
    48,  49, 51, 52,  54,  56,  57,  59,  60, 62,  63,  32,  33,  165, 64,  65,  67,  68,  69,  70,  72, 73, 74,
    75,  77, 78, 79,  48,  50,  50,  51,  52, 53,  54,  55,  56,  57,  58,  59,  61,  61,  193, 80,  81, 82, 83,
    84,  86, 87, 87,  72,  72,  74,  74,  75, 77,  77,  208, 88,  89,  90,  91,  92,  93,  86,  216, 95, 96, 97,
    99,  99, 93, 223, 101, 102, 103, 104, 99, 105, 106, 107, 103, 233, 108, 109, 110, 111, 238, 112, 240};

constexpr uint8_t kMarkerEscape = 0xFF;
constexpr uint8_t kMarkerStuff = 0x00;
constexpr uint8_t kMarkerEndOfStripe = 0x02; // SDNORM
constexpr uint8_t kMarkerAtMove = 0x06;

constexpr int kOptionTwoLineTemplate = 0x40;
constexpr int kOptionTypicalPrediction = 0x08;
// The contexts that code whether a row repeats the one above.
constexpr unsigned kTwoLineRepeatContext = 0x195;
constexpr unsigned kThreeLineRepeatContext = 0x0E5;

constexpr unsigned long kDefaultStripeRows = 128;
constexpr int kDefaultMaxAtColumn = 127;
// White bytes either side of a row: the adaptive pixel reaches 127 dots left,
// the template 2 dots right.
constexpr size_t kGuardBytes = 16;
constexpr size_t kFlushBytes = 65536;

// Dot x of a row (x may lie in the guard), 1 = black.
inline unsigned Dot(const uint8_t* row, long x)
{
    return (row[x >> 3] >> (7 - (x & 7))) & 1u;
}

// True when the count dots left of byte boundary `byte` are all white.
bool WhiteBefore(const uint8_t* row, size_t byte, unsigned count)
{
    const uint8_t* p = row + byte;
    for (; count >= 8; count -= 8) {
        if (*--p)
            return false;
    }
    return count == 0 || (*--p & ((1u << count) - 1)) == 0;
}

inline uint64_t Load64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The arithmetic coder with its probability states; the bytes go to out.
class ArithmeticCoder {
public:
    explicit ArithmeticCoder(std::vector<uint8_t>& out) : m_out(out) {}

    void Restart()
    {
        m_c = 0;
        m_a = 0x10000;
        m_pendingFF = 0;
        m_shiftsToByte = 11;
        m_held = -1;
    }

    // The common case, a more probable dot that leaves A large enough, stays
    // inline; the rest goes to EncodeRenormalising.
    __attribute__((always_inline)) void Encode(unsigned context, unsigned dot)
    {
        const uint8_t state = m_states[context];
        const unsigned long a = m_a - kLpsSize[state & 0x7F];
        if (!(((dot << 7) ^ state) & 0x80) && (a & 0xFFFF8000UL)) {
            m_a = a;
            return;
        }
        EncodeRenormalising(context, dot);
    }

    // count white dots in the all-white context: while the white dot is the
    // more probable one, each dot only narrows A until A needs renormalising,
    // so those dots go in one subtraction.
    void EncodeWhiteRun(unsigned long count)
    {
        while (count > 0) {
            const uint8_t state = m_states[0];
            if (state & 0x80) {
                Encode(0, 0);
                --count;
                continue;
            }
            const unsigned long lps = kLpsSize[state & 0x7F];
            const unsigned long quiet = std::min(count, (m_a - 0x8000) / lps);
            m_a -= quiet * lps;
            count -= quiet;
            if (count > 0) {
                Encode(0, 0);
                --count;
            }
        }
    }

    void Flush()
    {
        const unsigned long top = (m_a - 1 + m_c) & 0xFFFF0000UL;
        m_c = top < m_c ? top + 0x8000 : top;
        m_c <<= m_shiftsToByte;
        if (m_c & 0xF8000000UL) {
            if (m_held >= 0)
                Put(static_cast<uint8_t>(m_held + 1));
            if (m_c & 0x7FFF800UL) {
                for (; m_pendingFF; --m_pendingFF)
                    m_out.push_back(0x00);
            }
        } else {
            if (m_held >= 0)
                Put(static_cast<uint8_t>(m_held));
            for (; m_pendingFF; --m_pendingFF)
                Put(0xFF);
        }
        if (m_c & 0x7FFF800UL) {
            Put(static_cast<uint8_t>(m_c >> 19));
            if (m_c & 0x7F800UL)
                Put(static_cast<uint8_t>(m_c >> 11));
        }
    }

private:
    __attribute__((noinline)) void EncodeRenormalising(unsigned context, unsigned dot)
    {
        uint8_t& state = m_states[context];
        const unsigned index = state & 0x7F;
        const unsigned lps = kLpsSize[index];
        m_a -= lps;
        if (((dot << 7) ^ state) & 0x80) {
            if (m_a >= lps) {
                m_c += m_a;
                m_a = lps;
            }
            state = static_cast<uint8_t>((state & 0x80) ^ kNextAfterLps[index]);
        } else {
            if (m_a < lps) {
                m_c += m_a;
                m_a = lps;
            }
            state = static_cast<uint8_t>((state & 0x80) | kNextAfterMps[index]);
        }
        Renormalise();
    }

    void Put(uint8_t byte)
    {
        m_out.push_back(byte);
        if (byte == kMarkerEscape)
            m_out.push_back(kMarkerStuff);
    }

    void Renormalise()
    {
        do {
            m_a <<= 1;
            m_c <<= 1;
            if (--m_shiftsToByte == 0)
                ByteOut();
        } while (m_a < 0x8000);
    }

    // A byte may still grow by a carry: it is held, and 0xFF bytes after it
    // only counted, until a later byte shows no carry can reach them.
    void ByteOut()
    {
        const unsigned long next = m_c >> 19;
        if (next & 0xFFFFFF00UL) {
            if (m_held >= 0)
                Put(static_cast<uint8_t>(m_held + 1));
            for (; m_pendingFF; --m_pendingFF)
                m_out.push_back(0x00);
            m_held = static_cast<int>(next & 0xFF);
        } else if (next == 0xFF) {
            ++m_pendingFF;
        } else {
            if (m_held >= 0)
                Put(static_cast<uint8_t>(m_held));
            for (; m_pendingFF; --m_pendingFF)
                Put(0xFF);
            m_held = static_cast<int>(next);
        }
        m_c &= 0x7FFFFUL;
        m_shiftsToByte = 8;
    }

    std::vector<uint8_t>& m_out;
    uint8_t m_states[4096] = {};
    unsigned long m_c = 0;
    unsigned long m_a = 0x10000;
    unsigned long m_pendingFF = 0;
    int m_shiftsToByte = 11;
    int m_held = -1;
};

// Counts, over the first rows of a stripe, how often each candidate column
// of the adaptive pixel agrees with the dot coded.
struct AtCounts {
    unsigned long all = 0;
    unsigned long agree[128] = {};
};

class RowEncoder {
public:
    RowEncoder(unsigned long width, unsigned long height, int options, unsigned long l0, int mx,
               std::vector<uint8_t>& out)
        : m_width(width), m_height(height), m_twoLine(options & kOptionTwoLineTemplate),
          m_typicalPrediction(options & kOptionTypicalPrediction), m_l0(l0 > 0 ? l0 : kDefaultStripeRows),
          m_mx(mx >= 0 && mx < 128 ? static_cast<unsigned>(mx) : kDefaultMaxAtColumn), m_out(out), m_coder(out)
    {}

    unsigned MaxAtColumn() const { return m_mx; }

    // row, above and aboveAbove point at the first byte of rows with guard
    // bytes either side; rows above the page are white.
    void EncodeRow(const uint8_t* row, const uint8_t* above, const uint8_t* aboveAbove)
    {
        if (m_rowInStripe == 0)
            StartStripe();
        const size_t rowBytes = (m_width + 7) / 8;
        bool repeats = false;
        if (m_typicalPrediction) {
            repeats = std::memcmp(row, above, rowBytes) == 0;
            m_coder.Encode(m_twoLine ? kTwoLineRepeatContext : kThreeLineRepeatContext, repeats == m_lastRepeated);
            m_lastRepeated = repeats;
        }
        if (!repeats) {
            const bool counting = m_newTx == -1;
            if (m_twoLine)
                counting ? CodeDots<true, true>(row, above, aboveAbove) : CodeDots<true, false>(row, above, aboveAbove);
            else
                counting ? CodeDots<false, true>(row, above, aboveAbove)
                         : CodeDots<false, false>(row, above, aboveAbove);
        }
        ++m_rowInStripe;
        ++m_row;
        if (m_rowInStripe == m_l0 || m_row == m_height) {
            m_coder.Flush();
            m_out.push_back(kMarkerEscape);
            m_out.push_back(kMarkerEndOfStripe);
            m_rowInStripe = 0;
        }
        if (m_newTx == -1 && m_counts.all > 2048)
            ChooseAtColumn();
    }

private:
    void StartStripe()
    {
        if (m_newTx != -1 && m_newTx != m_tx) {
            m_tx = m_newTx;
            const uint8_t move[8] = {kMarkerEscape, kMarkerAtMove, 0, 0, 0, 0, static_cast<uint8_t>(m_tx), 0};
            m_out.insert(m_out.end(), move, move + sizeof move);
        }
        if (m_mx == 0) {
            m_newTx = 0;
        } else {
            m_counts = AtCounts {};
            m_newTx = -1;
        }
        m_coder.Restart();
    }

    // The move is taken only when the best column predicts clearly better
    // than the current one and than the default.
    void ChooseAtColumn()
    {
        const AtCounts& c = m_counts;
        unsigned long low = 0xFFFFFFFFUL;
        unsigned long high = 0;
        unsigned best = 0;
        for (unsigned t = m_twoLine ? 5 : 3; t <= m_mx; ++t) {
            high = std::max(high, c.agree[t]);
            low = std::min(low, c.agree[t]);
            if (c.agree[t] > c.agree[best])
                best = t;
        }
        const unsigned long lowWithDefault = std::min(c.agree[0], low);
        const unsigned long highWithDefault = std::max(c.agree[0], high);
        const unsigned long current = c.agree[m_tx];
        const unsigned long all = c.all;
        if (all - high < (all >> 3) && high - current > all - high && high - current > (all >> 4) &&
            high - (all - current) > all - high && high - (all - current) > (all >> 4) && high - low > (all >> 2) &&
            (m_tx || highWithDefault - lowWithDefault > (all >> 3)))
            m_newTx = static_cast<int>(best);
        else
            m_newTx = m_tx;
    }

    // The dots of one row. h1, h2, h3 hold the row, the row above and the one
    // above that around the dot coded: bit 8 of h1 is the dot, bit 16 of h2
    // and h3 the dots straight above it, lower bits lie to the right.
    template <bool kTwoLine, bool kCounting>
    void CodeDots(const uint8_t* row, const uint8_t* above, const uint8_t* aboveAbove)
    {
        const size_t rowBytes = (m_width + 7) / 8;
        const long tx = m_tx;
        // Dots left of a byte that the template reads for its first dot.
        const unsigned rowReach = std::max<unsigned>(kTwoLine ? 4 : 2, static_cast<unsigned>(tx));
        const unsigned aboveReach = kTwoLine ? 3 : 2;
        unsigned long x = 0;
        for (size_t b = 0; b < rowBytes;) {
            if (!kCounting && (row[b] | above[b] | (kTwoLine ? 0 : aboveAbove[b])) == 0 &&
                WhiteBefore(row, b, rowReach) && WhiteBefore(above, b, aboveReach) &&
                (kTwoLine || WhiteBefore(aboveAbove, b, 1))) {
                size_t end = b + 1;
                while (end + 8 <= rowBytes &&
                       (Load64(row + end) | Load64(above + end) | (kTwoLine ? 0 : Load64(aboveAbove + end))) == 0)
                    end += 8;
                while (end < rowBytes && (row[end] | above[end] | (kTwoLine ? 0 : aboveAbove[end])) == 0)
                    ++end;
                // The last byte's dots see two dots to the right in the row
                // above and one in the row above that.
                if ((above[end] & 0xC0) | (kTwoLine ? 0 : aboveAbove[end] & 0x80))
                    --end;
                if (end > b) {
                    const unsigned long stop = std::min<unsigned long>(8 * end, m_width);
                    m_coder.EncodeWhiteRun(stop - x);
                    x = stop;
                    b = end;
                    continue;
                }
            }
            // The bytes around b, the guard bytes left of the row included.
            const uint8_t* r = row + b;
            const uint8_t* a = above + b;
            const uint8_t* aa = aboveAbove + b;
            unsigned long h1 = static_cast<unsigned long>(r[-2]) << 16 | static_cast<unsigned long>(r[-1]) << 8 | r[0];
            unsigned long h2 = static_cast<unsigned long>(a[-1]) << 16 | static_cast<unsigned long>(a[0]) << 8 | a[1];
            unsigned long h3 =
                kTwoLine ? 0
                         : static_cast<unsigned long>(aa[-1]) << 16 | static_cast<unsigned long>(aa[0]) << 8 | aa[1];
            const unsigned long byteEnd = std::min<unsigned long>(x + 8, m_width);
            for (; x < byteEnd; ++x) {
                h1 <<= 1;
                h2 <<= 1;
                h3 <<= 1;
                unsigned context;
                if (kTwoLine) {
                    context = tx ? ((h2 >> 10) & 0x3E0) | Dot(row, static_cast<long>(x) - tx) << 4 | ((h1 >> 9) & 0x00F)
                                 : ((h2 >> 10) & 0x3F0) | ((h1 >> 9) & 0x00F);
                } else {
                    context = tx ? ((h3 >> 8) & 0x380) | ((h2 >> 12) & 0x078) |
                                       Dot(row, static_cast<long>(x) - tx) << 2 | ((h1 >> 9) & 0x003)
                                 : ((h3 >> 8) & 0x380) | ((h2 >> 12) & 0x07C) | ((h1 >> 9) & 0x003);
                }
                const unsigned dot = (h1 >> 8) & 1;
                m_coder.Encode(context, dot);
                if (kCounting && x >= m_mx && x < m_width - 2) {
                    m_counts.agree[0] += Dot(above, static_cast<long>(x) + 2) == dot;
                    for (unsigned t = kTwoLine ? 5 : 3; t <= m_mx; ++t)
                        m_counts.agree[t] += Dot(row, static_cast<long>(x - t)) == dot;
                    ++m_counts.all;
                }
            }
            ++b;
        }
    }

    const unsigned long m_width;
    const unsigned long m_height;
    const bool m_twoLine;
    const bool m_typicalPrediction;
    const unsigned long m_l0;
    const unsigned m_mx;
    std::vector<uint8_t>& m_out;
    ArithmeticCoder m_coder;
    unsigned long m_row = 0;
    unsigned long m_rowInStripe = 0;
    bool m_lastRepeated = false;
    int m_tx = 0;
    int m_newTx = -1; // -1: the stripe's counts have not decided yet
    AtCounts m_counts;
};

} // namespace

JbigChain EncodeJbigRows(unsigned long width, unsigned long height, int order, int options, unsigned long l0, int mx,
                         const std::function<void(unsigned long y, uint8_t* row)>& fillRow)
{
    JbigChain chain;
    if (width == 0 || height == 0 || width > 0xFFFFFFFFUL || height > 0xFFFFFFFFUL) {
        chain.failed = true;
        return chain;
    }
    const size_t rowBytes = (width + 7) / 8;
    const size_t stride = rowBytes + 2 * kGuardBytes;
    std::vector<uint8_t> rows;
    std::vector<uint8_t> out;
    try {
        // Three rows in turn and a white one for the rows above the page.
        rows.assign(stride * 4, 0);
        out.reserve(2 * kFlushBytes);
    } catch (const std::bad_alloc&) {
        std::puts("Can't allocate space for chain");
        chain.failed = true;
        return chain;
    }
    auto rowAt = [&](size_t slot) { return rows.data() + slot * stride + kGuardBytes; };
    const uint8_t* white = rowAt(3);

    RowEncoder encoder(width, height, options, l0, mx, out);
    const unsigned long stripeRows = l0 > 0 ? l0 : kDefaultStripeRows;
    uint8_t header[20] = {0, 0, 1, 0};
    for (int i = 0; i < 4; ++i) {
        header[4 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
        header[8 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
        header[12 + i] = static_cast<uint8_t>(stripeRows >> (24 - 8 * i));
    }
    header[16] = static_cast<uint8_t>(encoder.MaxAtColumn());
    header[18] = static_cast<uint8_t>(order);
    header[19] = static_cast<uint8_t>(options & 0xFF);
    AppendToJbigChain(header, sizeof header, &chain);

    try {
        for (unsigned long y = 0; y < height && !chain.failed; ++y) {
            uint8_t* row = rowAt(y % 3);
            std::memset(row, 0, rowBytes);
            fillRow(y, row);
            if (width & 7)
                row[rowBytes - 1] &= static_cast<uint8_t>(~((1u << (8 - (width & 7))) - 1));
            const uint8_t* above = y > 0 ? rowAt((y + 2) % 3) : white;
            const uint8_t* aboveAbove = y > 1 ? rowAt((y + 1) % 3) : white;
            encoder.EncodeRow(row, above, aboveAbove);
            if (out.size() >= kFlushBytes || y + 1 == height) {
                AppendToJbigChain(out.data(), out.size(), &chain);
                out.clear();
            }
        }
    } catch (const std::bad_alloc&) {
        std::puts("Can't allocate space for compressed data");
        chain.failed = true;
    }
    return chain;
}
