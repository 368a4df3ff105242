// A fresh folder under the build tree's temporary area, removed afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <cstdlib>
#include <unistd.h>

class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp overwrites the six X in place, so the template has to be a writable string.
        std::string tmpl = (std::filesystem::temp_directory_path() / "cartgui.XXXXXX").string();
        if (char* made = mkdtemp(tmpl.data()))
            m_path = made;
    }
    ~TempFolder()
    {
        // The error_code overload reports a failure instead of throwing, which would end the
        // program from a destructor.
        std::error_code ec;
        if (!m_path.empty())
            std::filesystem::remove_all(m_path, ec);
    }
    // Two copies would share one folder, and the first destroyed would delete it under the other.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::string File(const std::string& name) const { return (m_path / name).string(); }

    std::string Write(const std::string& name, const std::string& text) const
    {
        // The temporary stream closes at the end of this statement, so the text is written out
        // before the name is returned.
        std::ofstream(File(name), std::ios::binary) << text;
        return File(name);
    }
    std::string Read(const std::string& name) const
    {
        std::ifstream in(File(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path m_path;
};
