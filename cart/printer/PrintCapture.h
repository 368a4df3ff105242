// Capture of the thermal head's dot lines into a 1-bit image, saved as a BMP
// for inspection. It records only between image_helper_init and
// image_helper_save; otherwise the hand-over of a line returns at once.
#pragma once

#include <cstddef>
#include <string>

void image_helper_init();
// Takes consecutive 72-byte lines of 576 dots; a shorter remainder is ignored.
void image_helper_plot(const unsigned char* bytes, size_t count);
// Saves under the folder set by SetPrintCaptureFolder as
// "<name><seconds of the hour>.bmp" ("pic" when name is null) and ends the
// capture. Results: the path written; empty when nothing was saved.
std::string image_helper_save(const char* name);

// The folder the captures go to ("/tmp" unless a test sets another).
void SetPrintCaptureFolder(const std::string& folder);
