/*
 * Builds the fixed table of the analysis modules and keeps the hooks registered against it. The
 * table is made on the first call of ModuleDescriptors and shared by every registry object, while
 * the hooks live in the maps of one registry. The setters look a key up in the table before they
 * store a hook, so the table decides what can be registered; the getters read the maps alone and
 * give null for what was not added. The last two functions combine a descriptor with a case or a
 * setting into the lead count and the paper of the output.
 */
#include "workstation/modules/common/ModuleRegistry.h"

#include "workstation/report/ReportFieldTexts.h"

#include <algorithm>

namespace {

// Derives the command and the document template from the index, so the three cannot drift apart:
// index 3 (QT) gives command 40183 and template 5. Leads, picture divisors and flags keep the
// defaults of ModuleDescriptor until a module's block changes them.
ModuleDescriptor Module(int index, std::string id, std::string titleKey, std::string title, std::string logName)
{
    ModuleDescriptor m;
    m.index = index;
    m.command = kFirstModuleCommandNumber + index;
    m.templateIndex = index + 2;
    m.id = std::move(id);
    m.titleKey = std::move(titleKey);
    m.title = std::move(title);
    m.logName = std::move(logName);
    return m;
}

// Fills the Send fields as one set. HasSend looks at the key alone, so a module whose block does
// not call this (TWA, SAECG, VCG, TVCG) has no Send. The lines with "%s" belong to modules that
// hand over a conclusion; those with ModuleSendText::Empty have none.
void Send(ModuleDescriptor& m, std::string key, std::string name, std::string suffix, std::string line,
          ModuleSendText text, bool shown)
{
    m.rptlogKey = std::move(key);
    m.sendName = std::move(name);
    m.sendSuffix = std::move(suffix);
    m.listLine = std::move(line);
    m.sendText = text;
    m.showsSend = shown;
}

// The Parts' tables of the modules' report output, sending and common
// commands, one module a block.
std::vector<ModuleDescriptor> MakeDescriptors()
{
    // The blocks stand in index order, 1 to 11. PageKinds walks the table as it is, so moving a
    // block also changes the order of the kinds it returns.
    std::vector<ModuleDescriptor> all;

    ModuleDescriptor fcg = Module(kModuleFcg, "fcg", "IDS_TXT_290", "FCG", "FCG");
    // The values follow the field order of ModuleReportPart, so a field added in its middle shifts
    // every row here. A part's position is the number FindPageKind reports: "fcg-b" gives part 1.
    fcg.parts = {{"_FCGA", "FCGA", "", {}, "FCG_A", "SelfRptName_FCG_A", "fcg-a", 1},
                 {"_FCGB", "FCGB", "", {}, "FCG_B", "SelfRptName_FCG_B", "fcg-b", 2}};
    fcg.alwaysA4 = true;
    Send(fcg, "FCG", "FCG.pdf", "_FCG.pdf", "FCG:  %s", ModuleSendText::Conclusion, false);
    fcg.boxKinds = {1, 2, 3, 4, 5, 6, 7, 8, 15, 16};
    fcg.treePosFile = "FcgTreepos.dat";
    fcg.systemTemplateCommand = 40205;
    fcg.formSection = "IDD_FCGDLG";
    all.push_back(fcg);

    ModuleDescriptor hfecg = Module(kModuleHfecg, "hfecg", "IDS_TXT_291", "HFECG", "HFECG");
    // One report with two picture suffixes: saved as pictures, its built-in pages end in _HFCGA
    // and _HFCGB, while the PDF of both ends in _HFCG.
    hfecg.parts = {{"_HFCG", "HFECG", "", {"_HFCGA", "_HFCGB"}, "HFCG", "SelfRptName_HFCG", "hfcg", 3}};
    // Half of the default 5.8, so a SmallBk picture has twice the pixels in each direction.
    hfecg.smallBkPictureDivisor = 2.9;
    Send(hfecg, "HFCG", "HFCG.pdf", "_HFCG.pdf", "HFCG:  %s", ModuleSendText::Conclusion, false);
    hfecg.boxKinds = {17};
    hfecg.treePosFile = "HFEcgTreepos.dat";
    hfecg.systemTemplateCommand = 40210;
    hfecg.formSection = "IDD_HFECG_FORM";
    all.push_back(hfecg);

    ModuleDescriptor qt = Module(kModuleQt, "qt", "IDS_TXT_292", "QT Dispersion", "QTD");
    qt.parts = {{"_QTD", "QTD", "", {}, "QT", "SelfRptName_QT", "qtd", 5}};
    qt.smallBkPictureDivisor = 2.9;
    Send(qt, "QTD", "QTD.pdf", "_QTD.pdf", "QT:", ModuleSendText::Empty, false);
    qt.boxKinds = {18};
    qt.systemTemplateCommand = 40211;
    qt.formSection = "IDD_QT_FORM";
    all.push_back(qt);

    ModuleDescriptor hrv = Module(kModuleHrv, "hrv", "IDS_TXT_293", "HRV", "HRV");
    hrv.parts = {{"_HRV", "HRV", "", {}, "HRV", "SelfRptName_HRV", "hrv", 6}};
    hrv.alwaysA4 = true;
    Send(hrv, "HRV", "HRV.pdf", "_HRV.pdf", "HRV:  %s", ModuleSendText::Conclusion, false);
    hrv.boxKinds = {0, 9, 10, 11, 19};
    hrv.treePosFile = "HRVTreepos.dat";
    hrv.systemTemplateCommand = 40206;
    hrv.formSection = "IDD_HRV_FORM";
    all.push_back(hrv);

    ModuleDescriptor stle = Module(kModuleStle, "stle", "IDS_TXT_294", "ST Level", "STLE");
    stle.parts = {{"_STLE", "STLE", "", {}, "STLE", "SelfRptName_STLE", "stle", 7}};
    stle.smallBkPictureDivisor = 2.9;
    Send(stle, "STLE", "STLE.pdf", "_STLE.pdf", "STLE:  %s", ModuleSendText::Conclusion, false);
    stle.boxKinds = {20};
    stle.treePosFile = "STLETreepos.dat";
    stle.systemTemplateCommand = 40212;
    stle.formSection = "IDD_STLE_FORM";
    all.push_back(stle);

    ModuleDescriptor hrt = Module(kModuleHrt, "hrt", "IDS_TXT_371", "HRT", "HRT");
    hrt.parts = {{"_HRT", "HRT", "", {}, "HRT", "SelfRptName_HRT", "hrt", 8}};
    hrt.alwaysA4 = true;
    // Its form hides the Send button when it opens (the command stays).
    Send(hrt, "HRT", "HRT.pdf", "_HRT.pdf", "HRT:", ModuleSendText::Empty, false);
    hrt.boxKinds = {21};
    hrt.systemTemplateCommand = 40213;
    hrt.formSection = "IDD_HRT_FORM";
    all.push_back(hrt);

    ModuleDescriptor pmecg = Module(kModulePmecg, "pmecg", "IDS_TXT_373", "Pacemaker ECG", "PMECG");
    pmecg.parts = {{"_PMECG", "PMECG", "", {}, "", "", "pmecg", 13}};
    pmecg.smallBkPictureDivisor = 2.9;
    // The text handed over comes from the case's diagnosis file, not from the view, and this is
    // the one module whose form shows its Send button.
    Send(pmecg, "PMECG", "PMECG.pdf", "_PMECG.pdf", "PMECG:  %s", ModuleSendText::CaseConclusion, true);
    pmecg.formSection = "IDD_PMECG_FORM";
    all.push_back(pmecg);

    // T-wave alternans: a window without calculation; its page is the
    // quick print's blank one and it has no report output of its own.
    ModuleDescriptor twa = Module(kModuleTwa, "twa", "IDS_TXT_372", "TWA", "TWA");
    twa.parts = {{"_TWA", "TWA", "", {}, "", "", "twa", 9}};
    twa.formSection = "IDD_TWA_FORM";
    twa.hasResults = false;
    all.push_back(twa);

    ModuleDescriptor saecg = Module(kModuleSaecg, "saecg", "IDS_TXT_295", "SAECG", "VLP");
    saecg.leads = ModuleLeads::Frank;
    saecg.parts = {{"_VLP", "VLP", "", {}, "", "", "saecg", 10}};
    saecg.alwaysA4 = true;
    saecg.pictureDivisor = 5;
    saecg.smallBkPictureDivisor = 2;
    saecg.formSection = "IDD_VLP_FORM";
    all.push_back(saecg);

    ModuleDescriptor vcg = Module(kModuleVcg, "vcg", "IDS_TXT_296", "VCG", "VCG");
    vcg.leads = ModuleLeads::Frank;
    // The second part has no page kind and no quick print slot. PageKinds and FindPageKind
    // therefore pass over it, and its three suffixes name the plane pages when they are saved as
    // pictures.
    vcg.parts = {{"_VCG", "VCGAll", "VCGAll", {}, "", "", "vcg", 11},
                 {"_VCGXYZ", "VCG", "VCG", {"_VCGXY", "_VCGXZ", "_VCGZY"}, "", "", "", -1}};
    vcg.alwaysA4 = true;
    vcg.pictureDivisor = 5;
    vcg.smallBkPictureDivisor = 2;
    vcg.treePosFile = "VCGTreepos.dat";
    vcg.formSection = "IDD_VCGDLG";
    all.push_back(vcg);

    ModuleDescriptor tvcg = Module(kModuleTvcg, "tvcg", "IDS_TXT_297", "TVCG", "TVCG");
    tvcg.leads = ModuleLeads::Frank;
    tvcg.parts = {{"_TVCG", "TVCG", "", {}, "", "", "tvcg", 12}};
    tvcg.pictureDivisor = 5;
    tvcg.smallBkPictureDivisor = 2;
    tvcg.formSection = "IDD_TVCG_FORM";
    tvcg.hasResults = false;
    all.push_back(tvcg);
    return all;
}

} // namespace

const std::vector<ModuleDescriptor>& ModuleDescriptors()
{
    // Made once, on the first call, even when threads race for it. The vector is const afterwards,
    // so the descriptor pointers that the Find methods return stay valid as the program runs.
    static const std::vector<ModuleDescriptor> descriptors = MakeDescriptors();
    return descriptors;
}

// Index 0, the review, has no descriptor and gives null like an index out of range.
const ModuleDescriptor* CModuleRegistry::Find(int index) const
{
    for (const ModuleDescriptor& m : Modules())
        if (m.index == index)
            return &m;
    return nullptr;
}

const ModuleDescriptor* CModuleRegistry::FindById(const std::string& id) const
{
    for (const ModuleDescriptor& m : Modules())
        if (m.id == id)
            return &m;
    return nullptr;
}

const ModuleDescriptor* CModuleRegistry::FindByCommand(int number) const
{
    // 40193 ... 40195 are the Frank modules' second commands.
    if (number >= 40193 && number <= 40195)
        number -= 4;
    return number > kFirstModuleCommandNumber ? Find(number - kFirstModuleCommandNumber) : nullptr;
}

const ModuleDescriptor* CModuleRegistry::FindPageKind(const std::string& kind, int* part) const
{
    // The second part of VCG has an empty page kind, so without this test an empty name would find
    // it.
    if (kind.empty())
        return nullptr;
    for (const ModuleDescriptor& m : Modules())
        for (size_t p = 0; p < m.parts.size(); ++p)
            if (m.parts[p].pageKind == kind) {
                // Written on a match only; after a null result the caller's variable still holds
                // what it held before.
                if (part != nullptr)
                    *part = static_cast<int>(p);
                return &m;
            }
    return nullptr;
}

std::vector<std::string> CModuleRegistry::PageKinds() const
{
    std::vector<std::string> kinds;
    for (const ModuleDescriptor& m : Modules())
        for (const ModuleReportPart& part : m.parts)
            if (!part.pageKind.empty())
                kinds.push_back(part.pageKind);
    return kinds;
}

// Only `draw` is required, since a drawer without `pages` stands for a report of one page. A
// second call for the same kind replaces the first drawer.
bool CModuleRegistry::SetPageDrawer(const std::string& kind, ModulePageDrawer drawer)
{
    if (FindPageKind(kind) == nullptr || !drawer.draw)
        return false;
    m_pages[kind] = std::move(drawer);
    return true;
}

bool CModuleRegistry::SetBoxDrawer(int kind, ModuleBoxDrawer drawer)
{
    // One module naming the kind is enough; the hook is stored by kind alone, without the module
    // it came from.
    const bool named = std::any_of(Modules().begin(), Modules().end(), [kind](const ModuleDescriptor& m) {
        return std::find(m.boxKinds.begin(), m.boxKinds.end(), kind) != m.boxKinds.end();
    });
    // Kind 0 is the 12-lead wave box every template draws itself.
    if (!named || kind == 0 || !drawer)
        return false;
    m_boxes[kind] = std::move(drawer);
    return true;
}

bool CModuleRegistry::SetResults(int module, ModuleResultsFunction results)
{
    if (Find(module) == nullptr || !results)
        return false;
    m_results[module] = std::move(results);
    return true;
}

// The pointer leads into the map of this registry: it lasts as long as the registry does, and
// adding other kinds does not move it.
const ModulePageDrawer* CModuleRegistry::PageDrawer(const std::string& kind) const
{
    const auto at = m_pages.find(kind);
    return at == m_pages.end() ? nullptr : &at->second;
}

const ModuleResultsFunction* CModuleRegistry::Results(int module) const
{
    const auto at = m_results.find(module);
    return at == m_results.end() ? nullptr : &at->second;
}

const ModuleBoxDrawer* CModuleRegistry::FindBoxDrawer(int kind) const
{
    const auto at = m_boxes.find(kind);
    return at == m_boxes.end() ? nullptr : &at->second;
}

// The sampling type of the case is not looked at for a Frank module, so an 18-lead case still
// opens VCG with 3.
int ModuleLeadCount(const ModuleDescriptor& module, const CASE_INFO& caseInfo)
{
    return module.Frank() ? 3 : CaseLeadCount(caseInfo);
}

int ModulePaper(const ModuleDescriptor& module, int a4Setting)
{
    // The condition is the whole of the && expression: with setting 1, HFECG gives 1 and FCG,
    // which is alwaysA4, gives 0.
    return !module.alwaysA4 && a4Setting != 0 ? 1 : 0;
}
