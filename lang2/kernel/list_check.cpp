// The check of the kernel's circular doubly linked lists: whether a link is on a list,
// completion of a link whose insertion stopped before its successor's back pointer, and a
// dump and internal error for any other damage.
//
// A repair is never silent: it is counted in the context (kgg_repairs) and its line goes
// to the trace whether or not the host asked for the repair event, so that corruption a
// repair hides still leaves a trace.
#include "kernel_internal.h"

#include <cstdio>

namespace {

// 1 when the link's memory cannot be read.
int dump_link(kg_context *ctx, const kgg_link *p, int wide)
{
    kg::print(ctx, "Dump of memory around link %08lx ", reinterpret_cast<unsigned long>(p));
    if (kg_memory_unreadable(p, sizeof *p)) {
        kg::print(ctx, ": <unaccessible memory!>\n");
        return 1;
    }
    kggdml(ctx, p, wide);
    kg::print(ctx, " :\n");
    kghmemdmp(ctx, ctx->vector->print, reinterpret_cast<const char *>(p) - 64, 136);
    return 0;
}

[[noreturn]] void badly_formed(kg_context *ctx, kgg_link *h, kgg_link *l, kgg_link *cur, int32_t code)
{
    kg::print(ctx, "Badly formed linked list (header=%08lx, link=%08lx):\n", reinterpret_cast<unsigned long>(h),
              reinterpret_cast<unsigned long>(l));
    bool dumped_l = false;
    bool aborted = false;
    const kgg_link *p = h;
    for (;;) {
        if (p == l)
            dumped_l = true;
        if (dump_link(ctx, p, 1)) {
            aborted = true;
            break;
        }
        if (p->next == h)
            break;
        p = p->next;
    }
    kg::print(ctx, aborted ? "Dump aborted by bad link.\n" : "End of list.\n");
    if (!dumped_l)
        dump_link(ctx, l, 1);
    kgesic2(ctx, ctx->default_facility, code, 0, static_cast<int32_t>(reinterpret_cast<uintptr_t>(h)), 0,
            static_cast<int32_t>(reinterpret_cast<uintptr_t>(cur)));
    kgepop(ctx, ctx->default_facility, kg::internal_code(ctx, ctx->default_facility));
}

} // namespace

extern "C" void kggdml(kg_context *ctx, const kgg_link *link, int wide)
{
    kg::print(ctx, wide ? "[%08lx,%08lx]" : "[%lx,%lx]", reinterpret_cast<unsigned long>(link->next),
              reinterpret_cast<unsigned long>(link->previous));
}

extern "C" int kggchk(kg_context *ctx, kgg_link *h, kgg_link *l)
{
    int found = 0;
    kgg_link *cur = h;
    for (;;) {
        kgg_link *next = cur->next;
        if (next == l)
            found = 1;
        if (next->previous != cur) {
            if (cur == l && next->previous == l->previous) {
                next->previous = l;
                ++ctx->list_repairs;
                char line[96];
                const int n = std::snprintf(line, sizeof line, "KGG: partial link %ld restored to list %ld\n",
                                            reinterpret_cast<long>(l), reinterpret_cast<long>(h));
                if (kg::event_level(ctx, static_cast<int32_t>(ctx->vector->list_repair_event)) != 0)
                    kg::print(ctx, "%s", line);
                else if (ctx->vector->write_trace)
                    ctx->vector->write_trace(ctx, line, static_cast<size_t>(n));
            } else {
                badly_formed(ctx, h, l, cur, cur != l ? KGG_ERR_BAD_LIST : KGG_ERR_BAD_LINK);
            }
        }
        cur = next;
        if (next == h)
            return found;
    }
}
