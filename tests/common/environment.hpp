#pragma once
// Setting and removing a variable of this process's environment, for the code that reads it
// (LOG, LOG_STYLE, TERM). The two systems name the call differently; this is the one place.

#include <cstdlib>
#include <string>

namespace varno_test {

// Sets `name` to `value`, or removes it when `value` is null.
inline void set_environment_variable(const char* name, const char* value) {
#ifdef _WIN32
  // "NAME=" with nothing after the sign removes the variable.
  _putenv((std::string(name) + "=" + (value == nullptr ? "" : value)).c_str());
#else
  if (value == nullptr) {
    unsetenv(name);
  } else {
    setenv(name, value, 1);
  }
#endif
}

}  // namespace varno_test
