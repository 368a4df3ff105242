#include "cart/printer/JbigLineEncoder.h"

extern "C" {
#include <jbig85.h>
}

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

JbigChain EncodeJbigRows(unsigned long width, unsigned long height, int order, int options, unsigned long l0, int mx,
                         const std::function<void(unsigned long y, uint8_t* row)>& fillRow)
{
    JbigChain chain;
    const size_t rowBytes = (width + 7) / 8;
    std::vector<uint8_t> rows;
    try {
        rows.assign(rowBytes * 3, 0);
    } catch (const std::bad_alloc&) {
        std::puts("Can't allocate space for chain");
        chain.failed = true;
        return chain;
    }
    jbg85_enc_state state;
    jbg85_enc_init(&state, width, height, AppendToJbigChain, &chain);
    // The row coder takes the options that shape the data; the differential
    // layer options of the header mean nothing with a single layer.
    jbg85_enc_options(&state, options & (JBG_LRLTWO | JBG_TPBON), l0, mx);
    for (unsigned long y = 0; y < height && !chain.failed; ++y) {
        uint8_t* row = rows.data() + (y % 3) * rowBytes;
        std::memset(row, 0, rowBytes);
        fillRow(y, row);
        uint8_t* previous = y > 0 ? rows.data() + ((y + 2) % 3) * rowBytes : nullptr;
        uint8_t* beforePrevious = y > 1 ? rows.data() + ((y + 1) % 3) * rowBytes : nullptr;
        jbg85_enc_lineout(&state, row, previous, beforePrevious);
    }
    if (!chain.failed && !chain.blocks.empty() && chain.blocks[0].size() == 20) {
        chain.blocks[0][18] = static_cast<uint8_t>(order);
        chain.blocks[0][19] = static_cast<uint8_t>(options & 0xFF);
    }
    return chain;
}
