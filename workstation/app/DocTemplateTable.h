#pragma once

// The document templates the program registers at start-up, in index order
// (workstation/core/ui/DocTemplates.h).

class wxDocManager;

// Registers the templates of the table in index order (every template whose
// document exists in this build). Results: the number registered.
int RegisterDocumentTemplates(wxDocManager& manager);
