// Mapping of a PDF file into memory.
// Rules:
// 1. Only an existing regular file is opened, read-only; nothing is created.
// 2. The view is private and read-only: the file is never changed through it.
// 3. Files larger than 2 GiB are refused, because the model keeps offsets
//    as 32-bit numbers.

#include "pdfsift/PdfSift.h"
#include "pdfsift/PdfInput.h"

#include <cstdint>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

char* CreatePdfBuf(const char* path, PDF_FILE_MAP* map)
{
    if (map == nullptr) {
        return nullptr;
    }
    *map = PDF_FILE_MAP {};
    if (path == nullptr) {
        return nullptr;
    }
    map->file = pdfsift::OpenRegularFile(path);
    if (map->file < 0) {
        return nullptr;
    }
    struct stat info {};
    if (::fstat(map->file, &info) != 0 || info.st_size <= 0 || info.st_size > INT32_MAX) {
        return nullptr;
    }
    void* view = ::mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, map->file, 0);
    if (view == MAP_FAILED) {
        return nullptr;
    }
    map->view = static_cast<char*>(view);
    map->size = static_cast<uint32_t>(info.st_size);
    return map->view;
}

unsigned DestroyPdfBuf(PDF_FILE_MAP* map)
{
    if (map == nullptr) {
        return 0;
    }
    if (map->view != nullptr) {
        ::munmap(map->view, map->size);
    }
    if (map->file >= 0) {
        ::close(map->file);
    }
    *map = PDF_FILE_MAP {};
    return 0;
}
