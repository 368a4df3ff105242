// Page bitmaps and decoded pictures shared by the printer-language tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A page with a frame, slanted lines, filled and dotted blocks and scattered
// dots: runs, literals and edges at every byte position.
std::vector<uint8_t> MakeTestPage();

// A 1-bit picture, rows of (width + 7) / 8 bytes, most significant bit first.
// Read from a PBM, or from a PGM whose pixels are all black (0) or white.
struct Pbm {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bits;
    bool Dot(int x, int y) const
    {
        return (bits[static_cast<size_t>(y) * ((width + 7) / 8) + x / 8] >> (7 - x % 8)) & 1;
    }
};

bool ReadPbm(const std::string& path, Pbm* pbm);
std::string ReadWholeFile(const std::string& path);
bool WriteWholeFile(const std::string& path, const std::string& bytes);

// Runs a command through the shell. Results: its exit status.
int RunCommand(const std::string& command);

// Writes the page as a PNG snapshot (black on white).
bool WritePagePng(const std::string& path, const uint8_t* page);

// A fresh temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};
