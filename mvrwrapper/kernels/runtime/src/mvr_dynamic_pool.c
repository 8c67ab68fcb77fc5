/* Dynamic thread pool: one FIFO queue (circular, doubly linked through a
 * sentinel) shared by all workers, guarded by one mutex.
 *
 * With two or more workers the pool starts one thread fewer: worker index 0
 * belongs to a thread waiting in dmtl_wait, which takes tasks off the queue
 * while it would otherwise sleep. So the caller's core works instead of
 * idling, and T workers never mean T + 1 busy threads. One waiter at a time
 * holds index 0, so tasks with the same index still never overlap.
 *
 * A layer adds its tasks in a few rounds with a wait after each: a worker
 * that ran out of tasks, and a waiter whose tasks are still running, poll
 * for a short while before they sleep, so the next round does not pay a
 * sleeping thread's wake-up. While the pool is held (a network's forward
 * runs) an idle worker polls longer, across the layers between two that
 * use this pool, and sleeps once the hold ends. */
#include <pthread.h>
#include <sched.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <x86intrin.h>

#include "mvr_pool_crew.h"
#include "mvr_pool_holds.h"
#include "mvr_thread_pool.h"

/* Time-stamp counter ticks of polling before sleeping (about 25
 * microseconds): far below a scheduler time slice. */
#define SPIN_TICKS 50000u

/* Polling of an idle worker of a held pool at most (about 2 ms), yielding
 * the core every YIELD_POLLS polls past SPIN_TICKS so a thread with work on
 * a busy core gets it. */
#define HOLD_TICKS 4000000u
#define YIELD_POLLS 32u

typedef struct dmtl_task {
  mvr_task_fn fn;
  void* argument;
  struct dmtl_task* next;
  struct dmtl_task* prev;
} dmtl_task;

struct dmtl_pool {
  atomic_int stop;
  atomic_int holds; /* dmtl_hold calls not yet ended */
  int32_t threads;
  pthread_t workers[MVR_POOL_MAX_THREADS];
  /* Changed under mtx; read without it only by the polling loops. */
  atomic_int queued;
  atomic_int pending;
  int32_t helper_busy; /* a waiter runs tasks as worker 0 */
  dmtl_task* senti;
  pthread_mutex_t mtx;
  pthread_cond_t work_cv;
  pthread_cond_t done_cv;
  smtl_pool* crew; /* the threads this pool borrows, or NULL */
};

typedef struct dtp {
  int32_t index;
  dmtl_pool* pool;
} dtp;

static const char kApiFailed[] = "Error: pthread api failed.\n";

static void report(const char* message) { fputs(message, stderr); }

/* Index of the first pool thread: 1 when waiters work as worker 0. */
static int first_thread(const dmtl_pool* dh) { return dh->threads >= 2 ? 1 : 0; }

/* Takes the oldest task off the queue; mtx held, queue not empty. */
static dmtl_task* pop_locked(dmtl_pool* dh) {
  dmtl_task* task = dh->senti->next;
  task->prev->next = task->next;
  task->next->prev = task->prev;
  dh->queued--;
  return task;
}

/* Takes the oldest task off the queue and runs it with index `worker`
 * without mtx; mtx held on entry and, unless 0 is returned (the mutex call
 * failed), on return. Several threads may wait for the pool to drain: the
 * last task wakes them all. */
static int run_oldest(dmtl_pool* dh, int worker) {
  dmtl_task* task = pop_locked(dh);
  pthread_mutex_unlock(&dh->mtx);
  task->fn(task->argument, worker);
  free(task);
  if (pthread_mutex_lock(&dh->mtx) != 0) {
    report(kApiFailed);
    return 0;
  }
  if (--dh->pending == 0 && pthread_cond_broadcast(&dh->done_cv) != 0) report(kApiFailed);
  return 1;
}

/* Polls, without mtx, until *word is (zero_wanted ? 0 : not 0) or the stop
 * flag is set or the spin time is over; `held` polls on while the pool is
 * held, up to HOLD_TICKS. */
static void poll_for(dmtl_pool* dh, atomic_int* word, int zero_wanted, int held) {
  const uint64_t start = __rdtsc();
  uint32_t polls = 0;
  for (;;) {
    const int v = atomic_load_explicit(word, memory_order_relaxed);
    if ((v == 0) == (zero_wanted != 0)) return;
    if (atomic_load_explicit(&dh->stop, memory_order_relaxed)) return;
    const uint64_t spent = __rdtsc() - start;
    if (spent >= SPIN_TICKS) {
      if (!held || spent >= HOLD_TICKS) return;
      if (atomic_load_explicit(&dh->holds, memory_order_relaxed) == 0) return;
      if (++polls % YIELD_POLLS == 0) sched_yield();
    }
    _mm_pause();
  }
}

static void* dmtl_worker_main(void* start) {
  dtp* s = (dtp*)start;
  const int i = s->index;
  dmtl_pool* dh = s->pool;
  free(s);
  if (pthread_mutex_lock(&dh->mtx) != 0) {
    report(kApiFailed);
    return NULL;
  }
  int polled = 0;
  for (;;) {
    if (dh->queued != 0) {
      polled = 0;
      if (!run_oldest(dh, i)) return NULL;
    } else if (dh->stop == 1) {
      pthread_mutex_unlock(&dh->mtx);
      return NULL;
    } else if (!polled) {
      polled = 1;
      pthread_mutex_unlock(&dh->mtx);
      poll_for(dh, &dh->queued, 0, 1);
      if (pthread_mutex_lock(&dh->mtx) != 0) {
        report(kApiFailed);
        return NULL;
      }
    } else if (pthread_cond_wait(&dh->work_cv, &dh->mtx) != 0) {
      report(kApiFailed);
      pthread_mutex_unlock(&dh->mtx);
      return NULL;
    }
  }
}

/* Stops and joins the first `started` workers, then releases the pool. */
static mvr_status teardown(dmtl_pool* dh, int started) {
  mvr_status status = MVR_SUCCESS;
  if (pthread_mutex_lock(&dh->mtx) != 0) {
    report(kApiFailed);
    status = MVR_FAILED_EXECUTION;
  }
  dh->stop = 1;
  if (pthread_mutex_unlock(&dh->mtx) != 0) status = MVR_FAILED_EXECUTION;
  if (pthread_cond_broadcast(&dh->work_cv) != 0) {
    report(kApiFailed);
    status = MVR_FAILED_EXECUTION;
  }
  for (int i = first_thread(dh); i < started; ++i) {
    if (pthread_join(dh->workers[i], NULL) != 0) {
      report(kApiFailed);
      /* The worker may still use the record: leave it allocated. */
      return MVR_FAILED_EXECUTION;
    }
  }
  if (pthread_mutex_destroy(&dh->mtx) != 0 || pthread_cond_destroy(&dh->work_cv) != 0 ||
      pthread_cond_destroy(&dh->done_cv) != 0) {
    report(kApiFailed);
    status = MVR_FAILED_EXECUTION;
  }
  /* Workers drain the queue before they end; anything left was never
   * reachable by a worker (no worker started). */
  dmtl_task* task = dh->senti->next;
  while (task != dh->senti) {
    dmtl_task* next = task->next;
    free(task);
    task = next;
  }
  free(dh->senti);
  free(dh);
  return status;
}

/* The record of a pool of `threads` workers; its own threads start only
 * without a crew. */
static mvr_status make_pool(dmtl_pool** out, int threads, smtl_pool* crew) {
  dmtl_pool* dh = (dmtl_pool*)calloc(1, sizeof(dmtl_pool));
  if (dh == NULL) {
    report("ERROR: dmtl_init allocation failed.\n");
    return MVR_FAILED_ALLOCATION;
  }
  dh->stop = 0;
  atomic_init(&dh->holds, 0);
  dh->threads = threads;
  dh->crew = crew;
  dh->senti = (dmtl_task*)calloc(1, sizeof(dmtl_task));
  if (dh->senti == NULL) {
    report("ERROR: dh->senti allocation failed.\n");
    free(dh);
    return MVR_FAILED_ALLOCATION;
  }
  dh->senti->next = dh->senti;
  dh->senti->prev = dh->senti;
  if (pthread_mutex_init(&dh->mtx, NULL) != 0) {
    report(kApiFailed);
    free(dh->senti);
    free(dh);
    return MVR_FAILED_EXECUTION;
  }
  if (pthread_cond_init(&dh->work_cv, NULL) != 0) {
    report(kApiFailed);
    pthread_mutex_destroy(&dh->mtx);
    free(dh->senti);
    free(dh);
    return MVR_FAILED_EXECUTION;
  }
  if (pthread_cond_init(&dh->done_cv, NULL) != 0) {
    report(kApiFailed);
    pthread_cond_destroy(&dh->work_cv);
    pthread_mutex_destroy(&dh->mtx);
    free(dh->senti);
    free(dh);
    return MVR_FAILED_EXECUTION;
  }
  for (int i = first_thread(dh); crew == NULL && i < threads; ++i) {
    dtp* start = (dtp*)malloc(sizeof(dtp));
    if (start == NULL) {
      report("ERROR: dtp allocation failed.\n");
      teardown(dh, i);
      return MVR_FAILED_ALLOCATION;
    }
    start->index = i;
    start->pool = dh;
    if (pthread_create(&dh->workers[i], NULL, dmtl_worker_main, start) != 0) {
      report(kApiFailed);
      free(start);
      teardown(dh, i);
      return MVR_FAILED_EXECUTION;
    }
  }
  *out = dh;
  return MVR_SUCCESS;
}

mvr_status dmtl_init(dmtl_pool** out, int threads) {
  if (out == NULL || threads < 1 || threads > MVR_POOL_MAX_THREADS) return MVR_INVALID_ARGUMENTS;
  return make_pool(out, threads, NULL);
}

mvr_status dmtl_init_on(dmtl_pool** out, smtl_pool* crew) {
  if (out == NULL || crew == NULL) return MVR_INVALID_ARGUMENTS;
  return make_pool(out, smtl_thread_count(crew), crew);
}

/* Runs queued tasks with worker index `worker` until the queue is empty. */
static mvr_status drain_as(dmtl_pool* dh, int worker) {
  if (pthread_mutex_lock(&dh->mtx) != 0) {
    report(kApiFailed);
    return MVR_FAILED_EXECUTION;
  }
  while (dh->queued != 0)
    if (!run_oldest(dh, worker)) return MVR_FAILED_EXECUTION;
  pthread_mutex_unlock(&dh->mtx);
  return MVR_SUCCESS;
}

/* The tasks of one crew batch, taken off the queue at once. List w of the
 * batch owns the w-th of `lists` consecutive shares of them and claims its
 * own share first, one atomic step a task, then what is left of the others:
 * on idle cores worker w runs the w-th share of every layer, so a layer
 * split the same way as the one before finds its inputs in its own cache
 * (claiming them all from one counter handed the shares out at random). A
 * late worker's share goes to the others. Taking them under the queue's
 * mutex made the lists take turns on it twice per task. */
typedef struct crew_share {
  _Alignas(64) atomic_int next;
  int end;
} crew_share;

typedef struct crew_batch {
  dmtl_task** tasks;
  int lists;
  crew_share shares[MVR_POOL_MAX_THREADS];
} crew_batch;

static void run_claimed(crew_batch* b, int worker) {
  const int first = worker < b->lists ? worker : 0;
  for (int i = 0; i < b->lists; ++i) {
    const int k = first + i < b->lists ? first + i : first + i - b->lists;
    crew_share* s = &b->shares[k];
    for (;;) {
      const int t = atomic_fetch_add_explicit(&s->next, 1, memory_order_relaxed);
      if (t >= s->end) break;
      b->tasks[t]->fn(b->tasks[t]->argument, worker);
    }
  }
}

static void crew_list(void* argument, int worker) { run_claimed((crew_batch*)argument, worker); }

/* Stack room for the tasks of a batch before an array is allocated. */
#define CREW_BATCH_STACK 64

/* One batch of the crew over the whole queue; `queued` tasks were waiting. */
static mvr_status run_on_crew(dmtl_pool* dh, int queued) {
  dmtl_task* stack[CREW_BATCH_STACK];
  dmtl_task** tasks =
      queued <= CREW_BATCH_STACK ? stack : (dmtl_task**)malloc(sizeof(dmtl_task*) * (size_t)queued);
  /* Without room for the array the tasks go one at a time, as queued. */
  if (tasks == NULL) return drain_as(dh, 0);
  if (pthread_mutex_lock(&dh->mtx) != 0) {
    report(kApiFailed);
    if (tasks != stack) free(tasks);
    return MVR_FAILED_EXECUTION;
  }
  /* Tasks queued after the count wait for the next batch. */
  if (queued > dh->queued) queued = dh->queued;
  crew_batch b;
  b.tasks = tasks;
  for (int i = 0; i < queued; ++i) tasks[i] = pop_locked(dh);
  pthread_mutex_unlock(&dh->mtx);
  const int lists = queued < dh->threads ? queued : dh->threads;
  b.lists = lists;
  for (int k = 0; k < lists; ++k) {
    atomic_init(&b.shares[k].next, (int)((int64_t)queued * k / lists));
    b.shares[k].end = (int)((int64_t)queued * (k + 1) / lists);
  }
  int added = 0;
  while (added < lists && smtl_add_task(dh->crew, crew_list, &b) == MVR_SUCCESS) ++added;
  mvr_status status = MVR_SUCCESS;
  if (added > 0) {
    /* Lists added before a failure may still run and read the batch on this
     * stack: wait for them either way. */
    const mvr_status ran = smtl_run(dh->crew);
    const mvr_status waited = smtl_wait(dh->crew);
    if (ran != MVR_SUCCESS || waited != MVR_SUCCESS) status = MVR_FAILED_EXECUTION;
  }
  /* Whatever no list took (none could be added, or a failed batch). */
  run_claimed(&b, 0);
  for (int i = 0; i < queued; ++i) free(tasks[i]);
  if (tasks != stack) free(tasks);
  if (pthread_mutex_lock(&dh->mtx) != 0) {
    report(kApiFailed);
    return MVR_FAILED_EXECUTION;
  }
  dh->pending -= queued;
  if (dh->pending == 0 && pthread_cond_broadcast(&dh->done_cv) != 0) report(kApiFailed);
  pthread_mutex_unlock(&dh->mtx);
  return status;
}

/* dmtl_wait of a pool with a crew. One waiter at a time drives the crew,
 * again while tasks are queued; a waiter inside a list of a static pool
 * runs the queue itself, with that list's index. */
static mvr_status crew_wait(dmtl_pool* dh) {
  const int inside = smtl_current_list();
  if (pthread_mutex_lock(&dh->mtx) != 0) {
    report(kApiFailed);
    return MVR_FAILED_EXECUTION;
  }
  mvr_status status = MVR_SUCCESS;
  while (dh->pending >= 1) {
    if (dh->queued != 0 && (inside >= 0 || !dh->helper_busy)) {
      const int drive = inside < 0;
      const int queued = dh->queued;
      if (drive) dh->helper_busy = 1;
      pthread_mutex_unlock(&dh->mtx);
      const mvr_status s = drive ? run_on_crew(dh, queued) : drain_as(dh, inside);
      if (pthread_mutex_lock(&dh->mtx) != 0) {
        report(kApiFailed);
        return MVR_FAILED_EXECUTION;
      }
      if (drive) {
        dh->helper_busy = 0;
        /* Another waiter may have queued tasks meanwhile: it drives next. */
        if (pthread_cond_broadcast(&dh->done_cv) != 0) report(kApiFailed);
      }
      if (s != MVR_SUCCESS) {
        status = s;
        break;
      }
      continue;
    }
    if (pthread_cond_wait(&dh->done_cv, &dh->mtx) != 0) {
      report(kApiFailed);
      pthread_mutex_unlock(&dh->mtx);
      return MVR_FAILED_EXECUTION;
    }
  }
  pthread_mutex_unlock(&dh->mtx);
  return status;
}

mvr_status dmtl_add_task(dmtl_pool* dh, mvr_task_fn fn, void* argument) {
  if (dh == NULL || fn == NULL) return MVR_INVALID_ARGUMENTS;
  dmtl_task* task = (dmtl_task*)malloc(sizeof(dmtl_task));
  if (task == NULL) {
    report("ERROR: add_task allocation failed.\n");
    return MVR_FAILED_ALLOCATION;
  }
  task->fn = fn;
  task->argument = argument;
  if (pthread_mutex_lock(&dh->mtx) != 0) {
    report(kApiFailed);
    free(task);
    return MVR_FAILED_EXECUTION;
  }
  task->next = dh->senti;
  task->prev = dh->senti->prev;
  dh->senti->prev->next = task;
  dh->senti->prev = task;
  dh->queued++;
  dh->pending++;
  if (pthread_mutex_unlock(&dh->mtx) != 0) {
    report(kApiFailed);
    return MVR_FAILED_EXECUTION;
  }
  if (dh->crew == NULL && pthread_cond_signal(&dh->work_cv) != 0) {
    report(kApiFailed);
    return MVR_FAILED_EXECUTION;
  }
  return MVR_SUCCESS;
}

mvr_status dmtl_wait(dmtl_pool* dh) {
  if (dh == NULL) return MVR_INVALID_ARGUMENTS;
  if (dh->crew != NULL) return crew_wait(dh);
  if (pthread_mutex_lock(&dh->mtx) != 0) {
    report(kApiFailed);
    return MVR_FAILED_EXECUTION;
  }
  if (dh->threads >= 2 && !dh->helper_busy) {
    dh->helper_busy = 1;
    while (dh->queued != 0)
      if (!run_oldest(dh, 0)) return MVR_FAILED_EXECUTION;
    dh->helper_busy = 0;
  }
  if (dh->pending >= 1) {
    pthread_mutex_unlock(&dh->mtx);
    poll_for(dh, &dh->pending, 1, 0);
    if (pthread_mutex_lock(&dh->mtx) != 0) {
      report(kApiFailed);
      return MVR_FAILED_EXECUTION;
    }
  }
  while (dh->pending >= 1) {
    if (pthread_cond_wait(&dh->done_cv, &dh->mtx) != 0) {
      report(kApiFailed);
      pthread_mutex_unlock(&dh->mtx);
      return MVR_FAILED_EXECUTION;
    }
  }
  if (pthread_mutex_unlock(&dh->mtx) != 0) {
    report(kApiFailed);
    return MVR_FAILED_EXECUTION;
  }
  return MVR_SUCCESS;
}

mvr_status dmtl_hold(dmtl_pool* dh) {
  return dh == NULL ? MVR_INVALID_ARGUMENTS : mvr_pool_holds_add(&dh->holds);
}

mvr_status dmtl_release(dmtl_pool* dh) {
  return dh == NULL ? MVR_INVALID_ARGUMENTS : mvr_pool_holds_end(&dh->holds);
}

int dmtl_thread_count(const dmtl_pool* dh) { return dh == NULL ? 0 : dh->threads; }

mvr_status dmtl_destroy(dmtl_pool* dh) {
  if (dh == NULL) return MVR_INVALID_ARGUMENTS;
  if (dh->crew != NULL) {
    /* No threads to join: the queue still left runs here. */
    const mvr_status status = drain_as(dh, 0);
    const mvr_status down = teardown(dh, 0);
    return status != MVR_SUCCESS ? status : down;
  }
  return teardown(dh, dh->threads);
}
