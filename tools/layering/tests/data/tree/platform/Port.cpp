#include "platform/Port.h"

#include "workstation/core/ProgramLog.h"

#include <cstdint>
