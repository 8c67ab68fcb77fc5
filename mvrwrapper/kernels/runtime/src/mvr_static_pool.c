/* Static thread pool: per-worker task lists filled round-robin at add time.
 *
 * A batch is a fork-join step of one layer, so its cost is dominated by how
 * fast idle threads join and how long the slowest list keeps the caller
 * waiting. Hence:
 * - the controlling thread is worker 0: it runs list 0 itself in smtl_wait,
 *   and the pool starts only threads - 1 threads, so a pool of T workers
 *   never puts T + 1 busy threads on T cores;
 * - a list is claimed by whichever thread gets to it first and always runs
 *   with its own worker index, so a thread that finished early (or the
 *   caller) takes over the list of a worker the scheduler has not woken yet;
 *   the (task, worker index) pairs and so the results never change; list 0
 *   is the caller's alone: a batch of one list never leaves its thread;
 * - only as many sleepers are woken as there are further non-empty lists,
 *   and a batch without tasks wakes nobody;
 * - idle threads sleep on a futex of a batch counter after a short spin;
 *   while the pool is held (a network's forward runs) they keep polling
 *   between batches, so a layer's split does not start with waking
 *   sleepers (tens of microseconds each, more than a small layer's work),
 *   and go on polling for LINGER_TICKS after the last hold ends (the
 *   caller's own work between two forwards of one camera frame) unless
 *   another pool of the process has run a batch since, HOLD_TICKS after
 *   their last batch at the latest;
 * - a batch makes the wake-up call only when a worker sleeps: the call
 *   costs a few microseconds even when nobody waits, more than the
 *   hand-over to polling workers itself. */
#include <limits.h>
#include <linux/futex.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <x86intrin.h>

#include "mvr_pool_crew.h"
#include "mvr_pool_holds.h"
#include "mvr_thread_pool.h"

/* How long an idle thread polls before it sleeps, in time-stamp counter
 * ticks (about 25 microseconds): the usual gap between two layers'
 * batches, far below a scheduler time slice. */
#define SPIN_TICKS 50000u

/* How long an idle thread of a held pool polls at most (about 2 ms): the
 * longest stretch of layers a forward usually runs on the calling thread
 * alone. Past SPIN_TICKS the poll yields the core every YIELD_POLLS polls,
 * so a thread with work on a busy core gets it. */
#define HOLD_TICKS 4000000u
#define YIELD_POLLS 32u

/* How long idle threads keep polling after the last hold of the pool ended
 * (about 0.5 ms): a tracker runs its networks one after another with work
 * of its own between them, and waking three sleepers at the next forward
 * costs more than that poll (on the virtual machines we measured, the
 * wake-up call alone took the caller 60 microseconds a forward). */
#define LINGER_TICKS 1000000u

/* The pool that started the process's latest batch. A tracker keeps a
 * network (and so a pool) per model: the pools of the networks that ran
 * before must not poll beside the workers of the one that runs now, which
 * would put twice as many busy threads as cores. */
static _Atomic(smtl_pool*) latest_pool;

typedef struct smtl_task {
  mvr_task_fn fn;
  void* argument;
  struct smtl_task* next;
} smtl_task;

struct smtl_pool {
  int32_t threads;
  int32_t cursor;
  smtl_task* lists[MVR_POOL_MAX_THREADS];
  pthread_t workers[MVR_POOL_MAX_THREADS]; /* index 0 unused: the caller */
  /* Each on its own cache line: workers poll the batch counter while the
   * others write the claims and the count of lists left. */
  _Alignas(64) atomic_int batch;
  _Alignas(64) atomic_int left;
  atomic_int caller_sleeps;
  atomic_int sleepers; /* workers in or about to enter the futex wait */
  atomic_int stop;
  atomic_int holds; /* smtl_hold calls not yet ended */
  _Atomic uint64_t released_at; /* time-stamp counter at the last release */
  _Alignas(64) atomic_uchar open[MVR_POOL_MAX_THREADS];
  int32_t started; /* a batch was run and not yet waited for */
};

typedef struct stp {
  int32_t index;
  smtl_pool* pool;
} stp;

static void report(const char* message) { fputs(message, stderr); }

static void futex_wait(atomic_int* word, int expected) {
  syscall(SYS_futex, (int*)word, FUTEX_WAIT_PRIVATE, expected, NULL, NULL, 0);
}

static void futex_wake(atomic_int* word, int count) {
  syscall(SYS_futex, (int*)word, FUTEX_WAKE_PRIVATE, count, NULL, NULL, 0);
}

/* Polls until the batch counter differs from `unlike` or the spin time is
 * over (longer while the pool is held); returns the last value read. */
static int spin_while_equal(smtl_pool* pool, int unlike) {
  const uint64_t start = __rdtsc();
  uint32_t polls = 0;
  int now = atomic_load_explicit(&pool->batch, memory_order_acquire);
  while (now == unlike) {
    const uint64_t spent = __rdtsc() - start;
    if (spent >= SPIN_TICKS) {
      if (spent >= HOLD_TICKS) break;
      if (atomic_load_explicit(&pool->holds, memory_order_relaxed) == 0 &&
          (__rdtsc() - atomic_load_explicit(&pool->released_at, memory_order_relaxed) >= LINGER_TICKS ||
           atomic_load_explicit(&latest_pool, memory_order_relaxed) != pool))
        break;
      if (++polls % YIELD_POLLS == 0) sched_yield();
    }
    _mm_pause();
    now = atomic_load_explicit(&pool->batch, memory_order_acquire);
  }
  return now;
}

/* The list this thread runs (smtl_current_list). */
static _Thread_local int current_list = -1;

int smtl_current_list(void) { return current_list; }

/* Runs list k if nobody has claimed it yet, with worker index k. */
static void run_list(smtl_pool* pool, int k) {
  if (atomic_load_explicit(&pool->open[k], memory_order_relaxed) == 0) return;
  if (atomic_exchange_explicit(&pool->open[k], 0, memory_order_acquire) == 0) return;
  smtl_task* task = pool->lists[k];
  pool->lists[k] = NULL;
  const int outer = current_list;
  current_list = k;
  while (task != NULL) {
    smtl_task* next = task->next;
    task->fn(task->argument, k);
    free(task);
    task = next;
  }
  current_list = outer;
  /* Sequentially consistent with the caller's flag-then-check, so that
   * either it sees 0 or this thread sees it asleep. */
  if (atomic_fetch_sub(&pool->left, 1) == 1 && atomic_load(&pool->caller_sleeps))
    futex_wake(&pool->left, INT_MAX);
}

/* Claims lists starting at `first`, wrapping around, until none is open;
 * a pool thread (first >= 1) leaves list 0 to the caller. */
static void run_open_lists(smtl_pool* pool, int first) {
  for (int i = 0; i < pool->threads; ++i) {
    int k = first + i;
    if (k >= pool->threads) k -= pool->threads;
    if (k != 0 || first == 0) run_list(pool, k);
  }
}

static void* smtl_worker_main(void* start) {
  stp* s = (stp*)start;
  const int i = s->index;
  smtl_pool* pool = s->pool;
  free(s);
  /* Workers start during init, before the first batch, but may first run
   * after it (or after destroy): counting from 0 misses neither. */
  int seen = 0;
  for (;;) {
    int now = spin_while_equal(pool, seen);
    while (now == seen) {
      /* Sequentially consistent with smtl_run's count-then-check: either
       * it sees this sleeper and wakes it, or this thread sees its batch. */
      atomic_fetch_add(&pool->sleepers, 1);
      if (atomic_load(&pool->batch) == seen) futex_wait(&pool->batch, seen);
      atomic_fetch_sub(&pool->sleepers, 1);
      now = atomic_load_explicit(&pool->batch, memory_order_acquire);
    }
    seen = now;
    if (atomic_load(&pool->stop)) return NULL;
    run_open_lists(pool, i);
  }
}

/* Runs what is still open, then waits until every list of the batch has
 * finished. Only the controlling thread calls this. */
static void finish_batch(smtl_pool* pool) {
  if (!pool->started) return;
  run_open_lists(pool, 0);
  const uint64_t until = __rdtsc() + SPIN_TICKS;
  while (atomic_load_explicit(&pool->left, memory_order_acquire) != 0 && __rdtsc() < until)
    _mm_pause();
  for (;;) {
    const int left = atomic_load(&pool->left);
    if (left == 0) break;
    atomic_store(&pool->caller_sleeps, 1);
    if (atomic_load(&pool->left) != 0) futex_wait(&pool->left, left);
    atomic_store(&pool->caller_sleeps, 0);
  }
  atomic_thread_fence(memory_order_acquire);
  pool->started = 0;
}

/* Stops and joins workers 1 .. started, frees unrun tasks and the pool. */
static mvr_status teardown(smtl_pool* pool, int started) {
  mvr_status status = MVR_SUCCESS;
  atomic_store(&pool->stop, 1);
  atomic_fetch_add(&pool->batch, 1);
  futex_wake(&pool->batch, INT_MAX);
  int joined = 1;
  for (int i = 1; i <= started; ++i) {
    if (pthread_join(pool->workers[i], NULL) != 0) {
      report("ERROR: pthread_join failed.\n");
      status = MVR_FAILED_EXECUTION;
      joined = 0;
    }
  }
  /* A worker that could not be joined may still touch the record: keep it. */
  if (!joined) return status;
  smtl_pool* expected = pool;  /* the address may come back with another pool */
  atomic_compare_exchange_strong(&latest_pool, &expected, NULL);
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
  smtl_pool* pool = (smtl_pool*)aligned_alloc(64, (sizeof(smtl_pool) + 63) / 64 * 64);
  if (pool == NULL) {
    report("ERROR: smtl_init allocation failed.\n");
    return MVR_FAILED_ALLOCATION;
  }
  pool->threads = threads;
  pool->cursor = 0;
  pool->started = 0;
  for (int i = 0; i < MVR_POOL_MAX_THREADS; ++i) {
    pool->lists[i] = NULL;
    atomic_init(&pool->open[i], 0);
  }
  atomic_init(&pool->batch, 0);
  atomic_init(&pool->left, 0);
  atomic_init(&pool->caller_sleeps, 0);
  atomic_init(&pool->sleepers, 0);
  atomic_init(&pool->stop, 0);
  atomic_init(&pool->holds, 0);
  atomic_init(&pool->released_at, 0);
  for (int i = 1; i < threads; ++i) {
    stp* start = (stp*)malloc(sizeof(stp));
    if (start == NULL) {
      report("ERROR: stp allocation failed.\n");
      teardown(pool, i - 1);
      return MVR_FAILED_ALLOCATION;
    }
    start->index = i;
    start->pool = pool;
    if (pthread_create(&pool->workers[i], NULL, smtl_worker_main, start) != 0) {
      report("ERROR: pthread_create failed.\n");
      free(start);
      teardown(pool, i - 1);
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
  finish_batch(pool); /* a second run without a wait: the first batch ends first */
  int lists = 0, others = 0;
  for (int i = 0; i < pool->threads; ++i) {
    if (pool->lists[i] == NULL) continue;
    ++lists;
    if (i != 0) ++others;
  }
  if (lists == 0) return MVR_SUCCESS;
  atomic_store_explicit(&pool->left, lists, memory_order_relaxed);
  for (int i = 0; i < pool->threads; ++i)
    atomic_store_explicit(&pool->open[i], pool->lists[i] != NULL, memory_order_release);
  pool->started = 1;
  if (atomic_load_explicit(&latest_pool, memory_order_relaxed) != pool)
    atomic_store_explicit(&latest_pool, pool, memory_order_relaxed);
  atomic_fetch_add(&pool->batch, 1);
  /* The caller takes list 0; polling workers need no call. */
  if (others > 0 && atomic_load(&pool->sleepers) > 0) futex_wake(&pool->batch, others);
  return MVR_SUCCESS;
}

mvr_status smtl_wait(smtl_pool* pool) {
  if (pool == NULL) return MVR_INVALID_ARGUMENTS;
  finish_batch(pool);
  pool->cursor = 0;
  return MVR_SUCCESS;
}

mvr_status smtl_hold(smtl_pool* pool) {
  return pool == NULL ? MVR_INVALID_ARGUMENTS : mvr_pool_holds_add(&pool->holds);
}

mvr_status smtl_release(smtl_pool* pool) {
  if (pool == NULL) return MVR_INVALID_ARGUMENTS;
  /* Stamped before the count drops: a worker that finds no hold reads a time
   * at most a little older than this release and sleeps a little early. */
  atomic_store_explicit(&pool->released_at, __rdtsc(), memory_order_relaxed);
  return mvr_pool_holds_end(&pool->holds);
}

int smtl_thread_count(const smtl_pool* pool) { return pool == NULL ? 0 : pool->threads; }

mvr_status smtl_destroy(smtl_pool* pool) {
  if (pool == NULL) return MVR_INVALID_ARGUMENTS;
  finish_batch(pool);
  return teardown(pool, pool->threads - 1);
}
