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
void LoadReportObjects(CContainer& container, const std::vector<std::string>& lines);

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
