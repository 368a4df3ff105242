#pragma once

// The names of the 18 leads, indexed by lead number. Views and report
// pages of every subsystem read it; nobody writes it.
inline constexpr int kLeadNameCount = 18;
extern const char* const g_leadNames[kLeadNameCount];
