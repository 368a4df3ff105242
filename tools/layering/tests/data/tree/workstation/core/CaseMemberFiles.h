// The store's table of member names, as the fixture's windows would spell
// them.
#pragma once

namespace CaseMember {
inline constexpr const char* kBeats[2] = {"qrs.kdx", "vrs.kdx"};
inline constexpr const char* kQtDiag = "QT.diag";
} // namespace CaseMember
