/*
 * Fills a module registry by calling each module's own register function, names the case files a
 * module reads, and turns the registry into quick print pages. ModuleQuickPrintPages builds its
 * slot table once from the registry as it stands, so the entries must be registered before it is
 * called. The two callbacks it returns share that table, and the drawing one reopens the case
 * folder for each page.
 */
#include "workstation/modules/catalog/ModuleCatalog.h"

#include "platform/AtomicFile.h"
#include "workstation/casestore/StagedCaseFolder.h"
#include "workstation/core/CaseMemberFiles.h"
#include "workstation/core/ProgramLog.h"
#include "workstation/modules/common/ModuleRegistry.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include <unistd.h>

void RegisterModuleEntries(CModuleRegistry& registry)
{
    RegisterFcgEntry(registry);
    RegisterHfecgEntry(registry);
    RegisterQtEntry(registry);
    RegisterHrvEntry(registry);
    RegisterStleEntry(registry);
    RegisterHrtEntry(registry);
    RegisterPmecgEntry(registry);
    RegisterTwaEntry(registry);
    RegisterSaecgEntry(registry);
    RegisterVcgEntry(registry);
    RegisterTvcgEntry(registry);
}

// An index with no case here gives an empty list, which UnreadableModuleFile then reports as
// nothing unreadable.
std::vector<std::string> ModuleCaseFiles(int moduleIndex, const CasePaths& p)
{
    switch (moduleIndex) {
    case kModuleFcg:
        return {p.fcgParam, p.fcgDiag};
    case kModuleHfecg:
        return {p.hfe};
    case kModuleQt:
        return {p.qt};
    case kModuleHrv:
        return {p.hrv};
    case kModuleStle:
        return {p.stle};
    case kModuleHrt:
        return {p.hrt};
    case kModulePmecg:
        return {p.pacePm, p.paceClass};
    case kModuleSaecg:
        return {p.vlp};
    case kModuleVcg:
        return {p.vcgReport};
    case kModuleTvcg:
        return {p.tvcg};
    default:
        return {};
    }
}

std::string UnreadableModuleFile(int moduleIndex, const CasePaths& paths)
{
    for (const std::string& path : ModuleCaseFiles(moduleIndex, paths)) {
        const int fd = OpenRegularFileForReading(path);
        if (fd >= 0) {
            ::close(fd);
            continue;
        }
        // A missing file is no failure, since a module may have nothing saved for this case yet.
        // errno is still the one left by the open, so no other call may come between.
        if (errno == ENOENT)
            continue;
        return "cannot read " + path + ": " + (errno == EISDIR ? std::string("it is a folder") : std::strerror(errno));
    }
    return {};
}

QuickPrintModulePages ModuleQuickPrintPages(std::shared_ptr<const CModuleRegistry> registry)
{
    // The pointers lead into the registry, so the draw callback below captures the shared_ptr as
    // well to keep them valid.
    struct SlotPage {
        const ModuleDescriptor* module = nullptr;
        const ModulePageDrawer* drawer = nullptr;
        int index = 0; // page of the report
    };
    auto slots = std::make_shared<std::map<int, SlotPage>>();
    for (const ModuleDescriptor& module : registry->Modules())
        for (const ModuleReportPart& part : module.parts)
            if (part.quickPrintSlot >= 0 && !part.pageKind.empty() && !QuickPrintSlotDrawn(part.quickPrintSlot))
                if (const ModulePageDrawer* drawer = registry->PageDrawer(part.pageKind))
                    (*slots)[part.quickPrintSlot] = {&module, drawer, 0};
    // Later pages of a report go to the free slots after its own.
    const std::map<int, SlotPage> firsts = *slots;
    // Walks the copy because the loop adds to the table, and an added slot must not be taken for a
    // report's first page. A report in slot 4 with 5 and 6 free gets them as page indexes 1 and 2.
    for (const auto& [slot, first] : firsts)
        for (int next = slot + 1; next < kQuickPrintSlots && !QuickPrintSlotDrawn(next); ++next) {
            // A slot named by any report part ends the run, even when that part has no page
            // drawer.
            const bool named =
                std::any_of(registry->Modules().begin(), registry->Modules().end(), [next](const ModuleDescriptor& m) {
                    return std::any_of(m.parts.begin(), m.parts.end(),
                                       [next](const ModuleReportPart& p) { return p.quickPrintSlot == next; });
                });
            if (named)
                break;
            (*slots)[next] = {first.module, first.drawer, next - slot};
        }

    QuickPrintModulePages pages;
    pages.draws = [slots](int slot) { return slots->count(slot) != 0; };
    pages.draw = [registry, slots](CReportDC& dc, const ReportRect& page, int slot, const PrintContext& context,
                                   int leads) {
        const auto found = slots->find(slot);
        if (found == slots->end())
            return false;
        const SlotPage& entry = found->second;
        // The page count and the page from one state of the case folder;
        // nothing drawn from a folder that cannot be held.
        CCaseFolderRead held;
        std::string why;
        if (!held.Open(context.caseFolder, &why)) {
            WriteLog("Quick print: " + why);
            return false;
        }
        ModuleCaseSource source;
        source.caseFolder = context.caseFolder;
        // A Frank module is drawn with 3 leads, whatever count the caller passes.
        source.leadCount = entry.module->Frank() ? 3 : leads;
        source.context = context;
        source.error = &why;
        // Slots were claimed before the lead count was known, so the real page count is checked
        // here. HFECG's second slot has index 1: at 12 leads the count is 1 and nothing is drawn,
        // at 15 it is 2 and part B is.
        const int count = entry.drawer->pages ? entry.drawer->pages(source) : 1;
        if (entry.index >= count)
            return false;
        if (entry.drawer->draw(dc, page, source, entry.index))
            return true;
        // The dialog names the page left out; the log keeps why.
        if (!why.empty())
            WriteLog("Quick print: the " + entry.module->id + " page is left out: " + why);
        return false;
    };
    return pages;
}
