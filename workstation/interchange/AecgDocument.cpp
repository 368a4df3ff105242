#include "workstation/interchange/AecgDocument.h"

#include "workstation/interchange/AecgCommon.h"
#include "workstation/interchange/ImportedCaseInfo.h"
#include "workstation/interchange/ImportedFiles.h"

#include <tinyxml2.h>

#include <new>

CAecgDocument::CAecgDocument() : m_xml(std::make_unique<tinyxml2::XMLDocument>()) {}

CAecgDocument::~CAecgDocument() = default;

bool CAecgDocument::Load(const std::string& path)
{
    m_path = path;
    m_loaded = false;
    m_utf8 = false;
    m_problem.clear();
    m_fault = XmlFault::None;
    m_digest.clear();
    m_bytes.clear();
    try {
        m_xml = std::make_unique<tinyxml2::XMLDocument>();
        std::string bytes;
        if (!ReadXmlFileBytes(path, bytes, kMaxAecgDocumentBytes, &m_problem, &m_fault) ||
            !ParseXmlText(bytes, *m_xml, &m_problem, &m_fault)) {
            m_xml = std::make_unique<tinyxml2::XMLDocument>();
            return false;
        }
        m_digest = BytesDigest(bytes);
        m_utf8 = IsUtf8XmlText(bytes);
        // The parser holds its own copy of the text.
        m_bytes = m_utf8 ? std::string() : std::move(bytes);
        m_loaded = true;
        return true;
    } catch (const std::bad_alloc&) {
        // What was read and parsed is given back as the exception leaves.
        m_xml.reset();
        m_bytes = std::string();
        m_digest.clear();
        m_problem = "there is not enough memory to read the document";
        m_fault = XmlFault::NoMemory;
        m_xml = std::make_unique<tinyxml2::XMLDocument>();
        return false;
    }
}
