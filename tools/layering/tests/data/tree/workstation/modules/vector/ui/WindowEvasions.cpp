// clang-format off
// Evasions kept as written: ways past a word check to a case file.
#include "workstation/modules/vector/Engine.h"
#include "tools/fuzz/CaseFuzzNames.h"

#define NAMED(x) #x

const char* adjacent = "qrs.kd" "x";
const char* raw = R"(qrs.kdx)";
const char* stringified = NAMED(qrs.kdx);
const char* escaped = "qrs.kd\x78";
const char characters[] = {'q', 'r', 's', '.', 'k', 'd', 'x', '\0'};
const wchar_t* wide = L"QT.diag";
const char* kept = "the ST-level result"; // no member's name

void Read(const char* folder)
{
    using Hold = CCaseFolderRead;
    Hold(folder).Paths();
    std::make_unique<CCaseFolderRead>(folder)->Paths();
    CCaseFolderRead
        (folder).Paths();
}
