#pragma once

// The windows of the analysis modules: which document, view and frame
// classes each module has (CModuleWindowRegistry, filled by the modules'
// window entries), and their document templates, each of which carries the
// application host and the module's descriptor to the documents it makes.

#include "workstation/core/ui/DocTemplates.h"
#include "workstation/modules/common/ModuleRegistry.h"

#include <map>
#include <memory>

class CModuleHost;

struct ModuleWindowClasses {
    wxClassInfo* docClass = nullptr;    // derived from CModuleDoc
    wxClassInfo* viewClass = nullptr;   // derived from CModuleView
    FrameFactory createFrame = nullptr; // null: the common module frame
};

class CModuleWindowRegistry {
public:
    // Results: false for an unknown module or classes missing.
    bool Register(int module, const ModuleWindowClasses& classes);
    // Results: the module's windows; null when they are not in this version.
    const ModuleWindowClasses* Find(int module) const;

private:
    std::map<int, ModuleWindowClasses> m_windows;
};

class CModuleDocTemplate : public CMultiDocTemplate {
public:
    CModuleDocTemplate(wxDocManager* manager, const ModuleDescriptor& module, const ModuleWindowClasses& classes,
                       std::shared_ptr<CModuleHost> host);

    CModuleHost& Host() const { return *m_host; }
    const std::shared_ptr<CModuleHost>& SharedHost() const { return m_host; }
    const ModuleDescriptor& Module() const { return m_module; }

private:
    const ModuleDescriptor& m_module;
    std::shared_ptr<CModuleHost> m_host;
};

// Registers the template of every module with windows that the manager
// does not hold yet. Results: the number registered.
int RegisterModuleTemplates(wxDocManager& manager, const CModuleWindowRegistry& windows,
                            const std::shared_ptr<CModuleHost>& host);

// The module template of a document; null for a document of another kind.
CModuleDocTemplate* ModuleTemplateOf(const wxDocument* doc);

// The common module frame (CModuleFrame).
wxDocMDIChildFrame* CreateModuleFrame(wxDocument* doc, wxView* view, wxDocMDIParentFrame* parent);
