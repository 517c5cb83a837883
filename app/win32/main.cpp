// The Windows entry: arguments arrive as UTF-16 and are handled as UTF-8 from here on. Output is
// written as bytes: the help texts and the flash dumps must reach a file unchanged.

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/guarded_run.hpp"
#include "support/win32/wide_text.hpp"

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) args.push_back(varno_support::win32::utf8_from_wide(argv[i]));
  return guarded_run(args);
}
