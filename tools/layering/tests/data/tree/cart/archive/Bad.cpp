#include "cart/archive/Bad.h"

#include "cart/base/CartLog.h"
#include "cart/shell/MainScreen.h"
#include "cartproto/Frame.h"
#include "platform/AtomicFile.h"
