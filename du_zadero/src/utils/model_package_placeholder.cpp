// Placeholder for the model-package calls until the model-package library is
// linked in: no package can be opened yet, so every handle is unknown.
#include "utils/model_package_api.h"

extern "C" {

__attribute__((weak)) void cv_common_model_get_name(void*, char*) {}

__attribute__((weak)) int cv_common_model_set_entry_options(void*, const char*,
                                                           cv_common_model_entry_option_t*) {
  return -1;
}
}
