/*
 * Maps a font family, pixel size and weight to a cached chain of FreeType faces, and turns
 * characters into cached coverage bitmaps. The engine opens each font file once and shares the
 * face between chains, so a face carries the size and glyph slot of whichever chain used it last.
 * For that reason every chain locks the engine's mutex, and sets its own size again before
 * rendering. Text measuring goes through the same glyph cache as drawing.
 */
#include "cart/gui/FontEngine.h"

#include "cart/gui/TextLayout.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace {

const char* const kSystemFontFolders[] = {
    "/usr/share/fonts/truetype/dejavu",
    "/usr/share/fonts/truetype/wqy",
};

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The font files of a family, first choice first.
std::vector<std::string> FamilyFiles(const std::string& family, bool bold)
{
    std::string f = Lower(family);
    const std::string cjk = "wqy-zenhei.ttc";
    // With the CJK file first, Latin letters also come from it when it has them; DejaVu only fills
    // the gaps.
    if (f == "song" || f == "hei" || f == "kai" || f == "fmsong" || f == "fmhei" || f == "fmkai" || f == "simsun" ||
        f == "wqy" || f == "zenhei")
        return {cjk, bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf"};
    if (f == "fixed" || f == "mono" || f == "courier" || f == "monospace")
        return {bold ? "DejaVuSansMono-Bold.ttf" : "DejaVuSansMono.ttf", cjk};
    if (f == "serif" || f == "times")
        return {bold ? "DejaVuSerif-Bold.ttf" : "DejaVuSerif.ttf", cjk};
    return {bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf", cjk};
}

} // namespace

CFontEngine& CFontEngine::Instance()
{
    static CFontEngine engine;
    return engine;
}

CFontEngine::CFontEngine()
{
    // If FreeType fails to start, m_library stays null, OpenFace then opens nothing and Chain
    // returns null.
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) == 0)
        m_library = lib;
}

CFontEngine::~CFontEngine()
{
    // Faces go before the library, because FT_Done_FreeType frees the faces it still holds and a
    // later FT_Done_Face would touch freed memory.
    for (auto& [name, face] : m_faces)
        if (face)
            FT_Done_Face(static_cast<FT_Face>(face));
    if (m_library)
        FT_Done_FreeType(static_cast<FT_Library>(m_library));
}

void CFontEngine::SetFontFolders(std::vector<std::string> folders)
{
    // Affects only files not looked up yet: OpenFace keeps earlier results, misses included, so
    // set the folders before the first Chain call.
    std::lock_guard<std::mutex> lock(m_lock);
    m_folders = std::move(folders);
}

// Runs with m_lock already held by Chain; the mutex is not recursive, so locking here would
// deadlock.
void* CFontEngine::OpenFace(const std::string& fileName)
{
    auto found = m_faces.find(fileName);
    if (found != m_faces.end())
        return found->second;
    FT_Face face = nullptr;
    std::vector<std::string> folders = m_folders;
    folders.insert(folders.end(), std::begin(kSystemFontFolders), std::end(kSystemFontFolders));
    for (const std::string& folder : folders) {
        std::string path = (std::filesystem::path(folder) / fileName).string();
        if (m_library && std::filesystem::exists(path) &&
            FT_New_Face(static_cast<FT_Library>(m_library), path.c_str(), 0, &face) == 0)
            break;
        face = nullptr;
    }
    m_faces[fileName] = face;
    return face;
}

CFontChain* CFontEngine::Chain(const std::string& family, int pixelSize, bool bold)
{
    // Clamped before the key is built, so sizes 300 and 256 share one chain.
    pixelSize = std::clamp(pixelSize, 4, 256);
    std::lock_guard<std::mutex> lock(m_lock);
    std::string key = Lower(family) + "/" + std::to_string(pixelSize) + (bold ? "b" : "r");
    auto found = m_chains.find(key);
    if (found != m_chains.end())
        return found->second.get();

    auto chain = std::make_unique<CFontChain>();
    chain->m_size = pixelSize;
    chain->m_lock = &m_lock;
    for (const std::string& file : FamilyFiles(family, bold))
        if (void* face = OpenFace(file))
            chain->m_faces.push_back(face);
    if (chain->m_faces.empty())
        return nullptr;
    FT_Face first = static_cast<FT_Face>(chain->m_faces.front());
    if (FT_Set_Pixel_Sizes(first, 0, pixelSize) == 0) {
        // Metrics are in 1/64 pixel and round up so that no row is cut: an ascender of 912 (14.25
        // pixels) gives 975 >> 6 = 15.
        chain->m_ascent = static_cast<int>((first->size->metrics.ascender + 63) >> 6);
        chain->m_descent = static_cast<int>((-first->size->metrics.descender + 63) >> 6);
    }
    CFontChain* result = chain.get();
    m_chains[key] = std::move(chain);
    return result;
}

const CGlyph& CFontChain::Glyph(uint32_t cp)
{
    std::lock_guard<std::mutex> lock(*m_lock);
    auto found = m_glyphs.find(cp);
    if (found != m_glyphs.end())
        return found->second;

    CGlyph glyph;
    // Stands when no face can render the character; that result is cached too, so the faces are
    // not searched again.
    glyph.advance = m_size / 2;
    for (void* f : m_faces) {
        FT_Face face = static_cast<FT_Face>(f);
        FT_UInt index = FT_Get_Char_Index(face, cp);
        if (index == 0)
            continue;
        if (FT_Set_Pixel_Sizes(face, 0, m_size) != 0 ||
            FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
            continue;
        FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        glyph.width = static_cast<int>(bm.width);
        glyph.height = static_cast<int>(bm.rows);
        glyph.left = slot->bitmap_left;
        glyph.top = slot->bitmap_top;
        // Rounds to the nearest pixel: 605 (9.45 pixels) gives 637 >> 6 = 9.
        glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        glyph.coverage.resize(static_cast<size_t>(glyph.width) * glyph.height);
        for (int y = 0; y < glyph.height; ++y)
            for (int x = 0; x < glyph.width; ++x) {
                // Rows are pitch bytes apart, which can be more than the width.
                const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
                uint8_t value =
                    bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0) : row[x];
                glyph.coverage[static_cast<size_t>(y) * glyph.width + x] = value;
            }
        break;
    }
    // Map nodes do not move on insertion and no glyph is erased, so the reference outlives the
    // lock.
    return m_glyphs.emplace(cp, std::move(glyph)).first->second;
}

// Holds no lock itself, since Advance takes it for each character. The extra also follows the last
// character: three characters with charExtra 2 add 6 pixels.
int CFontChain::TextWidth(std::string_view text, int charExtra)
{
    int width = 0;
    size_t pos = 0;
    while (pos < text.size())
        width += Advance(DecodeUtf8(text, pos)) + charExtra;
    return width;
}
