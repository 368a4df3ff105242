#pragma once

// Whether a work folder or work file (a stage, a download's work folder, a
// backup's staging file) is still worked on, or was abandoned by a run that
// ended: the one question every clean-up asks before it removes work.
//
// Rules:
// 1. The process that makes work holds it (CWorkFileHold) for as long as it
//    works in it: a lock on the folder or file that the kernel gives up
//    when the process ends, however it ends. So a killed run's work is told
//    from a live run's also where its owner tag (WorkFileOwner.h) was not
//    written yet, or went first in a removal that was cut off.
// 2. Work is abandoned when no process holds it and its owner tag, when it
//    carries one, names no writer that might still live (WorkFileOwner.h
//    rule 2): work of an earlier version, which held nothing, is kept while
//    its writer lives. Where the file system keeps no locks, the tag alone
//    decides, and work without a tag is kept.
// 3. A clean-up removes work only while it holds it (TakeAbandonedWorkFile),
//    and a maker checks, once it holds its new work, that the name still
//    names it (HoldNewWorkFile): a clean-up that came first removed it, and
//    the maker makes another. So no run ever works in work that a clean-up
//    removes.

#include <string>
#include <string_view>

class CWorkFileHold {
public:
    CWorkFileHold() = default;
    ~CWorkFileHold();
    CWorkFileHold(const CWorkFileHold&) = delete;
    CWorkFileHold& operator=(const CWorkFileHold&) = delete;

    // Rules 1 and 3, for the maker of the work folder or file at `path`:
    // waits while a clean-up holds it, then holds it. Results: true when it
    // is held (or the file system keeps no locks); false (errno set) when
    // `path` names nothing or no longer what was locked: a clean-up removed
    // it, and the maker makes new work.
    bool HoldNewWorkFile(const std::string& path);
    // Rule 1 for a maker that made its work file open, before it has a
    // name (or before a clean-up can find it): holds it through a
    // descriptor of its own. Results: true when held; false (errno set).
    bool HoldOpenWorkFile(int fd);
    void Release();
    bool IsHeld() const { return m_fd >= 0; }

private:
    friend bool TakeAbandonedWorkFile(const std::string& path, std::string_view tag, CWorkFileHold& sweep);
    int m_fd = -1;
};

// Rules 2 and 3: the question every clean-up asks of the work folder or
// file at `path`, whose owner tag is `tag` ("" when it carries none).
// Results: true when the work is abandoned, with `sweep` holding it until
// the caller has removed it; false when it may still be worked on, is not a
// folder or plain file, or is gone.
bool TakeAbandonedWorkFile(const std::string& path, std::string_view tag, CWorkFileHold& sweep);

// The owner tag in the owner file at `path`. Results: true with `tag` set
// ("" when there is no such file); false when the file is there but cannot
// be read (the work is then kept).
bool ReadWorkFileTag(const std::string& path, std::string& tag);
