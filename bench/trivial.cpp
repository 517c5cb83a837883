// The start-up cost of a trivial C++ program: what every run of varno-tool pays before its first
// byte on the link. It prints one short line, as `varno-tool version` does.

#include <iostream>

int main() {
  std::cout << "0.0.0\n";
  return 0;
}
