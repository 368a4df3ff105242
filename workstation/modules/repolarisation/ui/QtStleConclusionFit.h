#pragma once

// Whether a module report's conclusion fits the diagnosis region of its
// built-in page: page kind `kind` laid out with `rows` rows, the conclusion
// in region `region` (the QT page: kind 2, region leads + 3; the ST-level
// page: kind 13, region 1). Measured on a picture of the page, as the
// printer would set it.

struct ModuleReportJob;

bool ModuleConclusionFits(const ModuleReportJob& job, unsigned kind, int rows, int region);
