#include <cstdio>
#include <cstring>

#include "sorvane/version.h"

int main(int argc, char** argv) {
  if (argc >= 2 && (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-V") == 0)) {
    std::printf("sorvane %s\n", sorvane::kToolVersion);
    return 0;
  }
  std::fprintf(stderr, "error: this command is not available yet\n");
  return 1;
}
