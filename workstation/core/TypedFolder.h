#pragma once

// Folders typed into a field rather than chosen: a field that shows a
// folder takes typing, and what it takes is checked before use.

#include <string>

// The text of a typed folder without the blanks around it (a pasted path
// often brings a line end).
std::string TypedFolderText(const std::string& typed);

// Results: "" when `folder` is an absolute path of a folder that is there;
// else the message
// that refuses it in the interface's language, naming it, or asking for a
// folder when none was typed.
std::string TypedFolderRefusal(const std::string& folder);
