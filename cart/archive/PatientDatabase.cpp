#include "cart/archive/PatientDatabase.h"

#include "cart/archive/ArchiveCleanup.h"
#include "cart/base/CartLog.h"
#include "cart/base/CartPaths.h"
#include "cart/base/Settings.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

PatientInfo g_Patient = {"20070430161900", "200701300001", "DEMO", "", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

namespace {

constexpr const char* kCreateTable =
    "CREATE TABLE patients (szID TEXT PRIMARY KEY,szCaseID TEXT,szName TEXT,szDateTime TEXT,iSex "
    "INTEGER,iAge INTEGER,iSys INTEGER,iDia INTEGER,iHeight INTEGER,iWeight INTEGER,iNum INTEGER,iPace "
    "INTEGER,iFilter INTEGER, iInvalid INTEGER, iRace INTEGER)";

constexpr const char* kCaseExtensions[] = {".app", ".qrs", ".tmp", ".ecg", ".recg", ".pace", ".all", ".lost", ".over"};

std::mutex g_lock;
sqlite3* g_db = nullptr;
bool g_dbIsUsb = false;

bool UsbArchive()
{
    return std::atomic_ref<int>(g_Settings.storagedevice).load() == 1;
}

void CloseLocked()
{
    if (g_db != nullptr)
        sqlite3_close(g_db);
    g_db = nullptr;
    g_dbIsUsb = false;
}

// A prepared statement, finalised when it goes.
class Statement {
public:
    Statement(sqlite3* db, const char* sql)
    {
        if (db == nullptr || sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK) {
            CART_LOG("%s\n", db ? sqlite3_errmsg(db) : "no database");
            m_statement = nullptr;
        }
    }
    ~Statement() { sqlite3_finalize(m_statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Ok() const { return m_statement != nullptr; }
    sqlite3_stmt* Get() const { return m_statement; }
    void Text(int index, const char* text) { sqlite3_bind_text(m_statement, index, text, -1, SQLITE_TRANSIENT); }
    void Int(int index, int value) { sqlite3_bind_int(m_statement, index, value); }
    int Step() { return m_statement ? sqlite3_step(m_statement) : SQLITE_ERROR; }
    std::string ColumnText(int column) const
    {
        const unsigned char* text = sqlite3_column_text(m_statement, column);
        return text ? reinterpret_cast<const char*>(text) : "";
    }

private:
    sqlite3_stmt* m_statement = nullptr;
};

void CopyText(char* field, size_t size, const std::string& text)
{
    std::snprintf(field, size, "%s", text.c_str());
}

// The recording of a case: ".ecg", or ".recg" when there is no ".ecg".
std::string RecordingFile(const std::string& folder, const std::string& caseId)
{
    const std::string ecg = folder + caseId + ".ecg";
    return StatFileExists(ecg.c_str()) ? ecg : folder + caseId + ".recg";
}

} // namespace

std::string GetArchiveDir()
{
    return UsbArchive() ? CartPath(CartPathId::UsbArchiveDir) : CartProgramFile("archive/");
}

std::string PatientsDatabasePath()
{
    return GetArchiveDir() + "patients.db";
}

int OpenDatabase()
{
    std::lock_guard<std::mutex> lock(g_lock);
    CloseLocked();
    const std::string folder = GetArchiveDir();
    mkdir(folder.c_str(), 0755);
    const std::string path = folder + "patients.db";
    CART_LOG("dbExist:%d\n", StatFileExists(path.c_str()));
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        CART_LOG("Can't open database.\n");
        sqlite3_close(db);
        return -1;
    }
    bool haveTable = false;
    {
        Statement check(db, "SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'patients'");
        const int step = check.Step();
        if (!check.Ok() || (step != SQLITE_ROW && step != SQLITE_DONE)) {
            CART_LOG("-----%s-----\n", sqlite3_errmsg(db));
            sqlite3_close(db);
            return -1;
        }
        haveTable = step == SQLITE_ROW;
    }
    if (!haveTable && !ExecPatientsSql(db, kCreateTable)) {
        CART_LOG("createDatabase failed\n");
        sqlite3_close(db);
        return -1;
    }
    ExecPatientsSql(db, "UPDATE patients SET iInvalid=0 WHERE iInvalid = 2");
    g_db = db;
    g_dbIsUsb = UsbArchive();
    return 0;
}

void CloseDatabase()
{
    std::lock_guard<std::mutex> lock(g_lock);
    CloseLocked();
}

void CloseUsbDatabase()
{
    std::lock_guard<std::mutex> lock(g_lock);
    if (g_dbIsUsb)
        CloseLocked();
}

sqlite3* CurrentPatientsDatabase()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return g_db;
}

int GetPatientCount()
{
    std::lock_guard<std::mutex> lock(g_lock);
    Statement count(g_db, "SELECT COUNT(szID) FROM patients");
    if (!count.Ok()) {
        CART_LOG(" \nPrepare Error!\n");
        return -1;
    }
    const int step = count.Step();
    if (step == SQLITE_ROW)
        return sqlite3_column_int(count.Get(), 0);
    return step == SQLITE_DONE ? 0 : -1;
}

void CheckPatients()
{
    const std::string folder = GetArchiveDir();
    std::vector<std::string> empty;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        Statement select(g_db, "SELECT szID FROM patients ORDER BY iNum DESC");
        while (select.Step() == SQLITE_ROW) {
            const std::string caseId = select.ColumnText(0);
            if (!IsBareName(caseId.c_str()))
                continue;
            struct stat info {};
            const std::string recording = RecordingFile(folder, caseId);
            if (stat(recording.c_str(), &info) != 0 || info.st_size == 0)
                empty.push_back(caseId);
        }
        if (!DeletePatientRows(g_db, empty)) {
            CART_LOG(" \nEXEC Error!5\n");
            return;
        }
    }
    for (const std::string& caseId : empty)
        DeleteCaseFiles(caseId.c_str());
}

int GetNextPatientNum(PatientInfo* patient)
{
    if (patient == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(g_lock);
    patient->iNum = 1;
    Statement maximum(g_db, "SELECT MAX(iNum) FROM patients");
    if (maximum.Step() == SQLITE_ROW && sqlite3_column_type(maximum.Get(), 0) != SQLITE_NULL)
        patient->iNum = sqlite3_column_int(maximum.Get(), 0) + 1;
    CART_LOG("iRow:%d\n", patient->iNum);
    return 0;
}

int SaveNewPatientInfo(const PatientInfo* patient)
{
    if (patient == nullptr)
        return 0;
    const int filter =
        g_Settings.ecgac * 1000 + g_Settings.ecgemg * 100 + (g_Settings.ecgdft + 1) * 10 + g_Settings.lowpassfilter;
    CART_LOG("SaveNewPatientInfo %d pInfo->iAge:%d pInfo->iRace:%d\n", filter, patient->iAge, patient->iRace);
    std::lock_guard<std::mutex> lock(g_lock);
    Statement insert(g_db, "INSERT INTO patients VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    if (!insert.Ok())
        return 0;
    insert.Text(1, patient->szID);
    insert.Text(2, patient->szCaseID);
    insert.Text(3, patient->szName);
    insert.Text(4, patient->szDateTime);
    const int numbers[] = {patient->iSex,    patient->iAge,     patient->iSys, patient->iDia,
                           patient->iHeight, patient->iWeight,  patient->iNum, patient->iPace,
                           filter,           patient->iInvalid, patient->iRace};
    for (int i = 0; i < 11; ++i)
        insert.Int(5 + i, numbers[i]);
    if (insert.Step() != SQLITE_DONE) {
        CART_LOG("%s\n", sqlite3_errmsg(g_db));
        return 0;
    }
    return 1;
}

int UpdatePatientInfo(const PatientInfo* patient)
{
    if (patient == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock(g_lock);
    Statement update(g_db, "UPDATE patients SET szCaseID = ?, szName = ?, iSex = ?, iAge = ?, iSys = ?, iDia = ?, "
                           "iHeight = ?, iWeight = ?, iNum = ?, iPace = ?, iInvalid = ?, iRace = ? WHERE szID = ?");
    if (!update.Ok())
        return 0;
    update.Text(1, patient->szCaseID);
    update.Text(2, patient->szName);
    const int numbers[] = {patient->iSex,    patient->iAge, patient->iSys,  patient->iDia,     patient->iHeight,
                           patient->iWeight, patient->iNum, patient->iPace, patient->iInvalid, patient->iRace};
    for (int i = 0; i < 10; ++i)
        update.Int(3 + i, numbers[i]);
    update.Text(13, patient->szID);
    if (update.Step() != SQLITE_DONE) {
        CART_LOG("%s\n", sqlite3_errmsg(g_db));
        return 0;
    }
    return 1;
}

std::unique_ptr<PatientInfo> GetPatientByID(const char* szID)
{
    if (szID == nullptr)
        return nullptr;
    std::lock_guard<std::mutex> lock(g_lock);
    Statement select(g_db,
                     "SELECT szID, szCaseID, szName, szDateTime, iSex, iAge, iRace, iSys, iDia, iHeight, iWeight, "
                     "iNum, iPace, iFilter, iInvalid FROM patients WHERE szID = ?");
    if (!select.Ok())
        return nullptr;
    select.Text(1, szID);
    if (select.Step() != SQLITE_ROW)
        return nullptr;
    auto patient = std::make_unique<PatientInfo>();
    std::memset(patient.get(), 0, sizeof(PatientInfo));
    CopyText(patient->szID, sizeof patient->szID, select.ColumnText(0));
    CopyText(patient->szCaseID, sizeof patient->szCaseID, select.ColumnText(1));
    CopyText(patient->szName, sizeof patient->szName, select.ColumnText(2));
    CopyText(patient->szDateTime, sizeof patient->szDateTime, select.ColumnText(3));
    auto column = [&](int i) { return sqlite3_column_int(select.Get(), i); };
    patient->iSex = static_cast<uint8_t>(column(4));
    patient->iAge = static_cast<uint8_t>(column(5));
    patient->iRace = static_cast<uint8_t>(column(6));
    patient->iSys = static_cast<uint8_t>(column(7));
    patient->iDia = static_cast<uint8_t>(column(8));
    patient->iHeight = static_cast<uint8_t>(column(9));
    patient->iWeight = static_cast<uint16_t>(column(10));
    patient->iNum = column(11);
    patient->iPace = static_cast<uint8_t>(column(12));
    patient->iFilter = column(13);
    patient->iInvalid = column(14);
    // A damaged table with two rows of one identity names no single case.
    if (select.Step() == SQLITE_ROW)
        return nullptr;
    return patient;
}

int GetLastPatientID(char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return 0;
    std::lock_guard<std::mutex> lock(g_lock);
    Statement select(g_db, "SELECT szID FROM patients ORDER by iNum DESC LIMIT 1");
    if (select.Step() != SQLITE_ROW)
        return 0;
    CopyText(buffer, size, select.ColumnText(0));
    return 1;
}

void DeleteCaseFiles(const char* szID)
{
    if (!IsBareName(szID))
        return;
    const std::string folder = GetArchiveDir();
    for (const char* extension : kCaseExtensions)
        unlink((folder + szID + extension).c_str());
}

void DeleteLastPatients(int n)
{
    if (n <= 0)
        return;
    std::vector<std::string> oldest;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        Statement select(g_db, "SELECT szID FROM patients ORDER BY iNum ASC LIMIT ?");
        select.Int(1, n);
        while (select.Step() == SQLITE_ROW)
            oldest.push_back(select.ColumnText(0));
        if (!DeletePatientRows(g_db, oldest)) {
            CART_LOG(" \nEXEC Error!4\n");
            return;
        }
    }
    for (const std::string& caseId : oldest)
        DeleteCaseFiles(caseId.c_str());
}

int StatFileExists(const char* path)
{
    struct stat info {};
    return path != nullptr && stat(path, &info) == 0 ? 1 : 0;
}
