// The cart tests' shorthands over the shared temporary test folder: names
// inside it, and files written or read by name.
#pragma once

#include "platform/tests/TempFolder.h"

#include <string>

class CartTempFolder : public TempFolder {
public:
    // Result: the folder joined with name.
    std::string File(const std::string& name) const { return *this / name; }

    // Result: the path of the file written.
    std::string Write(const std::string& name, const std::string& text) const
    {
        const std::string path = File(name);
        WriteFile(path, text);
        return path;
    }
    std::string Read(const std::string& name) const { return ReadFile(File(name)); }
};
