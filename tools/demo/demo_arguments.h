// The demos' arguments come by position, each optional: [output folder]
// [picture] [models folder], as many of them as a demo reads. A word that
// starts with '-' (--help, -h) or one argument too many is none of them: the
// first was made into an output folder in the current one and the demo ran
// into it, the others were dropped without a word. Header only, with nothing
// of the library: the tests build it without the demos.
#pragma once

#include <cstdio>
#include <cstring>

namespace demo_photo {

// Whether the arguments after the program's name are at most `most` and none
// starts with '-'; else prints the usage, `places` naming the arguments the
// demo takes, on standard error and returns false.
inline bool ArgumentsFit(int argc, char** argv, int most, const char* places) {
  bool fit = argc - 1 <= most;
  for (int i = 1; i < argc && fit; ++i) fit = argv[i][0] != '-';
  if (!fit)
    std::fprintf(stderr, "usage: %s %s\n(every argument may be left out from the last one on)\n",
                 argc > 0 ? argv[0] : "demo", places);
  return fit;
}

}  // namespace demo_photo
