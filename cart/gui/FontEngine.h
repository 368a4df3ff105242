// Fonts through FreeType: a logical font is a chain of faces at one pixel
// size (Latin, Cyrillic and Vietnamese from DejaVu, CJK from WenQuanYi Zen
// Hei); a character comes from the first face that has it. Glyphs are
// rendered once and kept. Every call may run on any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct CGlyph {
    int width = 0;
    int height = 0;
    int left = 0;                  // from the pen position to the bitmap's left edge
    int top = 0;                   // from the base line up to the bitmap's top edge
    int advance = 0;               // pen movement in pixels
    std::vector<uint8_t> coverage; // width x height, 0..255
};

class CFontChain {
public:
    int PixelSize() const { return m_size; }
    int Ascent() const { return m_ascent; }
    int Descent() const { return m_descent; }
    int Height() const { return m_ascent + m_descent; }
    // Results: the glyph (an empty one with a half-em advance when no face
    // can render the character). The reference stays valid.
    const CGlyph& Glyph(uint32_t cp);
    int Advance(uint32_t cp) { return Glyph(cp).advance; }
    // Results: the width of UTF-8 text plus extra pixels after each character.
    int TextWidth(std::string_view text, int charExtra);

private:
    friend class CFontEngine;
    std::vector<void*> m_faces; // FT_Face, owned by the engine
    int m_size = 16;
    int m_ascent = 13;
    int m_descent = 3;
    std::mutex* m_lock = nullptr;
    std::map<uint32_t, CGlyph> m_glyphs;
};

class CFontEngine {
public:
    static CFontEngine& Instance();

    // Folders searched for font files, before the system's font folders.
    void SetFontFolders(std::vector<std::string> folders);
    // Results: the chain for a family at a pixel size (shared, never freed
    // before the program ends); null when no font file can be opened.
    CFontChain* Chain(const std::string& family, int pixelSize, bool bold);

private:
    CFontEngine();
    ~CFontEngine();
    void* OpenFace(const std::string& fileName);

    std::mutex m_lock;
    void* m_library = nullptr;
    std::vector<std::string> m_folders;
    std::map<std::string, void*> m_faces; // by file name; null when missing
    std::map<std::string, std::unique_ptr<CFontChain>> m_chains;
};
