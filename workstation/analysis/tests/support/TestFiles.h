// Small helpers of the analysis tests: readers and writers of the files
// the engine works on (tests get their folders from TempFolder).
#pragma once

#include "workstation/analysis/BeatIndexEntry.h"
#include "platform/tests/TempFolder.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testfiles {

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<int16_t> ReadSamples(const std::filesystem::path& path)
{
    const std::vector<uint8_t> bytes = ReadBytes(path);
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return samples;
}

inline void WriteSamples(const std::filesystem::path& path, const std::vector<int16_t>& samples)
{
    std::vector<uint8_t> bytes(samples.size() * 2);
    for (size_t i = 0; i < samples.size(); ++i) {
        bytes[2 * i] = static_cast<uint8_t>(static_cast<uint16_t>(samples[i]) & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(samples[i]) >> 8);
    }
    WriteBytes(path, bytes);
}

inline std::vector<BeatIndexEntry> ReadBeatIndexFile(const std::filesystem::path& path)
{
    const std::vector<uint8_t> bytes = ReadBytes(path);
    std::vector<BeatIndexEntry> beats;
    for (size_t off = 0; off + BeatIndexEntry::kSize <= bytes.size(); off += BeatIndexEntry::kSize)
        beats.push_back(BeatIndexEntry::Decode(&bytes[off]));
    return beats;
}

inline void WriteBeatIndexFile(const std::filesystem::path& path, const std::vector<BeatIndexEntry>& beats)
{
    std::vector<uint8_t> bytes(beats.size() * BeatIndexEntry::kSize);
    for (size_t i = 0; i < beats.size(); ++i)
        beats[i].Encode(&bytes[i * BeatIndexEntry::kSize]);
    WriteBytes(path, bytes);
}

} // namespace testfiles
