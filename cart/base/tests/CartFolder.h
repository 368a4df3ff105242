// Test scaffolding of the cart: a temporary program folder that the
// path table points at, restored afterwards.
#pragma once

#include "cart/base/CartPaths.h"
#include "cart/gui/tests/CartTempFolder.h"

#include <filesystem>
#include <string>

// The path table is global, so the newest CartFolder decides where the program folder is, and
// destroying any CartFolder resets the table for the whole process.
class CartFolder : public CartTempFolder {
public:
    CartFolder()
    {
        ResetCartPaths();
        std::filesystem::create_directories(File("program"));
        SetCartPath(CartPathId::ProgramDir, File("program"));
        SetCartPath(CartPathId::RuntimeDir, File("run"));
    }
    ~CartFolder() { ResetCartPaths(); }

    std::string Program(const std::string& name) const { return File("program/" + name); }

    std::string WriteProgram(const std::string& name, const std::string& text) const
    {
        // The name may hold a subfolder, as in "language/Test.ini", which must exist before the
        // file is written.
        std::filesystem::create_directories(std::filesystem::path(Program(name)).parent_path());
        return Write("program/" + name, text);
    }
    std::string ReadProgram(const std::string& name) const { return Read("program/" + name); }
};
