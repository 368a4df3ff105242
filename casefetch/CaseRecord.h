#pragma once
// The texts of one case on its way through a download, and the file and
// folder helpers the workers share. Texts are UTF-8 inside the library.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace casefetch {

// Field numbers as the cart sends them in the case information answer.
enum CaseField : int {
    kFieldIndexInDevice = 0,
    kFieldCaseId = 1,
    kFieldName = 2,
    kFieldTime = 3,
    kFieldSex = 4, // "1" male, "2" female
    kFieldOfficeId = 10,
    kFieldInHospitalId = 11,
    kFieldSickroomId = 12,
    kFieldBedId = 13,
    kFieldSelector = 18, // "0" ECG file, "2" ECG and VCG files
    kFieldDiagnoses = 19,
    kFieldMinnesota = 20,
    kFieldParameters = 21, // twelve values, each followed by ";"
    kFieldCount = 22
};

struct CaseRecord {
    std::array<std::string, kFieldCount> fields;
    void Clear()
    {
        for (auto& f : fields)
            f.clear();
    }
};

// Cart texts come in the cart's code page; UTF-8 passes unchanged.
// Results: the text up to its first zero byte, as UTF-8.
std::string CartTextToUtf8(const std::string& bytes);

// What a text of a cart may hold that no XML 1.0 document can (control
// characters other than tab, line feed and carriage return, U+FFFE and
// U+FFFF, which no reference may stand for either) is left out, as the
// workstation's own aECG export does; a byte that begins no UTF-8
// character becomes U+FFFD. Results: the text as a document may hold it.
std::string XmlText(std::string_view text);
// Puts every field of the record through XmlText. Results: the numbers of
// the fields that changed.
std::vector<int> CleanCaseTexts(CaseRecord& record);
// Results: the name a field goes by in the case files ("name", "caseid"
// ...), or "field N" for one they do not hold.
std::string CaseFieldName(int field);

// Results: true when the folder exists or was made with its parents.
bool CreateFolderPath(const std::string& path);
bool FolderExists(const std::string& path);
// Removes the folder and everything in it. Refuses paths of 3 characters or
// fewer (a root). Results: true when the folder is gone.
bool DeleteFolderTree(const std::string& path);
// Results: true when at least 1 GiB is free on the volume of the path, or of
// its nearest existing parent when the path does not exist yet.
bool HasFreeSpace(const std::string& path);
// Removes space . ` ~ ! @ # $ % ^ & * - _ | : ; , ? / \ " and ', and every
// control character (below 0x20, and 0x7F): no file name holds one.
std::string CleanName(const std::string& text);
// Results: the folder of the host program's executable with a trailing "/",
// or empty.
std::string HostFolder();
bool FileExists(const std::string& path);
// Results: the size of a regular file, -1 when there is none.
int64_t FileSize(const std::string& path);

} // namespace casefetch
