#pragma once
// Holds a CreatePdfBuf mapping and releases it with DestroyPdfBuf on every
// way out of a scope.

#include "pdfsift/PdfSift.h"

#include <string>

namespace pdfsift {

class CPdfFileMap {
public:
    explicit CPdfFileMap(const std::string& path) { m_view = CreatePdfBuf(path.c_str(), &m_map); }
    ~CPdfFileMap() { DestroyPdfBuf(&m_map); }
    CPdfFileMap(const CPdfFileMap&) = delete;
    CPdfFileMap& operator=(const CPdfFileMap&) = delete;

    bool IsOpen() const { return m_view != nullptr; }
    unsigned char* Data() const { return reinterpret_cast<unsigned char*>(m_view); }
    int Size() const { return static_cast<int>(m_map.size); }

private:
    PDF_FILE_MAP m_map;
    char* m_view = nullptr;
};

} // namespace pdfsift
