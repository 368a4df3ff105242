#pragma once
// Test support: a host killed at an exact point of its work on files.
//
// This test program defines the C library's calls that name or remove a file
// or folder (mkdir, mkdirat, rename, renameat, renameat2, link, linkat,
// unlink, unlinkat, rmdir, remove), so that the library objects linked into it, and the C++ library,
// reach them through here; each does what the C library does. A forked child
// that calls DieAfterNamingCalls(n) is killed (SIGKILL, as a host ended by
// the system) right after its n-th such call, whichever thread makes it. In
// any process that never calls it they only count nothing.

// Arms the hook; n > 0. Only for a child made by fork.
void DieAfterNamingCalls(int n);
