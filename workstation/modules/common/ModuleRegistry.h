#pragma once

// The analysis modules that open on a stored case, and what each brings:
// one descriptor per module with the names, files, keys and suffixes of its
// report output, sending and conclusion commands (fixed here for every
// module), and the hooks a module adds once it is built (its report pages,
// template-box drawers, results and windows).
//
// HOW A MODULE ADDS ITSELF
//
// Every module owns one engine entry file and one window entry file, both
// already in the tree with nothing registered; a module fills its own two
// files and touches no other module's:
//
//   workstation/modules/catalog/<Module>Entry.cpp     (engine, no wx)
//   workstation/modules/catalog/ui/<Module>Windows.cpp (windows)
//
// 1. Entry (engine). RegisterFcgEntry(CModuleRegistry& registry) calls
//      registry.SetPageDrawer("fcg-a", {pages, draw});  // report_case KIND
//      registry.SetBoxDrawer(3, drawer);   // template box kinds of the module
//      registry.SetResults(kModuleFcg, results);       // tools/module_case
//    A page drawer draws one page of the module from the case folder's files
//    (report_case, quick print); the windows' own output draws what the
//    window shows (ModuleReportOutput.h). Pages live beside the other report
//    pages (workstation/reportpages/), results in the module's engine.
// 2. Windows. RegisterFcgWindows(CModuleWindowRegistry& windows) registers
//    the document, view and frame classes of the module (derived from
//    CModuleDoc, CModuleView and CModuleFrame, workstation/modules/common/
//    ui/). The view makes its windows in CreateWindows (once) and loads its
//    data in LoadData (again after a re-analysis), saves in SaveData; its
//    form derives from CModuleFormView for the common commands (terms,
//    Preview, Print, print style, Send) and implements GatherReport. The
//    application's module commands (workstation/app/commands/
//    ModuleCommands) open every module with windows registered; one
//    without says in a message that it is not there yet.
// 3. CMake: the module's ui library (e.g. ws_spectral_ui in
//    workstation/modules/spectral/CMakeLists.txt) is already named in
//    workstation/modules/catalog/CMakeLists.txt; a module whose pages or
//    results need another library adds it to its own library's LIBS.
// 4. Screenshots of the module's windows go to build/test-artifacts/ named
//    after the module's id ("fcg-tab0.png" ...), in English and Chinese.
//
// Rules:
// 1. The descriptors are the Parts' tables and never change at run time;
//    hooks are added once, when the registry is filled, and only read
//    afterwards.
// 2. A registry is an object: the program owns one, every test and tool
//    its own; nothing here is global.

#include "workstation/casestore/CaseInfo.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/reportpages/CReportBoxRenderer.h"
#include "workstation/reportpages/PrintContext.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Module index = command number - 40180; the document template index is
// the module index + 2.
enum ModuleIndex : int {
    kModuleReview = 0,
    kModuleFcg = 1,
    kModuleHfecg = 2,
    kModuleQt = 3,
    kModuleHrv = 4,
    kModuleStle = 5,
    kModuleHrt = 6,
    kModulePmecg = 7,
    kModuleTwa = 8,
    kModuleSaecg = 9,
    kModuleVcg = 10,
    kModuleTvcg = 11,
    kModuleIndexCount = 12,
};

inline constexpr int kFirstModuleCommandNumber = 40180;

enum class ModuleLeads {
    Wilson, // 12, 15 or 18 leads by the case's sampling type
    Frank,  // the X, Y and Z leads (3)
};

// What the Send of a module hands over with its PDF.
enum class ModuleSendText {
    Conclusion, // the view's conclusion
    Empty,
    CaseConclusion, // the conclusion text of the case's diagnosis file
};

// One report of a module (FCG has two, A and B; VCG the whole report and
// the plane pages).
struct ModuleReportPart {
    std::string suffix;   // of the electronic report ("_FCGA"); PDF files
    std::string typeName; // Send's log and hand-over type ("FCGA")
    std::string logName;  // log word of the output; empty: the module's
    // Pictures of a several-page report get one file a page with these
    // suffixes; none: every picture takes `suffix`.
    std::vector<std::string> pictureSuffixes;
    std::string templateFolder; // under ReportTemplate/; empty: built-in page only
    std::string selfReportKey;  // Settings.ini PRINT_STYLE_<leads> key
    std::string pageKind;       // tools/report_case KIND; empty: none
    int quickPrintSlot = -1;    // the quick print's slot of this report
};

struct ModuleDescriptor {
    int index = 0;
    int command = 0;
    int templateIndex = 0;
    std::string id;       // tools/module_case MODULE ("fcg")
    std::string titleKey; // language key of the module's name
    std::string title;    // the English name, where the language file has none
    ModuleLeads leads = ModuleLeads::Wilson;
    std::string logName; // "FCG": first word of the module's log lines
    std::vector<ModuleReportPart> parts;
    // The output always draws on A4 whatever the A4 (B5) setting says.
    bool alwaysA4 = false;
    // Picture files: page units per pixel, without and with SmallBk.
    double pictureDivisor = 5.8;
    double smallBkPictureDivisor = 5.8;
    // Send: no Rptlog key means the module has no Send.
    std::string rptlogKey;
    std::string sendName;   // the PDF with SingleReport ("FCG.pdf")
    std::string sendSuffix; // its name's end otherwise ("_FCG.pdf")
    std::string listLine;   // report-list line, "%s" the text handed over
    ModuleSendText sendText = ModuleSendText::Conclusion;
    bool showsSend = false;        // the form view shows its Send button
    std::vector<int> boxKinds;     // template box kinds the module fills
    std::string treePosFile;       // where the term dialog's place is kept
    int systemTemplateCommand = 0; // print-style menu's built-in page item
    std::string formSection;       // language section of the form view
    // The module computes (or keeps) results of its own (module_case);
    // T-wave alternans and TVCG have none.
    bool hasResults = true;

    bool Frank() const { return leads == ModuleLeads::Frank; }
    bool HasSend() const { return !rptlogKey.empty(); }
    const ModuleReportPart* Part(int part) const
    {
        return part >= 0 && static_cast<size_t>(part) < parts.size() ? &parts[static_cast<size_t>(part)] : nullptr;
    }
    // The first words of a report's log lines ("VCGAll模块: "): the part's
    // log name, else the module's; no part: the module's.
    std::string LogWord(const ModuleReportPart* part) const
    {
        return (part != nullptr && !part->logName.empty() ? part->logName : logName) + "模块: ";
    }
};

// The module descriptors (index 1 to 11), in index order.
const std::vector<ModuleDescriptor>& ModuleDescriptors();

// The case folder a page or result is made from.
struct ModuleCaseSource {
    std::string caseFolder;
    int leadCount = 12;   // 12, 15, 18; 3 for the Frank modules
    PrintContext context; // settings, texts and the case record
    // Where a page that cannot be drawn says why, naming the file; null:
    // nowhere. A page whose data cannot be read fails; it is never drawn
    // blank.
    std::string* error = nullptr;
};

// A report page drawn from the case folder's files: how many pages the
// report has (none: one) and page `index` (from 0) on `page` (1/600 inch).
// A page reads the case and writes nothing into it: what the module would
// make first (a missing result, a default selection) it computes in memory.
struct ModulePageDrawer {
    std::function<int(const ModuleCaseSource&)> pages;
    std::function<bool(CReportDC& dc, const ReportRect& page, const ModuleCaseSource&, int index)> draw;
};

// The results of a module as "name=value" pairs, units in the names
// ("SDNN_ms"). Results: false with the reason when they cannot be had.
using ModuleResults = std::vector<std::pair<std::string, std::string>>;
using ModuleResultsFunction =
    std::function<bool(const CasePaths& paths, int leadCount, ModuleResults& results, std::string& error)>;

class CModuleRegistry : public IBoxKindDrawers {
public:
    CModuleRegistry() = default;

    const std::vector<ModuleDescriptor>& Modules() const { return ModuleDescriptors(); }
    // Results: the module; null when there is none.
    const ModuleDescriptor* Find(int index) const;
    const ModuleDescriptor* FindById(const std::string& id) const;
    // The module of a command number (40181 ... 40191, and 40193 ... 40195
    // for SAECG, VCG, TVCG); null for 40180 (the review) and others.
    const ModuleDescriptor* FindByCommand(int number) const;
    // The module and report part of a report_case KIND; null when none.
    const ModuleDescriptor* FindPageKind(const std::string& kind, int* part = nullptr) const;
    // Every report_case KIND of the modules, in module order.
    std::vector<std::string> PageKinds() const;

    // Hooks (rule 1). Results: false when the kind, box kind or module is
    // not one the descriptors name for it.
    bool SetPageDrawer(const std::string& kind, ModulePageDrawer drawer);
    bool SetBoxDrawer(int kind, ModuleBoxDrawer drawer);
    bool SetResults(int module, ModuleResultsFunction results);

    // Results: the hook; null when the module has not added it.
    const ModulePageDrawer* PageDrawer(const std::string& kind) const;
    const ModuleResultsFunction* Results(int module) const;
    const ModuleBoxDrawer* FindBoxDrawer(int kind) const override;

private:
    std::map<std::string, ModulePageDrawer> m_pages;
    std::map<int, ModuleBoxDrawer> m_boxes;
    std::map<int, ModuleResultsFunction> m_results;
};

// The lead count a module opens with on a case: 3 for the Frank modules,
// else 12, 15 or 18 by the case's sampling type.
int ModuleLeadCount(const ModuleDescriptor& module, const CASE_INFO& caseInfo);

// The paper of the module's output: 0 A4, 1 B5. A module that always
// prints on A4 ignores the setting; the setting itself is never changed.
int ModulePaper(const ModuleDescriptor& module, int a4Setting);
