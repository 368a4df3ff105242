#pragma once

// The program folder: the folder of the running executable. Every data path
// of the workstation (log, Archive, Language, Settings.ini ...) derives from
// it. Tests point it at a temporary folder.

#include <string>

// Result: the program folder without a trailing '/': the one set by
// SetProgramFolder, else the folder of /proc/self/exe, else the current folder.
std::string GetProgramFolder();

// Points the program at another folder (tests); an empty text returns to the
// executable's folder.
void SetProgramFolder(const std::string& folder);

// Result: the program folder joined with a relative path ("log/Log.txt").
std::string ProgramPath(const std::string& relative);

// Folders whose contents the program may delete as whole trees: everything
// below the program folder, and below any folder added here (a backup folder
// the user chose, for example).
void AddDataFolder(const std::string& folder);
// Forgets the added folders (tests).
void ClearDataFolders();
// Result: true when path lies strictly inside the program folder or an added
// data folder, after ".." and symbolic links are resolved; the folders
// themselves and everything outside them give false.
bool IsInsideDataFolder(const std::string& path);
