// The files of one fuzz input and the folder they are written into, shared
// by the fuzz targets that read several files at once.
//
// An input is a run of entries: one byte choosing a name (modulo the count
// of names), a 32-bit little-endian length and that many bytes (fewer when
// the input ends first). A later entry of a name replaces the earlier; the
// fuzzer mutates names, lengths and contents alike. make_fuzz_seeds packs
// whole files the writers made the same way.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace fuzz {

using Files = std::map<std::string, std::string>;

inline Files SplitInput(const uint8_t* data, size_t size, const std::vector<std::string>& names)
{
    Files files;
    size_t at = 0;
    while (!names.empty() && at + 5 <= size) {
        const std::string& name = names[data[at] % names.size()];
        const uint32_t length = static_cast<uint32_t>(data[at + 1]) | static_cast<uint32_t>(data[at + 2]) << 8 |
                                static_cast<uint32_t>(data[at + 3]) << 16 | static_cast<uint32_t>(data[at + 4]) << 24;
        at += 5;
        const size_t taken = std::min<size_t>(length, size - at);
        files[name].assign(reinterpret_cast<const char*>(data) + at, taken);
        at += taken;
    }
    return files;
}

inline std::string PackEntry(uint8_t nameIndex, const std::string& bytes)
{
    std::string entry(5, '\0');
    entry[0] = static_cast<char>(nameIndex);
    const uint32_t length = static_cast<uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i)
        entry[1 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    return entry + bytes;
}

// The bytes of a file; "" when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes a file, its folder made first. Results: true when written.
inline bool WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// The files of `folder` among `names` but those in `leave`, packed as an
// input whose entries name them.
inline std::string PackFolder(const std::filesystem::path& folder, const std::vector<std::string>& names,
                              const std::vector<std::string>& leave = {})
{
    std::string packed;
    for (size_t i = 0; i < names.size(); ++i) {
        std::error_code ec;
        if (std::find(leave.begin(), leave.end(), names[i]) != leave.end() ||
            !std::filesystem::exists(folder / names[i], ec))
            continue;
        packed += PackEntry(static_cast<uint8_t>(i), ReadFile(folder / names[i]));
    }
    return packed;
}

// A folder of this process under $TMPDIR (or /tmp), removed at exit.
class Folder {
public:
    Folder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/corvella-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ~Folder()
    {
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const std::string& Path() const { return m_path; }

    // Empties `sub` (made when missing) and writes the files into it; a
    // name with slashes goes into the folders it names, made as needed.
    // Results: the sub-folder's path.
    std::string Fill(const std::string& sub, const Files& files) const
    {
        const std::string dir = m_path + "/" + sub;
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
        std::filesystem::create_directories(dir, ec);
        for (const auto& [name, bytes] : files) {
            const std::filesystem::path path = dir + "/" + name;
            std::filesystem::create_directories(path.parent_path(), ec);
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        return dir;
    }

private:
    std::string m_path;
};

} // namespace fuzz
