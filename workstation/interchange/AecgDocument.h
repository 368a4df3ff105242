#pragma once

// An aECG file read and parsed once for every step of an import: the
// integrity code, the patient's data, the waveforms and the file's digest
// all come from the one reading, instead of each step reading and parsing
// the file again.

#include <memory>
#include <string>

namespace tinyxml2 {
class XMLDocument;
} // namespace tinyxml2

class CAecgDocument {
public:
    CAecgDocument();
    ~CAecgDocument();
    CAecgDocument(const CAecgDocument&) = delete;
    CAecgDocument& operator=(const CAecgDocument&) = delete;

    // Reads the file as LoadXmlFile does (a regular file of at most
    // kMaxAecgDocumentBytes) and parses its bytes as they stand. Result:
    // true when it parsed and has a root element; otherwise the document
    // is not loaded and every reader refuses it as an unreadable file.
    bool Load(const std::string& path);

    bool IsLoaded() const { return m_loaded; }
    const std::string& Path() const { return m_path; }
    // The file's bytes as read (empty when not loaded).
    const std::string& Bytes() const { return m_bytes; }
    // The parsed document; an empty one when not loaded.
    const tinyxml2::XMLDocument& Xml() const { return *m_xml; }

private:
    std::string m_path;
    std::string m_bytes;
    std::unique_ptr<tinyxml2::XMLDocument> m_xml;
    bool m_loaded = false;
};
