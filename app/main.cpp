// Process entry of the kest executable.
#include <cstdio>

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::puts("kest: the platform foundation is built; the application shell is not yet.");
  return 0;
}
