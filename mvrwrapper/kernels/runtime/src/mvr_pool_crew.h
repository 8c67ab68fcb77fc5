/* What the dynamic pool asks of the static pool whose threads it borrows
 * (dmtl_init_on). */
#ifndef MVR_POOL_CREW_H
#define MVR_POOL_CREW_H

#ifdef __cplusplus
extern "C" {
#endif

/* The worker index of the static pool list the calling thread is running,
 * -1 when it runs none: a dynamic pool's wait from inside a list cannot
 * start another batch of the static pool. */
int smtl_current_list(void);

#ifdef __cplusplus
}
#endif

#endif
