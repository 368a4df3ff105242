#pragma once

// The names of the 18 leads, indexed by lead number. Views and report
// pages of every subsystem read it; nobody writes it.
inline constexpr int kLeadNameCount = 18;
extern const char* const g_leadNames[kLeadNameCount];

// The lead count of the open analysis module (12, 15 or 18 for the Wilson
// modules, 3 for the Frank modules), set by the module command before the
// module's document is made; 0 while none is open. Interface thread only.
extern int g_leadCount;
