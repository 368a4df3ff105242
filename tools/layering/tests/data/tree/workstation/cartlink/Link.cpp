#include "cart/base/Settings.h"
#include "cartproto/Frame.h"
#include "workstation/core/ui/LanguageWindows.h"
