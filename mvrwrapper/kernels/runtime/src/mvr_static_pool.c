/* Static thread pool: per-worker task lists filled round-robin at add time,
 * one mutex and condition per worker, one pool-wide completion count. */
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "mvr_thread_pool.h"

enum { STATE_RUN = 0, STATE_IDLE = 1, STATE_EXIT = 2 };

typedef struct smtl_task {
  mvr_task_fn fn;
  void* argument;
  struct smtl_task* next;
} smtl_task;

struct smtl_pool {
  int32_t threads;
  smtl_task* lists[MVR_POOL_MAX_THREADS];
  int32_t cursor;
  pthread_t workers[MVR_POOL_MAX_THREADS];
  pthread_mutex_t pt_mtx;
  pthread_cond_t pt_cv;
  int32_t pending;
  pthread_mutex_t sl_mtxs[MVR_POOL_MAX_THREADS];
  pthread_cond_t sl_cvs[MVR_POOL_MAX_THREADS];
  int32_t states[MVR_POOL_MAX_THREADS];
  /* Guarded by pt_mtx: which workers still owe a report for the current
   * batch, and whether a worker ended on a failed thread call. A dead worker
   * must not leave smtl_wait or smtl_destroy waiting for it forever. */
  uint8_t owed[MVR_POOL_MAX_THREADS];
  int32_t failed;
};

typedef struct stp {
  int32_t index;
  smtl_pool* pool;
} stp;

static void report(const char* message) { fputs(message, stderr); }

/* A worker whose thread call failed ends; it settles what it owes first. */
static void* worker_give_up(smtl_pool* pool, int i) {
  pthread_mutex_lock(&pool->pt_mtx);
  pool->failed = 1;
  if (pool->owed[i]) {
    pool->owed[i] = 0;
    if (--pool->pending == 0) pthread_cond_broadcast(&pool->pt_cv);
  }
  pthread_mutex_unlock(&pool->pt_mtx);
  return NULL;
}

static void* smtl_worker_main(void* start) {
  stp* s = (stp*)start;
  const int i = s->index;
  smtl_pool* pool = s->pool;
  free(s);
  pthread_mutex_t* mtx = &pool->sl_mtxs[i];
  for (;;) {
    if (pthread_mutex_lock(mtx) != 0) {
      report("ERROR: sl_mtx lock failed.\n");
      return worker_give_up(pool, i);
    }
    while (pool->states[i] != STATE_RUN) {
      if (pool->states[i] == STATE_EXIT) {
        if (pthread_mutex_unlock(mtx) != 0) report("ERROR: sl_mtx unlock failed.\n");
        return NULL;
      }
      if (pthread_cond_wait(&pool->sl_cvs[i], mtx) != 0) {
        report("ERROR: sl_cv wait failed.\n");
        pthread_mutex_unlock(mtx);
        return worker_give_up(pool, i);
      }
    }
    /* Back to idle before reporting, so that once the pending count is 0
     * every worker is idle and the controller may add, run or destroy. */
    pool->states[i] = STATE_IDLE;
    smtl_task* task = pool->lists[i];
    pool->lists[i] = NULL;
    if (pthread_mutex_unlock(mtx) != 0) {
      report("ERROR: sl_mtx unlock failed.\n");
      return worker_give_up(pool, i);
    }
    while (task != NULL) {
      smtl_task* next = task->next;
      task->fn(task->argument, i);
      free(task);
      task = next;
    }
    if (pthread_mutex_lock(&pool->pt_mtx) != 0) {
      report("ERROR: pt_mtx lock failed.\n");
      return worker_give_up(pool, i);
    }
    pool->owed[i] = 0;
    if (--pool->pending == 0) {
      /* Broadcast: a destroy may wait for the batch besides smtl_wait. */
      if (pthread_cond_broadcast(&pool->pt_cv) != 0) report("ERROR: pt_cv signal failed.\n");
    }
    if (pthread_mutex_unlock(&pool->pt_mtx) != 0) {
      report("ERROR: pt_mtx unlock failed.\n");
      return NULL;
    }
  }
}

/* Stops and joins the first `started` workers and releases everything that
 * init made; used by smtl_init on failure and by smtl_destroy. */
static mvr_status teardown(smtl_pool* pool, int started, int worker_objects, int pool_objects) {
  mvr_status status = MVR_SUCCESS;
  for (int i = 0; i < started; ++i) {
    if (pthread_mutex_lock(&pool->sl_mtxs[i]) != 0) {
      report("ERROR: sl_mtxs lock failed.\n");
      status = MVR_FAILED_EXECUTION;
    }
    pool->states[i] = STATE_EXIT;
    if (pthread_cond_signal(&pool->sl_cvs[i]) != 0) {
      report("ERROR: sl_cv signal failed.\n");
      status = MVR_FAILED_EXECUTION;
    }
    if (pthread_mutex_unlock(&pool->sl_mtxs[i]) != 0) {
      report("ERROR: sl_mtxs unlock failed.\n");
      status = MVR_FAILED_EXECUTION;
    }
  }
  int joined = 1;
  for (int i = 0; i < started; ++i) {
    if (pthread_join(pool->workers[i], NULL) != 0) {
      report("ERROR: pthread_join failed.\n");
      status = MVR_FAILED_EXECUTION;
      joined = 0;
    }
  }
  /* A worker that could not be joined may still touch the record: keep it. */
  if (!joined) return status;
  if (pool_objects) {
    if (pthread_mutex_destroy(&pool->pt_mtx) != 0) {
      report("ERROR: pt_mtx destroy failed.\n");
      status = MVR_FAILED_EXECUTION;
    }
    if (pthread_cond_destroy(&pool->pt_cv) != 0) {
      report("ERROR: pt_cv destroy failed.\n");
      status = MVR_FAILED_EXECUTION;
    }
  }
  for (int i = 0; i < worker_objects; ++i) {
    if (pthread_mutex_destroy(&pool->sl_mtxs[i]) != 0) {
      report("ERROR: sl_mtxs destroy failed.\n");
      status = MVR_FAILED_EXECUTION;
    }
    if (pthread_cond_destroy(&pool->sl_cvs[i]) != 0) {
      report("ERROR: sl_cvs destroy failed.\n");
      status = MVR_FAILED_EXECUTION;
    }
  }
  for (int i = 0; i < pool->threads; ++i) {
    smtl_task* task = pool->lists[i];
    while (task != NULL) {
      smtl_task* next = task->next;
      free(task);
      task = next;
    }
  }
  free(pool);
  return status;
}

mvr_status smtl_init(smtl_pool** out, int threads) {
  if (out == NULL || threads < 1 || threads > MVR_POOL_MAX_THREADS) return MVR_INVALID_ARGUMENTS;
  smtl_pool* pool = (smtl_pool*)calloc(1, sizeof(smtl_pool));
  if (pool == NULL) {
    report("ERROR: smtl_init allocation failed.\n");
    return MVR_FAILED_ALLOCATION;
  }
  pool->threads = threads;
  pool->cursor = 0;
  pool->pending = 0;
  if (pthread_mutex_init(&pool->pt_mtx, NULL) != 0) {
    report("ERROR: pt_mtx init failed.\n");
    free(pool);
    return MVR_FAILED_EXECUTION;
  }
  if (pthread_cond_init(&pool->pt_cv, NULL) != 0) {
    report("ERROR: pt_cv init failed.\n");
    pthread_mutex_destroy(&pool->pt_mtx);
    free(pool);
    return MVR_FAILED_EXECUTION;
  }
  for (int i = 0; i < threads; ++i) {
    if (pthread_mutex_init(&pool->sl_mtxs[i], NULL) != 0) {
      report("ERROR: sl_mtxs init failed.\n");
      teardown(pool, i, i, 1);
      return MVR_FAILED_EXECUTION;
    }
    if (pthread_cond_init(&pool->sl_cvs[i], NULL) != 0) {
      report("ERROR: sl_cvs init failed.\n");
      pthread_mutex_destroy(&pool->sl_mtxs[i]);
      teardown(pool, i, i, 1);
      return MVR_FAILED_EXECUTION;
    }
    pool->states[i] = STATE_IDLE;
    stp* start = (stp*)malloc(sizeof(stp));
    if (start == NULL) {
      report("ERROR: stp allocation failed.\n");
      teardown(pool, i, i + 1, 1);
      return MVR_FAILED_ALLOCATION;
    }
    start->index = i;
    start->pool = pool;
    if (pthread_create(&pool->workers[i], NULL, smtl_worker_main, start) != 0) {
      report("ERROR: pthread_create failed.\n");
      free(start);
      teardown(pool, i, i + 1, 1);
      return MVR_FAILED_EXECUTION;
    }
  }
  *out = pool;
  return MVR_SUCCESS;
}

mvr_status smtl_add_task(smtl_pool* pool, mvr_task_fn fn, void* argument) {
  if (pool == NULL || fn == NULL) return MVR_INVALID_ARGUMENTS;
  smtl_task* task = (smtl_task*)malloc(sizeof(smtl_task));
  if (task == NULL) {
    report("ERROR: add_task allocation failed.\n");
    return MVR_FAILED_ALLOCATION;
  }
  task->fn = fn;
  task->argument = argument;
  task->next = pool->lists[pool->cursor];
  pool->lists[pool->cursor] = task;
  pool->cursor = (pool->cursor + 1 == pool->threads) ? 0 : pool->cursor + 1;
  return MVR_SUCCESS;
}

mvr_status smtl_run(smtl_pool* pool) {
  if (pool == NULL) return MVR_INVALID_ARGUMENTS;
  pthread_mutex_lock(&pool->pt_mtx);
  if (pool->failed) {
    pthread_mutex_unlock(&pool->pt_mtx);
    return MVR_FAILED_EXECUTION;
  }
  pool->pending = pool->threads;
  for (int i = 0; i < pool->threads; ++i) pool->owed[i] = 1;
  pthread_mutex_unlock(&pool->pt_mtx);
  mvr_status status = MVR_SUCCESS;
  for (int i = 0; i < pool->threads; ++i) {
    if (pthread_mutex_lock(&pool->sl_mtxs[i]) != 0) {
      report("ERROR: sl_mtxs lock failed.\n");
      return MVR_FAILED_EXECUTION;
    }
    pool->states[i] = STATE_RUN;
    if (pthread_cond_signal(&pool->sl_cvs[i]) != 0) {
      report("ERROR: sl_cvs signal failed.\n");
      status = MVR_FAILED_EXECUTION;
    }
    if (pthread_mutex_unlock(&pool->sl_mtxs[i]) != 0) {
      report("ERROR: sl_mtxs unlock failed.\n");
      return MVR_FAILED_EXECUTION;
    }
  }
  return status;
}

/* Waits until no worker owes a report; pt_mtx is held on return. */
static void wait_batch_locked(smtl_pool* pool) {
  pthread_mutex_lock(&pool->pt_mtx);
  while (pool->pending > 0) pthread_cond_wait(&pool->pt_cv, &pool->pt_mtx);
}

mvr_status smtl_wait(smtl_pool* pool) {
  if (pool == NULL) return MVR_INVALID_ARGUMENTS;
  wait_batch_locked(pool);
  pool->cursor = 0;
  const int failed = pool->failed;
  pthread_mutex_unlock(&pool->pt_mtx);
  return failed ? MVR_FAILED_EXECUTION : MVR_SUCCESS;
}

int smtl_thread_count(const smtl_pool* pool) { return pool == NULL ? 0 : pool->threads; }

mvr_status smtl_destroy(smtl_pool* pool) {
  if (pool == NULL) return MVR_INVALID_ARGUMENTS;
  /* A worker checks for exit only while idle: let a running batch finish
   * first, or join would wait forever. */
  wait_batch_locked(pool);
  pthread_mutex_unlock(&pool->pt_mtx);
  return teardown(pool, pool->threads, pool->threads, 1);
}
