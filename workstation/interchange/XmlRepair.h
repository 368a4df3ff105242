#pragma once

// Mending UTF-16 XML files that another device exported with damaged
// closing tags ("?/" where "</" belongs).

#include <string>

// Mends the UTF-16LE file in place: each "?/" that stands where a closing
// tag begins (the text between '>' and it is element content) becomes
// "</", element text of odd byte length is padded with one 0x20 byte so it
// keeps whole 16-bit units, and bytes after the last '>' are dropped. The
// repaired file is written to a temporary file beside it and renamed over
// it; the original stays whole until then. Results: true when the file was
// repaired (or needed nothing); false when it could not be read or written
// (the file is then unchanged).
bool RepairXmlToTemp(const std::string& path);
