// Small helpers of the sync tests: scratch folders and whole-file texts.
#pragma once

#include <string>

namespace synctest {

// An empty folder of this test process under the build's temporary folder.
std::string FreshFolder(const std::string& name);
void WriteText(const std::string& path, const std::string& text);
// The whole file; empty when it cannot be read.
std::string ReadText(const std::string& path);

} // namespace synctest
