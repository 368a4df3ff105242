#include "workstation/interchange/AecgDocument.h"

#include "platform/AtomicFile.h"
#include "workstation/interchange/AecgCommon.h"

#include <tinyxml2.h>

CAecgDocument::CAecgDocument() : m_xml(std::make_unique<tinyxml2::XMLDocument>()) {}

CAecgDocument::~CAecgDocument() = default;

bool CAecgDocument::Load(const std::string& path)
{
    m_path = path;
    m_loaded = false;
    m_bytes.clear();
    m_xml = std::make_unique<tinyxml2::XMLDocument>();
    if (ReadWholeFile(path, m_bytes, nullptr, kMaxAecgDocumentBytes) != FileReadResult::Ok) {
        m_bytes.clear();
        return false;
    }
    m_loaded = m_xml->Parse(m_bytes.data(), m_bytes.size()) == tinyxml2::XML_SUCCESS && m_xml->RootElement();
    if (!m_loaded) {
        m_bytes.clear();
        m_xml = std::make_unique<tinyxml2::XMLDocument>();
    }
    return m_loaded;
}
