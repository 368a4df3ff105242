#pragma once
// A cart's archive on a USB disk: patients.db (SQLite, table patients) and
// the case files named after each row's szID.
//
// Rules of the archive road:
// 1. Removable drives are the mount points of /proc/mounts whose block
//    device the kernel marks removable (/sys/block/<disk>/removable).
// 2. Rows are read into records by the row callback itself, column by
//    column, so no value (an "=" or a line break in a name) can shift
//    another.
// 3. A row's szID names files only when it is a plain file name; every SQL
//    value is a bound parameter.

#include <string>
#include <vector>

#include "workstation/download/DeviceCaseInfo.h"

class CADODatabase;

struct MountRoots {
    std::string mountsFile = "/proc/mounts";
    std::string sysRoot = "/sys";
};

// Results: every patients.db (name compared without regard to case) under
// the removable mounts, in mount order, depth first.
std::vector<std::string> FindUsbArchives(const MountRoots& roots = MountRoots());
// The rows of the archive chooser: every file named exactly "patients.db"
// under the removable mounts; each drive's files in the order found, a
// later drive's above an earlier one's.
std::vector<std::string> ListUsbDatabases(const MountRoots& roots = MountRoots());
// Results: 0 raw files, 1 aECG files, -1 neither.
int UsbArchiveKind(const std::string& archiveFolder);

// Reads the patients table into records (RowIndex = row number). `male` and
// `female` are the sex texts to show. Results: false when the database
// cannot be opened or read.
bool ReadUsbPatients(const std::string& dbPath, const std::string& male, const std::string& female,
                     std::vector<tgDEVICECASEINFO>& records);
// Results: true when the case's data is in the archive folder.
bool UsbCaseDataExists(const std::string& archiveFolder, int kind, const std::string& szID);
// Converts the case into `folder`. Raw archives (kind 0): the case's files
// (ecg.kdx, vcg.kdx, nehb.kdx) at their own rate (1000 Hz with iPace, else
// 400 Hz). aECG archives (kind 1): the case's .aECG file, when its integrity
// code verifies, into ecg.kdx and vcg.kdx at 1000 Hz; the style follows the
// leads it held. Results: true when an ECG or VCG file was converted.
bool ConvertUsbCase(const std::string& archiveFolder, int kind, tgDEVICECASEINFO& record, const std::string& folder);
// Deletes the rows (bound) and files of the records. Results: true when every
// one was handled; `deleted` receives the szIDs removed.
bool DeleteUsbCases(const std::string& dbPath, const std::string& archiveFolder,
                    const std::vector<tgDEVICECASEINFO>& records, std::vector<std::string>& deleted);
