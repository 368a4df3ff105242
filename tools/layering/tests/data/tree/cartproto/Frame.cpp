#include "cartproto/Frame.h"

#include "cart/base/CartLog.h"
#include "platform/LittleEndian.h"
  #  include <wx/defs.h>
