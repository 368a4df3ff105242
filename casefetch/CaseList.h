#pragma once
// The case list file of an information run and the case information
// elements it shares with the aECG files.
//
// Rules of the file:
// 1. UTF-8 XML, root "case_list", one "information" element per listed case
//    in the cart's order.
// 2. The file is written whole to a temporary beside it and renamed
//    (SaveXmlDocument), so a reader never meets half a list.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "casefetch/CaseFetch.h"
#include "casefetch/CaseRecord.h"

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
} // namespace tinyxml2

namespace casefetch {

using ListedCase = std::pair<int, CaseRecord>; // number on the cart, texts

// Saves the document as TinyXML-2 prints it, whole or not at all: the old
// file, or none, stays until the new one is complete (platform/AtomicFile.h).
// Results: true when the file holds the document.
bool SaveXmlDocument(tinyxml2::XMLDocument& document, const std::string& path);
// Results: true when the whole list was written.
bool WriteCaseListFile(const std::string& path, const std::vector<ListedCase>& cases);
// Appends caseid ... Parameters to the parent. Results: false without a
// document or parent.
bool WriteCaseInformationElement(tinyxml2::XMLDocument* document, tinyxml2::XMLElement* parent,
                                 const CaseRecord& record);
// Fills at most `capacity` records (zeroed first), one per "information"
// element; the root's other children are no records. Results: the number
// filled; 0 for a missing or damaged file, another root or no "information"
// child.
int ReadCaseListFile(const char* path, CaseInformation* buffer, int capacity);

// Which cases a date window keeps.
enum class CaseDate {
    Kept,
    NoDate,  // a window is asked and the case's time names no date
    Before,  // earlier than the window's start
    After,   // later than its end
    BadFrom, // the window's start (or end) is no real date
    BadTo,
};
// Without a bound every case is kept, whatever its time says: a cart's
// case with no readable time is still on the cart. With bounds (inclusive
// to the second) the time must be a real date within them.
CaseDate JudgeCaseDate(const std::string& time, const std::optional<CaseDateTime>& from,
                       const std::optional<CaseDateTime>& to);
// Results: true when JudgeCaseDate keeps the case.
bool CaseInDateWindow(const std::string& time, const std::optional<CaseDateTime>& from,
                      const std::optional<CaseDateTime>& to);
// Results: why a case was left out, for the log; "" when it was kept.
std::string DescribeCaseDate(CaseDate verdict, const std::string& time);

} // namespace casefetch
