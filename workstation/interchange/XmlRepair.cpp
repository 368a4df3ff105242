/*
 * Walks a UTF-16LE buffer from each '>' to the next tag, copying tags unchanged and mending only
 * the text between them. The result is built whole in memory before the file is replaced, so an
 * unreadable or oversized file returns false with nothing written.
 */
#include "workstation/interchange/XmlRepair.h"

#include "platform/AtomicFile.h"

namespace {

// Exported device files are small; a larger one is left alone.
constexpr size_t kMaxRepairBytes = size_t {64} << 20;

bool Unit(const std::string& b, size_t p, char c)
{
    return p + 1 < b.size() && b[p] == c && b[p + 1] == '\0';
}

bool IsNameUnit(const std::string& b, size_t p)
{
    if (p + 1 >= b.size() || b[p + 1] != '\0')
        return false;
    const char c = b[p];
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == ':';
}

// "?/name>" at p: a closing tag whose bracket was damaged.
bool IsBrokenClosingTag(const std::string& b, size_t p)
{
    if (!Unit(b, p, '?') || !Unit(b, p + 2, '/'))
        return false;
    // Past the two units of "?/"; at least one name unit must follow, so "?/>" stays text.
    size_t q = p + 4;
    if (!IsNameUnit(b, q))
        return false;
    while (IsNameUnit(b, q))
        q += 2;
    return Unit(b, q, '>');
}

} // namespace

bool RepairXmlToTemp(const std::string& path)
{
    std::string bytes;
    if (ReadWholeFile(path, bytes, nullptr, kMaxRepairBytes) != FileReadResult::Ok)
        return false;
    std::string out;
    out.reserve(bytes.size() + 16);
    size_t p = 0;
    while (p < bytes.size()) {
        if (!Unit(bytes, p, '>')) {
            out += bytes[p++];
            continue;
        }
        out += bytes.substr(p, 2);
        const size_t start = p + 2;
        size_t end = start;
        bool found = false;
        // Steps one byte, not two: after text of odd length the next '<' lies at an odd distance
        // from the '>', where a two-byte step would miss it.
        for (; end < bytes.size(); ++end) {
            if (Unit(bytes, end, '<')) {
                found = true;
                break;
            }
            if (IsBrokenClosingTag(bytes, end)) {
                bytes[end] = '<';
                found = true;
                break;
            }
        }
        if (!found)
            break; // nothing after the last '>' is kept
        out += bytes.substr(start, end - start);
        // Three text bytes become four, so the '<' after them starts a whole unit again.
        if ((end - start) % 2 != 0)
            out += ' ';
        p = end;
    }
    return WriteFileAtomically(path, out);
}
