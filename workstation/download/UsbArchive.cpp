/*
 * Reads a cart's case archive from a USB disk: finds patients.db on the removable mounts, turns
 * its patients table into records, and converts or deletes the cases those records name. A search
 * gives the database path; UsbArchiveKind then tells raw files from aECG files, and that kind is
 * passed on to UsbCaseDataExists and ConvertUsbCase. No state is kept between calls, so the caller
 * carries path, folder, kind and records. Archive folder strings must end in a slash, because file
 * names are appended to them directly.
 */
#include "workstation/download/UsbArchive.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/TextEncoding.h"
#include "workstation/core/FileUtils.h"
#include "workstation/download/CartDownloadLink.h"
#include "workstation/interchange/AecgCode.h"
#include "workstation/interchange/SampleConversion.h"

namespace fs = std::filesystem;

namespace {

// Mount fields escape blanks as \040.
std::string Unescape(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // The backslash needs three characters after it; one closer to the end is copied as it is.
        // The digits are octal: \040 is 4 x 8 = 32, a blank.
        if (field[i] == '\\' && i + 3 < field.size()) {
            int value = std::strtol(field.substr(i + 1, 3).c_str(), nullptr, 8);
            out += static_cast<char>(value);
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// Reads the removable flag under the device's own name first and then under its disk, since a
// partition such as sdb1 has no entry of its own in /sys/block. A whole disk such as mmcblk0 is
// therefore answered before the stripped name mmcblk is tried. A device outside /dev or without a
// readable flag counts as not removable.
bool IsRemovableDevice(const std::string& device, const std::string& sysRoot)
{
    if (device.rfind("/dev/", 0) != 0)
        return false;
    std::string name = device.substr(5);
    // sdb1 -> sdb, mmcblk0p1 -> mmcblk0
    std::string disk = name;
    while (!disk.empty() && std::isdigit(static_cast<unsigned char>(disk.back())))
        disk.pop_back();
    if (disk.size() > 1 && disk.back() == 'p' && std::isdigit(static_cast<unsigned char>(disk[disk.size() - 2])))
        disk.pop_back();
    for (const std::string& candidate : {name, disk}) {
        std::ifstream flag(sysRoot + "/block/" + candidate + "/removable");
        int removable = 0;
        if (flag >> removable)
            return removable == 1;
    }
    return false;
}

// Walks depth first and appends to found. Symbolic links are skipped, so a link back to a parent
// cannot make it loop, and folders more than 16 levels below the start are not read. A folder that
// cannot be listed adds nothing.
void FindNamed(const fs::path& folder, const std::string& name, std::vector<std::string>& found, int depth,
               bool exactCase = false)
{
    if (depth > 16)
        return;
    std::error_code ec;
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        if (it->is_symlink(ec))
            continue;
        if (it->is_directory(ec))
            FindNamed(it->path(), name, found, depth + 1, exactCase);
        else if (exactCase ? it->path().filename().string() == name
                           : EqualsIgnoreAsciiCase(it->path().filename().string(), name))
            found.push_back(it->path().string());
    }
}

struct RowContext {
    const std::string* male;
    const std::string* female;
    std::vector<tgDEVICECASEINFO>* records;
};

// Builds one record for each row that sqlite3_exec delivers; returning 0 lets the query go on. A
// NULL column becomes the text "NUL", which for iSex reads as 0 and leaves the sex empty. Columns
// with other names are ignored.
int PatientsRow(void* context, int columns, char** values, char** names)
{
    auto* row = static_cast<RowContext*>(context);
    // The column names are searched before a value is read, because iBkMode may stand after the
    // texts whose encoding it decides.
    bool utf8 = false;
    for (int c = 0; c < columns; ++c)
        if (names[c] && std::string(names[c]).find("iBkMode") != std::string::npos)
            utf8 = true;
    tgDEVICECASEINFO record;
    record.RowIndex = static_cast<int>(row->records->size());
    for (int c = 0; c < columns; ++c) {
        const std::string name = names[c] ? names[c] : "";
        std::string value = values[c] ? values[c] : "NUL";
        // Older carts write their code page; newer ones (iBkMode) UTF-8.
        if (!utf8)
            value = CartTextToUtf8(value);
        if (name == "szID")
            record.szID = value;
        else if (name == "szCaseID")
            record.szCaseID = value;
        else if (name == "szName")
            record.szName = value;
        else if (name == "szDateTime") {
            for (char& ch : value)
                if (ch == 'T')
                    ch = ' ';
            record.szDateTime = value;
        } else if (name == "szDiagnose")
            record.szDiagnose = value;
        else if (name == "iSex") {
            int sex = std::atoi(value.c_str());
            record.Sex = sex == 1 ? *row->male : sex == 2 ? *row->female : "";
        } else if (name == "iAge")
            record.iAge = value;
        else if (name == "iHeight")
            record.iHeight = value;
        else if (name == "iWeight")
            record.iWeight = value;
        else if (name == "szMonita")
            record.szMonita = value;
        else if (name == "szSection")
            record.szSection = value;
        else if (name == "szOperator")
            record.szOperator = value;
        else if (name == "samplestyle")
            record.samplestyle = value;
        else if (name == "iSampleStyle")
            record.samplestyle = value == "1" ? "3" : value;
        else if (name == "iPace")
            record.HighRate = 1;
    }
    row->records->push_back(record);
    return 0;
}

// A case may have its own subfolder or lie flat in the archive; the subfolder wins. The flat path
// is returned even when neither file exists, so callers test it.
std::string CaseFile(const std::string& archiveFolder, const std::string& szID, const std::string& extension)
{
    std::string nested = archiveFolder + szID + "/" + szID + extension;
    if (PathExists(nested))
        return nested;
    return archiveFolder + szID + extension;
}

} // namespace

namespace {

std::vector<std::string> RemovableMounts(const MountRoots& roots)
{
    std::vector<std::string> points;
    std::ifstream mounts(roots.mountsFile);
    std::string line;
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string device, mountPoint;
        if (!(fields >> device >> mountPoint))
            continue;
        // Unescaped after the split on blanks, or a mount point such as /media/MY\040DISK would
        // break into two fields.
        if (IsRemovableDevice(Unescape(device), roots.sysRoot))
            points.push_back(Unescape(mountPoint));
    }
    return points;
}

} // namespace

std::vector<std::string> FindUsbArchives(const MountRoots& roots)
{
    std::vector<std::string> found;
    for (const std::string& point : RemovableMounts(roots))
        FindNamed(point, "patients.db", found, 0);
    return found;
}

std::vector<std::string> ListUsbDatabases(const MountRoots& roots)
{
    std::vector<std::string> rows;
    for (const std::string& point : RemovableMounts(roots)) {
        std::vector<std::string> drive;
        FindNamed(point, "patients.db", drive, 0, true);
        // Put in front as a block: drive A with a1, a2 and then drive B with b1 gives b1, a1, a2.
        rows.insert(rows.begin(), drive.begin(), drive.end());
    }
    return rows;
}

// A raw file settles the answer at once, while an aECG file is only remembered, so an archive with
// both counts as raw. An empty or unreadable folder gives -1.
int UsbArchiveKind(const std::string& archiveFolder)
{
    std::error_code ec;
    int kind = -1;
    for (fs::recursive_directory_iterator it(archiveFolder, ec), end; !ec && it != end; it.increment(ec)) {
        // Depth 0 is the archive folder and depth 1 a case's own subfolder, the two places
        // CaseFile looks in; deeper entries are passed over.
        if (it.depth() > 1) {
            it.disable_recursion_pending();
            continue;
        }
        std::string extension = it->path().extension().string();
        if (extension == ".ecg" || extension == ".lecg")
            return 0;
        if (EqualsIgnoreAsciiCase(extension, ".aECG"))
            kind = 1;
    }
    return kind;
}

bool ReadUsbPatients(const std::string& dbPath, const std::string& male, const std::string& female,
                     std::vector<tgDEVICECASEINFO>& records)
{
    records.clear();
    if (dbPath.empty())
        return false;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    RowContext context {&male, &female, &records};
    // Rows read before an error stay in records although the result is false.
    int result = sqlite3_exec(db, "SELECT * FROM patients;", PatientsRow, &context, nullptr);
    sqlite3_close(db);
    return result == SQLITE_OK;
}

bool UsbCaseDataExists(const std::string& archiveFolder, int kind, const std::string& szID)
{
    if (!IsPlainFileName(szID))
        return false;
    if (kind == 0)
        return DirectoryExists(archiveFolder + szID) || PathExists(archiveFolder + szID + ".ecg");
    if (kind == 1)
        return PathExists(archiveFolder + szID + ".aECG");
    return false;
}

bool ConvertUsbCase(const std::string& archiveFolder, int kind, tgDEVICECASEINFO& record, const std::string& folder)
{
    if (!IsPlainFileName(record.szID))
        return false;
    if (kind == 1) {
        const std::string source = archiveFolder + record.szID + ".aECG";
        // A file whose code does not verify was edited or is foreign.
        if (VerifyAecgCode(source.c_str()) != 1)
            return false;
        int wilson = 0, frank = 0;
        if (ImportOtherDeviceFile(0, 0, source, folder + "/ecg.kdx", folder + "/vcg.kdx", 2048, 1000, 444.444f, &wilson,
                                  &frank) != 0)
            return false;
        // 18 and 3 together give style 5, 18 without 3 gives 3, 3 without 18 gives 6; other
        // results keep the style the record came with.
        if (wilson == 18 && frank == 3)
            record.samplestyle = "5";
        else if (wilson == 18)
            record.samplestyle = "3";
        else if (frank == 3)
            record.samplestyle = "6";
        return PathExists(folder + "/ecg.kdx") || PathExists(folder + "/vcg.kdx");
    }
    // The counts field says whether a member makes the case a converted one: a .nehb file alone is
    // converted, but the result stays false. The positions matter, as exists[1] and exists[2]
    // below mean .vcg and .nehb.
    struct Member {
        const char* extension;
        const char* target;
        int channels;
        bool counts;
    };
    // ".ecg" after ".lecg": a case holding both ends with the 12 leads.
    const Member members[] = {{".lecg", "ecg.kdx", 18, true},
                              {".vcg", "vcg.kdx", 3, true},
                              {".nehb", "nehb.kdx", 3, false},
                              {".ecg", "ecg.kdx", 12, true}};
    const int rate = record.HighRate ? 1000 : 400;
    bool found = false;
    bool exists[4] = {};
    for (int k = 0; k < 4; ++k) {
        std::string source = CaseFile(archiveFolder, record.szID, members[k].extension);
        exists[k] = PathExists(source);
        if (!exists[k])
            continue;
        // One failed member fails the case and can leave the files of earlier members in folder.
        if (!ConvertCartSamples(source, folder + "/" + members[k].target, members[k].channels, rate))
            return false;
        found = found || members[k].counts;
    }
    // With both .vcg and .nehb, style 3 becomes 5 and another style 4; .vcg without .nehb gives 6.
    if (exists[1] && exists[2])
        record.samplestyle = std::string(1, record.samplestyle == "3" ? '5' : '4');
    else if (exists[1])
        record.samplestyle = std::string(1, '6');
    return found;
}

// Goes from the last record to the first, deleting the row and then its files. A row that cannot
// be deleted keeps its files and the loop goes on; a file that cannot be removed ends the call at
// once. Each DELETE takes effect by itself, so rows handled before that stay deleted.
bool DeleteUsbCases(const std::string& dbPath, const std::string& archiveFolder,
                    const std::vector<tgDEVICECASEINFO>& records, std::vector<std::string>& deleted)
{
    deleted.clear();
    sqlite3* db = nullptr;
    if (dbPath.empty() || sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "DELETE FROM patients WHERE szID = ?;", -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    bool all = true;
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        sqlite3_reset(statement);
        sqlite3_bind_text(statement, 1, it->szID.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(statement) != SQLITE_DONE) {
            all = false;
            continue;
        }
        if (IsPlainFileName(it->szID)) {
            for (const char* extension : {".lecg", ".vcg", ".nehb", ".ecg", ".pace", ".lost", ".over"}) {
                std::string path = CaseFile(archiveFolder, it->szID, extension);
                std::error_code ec;
                // remove also returns false for a missing file, so existence is asked first and an
                // absent extension is no failure.
                if (fs::exists(path, ec) && !fs::remove(path, ec)) {
                    sqlite3_finalize(statement);
                    sqlite3_close(db);
                    return false;
                }
            }
        }
        deleted.push_back(it->szID);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return all;
}
