#include "workstation/report/CPdfDC.h"

#include "platform/AtomicFile.h"
#include "platform/TextEncoding.h"
#include "workstation/report/JpegEncode.h"

#include <hpdf.h>
#include <hpdf_pages.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr float kUnitsToPoints = 72.0f / 600.0f;
constexpr int kPageContentLevel = 4; // zlib level of the pages' drawing

void OnHpdfError(HPDF_STATUS, HPDF_STATUS, void*)
{
    // libharu reports through return codes as well; a failed call draws
    // nothing and the document stays usable after HPDF_ResetError.
}

// Compresses a finished page's drawing at zlib's level 4 in place of the
// library's default level 6 when the document is written. A page of traces
// holds a point per sample; level 6 took most of a report's time and level
// 4 does it four times faster for about a sixth more bytes of drawing. The
// page is first closed as the library would close it when writing (open
// path, text object, saved states), so nothing is appended to the
// compressed bytes. Results: false (the library compresses as before) when
// anything is not as expected.
bool CompressPageContent(HPDF_Page page)
{
    auto* attr = page != nullptr ? static_cast<HPDF_PageAttr>(page->attr) : nullptr;
    if (attr == nullptr || attr->contents == nullptr || attr->stream == nullptr ||
        attr->contents->stream != attr->stream || attr->stream->type != HPDF_STREAM_MEMORY ||
        (attr->contents->filter & HPDF_STREAM_FILTER_FLATE_DECODE) == 0)
        return false;
    if (attr->gmode == HPDF_GMODE_PATH_OBJECT)
        HPDF_Page_EndPath(page);
    if (attr->gmode == HPDF_GMODE_TEXT_OBJECT)
        HPDF_Page_EndText(page);
    while (HPDF_Page_GetGStateDepth(page) > 1)
        HPDF_Page_GRestore(page);
    if (attr->gmode != HPDF_GMODE_PAGE_DESCRIPTION)
        return false;
    HPDF_Stream stream = attr->stream;
    const HPDF_UINT32 size = HPDF_Stream_Size(stream);
    std::string raw(size, '\0');
    HPDF_UINT read = size;
    if (HPDF_Stream_Seek(stream, 0, HPDF_SEEK_SET) != HPDF_OK)
        return false;
    if (size > 0 && (HPDF_Stream_Read(stream, reinterpret_cast<HPDF_BYTE*>(raw.data()), &read), read != size))
        return false;
    uLongf packedSize = compressBound(static_cast<uLong>(size));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(size), kPageContentLevel) != Z_OK)
        return false;
    // The library writes a stream's filter from its own flag only (and drops
    // any other entry of that name): the entry comes from the dictionary's
    // write hook.
    if (attr->contents->write_fn != nullptr)
        return false;
    HPDF_MemStream_FreeData(stream);
    if (HPDF_Stream_Write(stream, reinterpret_cast<const HPDF_BYTE*>(packed.data()),
                          static_cast<HPDF_UINT>(packedSize)) != HPDF_OK ||
        HPDF_Stream_Size(stream) != packedSize) {
        // Back to the drawing as it was, for the library to compress.
        HPDF_MemStream_FreeData(stream);
        HPDF_Stream_Write(stream, reinterpret_cast<const HPDF_BYTE*>(raw.data()), size);
        return false;
    }
    attr->contents->filter = HPDF_STREAM_FILTER_NONE;
    attr->contents->write_fn = [](HPDF_Dict, HPDF_Stream out) {
        return HPDF_Stream_WriteStr(out, "/Filter /FlateDecode\012");
    };
    return true;
}

HPDF_Page AsPage(void* page)
{
    return static_cast<HPDF_Page>(page);
}

float Red(uint32_t c)
{
    return static_cast<float>(c & 0xFF) / 255.0f;
}
float Green(uint32_t c)
{
    return static_cast<float>((c >> 8) & 0xFF) / 255.0f;
}
float Blue(uint32_t c)
{
    return static_cast<float>((c >> 16) & 0xFF) / 255.0f;
}

} // namespace

CPdfDC::CPdfDC()
{
    HPDF_Doc doc = HPDF_New(OnHpdfError, this);
    m_doc = doc;
    if (doc) {
        HPDF_SetCompressionMode(doc, HPDF_COMP_ALL);
        HPDF_UseCNSFonts(doc);
        HPDF_UseCNSEncodings(doc);
    }
}

CPdfDC::~CPdfDC()
{
    if (m_doc) {
        HPDF_Free(static_cast<HPDF_Doc>(m_doc));
    }
}

int CPdfDC::GetDeviceCaps(int index) const
{
    switch (index) {
    case kLogPixelsX:
    case kLogPixelsY:
        return 600;
    case kHorzRes:
    case kPhysicalWidth:
        return static_cast<int>(m_pageWidth / kUnitsToPoints);
    case kVertRes:
    case kPhysicalHeight:
        return static_cast<int>(m_pageHeight / kUnitsToPoints);
    default:
        return 0;
    }
}

bool CPdfDC::OpenFile(const std::string& path, std::string* error)
{
    if (!path.empty()) {
        m_fileName = path;
    }
    m_open = false;
    const auto fail = [error](const std::string& why) {
        if (error) {
            *error = why;
        }
        return false;
    };
    if (!m_doc) {
        return fail("the PDF document could not be made");
    }
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::path(m_fileName).parent_path();
    if (folder.empty()) {
        folder = ".";
    }
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        return fail(std::strerror(errno));
    }
    if (!S_ISDIR(st.st_mode)) {
        return fail(std::strerror(ENOTDIR));
    }
    if (access(folder.c_str(), W_OK) != 0) {
        return fail(std::strerror(errno));
    }
    if (std::filesystem::is_directory(m_fileName, ec)) {
        return fail(std::strerror(EISDIR));
    }
    HPDF_Doc doc = static_cast<HPDF_Doc>(m_doc);
    for (const char* key : {"NORVANE"}) {
        HPDF_SetInfoAttr(doc, HPDF_INFO_CREATOR, key);
        HPDF_SetInfoAttr(doc, HPDF_INFO_AUTHOR, key);
        HPDF_SetInfoAttr(doc, HPDF_INFO_TITLE, key);
        HPDF_SetInfoAttr(doc, HPDF_INFO_SUBJECT, key);
    }
    HPDF_SetInfoAttr(doc, HPDF_INFO_KEYWORDS, "ECG");
    m_open = true;
    return true;
}

void CPdfDC::SetPaperSize(int paperType)
{
    switch (paperType) {
    case 1:
        m_pageWidth = 842;
        m_pageHeight = 595;
        break;
    case 2:
        m_pageWidth = 517;
        m_pageHeight = 729;
        break;
    case 3:
        m_pageWidth = 729;
        m_pageHeight = 517;
        break;
    default:
        m_pageWidth = 595;
        m_pageHeight = 842;
        break;
    }
}

int CPdfDC::BeginPage()
{
    if (!m_open || m_page) {
        return 0;
    }
    HPDF_Page page = HPDF_AddPage(static_cast<HPDF_Doc>(m_doc));
    if (!page) {
        HPDF_ResetError(static_cast<HPDF_Doc>(m_doc));
        return 0;
    }
    m_page = page;
    m_textEnd = 0;
    ++m_pageCount;
    HPDF_Page_SetWidth(page, m_pageWidth);
    HPDF_Page_SetHeight(page, m_pageHeight);
    HPDF_Page_Concat(page, kUnitsToPoints, 0, 0, -kUnitsToPoints, 0, m_pageHeight);
    HPDF_Page_SetLineCap(page, HPDF_ROUND_END);
    m_inPath = false;
    m_subpathOpen = false;
    m_dashSent = kPenSolid;
    m_dashSaveDepth = 0;
    m_dashStack.clear();
    OnPenChanged();
    SelectFont(PageStartFont());
    return 0;
}

void CPdfDC::SetPageRotation(int degrees)
{
    if (m_page && degrees % 90 == 0) {
        HPDF_Page_SetRotate(AsPage(m_page), static_cast<HPDF_UINT16>(((degrees % 360) + 360) % 360));
    }
}

int CPdfDC::EndPage()
{
    if (m_page) {
        if (!InPageMode()) {
            HPDF_Page_EndPath(AsPage(m_page));
        }
        CompressPageContent(AsPage(m_page));
    }
    m_page = nullptr;
    m_inPath = false;
    return 0;
}

bool CPdfDC::CloseFile(std::string* error)
{
    EndPage();
    if (!m_open) {
        if (error) {
            *error = "cannot write " + m_fileName + ": no PDF file was opened";
        }
        return false;
    }
    m_open = false;
    HPDF_Doc doc = static_cast<HPDF_Doc>(m_doc);
    if (m_pageCount == 0) {
        HPDF_AddPage(doc);
    }
    if (HPDF_SaveToStream(doc) != HPDF_OK) {
        HPDF_ResetError(doc);
        if (error) {
            *error = "cannot write " + m_fileName + ": the PDF document could not be built";
        }
        return false;
    }
    std::string bytes(HPDF_GetStreamSize(doc), '\0');
    HPDF_UINT32 size = static_cast<HPDF_UINT32>(bytes.size());
    HPDF_ResetStream(doc);
    if (HPDF_ReadFromStream(doc, reinterpret_cast<HPDF_BYTE*>(bytes.data()), &size) != HPDF_OK &&
        size != bytes.size()) {
        HPDF_ResetError(doc);
    }
    bytes.resize(size);
    return WriteFileAtomically(m_fileName, bytes, error);
}

bool CPdfDC::InPageMode() const
{
    return m_page && HPDF_Page_GetGMode(AsPage(m_page)) == HPDF_GMODE_PAGE_DESCRIPTION;
}

void CPdfDC::SendStroke(uint32_t color)
{
    if (InPageMode()) {
        HPDF_Page_SetRGBStroke(AsPage(m_page), Red(color), Green(color), Blue(color));
    }
}

void CPdfDC::SendFill(uint32_t color)
{
    if (InPageMode()) {
        HPDF_Page_SetRGBFill(AsPage(m_page), Red(color), Green(color), Blue(color));
    }
}

void CPdfDC::OnPenChanged()
{
    if (m_pen.width > 0) {
        m_lineWidth = static_cast<float>(m_pen.width);
    } else if (m_pen.style == kPenNull) {
        m_lineWidth = 1;
    }
    HPDF_UINT16 dash[2] = {0, 0};
    int dashCount = 0;
    if (m_pen.style == kPenDash) {
        dash[0] = 50;
        dash[1] = 25;
        dashCount = 2;
    } else if (m_pen.style == kPenDot) {
        dash[0] = 25;
        dash[1] = 25;
        dashCount = 2;
    }
    if (dashCount > 0 && m_lineWidth > 1) {
        m_lineWidth = 1;
    }
    if (!InPageMode()) {
        return;
    }
    HPDF_Page page = AsPage(m_page);
    // Dashes are set inside a saved graphics state and ended by restoring
    // it: an empty dash array ("[] 0 d") reads as a point to trace readers
    // that take every "x y op" line between a lead name and its stroke.
    const int wanted = dashCount > 0 ? m_pen.style : kPenSolid;
    if (wanted != m_dashSent) {
        const int depth = static_cast<int>(HPDF_Page_GetGStateDepth(page));
        if (wanted == kPenSolid) {
            if (m_dashSaveDepth > 0 && depth == m_dashSaveDepth) {
                HPDF_Page_GRestore(page);
            } else {
                // A save or a clip since the dashes began keeps them from
                // being restored away.
                HPDF_Page_SetDash(page, nullptr, 0, 0);
            }
            m_dashSaveDepth = 0;
        } else {
            if (m_dashSent == kPenSolid) {
                HPDF_Page_GSave(page);
                m_dashSaveDepth = depth + 1;
            }
            HPDF_Page_SetDash(page, dash, static_cast<HPDF_UINT>(dashCount), 0);
        }
        m_dashSent = wanted;
    }
    HPDF_Page_SetLineWidth(page, m_lineWidth);
    SendStroke(m_pen.color);
}

std::string EmbeddedLatinFontFile(const std::string& name)
{
    // The URW clones of the standard fonts: the same widths, so text lays
    // out as it did with the standard fonts, and readers need no font of
    // their own.
    static const std::pair<const char*, const char*> kClones[] = {
        {"Helvetica", "NimbusSans-Regular"},        {"Helvetica-Bold", "NimbusSans-Bold"},
        {"Helvetica-Oblique", "NimbusSans-Italic"}, {"Helvetica-BoldOblique", "NimbusSans-BoldItalic"},
        {"Times-Roman", "NimbusRoman-Regular"},     {"Times-Bold", "NimbusRoman-Bold"},
        {"Times-Italic", "NimbusRoman-Italic"},     {"Times-BoldItalic", "NimbusRoman-BoldItalic"},
    };
    for (const auto& [standard, clone] : kClones) {
        if (name == standard) {
            return std::string(kEmbeddedFontFolder) + clone;
        }
    }
    return {};
}

void* CPdfDC::Font(const std::string& name, bool chinese)
{
    HPDF_Doc doc = static_cast<HPDF_Doc>(m_doc);
    std::string face = name;
    if (!chinese) {
        auto loaded = m_embeddedFonts.find(name);
        if (loaded == m_embeddedFonts.end()) {
            // Loaded once per document; a missing file leaves the standard
            // font, which every reader still shows.
            const std::string file = EmbeddedLatinFontFile(name);
            const std::string afm = file + ".afm", data = file + ".t1";
            const char* loadedName = nullptr;
            if (!file.empty() && access(afm.c_str(), R_OK) == 0 && access(data.c_str(), R_OK) == 0) {
                loadedName = HPDF_LoadType1FontFromFile(doc, afm.c_str(), data.c_str());
                if (!loadedName) {
                    HPDF_ResetError(doc);
                }
            }
            loaded = m_embeddedFonts.emplace(name, loadedName ? loadedName : name).first;
        }
        face = loaded->second;
    }
    HPDF_Font font = HPDF_GetFont(doc, face.c_str(), chinese ? "GB-EUC-H" : "WinAnsiEncoding");
    if (!font) {
        HPDF_ResetError(doc);
    }
    return font;
}

// Paints the path just built: fill with the brush, outline with the pen
// (a null pen outlines nothing).
void CPdfDC::PaintShape(bool fill)
{
    HPDF_Page page = AsPage(m_page);
    const bool stroke = m_pen.style != kPenNull;
    if (fill && stroke) {
        HPDF_Page_FillStroke(page);
    } else if (fill) {
        HPDF_Page_Fill(page);
    } else if (stroke) {
        HPDF_Page_Stroke(page);
    } else {
        HPDF_Page_EndPath(page);
    }
}

ReportPoint CPdfDC::MoveTo(int x, int y)
{
    // Outside a path a move only sets the position: the segment is written
    // with the next LineTo, so no open path is left behind for a text or
    // shape that may come first.
    m_current = {x, y};
    if (m_page && m_inPath) {
        HPDF_Page_MoveTo(AsPage(m_page), static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(y));
        m_subpathOpen = true;
    }
    return m_current;
}

bool CPdfDC::LineTo(int x, int y)
{
    if (!m_page) {
        m_current = {x, y};
        return false;
    }
    HPDF_Page page = AsPage(m_page);
    if (!m_inPath) {
        SendStroke(m_pen.color);
        HPDF_Page_MoveTo(page, static_cast<HPDF_REAL>(m_current.x), static_cast<HPDF_REAL>(m_current.y));
        HPDF_Page_LineTo(page, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(y));
        if (m_pen.style == kPenNull) {
            HPDF_Page_EndPath(page);
        } else {
            HPDF_Page_Stroke(page);
        }
    } else {
        if (!m_subpathOpen) {
            HPDF_Page_MoveTo(page, static_cast<HPDF_REAL>(m_current.x), static_cast<HPDF_REAL>(m_current.y));
            m_subpathOpen = true;
        }
        HPDF_Page_LineTo(page, static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(y));
    }
    m_current = {x, y};
    return true;
}

bool CPdfDC::Polyline(const ReportPoint* points, int count)
{
    if (!m_page || !points || count < 2) {
        return false;
    }
    HPDF_Page page = AsPage(m_page);
    if (!m_inPath) {
        SendStroke(m_pen.color);
    }
    HPDF_Page_MoveTo(page, static_cast<HPDF_REAL>(points[0].x), static_cast<HPDF_REAL>(points[0].y));
    if (HPDF_Page_GetGMode(page) == HPDF_GMODE_PATH_OBJECT) {
        // A trace has ten thousand points: its "x y l" lines are written in
        // one piece, as the library writes whole numbers, instead of a
        // library call per point (which clears a 512-byte buffer for every
        // number).
        std::string lines;
        lines.reserve(static_cast<size_t>(count) * 12);
        char number[16];
        for (int i = 1; i < count; ++i) {
            for (const int value : {points[i].x, points[i].y}) {
                const auto end = std::to_chars(number, number + sizeof number, value).ptr;
                lines.append(number, end);
                lines.push_back(' ');
            }
            lines += "l\012";
        }
        auto* attr = static_cast<HPDF_PageAttr>(page->attr);
        HPDF_Stream_Write(attr->stream, reinterpret_cast<const HPDF_BYTE*>(lines.data()),
                          static_cast<HPDF_UINT>(lines.size()));
        attr->cur_pos = {static_cast<HPDF_REAL>(points[count - 1].x), static_cast<HPDF_REAL>(points[count - 1].y)};
    }
    m_current = points[count - 1];
    if (!m_inPath) {
        if (m_pen.style == kPenNull) {
            HPDF_Page_EndPath(page);
        } else {
            HPDF_Page_Stroke(page);
        }
    } else {
        m_subpathOpen = true;
    }
    return true;
}

bool CPdfDC::Rectangle(int left, int top, int right, int bottom)
{
    if (!m_page) {
        return false;
    }
    const bool fill = !m_brush.hollow;
    if (!m_inPath) {
        if (fill) {
            SendFill(m_brush.color);
        }
        SendStroke(m_pen.color);
    }
    HPDF_Page_Rectangle(AsPage(m_page), static_cast<HPDF_REAL>(left), static_cast<HPDF_REAL>(top),
                        static_cast<HPDF_REAL>(right - left), static_cast<HPDF_REAL>(bottom - top));
    if (!m_inPath) {
        PaintShape(fill);
    }
    return true;
}

bool CPdfDC::Ellipse(int left, int top, int right, int bottom)
{
    const int w = right - left;
    const int h = bottom - top;
    if (!m_page || w <= 0 || h <= 0) {
        return false;
    }
    const bool fill = !m_brush.hollow;
    if (!m_inPath) {
        if (fill) {
            SendFill(m_brush.color);
        }
        SendStroke(m_pen.color);
    }
    HPDF_Page_Ellipse(AsPage(m_page), static_cast<HPDF_REAL>(left + w / 2.0), static_cast<HPDF_REAL>(top + h / 2.0),
                      static_cast<HPDF_REAL>(w / 2.0), static_cast<HPDF_REAL>(h / 2.0));
    if (!m_inPath) {
        PaintShape(fill);
    }
    return true;
}

double CPdfDC::Direction(double cx, double cy, double px, double py)
{
    const double dx = px - cx;
    const double dy = cy - py; // upwards positive
    if (dx == 0 && dy == 0) {
        return 0;
    }
    double degrees = std::atan2(dy, dx) * 180.0 / M_PI;
    if (degrees < 0) {
        degrees += 360.0;
    }
    if (degrees >= 360.0) {
        degrees -= 360.0;
    }
    return degrees;
}

bool CPdfDC::Arc(int left, int top, int right, int bottom, int startX, int startY, int endX, int endY)
{
    const int w = right - left;
    const int h = bottom - top;
    if (!m_page || w <= 0 || h <= 0) {
        return false;
    }
    HPDF_Page page = AsPage(m_page);
    const double cx = (left + right) / 2;
    const double cy = (top + bottom) / 2;
    // The start and end directions are taken on the ellipse, so they are
    // measured with the vertical axis scaled to the circle.
    const double r = static_cast<double>(h) / w;
    const double alpha = Direction(cx, cy / r, startX, startY / r);
    const double beta = Direction(cx, cy / r, endX, endY / r);
    // libharu puts angle a at (cx + r sin a, cy + r cos a) and draws with a
    // growing; with y down (rule 1) that is the page direction a - 90
    // counter-clockwise, so the arc runs from 90 + alpha to 90 + beta.
    double ang1 = 90.0 + alpha;
    double ang2 = 90.0 + beta;
    while (ang2 <= ang1) {
        ang2 += 360.0;
    }
    if (ang2 - ang1 >= 360.0) {
        ang2 = ang1 + 359.99;
    }
    const bool scaled = !m_inPath && r != 1.0;
    if (!m_inPath) {
        SendStroke(m_pen.color);
        if (scaled) {
            HPDF_Page_GSave(page);
            HPDF_Page_Concat(page, 1, 0, 0, static_cast<HPDF_REAL>(r), 0, 0);
        }
    }
    HPDF_Page_Arc(page, static_cast<HPDF_REAL>(cx), static_cast<HPDF_REAL>(cy / (scaled ? r : 1.0)),
                  static_cast<HPDF_REAL>(w / 2.0), static_cast<HPDF_REAL>(ang1), static_cast<HPDF_REAL>(ang2));
    if (!m_inPath) {
        if (m_pen.style == kPenNull) {
            HPDF_Page_EndPath(page);
        } else {
            HPDF_Page_Stroke(page);
        }
        if (scaled) {
            HPDF_Page_GRestore(page);
        }
    }
    return true;
}

bool CPdfDC::Polygon(const ReportPoint* points, int count)
{
    if (!m_page || !points || count < 2) {
        return false;
    }
    HPDF_Page page = AsPage(m_page);
    const bool fill = !m_brush.hollow;
    if (!m_inPath) {
        if (fill) {
            SendFill(m_brush.color);
        }
        SendStroke(m_pen.color);
    }
    HPDF_Page_MoveTo(page, static_cast<HPDF_REAL>(points[0].x), static_cast<HPDF_REAL>(points[0].y));
    for (int i = 1; i < count; ++i) {
        HPDF_Page_LineTo(page, static_cast<HPDF_REAL>(points[i].x), static_cast<HPDF_REAL>(points[i].y));
    }
    HPDF_Page_ClosePath(page);
    if (!m_inPath) {
        PaintShape(fill);
    }
    return true;
}

void CPdfDC::FillSolidRect(const ReportRect& rect, uint32_t color)
{
    if (!InPageMode()) {
        return;
    }
    HPDF_Page page = AsPage(m_page);
    SendFill(color);
    HPDF_Page_Rectangle(page, static_cast<HPDF_REAL>(rect.left), static_cast<HPDF_REAL>(rect.top),
                        static_cast<HPDF_REAL>(rect.Width()), static_cast<HPDF_REAL>(rect.Height()));
    HPDF_Page_Fill(page);
}

size_t CPdfDC::ContentSize() const
{
    return m_page ? static_cast<HPDF_PageAttr>(AsPage(m_page)->attr)->stream->size : 0;
}

void CPdfDC::FillDotRow(const ReportDotRow& row, uint32_t color)
{
    if (!InPageMode() || row.count <= 0 || row.side <= 0) {
        return;
    }
    // Trace readers take a stroked path that starts soon after a text for
    // the trace of that text's lead (rule 2): right after a text the row
    // is filled dot by dot, which moves any stroke out of their reach.
    if (ContentSize() < m_textEnd + kTraceLookBytes) {
        CReportDC::FillDotRow(row, color);
        return;
    }
    // Dash lengths are whole numbers from 1 to 100 of the space they are
    // given in: the row is drawn in a space stretched along it so that one
    // step is kStep units. The dots then lie exactly a step apart over the
    // whole row; only their length is rounded, to a hundredth of a step.
    constexpr double kStep = 100;
    const double step = std::fabs(row.step);
    const double first =
        row.step < 0 ? (row.vertical ? row.y : row.x) + (row.count - 1) * row.step : (row.vertical ? row.y : row.x);
    const double across = (row.vertical ? row.x : row.y) + row.side / 2.0;
    if (row.count > 1 && step < row.side) {
        // Touching dots are one bar.
        const double length = (row.count - 1) * step + row.side;
        FillSolidRect(row.vertical
                          ? ReportRect {static_cast<int>(std::lround(row.x)), static_cast<int>(std::lround(first)),
                                        static_cast<int>(std::lround(row.x)) + row.side,
                                        static_cast<int>(std::lround(first + length))}
                          : ReportRect {static_cast<int>(std::lround(first)), static_cast<int>(std::lround(row.y)),
                                        static_cast<int>(std::lround(first + length)),
                                        static_cast<int>(std::lround(row.y)) + row.side},
                      color);
        return;
    }
    const double scale = row.count > 1 ? step / kStep : 1;
    const double on = row.side / scale;
    HPDF_Page page = AsPage(m_page);
    HPDF_Page_GSave(page);
    if (row.vertical) {
        HPDF_Page_Concat(page, 1, 0, 0, static_cast<HPDF_REAL>(scale), 0, static_cast<HPDF_REAL>(first));
    } else {
        HPDF_Page_Concat(page, static_cast<HPDF_REAL>(scale), 0, 0, 1, static_cast<HPDF_REAL>(first), 0);
    }
    HPDF_Page_SetLineCap(page, HPDF_BUTT_END);
    HPDF_Page_SetLineWidth(page, static_cast<HPDF_REAL>(row.side));
    const auto onUnits = static_cast<HPDF_UINT16>(std::clamp(std::lround(on), 1L, std::lround(kStep) - 1));
    const HPDF_UINT16 dash[2] = {onUnits, static_cast<HPDF_UINT16>(std::lround(kStep) - onUnits)};
    if (row.count > 1 && HPDF_Page_SetDash(page, dash, 2, 0) != HPDF_OK) {
        // A refused call leaves the document in error: later fonts would
        // not load and texts would lose characters.
        HPDF_ResetError(static_cast<HPDF_Doc>(m_doc));
    }
    HPDF_Page_SetRGBStroke(page, Red(color), Green(color), Blue(color));
    const double end = (row.count - 1) * kStep + onUnits;
    const auto a = static_cast<HPDF_REAL>(across);
    if (row.vertical) {
        HPDF_Page_MoveTo(page, a, 0);
        HPDF_Page_LineTo(page, a, static_cast<HPDF_REAL>(row.count > 1 ? end : row.side));
    } else {
        HPDF_Page_MoveTo(page, 0, a);
        HPDF_Page_LineTo(page, static_cast<HPDF_REAL>(row.count > 1 ? end : row.side), a);
    }
    HPDF_Page_Stroke(page);
    HPDF_Page_GRestore(page);
}

int CPdfDC::SaveDC()
{
    if (InPageMode()) {
        m_dashStack.push_back({m_dashSent, m_dashSaveDepth});
        HPDF_Page_GSave(AsPage(m_page));
    }
    return 1;
}

bool CPdfDC::RestoreDC(int)
{
    if (!InPageMode() || m_dashStack.empty()) {
        return true;
    }
    HPDF_Page page = AsPage(m_page);
    // Dashes begun since the save are restored away first.
    if (m_dashSaveDepth > 0 && static_cast<int>(HPDF_Page_GetGStateDepth(page)) == m_dashSaveDepth) {
        HPDF_Page_GRestore(page);
    }
    if (HPDF_Page_GetGStateDepth(page) > 1) {
        HPDF_Page_GRestore(page);
    }
    m_dashSent = m_dashStack.back().first;
    m_dashSaveDepth = m_dashStack.back().second;
    m_dashStack.pop_back();
    OnPenChanged();
    return true;
}

bool CPdfDC::BeginPath()
{
    if (m_inPath || !m_page) {
        return false;
    }
    SendFill(m_brush.color);
    SendStroke(m_pen.color);
    m_inPath = true;
    m_subpathOpen = false;
    return true;
}

bool CPdfDC::EndPath()
{
    if (!m_inPath) {
        return false;
    }
    m_inPath = false;
    return true;
}

bool CPdfDC::FillPath()
{
    if (m_inPath || !m_page || InPageMode()) {
        return false;
    }
    HPDF_Page_ClosePathFillStroke(AsPage(m_page));
    m_subpathOpen = false;
    return true;
}

bool CPdfDC::StrokePath()
{
    if (m_inPath || !m_page || InPageMode()) {
        return false;
    }
    HPDF_Page_Stroke(AsPage(m_page));
    m_subpathOpen = false;
    return true;
}

bool CPdfDC::SelectClipPath()
{
    if (m_inPath || !m_page || InPageMode()) {
        return false;
    }
    HPDF_Page_Clip(AsPage(m_page));
    HPDF_Page_EndPath(AsPage(m_page));
    m_subpathOpen = false;
    m_dashSaveDepth = 0; // restoring the dashes away would drop the clip
    return true;
}

bool CPdfDC::IntersectClipRect(const ReportRect& rect)
{
    if (!InPageMode()) {
        return false;
    }
    HPDF_Page page = AsPage(m_page);
    HPDF_Page_Rectangle(page, static_cast<HPDF_REAL>(rect.left), static_cast<HPDF_REAL>(rect.top),
                        static_cast<HPDF_REAL>(rect.Width()), static_cast<HPDF_REAL>(rect.Height()));
    HPDF_Page_Clip(page);
    HPDF_Page_EndPath(page);
    m_dashSaveDepth = 0; // restoring the dashes away would drop the clip
    return true;
}

bool CPdfDC::DrawImage(const ReportRect& dest, const RgbImage& image)
{
    if (!InPageMode() || dest.Width() == 0 || dest.Height() == 0 || image.IsEmpty()) {
        return false;
    }
    std::vector<uint8_t> jpeg;
    if (!EncodeJpeg(image, 100, jpeg)) {
        return false;
    }
    HPDF_Doc doc = static_cast<HPDF_Doc>(m_doc);
    HPDF_Image picture = HPDF_LoadJpegImageFromMem(doc, jpeg.data(), static_cast<HPDF_UINT>(jpeg.size()));
    if (!picture) {
        HPDF_ResetError(doc);
        return false;
    }
    // The picture's unit square is mapped with its top row at dest.top.
    HPDF_Page page = AsPage(m_page);
    HPDF_Page_GSave(page);
    HPDF_Page_Concat(page, static_cast<HPDF_REAL>(dest.Width()), 0, 0, static_cast<HPDF_REAL>(-dest.Height()),
                     static_cast<HPDF_REAL>(dest.left), static_cast<HPDF_REAL>(dest.bottom));
    HPDF_Page_ExecuteXObject(page, picture);
    HPDF_Page_GRestore(page);
    return true;
}

void CPdfDC::PaintText(const PlacedText& text)
{
    if (!InPageMode() || text.pieces.empty()) {
        return;
    }
    HPDF_Page page = AsPage(m_page);
    // Glyphs stand upright on the page although y runs down (rule 1): the
    // text matrix turns text space's y axis up, and a turned font turns its
    // x axis counter-clockwise on the page about the origin.
    const double radians = text.angle * M_PI / 180.0;
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    SendFill(m_textColor);
    const std::string latinName = LatinFontName(FontChoice());
    HPDF_Font latin = static_cast<HPDF_Font>(Font(latinName, false));
    HPDF_Font chinese = static_cast<HPDF_Font>(Font("SimSun", true));
    const auto size = static_cast<HPDF_REAL>(FontSize());
    HPDF_Page_BeginText(page);
    HPDF_Font current = nullptr;
    for (const TextPiece& piece : text.pieces) {
        if (piece.lineBreak) {
            continue;
        }
        const std::string bytes = piece.wide ? Utf8ToGbk(piece.text) : Utf8ToWinAnsi(piece.text);
        HPDF_Font font = piece.wide ? chinese : latin;
        if (!font || bytes.empty()) {
            continue;
        }
        if (font != current) {
            HPDF_Page_SetFontAndSize(page, font, size);
            current = font;
        }
        const size_t line =
            static_cast<size_t>(piece.line) < text.lineStartX.size() ? static_cast<size_t>(piece.line) : 0;
        double x = text.lineStartX[line] + piece.offset;
        double y = piece.baseline;
        if (text.angle != 0) {
            const double dx = x - text.originX;
            const double dy = y - text.originY;
            x = text.originX + dx * c + dy * s;
            y = text.originY - dx * s + dy * c;
        }
        HPDF_Page_SetTextMatrix(page, static_cast<HPDF_REAL>(c), static_cast<HPDF_REAL>(-s), static_cast<HPDF_REAL>(-s),
                                static_cast<HPDF_REAL>(-c), static_cast<HPDF_REAL>(x), static_cast<HPDF_REAL>(y));
        HPDF_Page_ShowText(page, bytes.c_str());
    }
    HPDF_Page_EndText(page);
    m_textEnd = ContentSize();
    HPDF_ResetError(static_cast<HPDF_Doc>(m_doc));
}

void CPdfDC::PaintTextBackground(double left, double top, double width, double height)
{
    if (!InPageMode()) {
        return;
    }
    HPDF_Page page = AsPage(m_page);
    SendFill(m_bkColor);
    HPDF_Page_Rectangle(page, static_cast<HPDF_REAL>(left), static_cast<HPDF_REAL>(top), static_cast<HPDF_REAL>(width),
                        static_cast<HPDF_REAL>(height));
    HPDF_Page_Fill(page);
}
