/*
 * Makes the inputs for the printer tests and reads pictures back for checking. MakeTestPage draws
 * a repeatable page, ReadPbm turns P4 or P5 files into packed rows where a set bit is black, and
 * WritePagePng shows a page as a picture. The rest wraps files, shell commands and a temporary
 * folder that lives as long as its object.
 */
#include "TestPages.h"

#include "cart/gui/PngFile.h"
#include "cart/printer/PageBitmap.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

std::vector<uint8_t> MakeTestPage()
{
    std::vector<uint8_t> page(kPageBytes, 0);
    for (int x = 0; x < kPageDots; ++x) {
        SetPageDot(page.data(), x, 0);
        SetPageDot(page.data(), x, kPageRows - 1);
    }
    for (int y = 0; y < kPageRows; ++y) {
        SetPageDot(page.data(), 0, y);
        SetPageDot(page.data(), kPageDots - 1, y);
        // Two slanted lines: this one moves 2 dots for 3 rows, the next goes back 1 dot for 2
        // rows. The remainder wraps them at the page edge.
        SetPageDot(page.data(), (y * 2 / 3) % kPageDots, y);
        SetPageDot(page.data(), kPageDots - 1 - (y / 2) % kPageDots, y);
    }
    for (int y = 400; y < 900; ++y) {
        // The left edge shifts with the row, from 301 at y = 400 to 306 at y = 405 and back to 300
        // at y = 406, so neighbouring rows differ.
        for (int x = 300 + y % 7; x < 1500; ++x)
            SetPageDot(page.data(), x, y);
    }
    for (int y = 1200; y < 1600; ++y) {
        // A checkerboard: even rows start at 2000, odd ones at 2001.
        for (int x = 2000 + (y % 2); x < 4000; x += 2)
            SetPageDot(page.data(), x, y);
    }
    // The fixed seed repeats the same scattered dots on each run.
    std::mt19937 random(27);
    for (int i = 0; i < 40000; ++i)
        SetPageDot(page.data(), static_cast<int>(random() % kPageDots), 2000 + static_cast<int>(random() % 5000));
    return page;
}

bool ReadPbm(const std::string& path, Pbm* pbm)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::string magic;
    file >> magic;
    if (magic != "P4" && magic != "P5")
        return false;
    // Passes over whitespace and # comments between header fields. At the end of the file peek
    // gives EOF, which is neither, so the loop ends.
    auto skip = [&file] {
        while (true) {
            const int c = file.peek();
            if (c == '#') {
                std::string comment;
                std::getline(file, comment);
            } else if (std::isspace(c)) {
                file.get();
            } else {
                return;
            }
        }
    };
    skip();
    file >> pbm->width;
    skip();
    file >> pbm->height;
    int maxValue = 1;
    if (magic == "P5") {
        skip();
        file >> maxValue;
    }
    // Exactly one whitespace byte precedes the pixels; skip() here could swallow pixel bytes that
    // look like spaces.
    file.get();
    if (!file || pbm->width <= 0 || pbm->height <= 0 || maxValue <= 0 || maxValue > 255)
        return false;
    // Rows are padded to whole bytes: 10 dots take 2.
    const size_t rowBytes = static_cast<size_t>((pbm->width + 7) / 8);
    pbm->bits.assign(rowBytes * static_cast<size_t>(pbm->height), 0);
    if (magic == "P4") {
        file.read(reinterpret_cast<char*>(pbm->bits.data()), static_cast<std::streamsize>(pbm->bits.size()));
        return static_cast<size_t>(file.gcount()) == pbm->bits.size();
    }
    // Grey levels: only full black (0) and full white are a bi-level page.
    std::vector<uint8_t> grey(static_cast<size_t>(pbm->width) * static_cast<size_t>(pbm->height));
    file.read(reinterpret_cast<char*>(grey.data()), static_cast<std::streamsize>(grey.size()));
    if (static_cast<size_t>(file.gcount()) != grey.size())
        return false;
    for (int y = 0; y < pbm->height; ++y) {
        for (int x = 0; x < pbm->width; ++x) {
            const uint8_t value =
                grey[static_cast<size_t>(y) * static_cast<size_t>(pbm->width) + static_cast<size_t>(x)];
            if (value != 0 && value != maxValue)
                return false;
            // Grey 0 is black but a set bit is black, so the sense flips. Dot x = 10 goes to byte
            // 1 with mask 0x20.
            if (value == 0)
                pbm->bits[static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x / 8)] |=
                    static_cast<uint8_t>(0x80u >> (x % 8));
        }
    }
    return true;
}

std::string ReadWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened gives an empty string, the same as an empty file.
    text << file.rdbuf();
    return text.str();
}

bool WriteWholeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

int RunCommand(const std::string& command)
{
    const int status = std::system(command.c_str());
    // A command ended by a signal has no exit code and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool WritePagePng(const std::string& path, const uint8_t* page)
{
    // Starts all white; set dots turn to 0, black.
    std::vector<uint32_t> pixels(static_cast<size_t>(kPageDots) * kPageRows, 0xFFFFFF);
    for (int y = 0; y < kPageRows; ++y) {
        for (int x = 0; x < kPageDots; ++x) {
            if (PageDot(page, x, y))
                pixels[static_cast<size_t>(y) * kPageDots + x] = 0;
        }
    }
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    return WritePng(path, kPageDots, kPageRows, pixels.data(), kPageDots);
}

TempFolder::TempFolder()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "usbprint-XXXXXX").string();
    // mkdtemp fills in the X characters in place. On failure m_path stays empty and the destructor
    // removes nothing.
    if (mkdtemp(pattern.data()))
        m_path = pattern;
}

TempFolder::~TempFolder()
{
    // The error_code form keeps a failed removal from throwing out of the destructor. Links are
    // removed without following them, so a linked device stays.
    std::error_code ignored;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ignored);
}
