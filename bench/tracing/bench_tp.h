/* The benchmark's LTTng-UST tracepoint: a point event with four 32-bit items, the payload
   the tracing library's benchmark logs. */
#undef LTTNG_UST_TRACEPOINT_PROVIDER
#define LTTNG_UST_TRACEPOINT_PROVIDER quendal_bench

#undef LTTNG_UST_TRACEPOINT_INCLUDE
#define LTTNG_UST_TRACEPOINT_INCLUDE "bench_tp.h"

#if !defined(QUENDAL_BENCH_TP_H) || defined(LTTNG_UST_TRACEPOINT_HEADER_MULTI_READ)
#define QUENDAL_BENCH_TP_H

#include <lttng/tracepoint.h>

LTTNG_UST_TRACEPOINT_EVENT(quendal_bench, point,
    LTTNG_UST_TP_ARGS(int, a, int, b, int, c, int, d),
    LTTNG_UST_TP_FIELDS(
        lttng_ust_field_integer(int, a, a)
        lttng_ust_field_integer(int, b, b)
        lttng_ust_field_integer(int, c, c)
        lttng_ust_field_integer(int, d, d)))

#endif

#include <lttng/tracepoint-event.h>
