/*
 * Gives a test its own directory, made in the constructor and deleted in the destructor, with
 * helpers that write files into it and return their full paths.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// A fresh folder under the system's temporary folder for one test, removed
// with everything in it when the test ends.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ws_core_XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs a buffer it can write to.
        if (mkdtemp(pattern.data()) == nullptr)
            ADD_FAILURE() << "cannot make a temporary folder";
        m_path = pattern;
    }
    ~ScratchFolder()
    {
        // The error code form is used because an exception leaving a destructor would end the
        // program.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    // A copy would delete the same folder a second time, possibly while the first object still
    // needs it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::string File(const std::string& name) const { return (m_path / name).string(); }

    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const std::string path = File(name);
        // The unnamed stream closes at the end of this statement, so the bytes are in the file
        // before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        return Write(name, std::string(bytes.begin(), bytes.end()));
    }

private:
    std::filesystem::path m_path;
};
