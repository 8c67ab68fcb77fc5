/* Per-entry network options of a model package: the backend id and an
   optional engine configuration owned by the caller. Plain C records. */
#pragma once

#include <stdint.h>

typedef struct EngineConfig {
  int32_t thread_count; /* below 2 means 1 */
  int32_t algorithm_mode;
  const unsigned char* (*algorithm_provider)(int32_t* length, void* user_data);
  void (*algorithm_fetcher)(const unsigned char* data, int32_t length, void* user_data);
  void* user_data;
  int32_t prepare_net_at_run;
  int32_t data_type; /* 1 FLOAT16, 2 UINT8, otherwise FLOAT32 */
} EngineConfig;

typedef struct NetOptions {
  int64_t backend_id; /* 0: the registry's default */
  EngineConfig* config;
} NetOptions;
