/*
 * Records in one atomic flag whether the archive's code tables count as loaded.
 */
#include "cart/archive/CodeTables.h"

#include <atomic>

namespace {

std::atomic<bool> g_loaded {false};

} // namespace

int LoadCodeTables()
{
    g_loaded = true;
    return 0;
}

void FreeCodeTables()
{
    g_loaded = false;
}

bool CodeTablesLoaded()
{
    return g_loaded;
}
