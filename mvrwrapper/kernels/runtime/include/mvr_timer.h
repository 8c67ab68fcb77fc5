/* Monotonic clock used to time candidate kernels against each other. */
#ifndef MVR_TIMER_H
#define MVR_TIMER_H

#ifdef __cplusplus
extern "C" {
#endif

/* Current monotonic time in seconds; only differences are meaningful. */
double wall_time_seconds(void);

#ifdef __cplusplus
}
#endif

#endif
