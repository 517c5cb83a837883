// A preloaded library that counts, in the program it is loaded into, the heap allocations
// (malloc, calloc, realloc, and so operator new) and the formatting calls (fmt::vformat, which
// every fmt::format goes through). It writes the two counts to the file named by
// VARNO_BENCH_COUNTS when the program ends. scripts/bench --checks uses it to show that the link
// neither allocates nor formats per byte.
//
//   LD_PRELOAD=libvarno-bench-call-counter.so VARNO_BENCH_COUNTS=counts.txt varno-tool ...

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);
extern "C" void* __libc_realloc(void* block, std::size_t size);

namespace {

unsigned long long allocations = 0;
unsigned long long formats = 0;

using VformatFunction = std::string (*)(fmt::string_view, fmt::format_args);

// The library's own vformat, found past this one.
VformatFunction library_vformat() {
  static const auto found = reinterpret_cast<VformatFunction>(::dlsym(
      RTLD_NEXT,
      "_ZN3fmt2v97vformatB5cxx11ENS0_17basic_string_viewIcEENS0_17basic_format_argsINS0_"
      "20basic_format_contextINS0_8appenderEcEEEE"));
  if (found == nullptr) {
    static const char text[] = "call counter: fmt::vformat not found\n";
    ::write(2, text, sizeof text - 1);
    ::abort();
  }
  return found;
}

__attribute__((destructor)) void write_counts() {
  const char* path = std::getenv("VARNO_BENCH_COUNTS");
  if (path == nullptr) return;
  char line[128];
  const int size = std::snprintf(line, sizeof line, "allocations %llu\nformats %llu\n",
                                 allocations, formats);
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (size > 0) (void)!::write(fd, line, static_cast<std::size_t>(size));
  ::close(fd);
}

}  // namespace

extern "C" void* malloc(std::size_t size) {
  ++allocations;
  return __libc_malloc(size);
}

extern "C" void* calloc(std::size_t count, std::size_t size) {
  ++allocations;
  return __libc_calloc(count, size);
}

extern "C" void* realloc(void* block, std::size_t size) {
  ++allocations;
  return __libc_realloc(block, size);
}

namespace fmt {
inline namespace v9 {
std::string vformat(string_view format, format_args args) {
  ++formats;
  return library_vformat()(format, args);
}
}  // namespace v9
}  // namespace fmt
