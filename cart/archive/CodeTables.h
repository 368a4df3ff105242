// The text code tables of the archive. The cart keeps its texts in UTF-8,
// so no table has to be read; the calls keep the start-up and shut-down
// order of the archive.
#pragma once

// Results: 0.
int LoadCodeTables();
void FreeCodeTables();
// True between LoadCodeTables and FreeCodeTables.
bool CodeTablesLoaded();
