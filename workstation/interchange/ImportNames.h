#pragma once

// Names of the files and folders of an import source, shared by the file
// import and the import pass.

#include <string>

// The text with A-Z lowered (file names and extensions compare so).
std::string ToLowerText(std::string text);

// The folder without trailing '/' ("/" stays).
std::string TrimmedFolder(std::string path);

// What follows the last '/' (the whole path without one).
std::string FileNameOf(const std::string& path);

// What precedes the last '/' ("" without one).
std::string FolderOf(const std::string& path);
