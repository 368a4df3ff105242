// The file names the aECG import, case database and cart print fuzz targets
// and make_fuzz_seeds agree on: an entry's first byte picks one of them, in
// this order (FuzzFiles.h).
#pragma once

#include <string>
#include <vector>

namespace fuzz {

// The aECG import's document and its companions, named as the cart sends
// them (the companions' names follow the document's).
inline std::vector<std::string> AecgImportNames()
{
    return {"case.aECG", "case.info", "case.pace"};
}

// A program folder at start-up: the case database and its journal, a
// backup set (named by the date the case_database target starts at) and
// case folders with the digest an import keeps and the marks an unfinished
// recording or import leaves.
inline std::vector<std::string> CaseDatabaseNames()
{
    return {
        "CaseManage.db",
        "CaseManage.db-journal",
        "backup/cmg240506.cmg",
        "backup/cmg240506.cmgi",
        "Archive/0000001/ecg.kdx",
        "Archive/0000001/ImportedFrom.sha256",
        "Archive/0000002/ecg.kdx",
        "Archive/0000002/ImportedFrom.sha256",
        "Archive/~recording-0000002",
        "Archive/0000002/~recording",
        "Archive/~incomplete-0000003",
        "Archive/0000003/~incomplete",
    };
}

// A stored cart case: its base name and the files of it a print reads.
inline constexpr const char* kCartCaseName = "20260101120000";
inline std::vector<std::string> CartCaseNames()
{
    std::vector<std::string> names;
    for (const char* ext : {".ecg", ".pace", ".lost", ".over", ".app"})
        names.push_back(kCartCaseName + std::string(ext));
    return names;
}

// The roads of the cart_print target an input's first byte chooses, in its
// order: the thermal layouts, then the USB page in each printer language.
inline constexpr const char* kCartPrintRoads[] = {"auto",        "auto-rhythm", "rhythm",  "average", "stmap",
                                                  "usb-pcl3gui", "usb-pcl5",    "usb-xqx", "usb-zjs", "usb-hbpl"};

} // namespace fuzz
