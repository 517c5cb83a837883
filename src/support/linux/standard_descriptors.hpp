#pragma once
// A process started with a standard descriptor closed would get the next thing it opens (the
// port, an image, an output file, a pseudo-terminal) under that number, and then print into it.

#include <string>

namespace varno_support::linux {

// Fills each closed standard descriptor with /dev/null opened the wrong way round (standard
// input for writing, the outputs for reading), so that it stays as unusable as a closed one: a
// result printed to a closed standard output still fails, and log lines to a closed standard
// error are still dropped. Call it first thing in main, before anything is opened.
void fill_closed_standard_descriptors();

// Whether standard descriptor `fd` was closed when the process started (and is now the
// placeholder): named as an OUTPUT, it is refused as closed.
bool closed_at_start(int fd);

// What a standard descriptor closed at start is called wherever it is named, as an OUTPUT or an
// image: "Bad file descriptor (standard input is closed)". Never what its placeholder is.
std::string closed_at_start_text(int fd);

}  // namespace varno_support::linux
