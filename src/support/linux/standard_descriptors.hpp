#pragma once
// A process started with a standard descriptor closed would get the next thing it opens (the
// port, an image, an output file, a pseudo-terminal) under that number, and then print into it.
// And every descriptor the tool opens itself (its stop's wake pipe, the port, its files) has a
// number that a path such as /dev/fd/N can name: only the ones the caller handed over at start
// may be an OUTPUT or an IMAGE.

#include <string>

namespace varno_support::linux {

// Fills each closed standard descriptor with /dev/null opened the wrong way round (standard
// input for writing, the outputs for reading), so that it stays as unusable as a closed one: a
// result printed to a closed standard output still fails, and log lines to a closed standard
// error are still dropped. Then notes which descriptors the process started with. Call it first
// thing in main, before anything is opened.
void fill_closed_standard_descriptors();

// Whether standard descriptor `fd` was closed when the process started (and is now the
// placeholder): named as an OUTPUT, it is refused as closed.
bool closed_at_start(int fd);

// What a standard descriptor closed at start is called wherever it is named, as an OUTPUT or an
// image: "Bad file descriptor (standard input is closed)". Never what its placeholder is.
std::string closed_at_start_text(int fd);

// Whether `fd` was open when fill_closed_standard_descriptors ran (a filled standard one
// included). False for every descriptor when it never ran.
bool open_at_start(int fd);

// Notes the descriptors open now as the ones the process started with, for tests that run in
// process and hand their own descriptors over as a caller would.
void note_open_descriptors_for_tests();

}  // namespace varno_support::linux
