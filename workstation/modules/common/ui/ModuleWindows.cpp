/*
 * Keeps the document, view and frame classes of each module and turns them into document
 * templates. Modules register their classes first; RegisterModuleTemplates then walks the module
 * descriptors and makes a template for each one that has classes. A document later finds its host
 * and descriptor through ModuleTemplateOf.
 */
#include "workstation/modules/common/ui/ModuleWindows.h"

#include "workstation/modules/common/ui/CModuleFrame.h"
#include "workstation/modules/common/ui/CModuleHost.h"

// Registering the same module again replaces its classes; a refused call leaves the map as it was.
bool CModuleWindowRegistry::Register(int module, const ModuleWindowClasses& classes)
{
    CModuleRegistry registry;
    if (registry.Find(module) == nullptr || classes.docClass == nullptr || classes.viewClass == nullptr)
        return false;
    m_windows[module] = classes;
    return true;
}

const ModuleWindowClasses* CModuleWindowRegistry::Find(int module) const
{
    const auto at = m_windows.find(module);
    return at == m_windows.end() ? nullptr : &at->second;
}

namespace {

// The title is passed as a pointer into the descriptor, and the template keeps a reference to that
// descriptor, so descriptors must outlive the templates.
DocTemplateEntry EntryOf(const ModuleDescriptor& module, const ModuleWindowClasses& classes)
{
    return DocTemplateEntry {module.templateIndex, module.title.c_str(), classes.docClass, classes.viewClass,
                             classes.createFrame != nullptr ? classes.createFrame : &CreateModuleFrame};
}

} // namespace

CModuleDocTemplate::CModuleDocTemplate(wxDocManager* manager, const ModuleDescriptor& module,
                                       const ModuleWindowClasses& classes, std::shared_ptr<CModuleHost> host)
    : CMultiDocTemplate(manager, EntryOf(module, classes)), m_module(module), m_host(std::move(host))
{}

int RegisterModuleTemplates(wxDocManager& manager, const CModuleWindowRegistry& windows,
                            const std::shared_ptr<CModuleHost>& host)
{
    int count = 0;
    for (const ModuleDescriptor& module : ModuleDescriptors()) {
        const ModuleWindowClasses* classes = windows.Find(module.index);
        // A template the manager already holds is passed over, so a second call with the same
        // windows adds none and returns 0.
        if (classes == nullptr || FindDocTemplate(manager, module.templateIndex) != nullptr)
            continue;
        new CModuleDocTemplate(&manager, module, *classes, host); // the manager owns it
        ++count;
    }
    return count;
}

CModuleDocTemplate* ModuleTemplateOf(const wxDocument* doc)
{
    // The cast gives null for a template of another class.
    return doc != nullptr ? dynamic_cast<CModuleDocTemplate*>(doc->GetDocumentTemplate()) : nullptr;
}

wxDocMDIChildFrame* CreateModuleFrame(wxDocument* doc, wxView* view, wxDocMDIParentFrame* parent)
{
    return new CModuleFrame(doc, view, parent);
}
