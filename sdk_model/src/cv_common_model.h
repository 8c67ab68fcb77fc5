/* C interface of model packages: open, name, version, entries, network
   options, nested packages, score tables, network input sizes, JSON class
   tables and named numbers. 0 on success, a negative code otherwise. */
#pragma once

#include <stdint.h>

#include "engine_config.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void* cv_common_model_t;

typedef struct cv_common_model_class_t {
  int32_t label;
  float threshold;
  char name[256];
} cv_common_model_class_t;

int cv_common_model_load(const char* path, cv_common_model_t* out);
/* The bytes are not copied and must outlive the handle. */
int cv_common_model_load_from_memory(const unsigned char* begin, const unsigned char* end,
                                     cv_common_model_t* out);
void cv_common_model_destroy(cv_common_model_t handle);
/* name and version take 256-byte buffers. */
void cv_common_model_get_name(cv_common_model_t handle, char* name);
void cv_common_model_get_version(cv_common_model_t handle, char* version);
int cv_common_model_get_entry_names(cv_common_model_t handle, char*** names, int* count);
void cv_common_model_release_entry_names(char** names, int count);
int cv_common_model_get_net_options(cv_common_model_t handle, const char* entry, NetOptions* out);
/* A null entry sets every entry. */
int cv_common_model_set_net_options(cv_common_model_t handle, const char* entry,
                                    int64_t backend_id, EngineConfig* config);
/* The nested package stays owned by its parent. */
int cv_common_model_get_sub_package(cv_common_model_t handle, const char* member,
                                    cv_common_model_t* out);
/* A new, independent package released with cv_common_model_destroy. */
int cv_common_model_open_sub_package(cv_common_model_t handle, const char* member,
                                     cv_common_model_t* out);
int cv_common_model_get_score_table(cv_common_model_t handle, const char* entry, float** knots,
                                    float** values, int* count);
int cv_common_model_release_score_table(float* knots, float* values);
int cv_common_model_get_input_size(cv_common_model_t handle, const char* entry, int* width,
                                   int* height);
int cv_common_model_get_class_table(cv_common_model_t handle, cv_common_model_class_t** table,
                                    int* count);
void cv_common_model_release_class_table(cv_common_model_class_t* table);
/* key: at most 255 characters. */
int cv_common_model_get_custom_param(cv_common_model_t handle, const char* key, float* value);
int cv_common_model_check(const char* path, const char* entry);

#ifdef __cplusplus
}
#endif
