/*
 * Reads and writes the print choices kept in Settings.ini, with one section for each lead count,
 * and finds the report templates under ReportTemplate/<kind>/. Nothing is cached: a load or save
 * opens the settings anew, so a saved choice shows in the next load. A stored template name passes
 * through ExistingTemplate on its way out, so callers get either a name whose file exists or an
 * empty string for the built-in page.
 */
#include "workstation/review/PrintStyle.h"

#include "platform/IniFile.h"
#include "workstation/core/FileUtils.h"

#include <filesystem>

namespace {

std::string Section(int leadCount)
{
    return "PRINT_STYLE_" + std::to_string(leadCount);
}

std::string ExistingTemplate(const std::string& programDir, const std::string& kind, const std::string& name)
{
    std::error_code error;
    // The name is checked before a path is built from it; the error_code form makes a failed file
    // query count as no template instead of throwing.
    if (name.empty() || !IsPlainFileName(name + ".rpt") ||
        !std::filesystem::is_regular_file(TemplatePath(programDir, kind, name), error))
        return {};
    return name;
}

} // namespace

std::string TemplatePath(const std::string& programDir, const std::string& kind, const std::string& name)
{
    return programDir + "ReportTemplate/" + kind + "/" + name + ".rpt";
}

PrintStyle LoadPrintStyle(const std::string& programDir, int leadCount)
{
    const CIniFile ini(programDir + "Settings.ini");
    PrintStyle style;
    // Any nonzero number counts as landscape; a missing entry means portrait.
    style.landscape = ini.GetInt(Section(leadCount), "HORIZONTAL", 0) != 0 ? 1 : 0;
    style.ecgTemplateName = ExistingTemplate(programDir, "ECG", ini.GetString(Section(leadCount), "SelfRptName", ""));
    style.singleTemplateName =
        ExistingTemplate(programDir, "Single-ECG", ini.GetString(Section(leadCount), "SelfRptName_Single-ECG", ""));
    return style;
}

std::string LoadTemplateChoice(const std::string& programDir, int leadCount, const std::string& key,
                               const std::string& kind)
{
    if (key.empty() || kind.empty())
        return {};
    const CIniFile ini(programDir + "Settings.ini");
    return ExistingTemplate(programDir, kind, ini.GetString(Section(leadCount), key, ""));
}

bool SaveTemplateChoice(const std::string& programDir, int leadCount, const std::string& key, const std::string& name)
{
    if (key.empty() || (!name.empty() && !IsPlainFileName(name + ".rpt")))
        return false;
    CIniFile ini(programDir + "Settings.ini");
    return ini.WriteString(Section(leadCount), key, name);
}

bool SavePrintOrientation(const std::string& programDir, int leadCount, int landscape)
{
    CIniFile ini(programDir + "Settings.ini");
    // Orientation and the emptied template name go out in one call, because a template left in
    // place would still replace the built-in page.
    return ini.WriteSection(Section(leadCount),
                            {{"HORIZONTAL", std::to_string(landscape != 0 ? 1 : 0)}, {"SelfRptName", ""}});
}

bool SavePrintTemplate(const std::string& programDir, int leadCount, const std::string& name)
{
    CIniFile ini(programDir + "Settings.ini");
    return ini.WriteString(Section(leadCount), "SelfRptName", name);
}

std::vector<std::string> ListReportTemplates(const std::string& programDir, const std::string& kind)
{
    std::vector<std::string> files;
    ListFolderFiles(programDir + "ReportTemplate/" + kind + "/", files, "*.rpt", true);
    // The cut keeps the first names of the sorted list.
    if (files.size() > static_cast<size_t>(kMaxTemplates))
        files.resize(kMaxTemplates);
    return files;
}

std::string TemplateName(const std::string& path)
{
    return std::filesystem::path(path).stem().string();
}

bool IsEventsAndRoutineTemplate(const std::string& name)
{
    return name.find(kEventsAndRoutineTag) != std::string::npos;
}
