#pragma once

// Who made a work file: a part of its name that lets a later process tell a
// file an interrupted run left from one a running process still writes,
// also in a folder that other machines share.
//
// Rules:
// 1. The tag is "<machine>.<boot>.<pid>": 8 lower-case hex digits naming the
//    machine (its machine id and host name, hashed), 8 naming its current
//    boot ("00000000" when unknown) and the process id in decimal.
// 2. A writer is gone only when that is proven: the tag names this machine
//    and either an earlier boot of it or a process id no process has now.
//    The tag of another machine, of an unknown machine, or a process id in
//    use (also by a later process that took the number) is never gone: such
//    a file is kept rather than removed while it may still be written.
// 3. Whether work is abandoned is asked of WorkFileHold.h alone: the hold
//    of a live process decides first, and rule 2 speaks only for work that
//    nobody holds (that of earlier versions, which held nothing, or where
//    the file system keeps no locks).

#include <string>
#include <string_view>

struct WorkFileOwner {
    std::string machine; // 8 lower-case hex digits; "00000000" unknown
    std::string boot;    // 8 lower-case hex digits; "00000000" unknown
    long pid = 0;
};

// Results: the calling process as the owner of the files it makes.
WorkFileOwner ThisWorkFileOwner();

// Results: the tag of rule 1.
std::string FormatWorkFileOwner(const WorkFileOwner& owner);

// Results: true with `owner` set when `tag` is exactly a tag of rule 1.
bool ParseWorkFileOwner(std::string_view tag, WorkFileOwner& owner);

// Results: true when rule 2 proves the owner's process gone.
bool IsWorkFileOwnerGone(const WorkFileOwner& owner);
