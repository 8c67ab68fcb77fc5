/* The kernel library's two thread pools.
 *
 * Static pool (smtl_): tasks are dealt round-robin to per-worker lists at add
 * time; a batch runs every list (newest task first) with the list's worker
 * index. One controlling thread adds, runs, waits and destroys, and it is
 * worker 0 itself: smtl_wait runs list 0 (and any list no pool thread has
 * taken yet) on the calling thread, so the pool starts threads - 1 threads.
 * Dynamic pool (dmtl_): one shared FIFO queue; tasks may be added from any
 * thread at any time and start as soon as a worker is free. With two or more
 * workers, a thread in dmtl_wait runs queued tasks as worker 0 and the pool
 * starts threads - 1 threads.
 * A kernel context's dynamic pool starts no threads at all (dmtl_init_on):
 * its waiter runs the queue on the threads of the context's static pool.
 * Layers use one pool at a time, and each pool's idle workers poll between
 * layers: two sets would put 2T - 1 polling threads on T cores, and a
 * layer's split would wait for cores the other pool's pollers hold.
 *
 * Idle workers of either pool poll for a few tens of microseconds after
 * their work and then sleep. A caller that will hand the pool work again
 * soon (a network's forward, one layer after another) holds the pool: its
 * idle workers then poll (yielding their core now and then) for up to about
 * two milliseconds, and sleep as soon as the last hold ends.
 *
 * Both hold at most MVR_POOL_MAX_THREADS workers. Failures of the platform's
 * thread calls print a fixed "ERROR: ..." line to standard error and are
 * returned as MVR_FAILED_ALLOCATION (11) or MVR_FAILED_EXECUTION (12); the
 * process is never ended from here. */
#ifndef MVR_THREAD_POOL_H
#define MVR_THREAD_POOL_H

#include "mvr_status.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MVR_POOL_MAX_THREADS 128

/* A task: called with its argument and the index (0 .. threads-1) of the
 * worker running it. Tasks given the same worker index never overlap. */
typedef void (*mvr_task_fn)(void* argument, int worker);

typedef struct smtl_pool smtl_pool;
typedef struct dmtl_pool dmtl_pool;

/* 7 for a null out or threads outside 1..128; 11/12 when the platform fails
 * (nothing is left behind); else 0 with threads idle workers in *out. */
mvr_status smtl_init(smtl_pool** out, int threads);
/* Gives the task to the worker at the round-robin cursor; nothing runs yet.
 * Only while the pool is idle. 7 for a null pool or function, 11 when the
 * task record cannot be allocated. */
mvr_status smtl_add_task(smtl_pool* pool, mvr_task_fn fn, void* argument);
/* Starts a batch: pool threads start on lists 1.. at once; list 0 waits for
 * smtl_wait. A batch with no task wakes nobody. */
mvr_status smtl_run(smtl_pool* pool);
/* Runs the lists not yet taken on this thread, returns when every list of
 * the batch has finished and resets the cursor; 0. */
mvr_status smtl_wait(smtl_pool* pool);
/* Holds the pool (holds nest) / ends one hold: 7 for a null pool, and for a
 * release without a hold; any thread. */
mvr_status smtl_hold(smtl_pool* pool);
mvr_status smtl_release(smtl_pool* pool);
int smtl_thread_count(const smtl_pool* pool);
/* Waits for a running batch, ends and joins the workers, releases tasks that
 * were added but never run (without running them) and frees the pool. */
mvr_status smtl_destroy(smtl_pool* pool);

/* As smtl_init, with an empty queue. */
mvr_status dmtl_init(dmtl_pool** out, int threads);
/* A dynamic pool of `crew`'s thread count that starts no threads: dmtl_wait
 * runs the queue as one batch of the static pool `crew`, one list per
 * worker (no more lists than tasks), each list taking tasks off the queue
 * with its own worker index until the queue is empty. Tasks then start at
 * dmtl_wait, not at dmtl_add_task. A wait from inside a task of a static
 * pool batch runs the queue on its own thread, with that list's index. The
 * crew outlives the pool and is used by one controlling thread. */
mvr_status dmtl_init_on(dmtl_pool** out, smtl_pool* crew);
/* Appends the task to the queue and wakes one idle worker; any thread. */
mvr_status dmtl_add_task(dmtl_pool* pool, mvr_task_fn fn, void* argument);
/* Returns when every added task has finished; several threads may wait. */
mvr_status dmtl_wait(dmtl_pool* pool);
/* As smtl_hold and smtl_release. */
mvr_status dmtl_hold(dmtl_pool* pool);
mvr_status dmtl_release(dmtl_pool* pool);
int dmtl_thread_count(const dmtl_pool* pool);
/* Lets the workers finish every queued task, joins them, frees the pool. */
mvr_status dmtl_destroy(dmtl_pool* pool);

#ifdef __cplusplus
}
#endif

#endif
