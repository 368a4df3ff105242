#pragma once

#include <string>

// A private folder for work files, made with a unique name and removed with
// everything in it when the object ends.
class ScratchFolder {
public:
    // Makes `parent`/`prefix`XXXXXX (the system's temporary folder when
    // `parent` is empty; `parent` itself must exist). Path() is empty when
    // it cannot be made.
    explicit ScratchFolder(const std::string& prefix, const std::string& parent = std::string());
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder, without a trailing slash; empty when it could not be made.
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};
