#include "workstation/analysis/InterpretationRecords.h"

#include <cstring>

std::string_view QrsShapes::Of(int k) const
{
    if (k < 0 || k >= analysis::kMaxChannels)
        return {};
    // A shape read from a file may lack its terminator: never look past it.
    return std::string_view(m_szShape[k], strnlen(m_szShape[k], kShapeSize));
}
