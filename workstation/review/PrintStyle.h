#pragma once

// The report style of the 12-lead review, one per lead count in section
// PRINT_STYLE_<lead count> of Settings.ini: the orientation of the built-in
// report and the custom 12-lead and single-lead templates.
//
// Rules:
// 1. A template name read from the settings is used only when it is a
//    plain file name (no folder part) and its file exists; otherwise the
//    built-in page is used.
// 2. At most kMaxTemplates templates of a folder are offered.

#include <string>
#include <vector>

inline constexpr int kMaxTemplates = 16;
inline constexpr const char* kEventsAndRoutineTag = "\xE5\xBF\x83\xE7\x94\xB5\xE4\xBA\x8B\xE4\xBB\xB6\xE4\xB8\x8E\xE5"
                                                    "\xB8\xB8\xE8\xA7\x84\xE5\xBF\x83\xE7\x94\xB5";

struct PrintStyle {
    int landscape = 0;
    std::string ecgTemplateName;    // empty: the built-in page
    std::string singleTemplateName; // empty: no custom single-lead template
};

// The template file of a name in the program folder's ReportTemplate/<kind>/.
std::string TemplatePath(const std::string& programDir, const std::string& kind, const std::string& name);
// Reads the style (rule 1).
PrintStyle LoadPrintStyle(const std::string& programDir, int leadCount);
// Orientation chosen: the 12-lead report returns to the built-in page.
bool SavePrintOrientation(const std::string& programDir, int leadCount, int landscape);
bool SavePrintTemplate(const std::string& programDir, int leadCount, const std::string& name);
// The template chosen under `key` of the style's section for the folder
// ReportTemplate/<kind>/ (rule 1); empty for the built-in page.
std::string LoadTemplateChoice(const std::string& programDir, int leadCount, const std::string& key,
                               const std::string& kind);
// Keeps the choice; an empty name chooses the built-in page. Results:
// false for a name that is not a plain file name (nothing written) or a
// failed write.
bool SaveTemplateChoice(const std::string& programDir, int leadCount, const std::string& key, const std::string& name);
// Full paths of the *.rpt files of ReportTemplate/<kind>/, sorted (rule 2).
std::vector<std::string> ListReportTemplates(const std::string& programDir, const std::string& kind);
// The name of a template file: without its folder and its extension.
std::string TemplateName(const std::string& path);
bool IsEventsAndRoutineTemplate(const std::string& name);
