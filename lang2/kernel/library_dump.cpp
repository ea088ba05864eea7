// The library cache's diagnostic writers: one handle with its name, flags, locks, pins,
// object, tables and data blocks (kgldmp), and the statistics per namespace with, at higher levels,
// the hash table and every handle (kgldmc). Every line goes through the host's print entry.
//
// Entry points: kgldmp, kgldmc.
#include "library_internal.h"

#include "kernel_internal.h"

#include <algorithm>
#include <cstring>

using namespace kgl;

namespace {

const char *const kTypes[] = {"CRSR", "INDX", "TABL", "CLST", "VIEW", "SYNM", "SQNC", "PRCD", "FNCT", "PCKG",
                              "NEXS", "PKBD", "TRGR", "CLAS", "SET",  "OBJE", "USER", "LINK", "PIPE"};
const char *const kStatuses[] = {"0", "VALD", "AERR", "CERR", "UNAU", "INVL", "KPTS", ""};
const char *const kChanges[] = {"NONE  ", "INSERT", "UPDATE", "DELETE"};

char mode_char(uint8_t m)
{
    return m <= 4 ? kglmod[m] : '?';
}

const char *type_name(uint8_t t)
{
    return t < sizeof kTypes / sizeof *kTypes ? kTypes[t] : "?";
}

const char *status_name(uint8_t s)
{
    return s < sizeof kStatuses / sizeof *kStatuses ? kStatuses[s] : "?";
}

const char *change_name(uint8_t c)
{
    return c < 4 ? kChanges[c] : "?";
}

const char *on(bool set, const char *text)
{
    return set ? text : "";
}

unsigned long address(const void *p)
{
    return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p));
}

void timestamp(kg_context *ctx, const char *label, const uint8_t *t)
{
    if (t[2] == 0) {
        kg::print(ctx, " %s=NULL", label);
        return;
    }
    kg::print(ctx, " %s=%02d-%02d-%02d%02d %02d:%02d:%02d", label, t[2], t[3], t[0] - 100, t[1] - 100, t[4] - 1,
              t[5] - 1, t[6] - 1);
}

void list_head(kg_context *ctx, const char *label, const kgg_link *l)
{
    kg::print(ctx, "%s=%lx[%lx,%lx]", label, address(l), address(l->next), address(l->previous));
}

void name_lines(kg_context *ctx, const kgl_handle *h, int w)
{
    const kgl_name_record *r = h->name;
    const char *t = reinterpret_cast<const char *>(r + 1);
    const char *owner = t + r->name_length;
    const char *link = owner + r->owner_length;
    const char *fourth = link + r->link_length;
    if (h->name_space != 0) {
        kg::print(ctx, "%*sname=%.*s%s%.*s%s%.*s %.*s\n", w, "", r->owner_length, owner, on(r->owner_length, "."),
                  static_cast<int>(r->name_length), t, on(r->link_length, "@"), r->link_length, link, r->fourth_length,
                  fourth);
    } else {
        kg::print(ctx, "%*sname=%.*s%s", w, "", r->owner_length, owner, on(r->owner_length, "."));
        // A cursor's text goes out as it is, at most 512 bytes of it; a terminating NUL that
        // a host stored with the text is not part of it.
        uint32_t n = std::min<uint32_t>(r->name_length, KGL_NAME_PIECE);
        if (n && t[n - 1] == '\0')
            --n;
        if (ctx->vector->write_error_log)
            ctx->vector->write_error_log(ctx, t, n);
    }
    kg::print(ctx, "%*shash=%lx", w, "", static_cast<unsigned long>(r->hash));
    if (r->flags & 1)
        timestamp(ctx, "timestamp", r->timestamp);
    if (r->flags & 2)
        timestamp(ctx, "previous", r->previous_timestamp);
    kg::print(ctx, "\n");
}

const char *reference_kind(const kgl_reference *e)
{
    return (e->flags & KGL_REF_DEP) ? "DEP" : (e->flags & KGL_REF_CHL) ? "CHL" : "";
}

void lock_rows(kg_context *ctx, const kgl_handle *h, int w)
{
    if (!is_empty(&h->references)) {
        kg::print(ctx, "%*sREFERENCES:\n", w, "");
        kg::print(ctx, "%*sreference flags\n", w, "");
        kg::print(ctx, "%*s--------- -------------------\n", w, "");
        for (kgg_link *l = h->references.next; l != &h->references; l = l->next) {
            const auto *e = reinterpret_cast<const kgl_reference *>(l);
            kg::print(ctx, "%*s%9lx %s%s%s%s[%02x]\n", w, "", address(e), reference_kind(e),
                      on(e->flags & KGL_REF_INV, "/INV"), on(e->flags & KGL_REF_DRT, "/DRT"),
                      on(e->flags & KGL_REF_ITM, "/ITM"), e->flags);
        }
    }
    if (!is_empty(&h->lock_owners)) {
        kg::print(ctx, "%*sLOCK OWNERS:\n", w, "");
        kg::print(ctx, "%*s    lock     user  session count mode flags\n", w, "");
        kg::print(ctx, "%*s-------- -------- -------- ----- ---- ------------------------\n", w, "");
        for (kgg_link *l = h->lock_owners.next; l != &h->lock_owners; l = l->next) {
            const kgl_lock *k = entry_of<kgl_lock>(l);
            kg::print(ctx, "%*s%8lx %8lx %8lx %5u %c   %s%s%s%s%s[%02x]\n", w, "", address(k), address(k->user),
                      address(k->session), k->count, mode_char(k->mode), on(k->flags & KGL_LOCK_BRO, "BRO/"),
                      on(k->flags & KGL_LOCK_CBB, "CBB/"), on(k->flags & KGL_LOCK_PNC, "PNC/"),
                      on(k->flags & KGL_LOCK_PNS, "PNS/"), on(k->flags & KGL_LOCK_CGA, "CGA"), k->flags);
        }
    }
    if (!is_empty(&h->lock_waiters)) {
        kg::print(ctx, "%*sLOCK WAITERS:\n", w, "");
        kg::print(ctx, "%*s    lock     user  session count mode\n", w, "");
        kg::print(ctx, "%*s-------- -------- -------- ----- ----\n", w, "");
        for (kgg_link *l = h->lock_waiters.next; l != &h->lock_waiters; l = l->next) {
            const kgl_lock *k = entry_of<kgl_lock>(l);
            kg::print(ctx, "%*s%8lx %8lx %8lx %5u %c\n", w, "", address(k), address(k->user), address(k->session),
                      k->count, mode_char(k->requested));
        }
    }
    for (int waiting = 0; waiting < 2; ++waiting) {
        const kgg_link *head = waiting ? &h->pin_waiters : &h->pin_owners;
        if (is_empty(head))
            continue;
        kg::print(ctx, waiting ? "%*sPIN WAITERS:\n" : "%*sPIN OWNERS:\n", w, "");
        kg::print(ctx, "%*s     pin     user  session     lock count mode mask\n", w, "");
        kg::print(ctx, "%*s-------- -------- -------- -------- ----- ---- ----\n", w, "");
        for (kgg_link *l = head->next; l != head; l = l->next) {
            const kgl_pin *p = entry_of<kgl_pin>(l);
            kg::print(ctx, "%*s%8lx %8lx %8lx %8lx %5u %c    %02x\n", w, "", address(p), address(p->user),
                      address(p->session), address(p->lock), p->count, mode_char(waiting ? p->requested : p->mode),
                      p->heaps);
        }
    }
}

void object_lines(kg_context *ctx, const kgl_object *o, int w)
{
    kg::print(ctx, "%*sLIBRARY OBJECT: object=%lx\n", w, "", address(o));
    const uint16_t f = o->flags;
    if (!(f & (KGL_OBJ_EXS | KGL_OBJ_NEX)))
        return;
    if (f & KGL_OBJ_EXS)
        kg::print(ctx, "%*stype=%s ", w, "", type_name(o->type));
    else
        kg::print(ctx, "%*s", w, "");
    const char *change = (f & KGL_OBJ_CRT)   ? "/CRT"
                         : (f & KGL_OBJ_ALT) ? "/ALT"
                         : (f & KGL_OBJ_DRP) ? "/DRP"
                         : (f & KGL_OBJ_UPD) ? "/UPD"
                                             : "";
    const uint8_t p = o->pflags;
    kg::print(ctx, "flags=%s%s%s%s%s%s%s%s[%04x] pflags=%s%s%s%s%s [%02x] status=%s load=%c\n",
              (f & KGL_OBJ_EXS) ? "EXS" : "NEX", on(f & KGL_OBJ_LOC, "/LOC"), on(f & KGL_OBJ_BOW, "/BOW"),
              on(f & KGL_OBJ_REA, "/REA"), on(f & KGL_OBJ_NOA, "/NOA"), on(f & KGL_OBJ_NRC, "/NRC"), change,
              on(f & KGL_OBJ_PRG, "/PRG"), f, on(p & 1, "NST"), on(p & 4, "/SIM"), on(p & 8, "/SWR"), on(p & 2, "/DBG"),
              on(p & 16, "/REU"), p, status_name(o->status), mode_char(o->load_mode));
}

const void *page_of(const kgl_table &t, uint16_t i)
{
    return t.directory[i / KGL_TABLE_PAGE];
}

void table_lines(kg_context *ctx, const kgl_object *o, int w, int detail)
{
    const auto *tables = static_cast<const kgl_tables *>(o->tables);
    if (!tables)
        return;
    const kgl_table &children = tables->table[KGL_TAB_CHILDREN];
    if (children.size) {
        kg::print(ctx, "%*sCHILDREN: size=%u\n", w, "", children.size);
        kg::print(ctx, "%*schild#    table reference   handle\n", w, "");
        kg::print(ctx, "%*s------ -------- --------- --------\n", w, "");
        for (uint16_t i = 0; i < children.size; ++i)
            if (const auto *e = static_cast<const kgl_reference *>(kgl_table_entry(&children, i)); e && e->handle)
                kg::print(ctx, "%*s%6u %8lx %9lx %8lx\n", w, "", i, address(page_of(children, i)), address(e),
                          address(e->handle));
    }
    if (detail < 1)
        return;
    const bool rows = detail >= 2;
    const kgl_table &deps = tables->table[KGL_TAB_DEPENDENCIES];
    if (deps.count) {
        kg::print(ctx, "%*sDEPENDENCIES: count=%u size=%u\n", w, "", deps.count, deps.size);
        if (rows) {
            kg::print(ctx, "%*sdependency#    table reference   handle position flags\n", w, "");
            kg::print(ctx, "%*s----------- -------- --------- -------- -------- -------------------\n", w, "");
            for (uint16_t i = 0; i < deps.count; ++i) {
                const auto *e = static_cast<const kgl_reference *>(kgl_table_entry(&deps, i));
                kg::print(ctx, "%*s%11u %8lx %9lx %8lx %8u %s%s%s%s[%02x]\n", w, "", i, address(page_of(deps, i)),
                          address(e), address(e->handle), e->position, reference_kind(e),
                          on(e->flags & KGL_REF_INV, "/INV"), on(e->flags & KGL_REF_DRT, "/DRT"),
                          on(e->flags & KGL_REF_ITM, "/ITM"), e->flags);
            }
        }
    }
    const kgl_table &read_only = tables->table[KGL_TAB_READ_ONLY];
    if (read_only.count) {
        kg::print(ctx, "%*sREAD ONLY DEPENDENCIES: count=%u size=%u\n", w, "", read_only.count, read_only.size);
        if (rows) {
            kg::print(ctx, "%*sdependency#    table reference   handle flags\n", w, "");
            kg::print(ctx, "%*s----------- -------- --------- -------- -------------------\n", w, "");
            for (uint16_t i = 0; i < read_only.count; ++i) {
                const auto *e = static_cast<const kgl_reference *>(kgl_table_entry(&read_only, i));
                kg::print(ctx, "%*s%11u %8lx %9lx %8lx %s%s%s%s%s[%02x]\n", w, "", i, address(page_of(read_only, i)),
                          address(e), address(e->handle), reference_kind(e), on(e->flags & KGL_REF_INV, "/INV"),
                          on(e->flags & KGL_REF_DRT, "/DRT"), on(e->flags & KGL_REF_ITM, "/ITM"),
                          on(e->flags & KGL_REF_ROD, "/ROD"), e->flags);
            }
        }
    }
    const kgl_table &auth = tables->table[KGL_TAB_AUTHORIZATIONS];
    if (auth.count) {
        kg::print(ctx, "%*sAUTHORIZATIONS: count=%u size=%u entrysize=%u\n", w, "", auth.count, auth.size,
                  auth.entry_size);
        if (rows && auth.entry_size)
            for (uint16_t i = 0; i < auth.count; ++i) {
                const auto *bytes = static_cast<const unsigned char *>(kgl_table_entry(&auth, i));
                kg::print(ctx, "%*s", w, "");
                uint16_t at = 0;
                for (; at + 4 <= auth.entry_size; at += 4) {
                    uint32_t word;
                    std::memcpy(&word, bytes + at, 4);
                    kg::print(ctx, "%08lx ", static_cast<unsigned long>(word));
                }
                for (; at < auth.entry_size; ++at)
                    kg::print(ctx, "%02x", bytes[at]);
                kg::print(ctx, "\n");
            }
    }
    const kgl_table &accesses = tables->table[KGL_TAB_ACCESSES];
    if (accesses.count) {
        kg::print(ctx, "%*sACCESSES: count=%u size=%u\n", w, "", accesses.count, accesses.size);
        if (rows) {
            kg::print(ctx, "%*sdependency# types\n", w, "");
            kg::print(ctx, "%*s----------- -----\n", w, "");
            for (uint16_t i = 0; i < accesses.count; ++i) {
                const auto *e = static_cast<const kgl_access *>(kgl_table_entry(&accesses, i));
                kg::print(ctx, "%*s%11u %04x\n", w, "", e->dependency, e->types);
            }
        }
    }
    const kgl_table &translations = tables->table[KGL_TAB_TRANSLATIONS];
    if (translations.count) {
        kg::print(ctx, "%*sTRANSLATIONS: count=%u size=%u\n", w, "", translations.count, translations.size);
        if (rows) {
            kg::print(ctx, "%*soriginal    final\n", w, "");
            kg::print(ctx, "%*s-------- --------\n", w, "");
            for (uint16_t i = 0; i < translations.count; ++i) {
                const auto *e = static_cast<const kgl_translation *>(kgl_table_entry(&translations, i));
                kg::print(ctx, "%*s%8lx %8lx\n", w, "", address(e->first), address(e->final));
            }
        }
    }
}

void block_lines(kg_context *ctx, const kgl_object *o, int w)
{
    kg::print(ctx, "%*sDATA BLOCKS:\n", w, "");
    kg::print(ctx, "%*sdata#     heap  pointer status pins change\n", w, "");
    kg::print(ctx, "%*s----- -------- -------- ------ ---- ------\n", w, "");
    for (uint32_t i = 0; i < 8; ++i) {
        const kgl_data_block *b = o->blocks[i];
        if (!b || !b->heap)
            continue;
        if (b->flags & 1) {
            kg::print(ctx, "%*s%5u %8lx %8lx PGA    %4u %s\n", w, "", i, address(b->heap), address(b->data), b->pin_count,
                      change_name(b->change));
            continue;
        }
        const kg_heap *heap = b->heap;
        const bool initialised = heap->flags & KGH_FLAG_INITIALISED;
        const bool extents = heap->extents != nullptr;
        const bool pinned = extents && heap->parent && kgh_first_extent_pinned(ctx, const_cast<kg_heap *>(heap));
        kg::print(ctx, "%*s%5u %8lx %8lx %s/%s/%s  %4u %s\n", w, "", i, address(heap), address(b->data),
                  initialised ? "I" : "-", pinned ? "P" : "-", extents ? "A" : "-", b->pin_count, change_name(b->change));
    }
}

} // namespace

extern "C" {

void kgldmp(kg_context *ctx, kgl_handle *h, int level, int detail)
{
    if (!h)
        return;
    int w = 2 * level;
    kg::print(ctx, "%*sLIBRARY OBJECT HANDLE: handle=%lx\n", w, "", address(h));
    if (h->name)
        name_lines(ctx, h, w);
    const uint32_t f = h->flags;
    const bool tim = h->name && (h->name->flags & 1), ptm = h->name && (h->name->flags & 2);
    const char *where = (f & KGL_HANDLE_RON) ? "RON/" : (f & KGL_HANDLE_REM) ? "REM/" : (f & KGL_HANDLE_SEC) ? "SEC/" : "";
    const char *size = (f & KGL_HANDLE_SML) ? "SML/" : (f & KGL_HANDLE_MED) ? "MED/" : (f & KGL_HANDLE_LRG) ? "LRG/" : "";
    kg::print(ctx, "%*snamespace=%s flags=%s%s%s%s%s%s%s%s%s%s%s%s%s[%08x]\n", w, "", kglnsp[h->name_space & 15], where,
              on(f & KGL_HANDLE_FIX, "FIX/"), on(f & KGL_HANDLE_CGA, "CGA/"), on(tim, "TIM/"), on(ptm, "PTM/"),
              on(f & KGL_HANDLE_OBS, "OBS/"), on(f & KGL_HANDLE_KEP, "KEP/"), on(f & KGL_HANDLE_FUL, "FUL/"),
              on(f & KGL_HANDLE_FUP, "FUP/"), on(f & KGL_HANDLE_PN0, "PN0/"), size, on(f & KGL_HANDLE_USE, "USE/"),
              on(f & KGL_HANDLE_FRE, "FRE"), f);
    kg::print(ctx, "%*skk-dd-aa-ll=%02x-%02x-%02x-%02x lock=%c pin=%c latch=%d\n", w, "", h->kept_heaps,
              h->present_heaps, h->fourth_mask, h->loaded_heaps, mode_char(h->lock_mode), mode_char(h->pin_mode),
              h->latch_index);
    kg::print(ctx, "%*s", w, "");
    list_head(ctx, "lwt", &h->lock_waiters);
    kg::print(ctx, " ");
    list_head(ctx, "ltm", &h->locks_in_transit);
    kg::print(ctx, "\n%*s", w, "");
    list_head(ctx, "pwt", &h->pin_waiters);
    kg::print(ctx, " ");
    list_head(ctx, "ptm", &h->pins_in_transit);
    kg::print(ctx, "\n%*s", w, "");
    list_head(ctx, "ref", &h->references);
    kg::print(ctx, "\n");
    w += 2;
    if (!(f & KGL_HANDLE_RON) && ctx->global->kgl_instance_locks && h->name) {
        const kgl_name_record *r = h->name;
        kg::print(ctx, "%*sLOCK INSTANCE LOCK: id=%.2s%08lx%08lx\n", w, "", r->lock_prefix,
                  static_cast<unsigned long>(r->lock_words[0]), static_cast<unsigned long>(r->lock_words[1]));
        kg::print(ctx, "%*sPIN INSTANCE LOCK: id=%.2s%08lx%08lx", w, "", r->pin_prefix,
                  static_cast<unsigned long>(r->pin_words[0]), static_cast<unsigned long>(r->pin_words[1]));
        if (h->pin_il_granted)
            kg::print(ctx, " mode=%c", mode_char(h->pin_il_granted));
        if (h->pin_il_requested)
            kg::print(ctx, " request=%c", mode_char(h->pin_il_requested));
        kg::print(ctx, " release=%c flags=%s[%02x]\n", h->pin_il_release ? 'T' : 'F', on(h->pin_il_flags & 1, "PRC"),
                  h->pin_il_flags);
        if (h->invalidation_key) {
            kg::print(ctx, "%*sINVALIDATION INSTANCE LOCK: id=IV%08lx%08lx", w, "",
                      static_cast<unsigned long>(h->invalidation_key),
                      static_cast<unsigned long>(h->invalidation_timestamp));
            if (h->invalidation_mode)
                kg::print(ctx, " mode=%c", mode_char(h->invalidation_mode));
            kg::print(ctx, "\n");
        }
    }
    const bool latched = ctx->kgl_latches && holds(ctx, h->latch_index);
    if (detail >= 1 && latched)
        lock_rows(ctx, h, w);
    const kgl_object *o = h->object;
    if (!o)
        return;
    object_lines(ctx, o, w);
    if (o->flags & (KGL_OBJ_EXS | KGL_OBJ_NEX))
        table_lines(ctx, o, w, detail);
    if (detail >= 1)
        block_lines(ctx, o, w);
    if (detail >= 3)
        for (uint32_t i = 0; i < 8; ++i) {
            const kgl_data_block *b = o->blocks[i];
            if (!b || !b->heap || (b->flags & 3) || !b->heap->extents)
                continue;
            kg::print(ctx, "\n%*sHEAP DUMP OF DATA BLOCK %u:\n", w, "", i);
            kghdmp(ctx, b->heap, detail >= 4);
        }
}

void kgldmc(kg_context *ctx, int level)
{
    if (level <= 0)
        return;
    kgl_area *a = area(ctx);
    kg::print(ctx, "%*s\nLIBRARY CACHE STATISTICS:\n", 0, "");
    kg::print(ctx, "%*s      gets hit ratio       pins hit ratio    reloads   invalids namespace\n", 0, "");
    kg::print(ctx, "%*s---------- --------- ---------- --------- ---------- ---------- ---------\n", 0, "");
    auto ratio = [](uint32_t hits, uint32_t total) { return total ? static_cast<float>(hits) / static_cast<float>(total) : 0.0f; };
    uint32_t sum[KGL_COUNTERS] = {};
    for (int ns = 0; ns < KGL_NAMESPACES; ++ns) {
        const uint32_t *s = a->statistics[ns];
        for (int c = 0; c < KGL_COUNTERS; ++c)
            sum[c] += s[c];
        kg::print(ctx, "%*s%10lu %9.7f %10lu %9.7f %10lu %10lu %s\n", 0, "", static_cast<unsigned long>(s[KGL_GETS]),
                  static_cast<double>(ratio(s[KGL_GET_HITS], s[KGL_GETS])), static_cast<unsigned long>(s[KGL_PINS]),
                  static_cast<double>(ratio(s[KGL_PIN_HITS], s[KGL_PINS])), static_cast<unsigned long>(s[KGL_RELOADS]),
                  static_cast<unsigned long>(s[KGL_INVALIDATIONS]), kglnsp[ns]);
    }
    kg::print(ctx, "%*s%10lu %9.7f %10lu %9.7f %10lu %10lu CUMULATIVE\n", 0, "", static_cast<unsigned long>(sum[KGL_GETS]),
              static_cast<double>(ratio(sum[KGL_GET_HITS], sum[KGL_GETS])), static_cast<unsigned long>(sum[KGL_PINS]),
              static_cast<double>(ratio(sum[KGL_PIN_HITS], sum[KGL_PINS])),
              static_cast<unsigned long>(sum[KGL_RELOADS]), static_cast<unsigned long>(sum[KGL_INVALIDATIONS]));
    if (level >= 2) {
        kgl_directory *d = a->directory;
        const uint32_t buckets = d->size * d->multiplier;
        kg::print(ctx, "%*s\nLIBRARY CACHE HASH TABLE: size=%lu count=%lu\n", 0, "",
                  static_cast<unsigned long>(buckets), static_cast<unsigned long>(d->count));
        const int32_t parent = ctx->kgl_latch_count;
        take_latch(ctx, parent, KGL_WHERE_PARENT);
        auto bucket = [d](uint32_t b) { return &d->pages[b / KGL_PAGE_BUCKETS][b % KGL_PAGE_BUCKETS]; };
        for (uint32_t b = 0; b < buckets; ++b) {
            kg::print(ctx, "%*sBUCKET %4lu: ", 0, "", static_cast<unsigned long>(b));
            for (kgg_link *l = bucket(b)->next; l != bucket(b); l = l->next)
                kg::print(ctx, "*");
            kg::print(ctx, "\n");
        }
        if (level >= 3) {
            const int detail = level >= 4 ? 2 : 0;
            for (uint32_t b = 0; b < buckets; ++b) {
                kg::print(ctx, "%*sBUCKET %lu:\n", 0, "", static_cast<unsigned long>(b));
                for (kgg_link *l = bucket(b)->next; l != bucket(b); l = l->next)
                    kgldmp(ctx, handle_of(l), 1, detail);
            }
            kg::print(ctx, "%*sANONYMOUS LIST:\n", 0, "");
            for (int32_t i = 0; i < a->latch_count; ++i)
                for (kgg_link *l = a->anonymous[i].next; l != &a->anonymous[i]; l = l->next)
                    kgldmp(ctx, handle_of(l), 1, detail);
        }
        free_latch(ctx, parent);
    }
    if (ctx->vector->flush)
        ctx->vector->flush(ctx);
}

} // extern "C"
