/*
 * Turns phrase XML into a PhraseDocument and back. Reading goes from raw bytes through conversion
 * to UTF-8 and an XML parse to a recursive walk over the entries. Writing builds the complete text
 * in memory before the file is replaced. Both directions pass the face name through the same cut,
 * so an overlong name is shortened whichever way it comes in. Apart from this, a small click-order
 * list collects texts in memory and touches no file.
 */
#include "workstation/controls/PhraseFile.h"

#include "aecg/XmlText.h"
#include "platform/AtomicFile.h"
#include "platform/TextEncoding.h"
#include "workstation/core/NumberUtils.h"
#include "workstation/core/ProgramFiles.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cstdlib>

using tinyxml2::XMLPrinter;

namespace {

// A missing attribute reads as 0, which is also the default of the numeric font fields, so a Font
// element with only some attributes still loads.
int32_t IntAttribute(XmlElement element, const char* name)
{
    const char* value = element.Attribute(name);
    return value ? LeadingInt(value) : 0;
}

// Keeps the low eight bits instead of clamping: 256 becomes 0 and -1 becomes 255.
uint8_t ByteAttribute(XmlElement element, const char* name)
{
    return static_cast<uint8_t>(IntAttribute(element, name) & 0xFF);
}

PhraseFont ReadFont(XmlElement element)
{
    PhraseFont font;
    font.nHeight = IntAttribute(element, "nHeight");
    font.nWidth = IntAttribute(element, "nWidth");
    font.nEscapement = IntAttribute(element, "nEscapement");
    font.nOrientation = IntAttribute(element, "nOrientation");
    font.nWeight = IntAttribute(element, "nWeight");
    font.bItalic = ByteAttribute(element, "bItalic");
    font.bUnderline = ByteAttribute(element, "bUnderline");
    font.cStrikeOut = ByteAttribute(element, "cStrikeOut");
    font.nCharSet = ByteAttribute(element, "nCharSet");
    font.nOutPrecision = ByteAttribute(element, "nOutPrecision");
    font.nClipPrecision = ByteAttribute(element, "nClipPrecision");
    font.nQuality = ByteAttribute(element, "nQuality");
    font.nPitchAndFamily = ByteAttribute(element, "nPitchAndFamily");
    if (const char* face = element.Attribute("cFaceName"))
        font.cFaceName = CutFaceName(face);
    return font;
}

// Each level of nesting is one recursive call that fills the children of the entry above it, in
// document order.
void ReadItems(XmlElement parent, std::vector<PhraseItem>& items)
{
    for (XmlElement child = parent.FirstChildElement(); child; child = child.NextSiblingElement()) {
        const char* text = child.Attribute("val");
        // Skipping before the recursive call is what drops the nested entries too; they are not
        // lifted to the parent's level.
        if (!text || !*text)
            continue;
        PhraseItem item;
        item.text = text;
        const char* mod = child.Attribute("mod");
        // Only the exact text "0" marks an entry as fixed; "1", "00" or no attribute leaves it
        // unfixed.
        item.fixed = mod && std::string(mod) == "0";
        ReadItems(child, item.children);
        // The children have to be read before this, because the item is moved from here.
        items.push_back(std::move(item));
    }
}

void PrintItems(XMLPrinter& printer, const std::vector<PhraseItem>& items)
{
    for (const PhraseItem& item : items) {
        printer.OpenElement("Item");
        // Attributes must be pushed before the children are printed: the printer accepts them only
        // while the start tag is still open.
        printer.PushAttribute("val", item.text.c_str());
        if (item.fixed)
            printer.PushAttribute("mod", 0);
        PrintItems(printer, item.children);
        printer.CloseElement();
    }
}

} // namespace

// Cuts only where a character starts, so a multi-byte character is never split. For 40 two-byte
// characters the 32nd starts at byte 62, and the first 62 bytes, 31 characters, are returned. A
// name of exactly 31 characters comes back whole.
std::string CutFaceName(const std::string& name)
{
    // Text is UTF-8 here: a character starts at every byte that is not a
    // continuation byte.
    size_t chars = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        // The counter is compared before it grows, so it holds the number of characters in front
        // of this one. Continuation bytes fail the first test and are not counted.
        if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80 && chars++ == kMaxFaceNameChars)
            return name.substr(0, i);
    }
    return name;
}

PhraseFileStatus ParsePhraseText(const std::string& bytes, PhraseDocument& doc, std::string* why)
{
    // Emptied before anything can fail, so each Damaged return below leaves no entries of an
    // earlier document behind.
    doc = PhraseDocument();
    std::string text;
    if (!WorkstationXmlToUtf8(bytes, text, why))
        return PhraseFileStatus::Damaged;

    // Parsed as every XML the system reads: the work and memory a file can
    // demand are bounded by what it holds.
    CXmlTree xml;
    if (!ParseXmlUtf8Text(text, xml, why))
        return PhraseFileStatus::Damaged;
    const XmlElement root = xml.RootElement();
    if (std::string(root.Name()) != "WORD") {
        if (why)
            *why = "its root element is <" + std::string(root.Name()).substr(0, 40) + ">, not <WORD>";
        return PhraseFileStatus::Damaged;
    }

    // Font and colour are set only when their elements exist, so a caller can tell an absent one
    // from one that is all zeros.
    if (const XmlElement style = root.FirstChildElement("STYLE")) {
        if (const XmlElement font = style.FirstChildElement("Font"))
            doc.font = ReadFont(font);
        if (const XmlElement colour = style.FirstChildElement("Color")) {
            const char* value = colour.GetText();
            // Read as unsigned and then narrowed to 32 bits, so "4294967295" gives
            // kDefaultTreeTextColour, which a signed 32-bit read could not hold. An element
            // without text counts as 0.
            doc.colour = static_cast<uint32_t>(value ? std::strtoull(value, nullptr, 10) : 0);
        }
    }
    const XmlElement data = root.FirstChildElement("Data");
    // When the root itself is walked, STYLE is one of its children; having no val, it is skipped
    // like any other such element.
    ReadItems(data ? data : root, doc.items);
    return PhraseFileStatus::Ok;
}

// Font and Color are written even when the document has neither, using the default values in their
// place. Elements are closed in the reverse order of opening, as the printer keeps a stack of
// them.
std::string SerialisePhraseDocument(const PhraseDocument& doc)
{
    XMLPrinter printer;
    printer.PushDeclaration("xml version=\"1.0\" encoding=\"UTF-8\"");
    printer.OpenElement("WORD");
    printer.OpenElement("STYLE");
    const PhraseFont font = doc.font.value_or(PhraseFont());
    printer.OpenElement("Font");
    printer.PushAttribute("nHeight", font.nHeight);
    printer.PushAttribute("nWidth", font.nWidth);
    printer.PushAttribute("nEscapement", font.nEscapement);
    printer.PushAttribute("nOrientation", font.nOrientation);
    printer.PushAttribute("nWeight", font.nWeight);
    printer.PushAttribute("bItalic", static_cast<int>(font.bItalic));
    printer.PushAttribute("bUnderline", static_cast<int>(font.bUnderline));
    printer.PushAttribute("cStrikeOut", static_cast<int>(font.cStrikeOut));
    printer.PushAttribute("nCharSet", static_cast<int>(font.nCharSet));
    printer.PushAttribute("nOutPrecision", static_cast<int>(font.nOutPrecision));
    printer.PushAttribute("nClipPrecision", static_cast<int>(font.nClipPrecision));
    printer.PushAttribute("nQuality", static_cast<int>(font.nQuality));
    printer.PushAttribute("nPitchAndFamily", static_cast<int>(font.nPitchAndFamily));
    printer.PushAttribute("cFaceName", CutFaceName(font.cFaceName).c_str());
    printer.CloseElement();
    printer.OpenElement("Color");
    printer.PushText(static_cast<unsigned>(doc.colour.value_or(kDefaultTreeTextColour)));
    printer.CloseElement();
    printer.CloseElement(); // STYLE
    printer.OpenElement("Data");
    PrintItems(printer, doc.items);
    printer.CloseElement();
    printer.CloseElement(); // WORD
    // CStrSize counts the terminating zero, which must not end up in the file.
    return std::string(printer.CStr(), static_cast<size_t>(printer.CStrSize() - 1));
}

PhraseFileStatus ReadPhraseFile(const std::string& path, PhraseDocument& doc, std::string* why)
{
    doc = PhraseDocument();
    std::string bytes;
    switch (ReadProgramFile(ProgramFileKind::Phrases, path, bytes, why)) {
    case FileReadResult::Missing:
        return PhraseFileStatus::Missing;
    case FileReadResult::Error:
        return PhraseFileStatus::Unreadable;
    case FileReadResult::Ok:
        break;
    }
    // The parser reports into a local text because the caller may pass no `why`, and because the
    // message is wrapped with the file's path before it is handed on.
    std::string problem;
    const PhraseFileStatus status = ParsePhraseText(bytes, doc, &problem);
    if (status != PhraseFileStatus::Ok && why)
        *why = ProgramFileProblem(ProgramFileKind::Phrases, path, problem);
    return status;
}

bool WritePhraseFile(const std::string& path, const PhraseDocument& doc, std::string* error)
{
    return WriteFileAtomically(path, SerialisePhraseDocument(doc), error);
}

// Ticking the same entry twice stores two texts; Unticked then removes both at once.
void CClickOrder::Ticked(uint64_t entry, std::string text)
{
    m_ticks.emplace_back(entry, std::move(text));
}

void CClickOrder::Unticked(uint64_t entry)
{
    std::erase_if(m_ticks, [entry](const auto& tick) { return tick.first == entry; });
}

std::string CClickOrder::Text() const
{
    std::string text;
    for (const auto& tick : m_ticks)
        text += tick.second + "\r\n";
    return text;
}
