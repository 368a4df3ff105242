#pragma once

// What the case store tells of a case folder's files by their names alone,
// for those that list cases and enable commands: no file is read.

#include <string>

// Results: true when the case folder holds a recording of either lead
// system (a regular ecg.kdx or vcg.kdx).
bool CaseFolderHasRecording(const std::string& caseFolder);
