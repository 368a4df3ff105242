// Writes a Frank diagnosis file (DiagnoseF.kdx) holding a chosen averaged
// beat and boundaries, as the analysis engine lays it out.
#pragma once

#include "workstation/core/LittleEndian.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vcgtest {

struct FrankBeat {
    std::vector<int16_t> x, y, z;
    int boundaries[6] = {}; // P on/off, QRS on/off, T on/off
};

inline std::vector<uint8_t> EncodeDiagnosis(const FrankBeat& beat)
{
    const int n = static_cast<int>(beat.x.size());
    std::vector<uint8_t> bytes(12 + 6 * n + 588 + 76 + 30, 0);
    le::PutI32(bytes.data(), 0, 800);
    le::PutI32(bytes.data(), 4, n);
    le::PutI32(bytes.data(), 8, 3);
    for (int i = 0; i < n; ++i) {
        le::PutI16(bytes.data(), 12 + 6 * i, beat.x[i]);
        le::PutI16(bytes.data(), 12 + 6 * i + 2, beat.y[i]);
        le::PutI16(bytes.data(), 12 + 6 * i + 4, beat.z[i]);
    }
    const size_t global = 12 + 6 * n + 588;
    const int at[6] = {0, 4, 16, 20, 24, 32};
    for (int k = 0; k < 6; ++k)
        le::PutI32(bytes.data(), global + at[k], beat.boundaries[k]);
    return bytes;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace vcgtest
