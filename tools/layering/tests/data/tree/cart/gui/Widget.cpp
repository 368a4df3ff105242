#include "cart/gui/Widget.h"

#include "cart/base/Settings.h"
#include "platform/TextEncoding.h"
