/*
 * Maps a case between a row of CaseManage and a CASE_INFO, and holds the code, age and ID rules
 * both directions depend on. Reading fills the record column by column, then turns old words into
 * codes, and last derives the age in memory. Writing checks the ID first, trims the record itself,
 * sets the columns and then looks up the signature picture. The functions share no state; what
 * they keep lies in their arguments. The column list is spelled out in the read, write and copy
 * functions, so a new column has to be added to all three.
 */
#include "workstation/casestore/CaseRecord.h"

#include "platform/AdoRecordset.h"
#include "workstation/core/FileUtils.h"
#include "workstation/core/NumberUtils.h"
#include "workstation/core/TextBytes.h"

namespace {

// The day's upper bound follows month and year: 29 February passes for 2024 and fails for 2023.
// The month is judged only through DaysInMonth. A zeroed date fails on its year.
bool IsValidDate(const SYSTEMTIME& date)
{
    return date.wYear >= 1 && date.wYear <= 9999 && date.wDay >= 1 && date.wDay <= DaysInMonth(date.wYear, date.wMonth);
}

// Month and day of the birthday in `year`: 29 February counts on 28
// February in years without that day.
void BirthdayInYear(const SYSTEMTIME& birthday, int year, int& month, int& day)
{
    month = birthday.wMonth;
    day = birthday.wDay;
    // A birthday of 29 February 2000 gives 29 February for 2024 and 28 February for 2025, so the
    // result holds for the given year only.
    if (month == 2 && day == 29 && !IsLeapYear(year))
        day = 28;
}

bool ReadText(CADORecordset& rs, const char* column, std::string& field)
{
    return rs.GetFieldValue(column, field);
}

// Reads a date column. Result: true when the column exists; `fromRow` tells
// whether the field now holds a date of this row.
bool ReadDate(CADORecordset& rs, const char* column, SYSTEMTIME& field, bool& fromRow)
{
    // Cleared first, so a missing column, a NULL and a failed read all report that the field holds
    // nothing from this row.
    fromRow = false;
    if (rs.GetFieldIndex(column) < 0)
        return false;
    // A NULL is no failure: the field keeps its old value, possibly from a record read earlier,
    // and only `fromRow` tells the caller so.
    if (!rs.IsFieldNull(column))
        fromRow = rs.GetFieldValue(column, field);
    return true;
}

// Milliseconds and day of the week in `dest` keep their old values.
void CopyDateToSecond(SYSTEMTIME& dest, const SYSTEMTIME& src)
{
    dest.wYear = src.wYear;
    dest.wMonth = src.wMonth;
    dest.wDay = src.wDay;
    dest.wHour = src.wHour;
    dest.wMinute = src.wMinute;
    dest.wSecond = src.wSecond;
}

} // namespace

std::string SexCodeFromText(const std::string& text)
{
    // The match is exact, so "male" comes back as it is. Codes also pass through, which makes a
    // second conversion harmless.
    if (text == "男" || text == "Male")
        return "0";
    if (text == "女" || text == "Female")
        return "1";
    if (text.empty())
        return "2";
    return text;
}

std::string PaceCodeFromText(const std::string& text)
{
    if (text == "无" || text == "No" || text.empty())
        return "0";
    if (text == "有" || text == "Yes")
        return "1";
    return text;
}

std::string LeadCodeFromText(const std::string& text)
{
    // An empty text has no code here and stays empty, unlike sex and pacemaker, where it gets one.
    if (text == "Wilson")
        return "10";
    if (text == "Frank")
        return "01";
    if (text == "WilsonFrank")
        return "11";
    return text;
}

std::string LeadCodeDisplayText(const std::string& code)
{
    // The limit of '3' on the first digit keeps the index inside the four entries of `wilson`;
    // "40" is returned unchanged.
    if (code.size() != 2 || code[0] < '0' || code[0] > '3' || code[1] < '0' || code[1] > '9')
        return code;
    static const char* const wilson[] = {"", "Wilson12", "Wilson15", "Wilson18"};
    std::string text = wilson[code[0] - '0'];
    // "21" becomes "Wilson15+Frank", "01" becomes "Frank", and "00" gives an empty text.
    if (code[1] != '0')
        text += text.empty() ? "Frank" : "+Frank";
    return text;
}

// "0000042" and "01-0000042" pass, while the six digits of "000042" do not. The upper limits come
// from the ten digits of the largest 32-bit int, plus three characters for prefix and hyphen. Each
// length test stands before the characters are indexed, so short texts are never read past their
// end.
bool IsCaseIdForm(const std::string& caseId)
{
    auto allDigits = [](const std::string& text, size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
        }
        return true;
    };
    // "%07d" of a non-negative int: 7 to 10 digits.
    if (caseId.size() >= 7 && caseId.size() <= 10 && allDigits(caseId, 0, caseId.size()))
        return true;
    // "%02d-%07d" with the two-digit prefix of the workstation.
    return caseId.size() >= 10 && caseId.size() <= 13 && caseId[2] == '-' && allDigits(caseId, 0, 2) &&
           allDigits(caseId, 3, caseId.size());
}

bool IsUsableBirthday(const SYSTEMTIME& birthday, const SYSTEMTIME& today)
{
    if (!IsValidDate(birthday))
        return false;
    // Only this exact day is the marker; 2 January 1799 still counts as a real birthday.
    if (birthday.wYear == kNoBirthdayYear && birthday.wMonth == 1 && birthday.wDay == 1)
        return false;
    // Whole days are compared and the time of day is ignored, so someone born today has a usable
    // birthday.
    return DayNumber(birthday.wYear, birthday.wMonth, birthday.wDay) <=
           DayNumber(today.wYear, today.wMonth, today.wDay);
}

bool ComputeAge(const SYSTEMTIME& birthday, const SYSTEMTIME& now, int& years, int& days)
{
    // `now` needs its own check, because IsUsableBirthday validates only the birthday.
    if (!IsValidDate(now) || !IsUsableBirthday(birthday, now))
        return false;
    int year = now.wYear;
    int month = 0, day = 0;
    BirthdayInYear(birthday, year, month, day);
    // The test is strict, so on the birthday itself the new year of age already counts.
    if (month > now.wMonth || (month == now.wMonth && day > now.wDay)) {
        --year;
        // The day is worked out again because it can differ in the earlier year. Born 29 February
        // 2000, on 10 January 2025: 28 February 2025 is still ahead, so the last birthday is 29
        // February 2024, giving 24 years and 316 days.
        BirthdayInYear(birthday, year, month, day);
    }
    // Never negative: the birthday is not after `now`, so the step back cannot happen in the year
    // of birth.
    years = year - birthday.wYear;
    days = static_cast<int>(DayNumber(now.wYear, now.wMonth, now.wDay) - DayNumber(year, month, day));
    return true;
}

std::string LeadingIntegerText(const std::string& text)
{
    // A fraction or unit is lost: "172.5" becomes "172".
    return std::to_string(LeadingInt(text));
}

std::string BodyMeasureText(const std::string& stored)
{
    // The stored text is returned whole, so "170cm" keeps its unit; zero and negative values show
    // as nothing.
    return LeadingInt(stored) > 0 ? stored : std::string();
}

bool ReadCaseRecord(CADORecordset& rs, CASE_INFO& record, const SYSTEMTIME& now)
{
    if (rs.IsEOF())
        return false;
    // `&=` does not short-circuit, so the remaining columns are still read after one fails.
    bool ok = true;
    bool birthdayFromRow = false;
    bool checkTimeFromRow = false;
    ok &= ReadText(rs, "CaseID", record.CaseID);
    ok &= ReadText(rs, "CaseName", record.CaseName);
    ok &= ReadText(rs, "CaseSex", record.CaseSex);
    ok &= ReadDate(rs, "CaseBirthday", record.CaseBirthday, birthdayFromRow);
    ok &= ReadText(rs, "CaseAge", record.CaseAge);
    ok &= ReadText(rs, "CaseHeight", record.CaseHeight);
    ok &= ReadText(rs, "CaseWeight", record.CaseWeight);
    ok &= ReadText(rs, "Office", record.Office);
    ok &= ReadText(rs, "CaseDoorID", record.CaseDoorID);
    ok &= ReadText(rs, "CaseBedID", record.CaseBedID);
    ok &= ReadText(rs, "CaseHistoryID", record.CaseHistoryID);
    ok &= ReadText(rs, "CaseInHospitalID", record.CaseInHospitalID);
    ok &= ReadText(rs, "CaseIDCard", record.CaseIDCard);
    ok &= ReadText(rs, "CasePace", record.CasePace);
    ok &= ReadText(rs, "CaseInsureID", record.CaseInsureID);
    ok &= ReadText(rs, "CaseTel", record.CaseTel);
    ok &= ReadText(rs, "CaseFax", record.CaseFax);
    ok &= ReadText(rs, "CaseAddress", record.CaseAddress);
    ok &= ReadText(rs, "CaseEmail", record.CaseEmail);
    ok &= ReadText(rs, "HospitalName", record.HospitalName);
    ok &= ReadText(rs, "PhysicianName", record.PhysicianName);
    ok &= ReadText(rs, "PhysicianTel", record.PhysicianTel);
    ok &= ReadText(rs, "PhysicianFax", record.PhysicianFax);
    ok &= ReadDate(rs, "CheckTime", record.CheckTime, checkTimeFromRow);
    int deleted = 0;
    // Any nonzero mark becomes 1; if the read fails, the record keeps its old mark.
    if (rs.GetFieldValue("CaseBeDelete", deleted))
        record.CaseBeDelete = deleted != 0 ? 1 : 0;
    else
        ok = false;
    ok &= ReadText(rs, "SampleFasion", record.SampleFasion);
    ok &= ReadText(rs, "CaseRemark", record.CaseRemark);
    ok &= ReadText(rs, "Custom1", record.Custom1);
    ok &= ReadText(rs, "Custom2", record.Custom2);
    ok &= ReadText(rs, "Custom3", record.Custom3);
    ok &= ReadText(rs, "Custom4", record.Custom4);
    ok &= ReadText(rs, "Custom5", record.Custom5);
    ok &= ReadText(rs, "Custom6", record.Custom6);
    ok &= ReadText(rs, "Custom7", record.Custom7);
    ok &= ReadText(rs, "Custom8", record.Custom8);
    ok &= ReadText(rs, "Custom9", record.Custom9);

    record.CaseSex = SexCodeFromText(record.CaseSex);
    record.CasePace = PaceCodeFromText(record.CasePace);
    record.SampleFasion = LeadCodeFromText(record.SampleFasion);

    // The age follows the birthday, but only a real birthday of this very
    // row may replace the stored age; the row itself is never written here.
    record.CaseAgeDay.clear();
    int years = 0, days = 0;
    // An empty age stays empty even with a usable birthday. `birthdayFromRow` keeps a birthday
    // left in the record by an earlier row from setting this one's age. Born 15 May 1980 and read
    // on 20 May 2024, a stored "40" becomes "44" with "5" days.
    if (!record.CaseAge.empty() && birthdayFromRow && ComputeAge(record.CaseBirthday, now, years, days)) {
        record.CaseAge = std::to_string(years);
        record.CaseAgeDay = std::to_string(days);
    }
    return ok;
}

bool ReadCaseRecord(CADORecordset& rs, CASE_INFO& record)
{
    SYSTEMTIME now;
    // Local time is used, so ages advance at local midnight.
    GetLocalTime(now);
    return ReadCaseRecord(rs, record, now);
}

bool WriteCaseRecord(CADORecordset& rs, CASE_INFO& record, const std::string& programDir, std::string& doctorSignPath)
{
    // Tested before anything is trimmed, so a refused record also stays unchanged.
    if (!IsCaseIdForm(record.CaseID))
        return false;

    // The limits count bytes: a Chinese character usually takes three in UTF-8, so 30 bytes hold
    // about ten.
    record.CaseName = TruncateToBytes(record.CaseName, kCaseNameBytes);
    // An empty height or weight turns into "0" here, which BodyMeasureText later shows as nothing.
    record.CaseHeight = LeadingIntegerText(record.CaseHeight);
    record.CaseWeight = LeadingIntegerText(record.CaseWeight);
    record.Office = TruncateToBytes(record.Office, kOfficeBytes);
    record.CaseDoorID = TruncateToBytes(record.CaseDoorID, kCaseDoorIdBytes);
    record.CaseBedID = TruncateToBytes(record.CaseBedID, kCaseBedIdBytes);
    record.CaseHistoryID = TruncateToBytes(record.CaseHistoryID, kNumberIdBytes);
    record.CaseInHospitalID = TruncateToBytes(record.CaseInHospitalID, kNumberIdBytes);
    record.CaseInsureID = TruncateToBytes(record.CaseInsureID, kNumberIdBytes);
    record.CaseAddress = TruncateToBytes(record.CaseAddress, kCaseAddressBytes);
    record.CaseRemark = TruncateToBytes(record.CaseRemark, kCaseRemarkBytes);

    auto date = [](const SYSTEMTIME& time) {
        return IsValidSystemTime(time) ? CADOParameter(FormatSqlDateTime(time)) : CADOParameter();
    };
    // A failed column does not stop the others, so on false the row may be partly set and the
    // caller has to decide about Update.
    bool ok = true;
    ok &= rs.SetFieldValue("CaseID", record.CaseID);
    ok &= rs.SetFieldValue("CaseName", record.CaseName);
    ok &= rs.SetFieldValue("CaseSex", record.CaseSex);
    ok &= rs.SetFieldValue("CaseBirthday", date(record.CaseBirthday));
    ok &= rs.SetFieldValue("CaseAge", record.CaseAge);
    ok &= rs.SetFieldValue("CaseHeight", record.CaseHeight);
    ok &= rs.SetFieldValue("CaseWeight", record.CaseWeight);
    ok &= rs.SetFieldValue("Office", record.Office);
    ok &= rs.SetFieldValue("CaseDoorID", record.CaseDoorID);
    ok &= rs.SetFieldValue("CaseBedID", record.CaseBedID);
    ok &= rs.SetFieldValue("CaseHistoryID", record.CaseHistoryID);
    ok &= rs.SetFieldValue("CaseInHospitalID", record.CaseInHospitalID);
    ok &= rs.SetFieldValue("CaseIDCard", record.CaseIDCard);
    ok &= rs.SetFieldValue("CasePace", record.CasePace);
    ok &= rs.SetFieldValue("CaseInsureID", record.CaseInsureID);
    ok &= rs.SetFieldValue("CaseTel", record.CaseTel);
    ok &= rs.SetFieldValue("CaseFax", record.CaseFax);
    ok &= rs.SetFieldValue("CaseAddress", record.CaseAddress);
    ok &= rs.SetFieldValue("CaseEmail", record.CaseEmail);
    ok &= rs.SetFieldValue("HospitalName", record.HospitalName);
    ok &= rs.SetFieldValue("PhysicianName", record.PhysicianName);
    ok &= rs.SetFieldValue("PhysicianTel", record.PhysicianTel);
    ok &= rs.SetFieldValue("PhysicianFax", record.PhysicianFax);
    ok &= rs.SetFieldValue("CheckTime", date(record.CheckTime));
    ok &= rs.SetFieldValue("CaseBeDelete", record.CaseBeDelete != 0 ? 1 : 0);
    ok &= rs.SetFieldValue("SampleFasion", record.SampleFasion);
    ok &= rs.SetFieldValue("CaseRemark", record.CaseRemark);
    ok &= rs.SetFieldValue("Custom1", record.Custom1);
    ok &= rs.SetFieldValue("Custom2", record.Custom2);
    ok &= rs.SetFieldValue("Custom3", record.Custom3);
    ok &= rs.SetFieldValue("Custom4", record.Custom4);
    ok &= rs.SetFieldValue("Custom5", record.Custom5);
    ok &= rs.SetFieldValue("Custom6", record.Custom6);
    ok &= rs.SetFieldValue("Custom7", record.Custom7);
    ok &= rs.SetFieldValue("Custom8", record.Custom8);
    ok &= rs.SetFieldValue("Custom9", record.Custom9);

    // The lookup runs even when a column failed. Finding no picture leaves the caller's path
    // alone, whereas CopyCaseInfoFields empties it.
    const std::string picture = FindDoctorSignPicture(programDir, record.PhysicianName);
    if (!picture.empty())
        doctorSignPath = picture;
    return ok;
}

std::string FindDoctorSignPicture(const std::string& programDir, const std::string& physicianName)
{
    if (!IsPlainFileName(physicianName))
        return {};
    // `programDir` is joined without a separator, so it must already end in one.
    const std::string path = programDir + "Physign/" + physicianName + "/DoctorSign.bmp";
    return PathExists(path) ? path : std::string();
}

void CopyCaseInfoFields(CASE_INFO& dest, const CASE_INFO& src, const std::string& programDir,
                        std::string& doctorSignPath)
{
    dest.CaseID = src.CaseID;
    dest.CaseName = src.CaseName;
    dest.CaseSex = src.CaseSex;
    dest.CaseAge = src.CaseAge;
    // Copied along with CaseAge, as the two form one age; nothing is recomputed from the birthday
    // here.
    dest.CaseAgeDay = src.CaseAgeDay;
    dest.CaseHeight = src.CaseHeight;
    dest.CaseWeight = src.CaseWeight;
    dest.Office = src.Office;
    dest.CaseDoorID = src.CaseDoorID;
    dest.CaseBedID = src.CaseBedID;
    dest.CaseHistoryID = src.CaseHistoryID;
    dest.CaseInHospitalID = src.CaseInHospitalID;
    dest.CaseIDCard = src.CaseIDCard;
    dest.CasePace = src.CasePace;
    dest.CaseInsureID = src.CaseInsureID;
    dest.CaseTel = src.CaseTel;
    dest.CaseFax = src.CaseFax;
    dest.CaseAddress = src.CaseAddress;
    dest.CaseEmail = src.CaseEmail;
    dest.HospitalName = src.HospitalName;
    dest.PhysicianName = src.PhysicianName;
    // Must follow the copy of PhysicianName, which it reads from `dest`. The plain assignment
    // drops the path of a previous physician's picture.
    doctorSignPath = FindDoctorSignPicture(programDir, dest.PhysicianName);
    dest.PhysicianTel = src.PhysicianTel;
    dest.PhysicianFax = src.PhysicianFax;
    dest.CaseBeDelete = src.CaseBeDelete;
    dest.SampleFasion = src.SampleFasion;
    dest.CaseRemark = src.CaseRemark;
    dest.Custom1 = src.Custom1;
    dest.Custom2 = src.Custom2;
    dest.Custom3 = src.Custom3;
    dest.Custom4 = src.Custom4;
    dest.Custom5 = src.Custom5;
    dest.Custom6 = src.Custom6;
    dest.Custom7 = src.Custom7;
    dest.Custom8 = src.Custom8;
    dest.Custom9 = src.Custom9;
    CopyDateToSecond(dest.CaseBirthday, src.CaseBirthday);
    CopyDateToSecond(dest.CheckTime, src.CheckTime);
}
