// du_zadero_demo: drives the public library on its bundled sample.
#include <sys/stat.h>

#include <cstdio>
#include <string>

#include "du_zadero_utils.h"

int main(int argc, char** argv) {
  const std::string out_dir = argc > 1 ? argv[1] : DZ_DEMO_OUT_DIR;
  ::mkdir(out_dir.c_str(), 0755);

  std::printf("du_zadero version: %s\n", du_zadero_get_version());

  du_zadero_set_log_level(0);
  const std::string log_path = out_dir + "/du_zadero_demo.log";
  if (du_zadero_redirect_log_to_file(log_path.c_str(), 1) != 0) {
    std::fprintf(stderr, "cannot write the log file %s\n", log_path.c_str());
    return 1;
  }
  std::printf("log redirected to %s\n", log_path.c_str());
  du_zadero_redirect_log_to_file(nullptr, 0);
  return 0;
}
