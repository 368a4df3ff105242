/*
 * Keeps one process-wide set of hooks behind a mutex; callers get a copy, so hooks run unlocked.
 */
#include "cart/base/ShellHooks.h"

#include <mutex>

namespace {

std::mutex g_hooksLock;
ShellHooks g_hooks;

} // namespace

void SetShellHooks(ShellHooks hooks)
{
    std::lock_guard<std::mutex> lock(g_hooksLock);
    g_hooks = std::move(hooks);
}

ShellHooks GetShellHooks()
{
    std::lock_guard<std::mutex> lock(g_hooksLock);
    return g_hooks;
}
