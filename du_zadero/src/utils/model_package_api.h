// The two model-package calls the frame entries use. They are served by a
// placeholder until the model-package library provides them.
#pragma once

extern "C" {

struct cv_common_model_entry_option_t {
  int model_backend;
  void* backend_options;
};

// Copies the package's name into name (the callers pass 256 bytes); nothing for
// a null handle.
void cv_common_model_get_name(void* package, char* name);

// -1 for a null handle or an unknown non-empty entry name, else 0 with the pair
// stored for that entry (every entry for a null or empty name).
int cv_common_model_set_entry_options(void* package, const char* entry_name,
                                      cv_common_model_entry_option_t* option);
}
