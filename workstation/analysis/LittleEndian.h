// Little-endian field access for the analysis files: the shared field
// helpers, plus whole blocks of interleaved samples.
#pragma once

#include "workstation/core/LittleEndian.h"

#include <cstddef>
#include <cstdint>

namespace le {

// Interleaved int16 sample buffers are stored little-endian too; these
// convert whole blocks between file bytes and host values.
void DecodeSamples(const uint8_t* bytes, int16_t* samples, size_t count);
void EncodeSamples(const int16_t* samples, uint8_t* bytes, size_t count);

} // namespace le
