// Child process for the banner test: silences the logger, then asks for the
// version twice. The banner must still appear exactly once.
#include <cstdio>

#include "du_zadero_utils.h"

int main() {
  du_zadero_set_log_level(100);
  const char* a = du_zadero_get_version();
  const char* b = du_zadero_get_version();
  std::printf("probe:%s\n", a == b ? "same" : "different");
  return 0;
}
