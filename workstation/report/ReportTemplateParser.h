#pragma once

// The report template text format: one element per line, a keyword, one
// colon and comma-separated fields. Lines no parser accepts (the paper
// line, empty lines, any other text) are passed over.

#include "workstation/report/CDrawObject.h"

#include <memory>
#include <string>
#include <vector>

class CContainer;

// Parses every line into an element and appends it to container, in line
// order. Reals are read in the "C" locale whatever the process locale.
// An element whose numbers cannot lie on a page (CheckTemplateElement)
// refuses the whole template: a report silently missing a caption or a
// value could be misread. Results: false with the line and the reason in
// error, and nothing added to container.
bool LoadReportObjects(CContainer& container, const std::vector<std::string>& lines, std::string* error = nullptr);

// Template positions, sizes and widths are inches on a sheet: no page is
// larger than kTemplateMaxInches on its longer side, and a position may lie
// up to kTemplateMarginInches beyond the sheet's edges.
constexpr double kTemplateMaxInches = 11.7; // A4, 297 mm
constexpr double kTemplateMarginInches = 0.5;
// Font sizes in tenths of a point: up to 1000 points.
constexpr int kTemplateMaxFontSize = 10000;
// Grid rows no lower than one dot of a 600-dpi page.
constexpr int kTemplateMaxRowsPerInch = 600;
// Results: true when every number of element is finite and lies on the
// page; false with the field in why otherwise.
bool CheckTemplateElement(const CDrawObject& element, std::string& why);

// One parser per element kind. Results: the element, or null when the line
// is not of that kind (not exactly one colon, or another keyword).
std::unique_ptr<CDrawObject> ParseReportGrid(const std::string& line);
std::unique_ptr<CDrawObject> ParseReportField(const std::string& line);
std::unique_ptr<CDrawObject> ParseReportLabel(const std::string& line);
std::unique_ptr<CDrawObject> ParseReportEllipse(const std::string& line);
std::unique_ptr<CDrawObject> ParseReportLine(const std::string& line);
std::unique_ptr<CDrawObject> ParseReportPicture(const std::string& line);
std::unique_ptr<CDrawObject> ParseReportBox(const std::string& line);

// Reads common fields 1 to 7 (rectangle, text, name) of the part after the
// colon into element. Results: 7.
int ParseCommonFields(CDrawObject& element, const std::string& fields);

// Replaces "\colon", "\semicolon", "\comma" and "\newline" (CR LF).
std::string UnescapeTemplateText(const std::string& text);
