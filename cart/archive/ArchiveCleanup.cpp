/*
 * Weighs each case in the patients table by the size of its sample file on disk.
 * CheckPatientsNotNormalsec first collects the identities that fall short, then hands the whole
 * list to DeletePatientRows, and calls back for the files only after the commit. A database
 * failure at any step thus ends the run before a file is touched.
 */
#include "cart/archive/ArchiveCleanup.h"

#include "cart/base/CartHelpers.h"
#include "cart/base/CartLog.h"
#include "cart/base/CartPaths.h"

#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

std::string SampleFile(const std::string& caseId, bool usbArchive)
{
    const std::string folder = usbArchive ? CartPath(CartPathId::UsbArchiveDir) : CartProgramFile("archive/");
    const std::string ecg = folder + caseId + ".ecg";
    struct stat info {};
    if (stat(ecg.c_str(), &info) == 0)
        return ecg;
    // Returned without a check that it exists: a case with neither file gets this name too, and
    // the caller's size test decides.
    return folder + caseId + ".recg";
}

} // namespace

int CheckPatientsNotNormalsec(sqlite3* db, bool usbArchive,
                              const std::function<void(const char* caseId)>& deleteCaseFiles)
{
    if (db == nullptr)
        return -1;
    sqlite3_stmt* select = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT szID FROM patients ORDER BY iNum DESC", -1, &select, nullptr) != SQLITE_OK) {
        CART_LOG("%s\n", sqlite3_errmsg(db));
        return -1;
    }
    std::vector<std::string> shortCases;
    int step;
    while ((step = sqlite3_step(select)) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(select, 0);
        const std::string caseId = text ? reinterpret_cast<const char*>(text) : "";
        // The identity becomes part of a path below and in the callback, so it is checked before
        // either use.
        if (!IsBareName(caseId.c_str())) {
            CART_LOG("case identity is not a file name; left alone\n");
            continue;
        }
        if (GetFileSize(SampleFile(caseId, usbArchive).c_str()) < kMinCaseSampleBytes)
            shortCases.push_back(caseId);
    }
    sqlite3_finalize(select);
    // The loop also ends on an error, and only SQLITE_DONE proves that the list is complete.
    if (step != SQLITE_DONE) {
        CART_LOG("%s\n", sqlite3_errmsg(db));
        return -1;
    }
    if (shortCases.empty())
        return 0;

    if (!DeletePatientRows(db, shortCases)) {
        CART_LOG(" \nEXEC Error!5\n");
        return -1;
    }
    for (const std::string& caseId : shortCases) {
        if (deleteCaseFiles)
            deleteCaseFiles(caseId.c_str());
    }
    return static_cast<int>(shortCases.size());
}

bool ExecPatientsSql(sqlite3* db, const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    CART_LOG("%s\n", error ? error : "");
    sqlite3_free(error);
    return false;
}

bool DeletePatientRows(sqlite3* db, const std::vector<std::string>& caseIds)
{
    if (caseIds.empty())
        return true;
    // SQLite does not nest transactions, so BEGIN fails when the connection already has one open.
    if (db == nullptr || !ExecPatientsSql(db, "BEGIN"))
        return false;
    sqlite3_stmt* remove = nullptr;
    bool ok = sqlite3_prepare_v2(db, "DELETE FROM patients WHERE szID = ?", -1, &remove, nullptr) == SQLITE_OK;
    for (size_t i = 0; ok && i < caseIds.size(); ++i) {
        sqlite3_bind_text(remove, 1, caseIds[i].c_str(), -1, SQLITE_TRANSIENT);
        ok = sqlite3_step(remove) == SQLITE_DONE;
        // A stepped statement must be reset before the next identity can be bound.
        sqlite3_reset(remove);
    }
    sqlite3_finalize(remove);
    if (ok && ExecPatientsSql(db, "COMMIT"))
        return true;
    // Also reached when COMMIT fails, which can leave the transaction open.
    ExecPatientsSql(db, "ROLLBACK");
    return false;
}
