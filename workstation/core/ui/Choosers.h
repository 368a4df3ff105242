#pragma once

// The toolkit's choosers of files and folders as the program opens them:
// each says what it chooses in its title, starts in a folder that is there
// and fits the work area of its display. The toolkit's chooser sizes itself
// (and remembers that size from one opening to the next) without regard to
// the screen; it grew wider than a 1024x768 screen, its buttons off it.
// Every chooser goes through PrepareChooser before ShowModal.

#include <string>

class wxDirDialog;
class wxFileDialog;

// Starts the chooser in `start`, or in the nearest folder above it that is
// there ("" leaves the toolkit's own start), and fits it to the work area
// once it shows. Its title is the message it was made with, which must say
// what it chooses.
void PrepareChooser(wxDirDialog& chooser, const std::string& start = {});
void PrepareChooser(wxFileDialog& chooser, const std::string& start = {});
