/*
 * Keeps one process-wide table of button pictures, indexed by skin state and guarded by one lock,
 * and hands out pointers into it.
 */
#include "cart/gui/ButtonSkins.h"

#include "cart/gui/ButtonControl.h"
#include "cart/gui/Control.h"

#include <mutex>

namespace {

std::mutex g_lock;
BITMAP g_skins[3] = {};
bool g_loaded[3] = {false, false, false};

} // namespace

void LoadButtonSkins(const char* normal, const char* pushed, const char* disabled)
{
    const char* paths[3] = {normal, pushed, disabled};
    std::lock_guard<std::mutex> lock(g_lock);
    for (int i = 0; i < 3; ++i) {
        // A slot filled by an earlier call is released first, so loading again replaces the
        // pictures instead of leaking them.
        if (g_loaded[i])
            UnloadBitmap(&g_skins[i]);
        g_loaded[i] = false;
        if (paths[i] && *paths[i])
            g_loaded[i] = LoadBitmapFromFile(HDC_SCREEN, &g_skins[i], paths[i]) == ERR_BMP_OK;
    }
}

void UnloadButtonSkins()
{
    std::lock_guard<std::mutex> lock(g_lock);
    for (int i = 0; i < 3; ++i) {
        if (g_loaded[i])
            UnloadBitmap(&g_skins[i]);
        g_loaded[i] = false;
    }
}

const BITMAP* GetButtonSkin(SkinState state)
{
    std::lock_guard<std::mutex> lock(g_lock);
    int i = static_cast<int>(state);
    // The pointer leads into the table itself, so its picture lasts only until the next load or
    // unload.
    return i >= 0 && i < 3 && g_loaded[i] ? &g_skins[i] : nullptr;
}

BOOL RegisterButtonControl()
{
    return RegisterControlClass(CTRL_BUTTON, &CButtonControl::Create);
}
