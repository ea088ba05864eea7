// Paged sequences of fixed-size elements: pages are never moved, so an element's address
// stays good while the sequence grows. A page the heap refuses makes the append answer -1
// and leaves the sequence as it was.
#include "istrond.h"

#include <cstring>

namespace {

constexpr uint32_t small_element = 64;
constexpr uint32_t small_per_page = 16;

uint32_t per_page(const idl_sequence *seq)
{
    return seq->element_size <= small_element ? small_per_page : 1;
}

// Runs an allocation inside a kernel frame; false when the heap raised (the error is cleared).
template <class Body>
bool allocated(idl_seq_heap *sh, Body &&body)
{
    if (kge_protected(sh->kctx, body, [](int) {}) == 0)
        return true;
    kgeres(sh->kctx);
    return false;
}

} // namespace

extern "C" {

void ptmm(idl_seq_heap *sh, kg_context *kctx, kg_heap *heap, psi_engine_context *ectx)
{
    std::memset(sh, 0, sizeof *sh);
    sh->limit = 10000;
    sh->ectx = ectx;
    sh->kctx = kctx;
    sh->heap = heap;
}

idl_sequence *idlseq_new(idl_seq_heap *sh, uint32_t element_size)
{
    auto *seq = static_cast<idl_sequence *>(kghalf(sh->kctx, sh->heap, sizeof(idl_sequence), 1, nullptr, "TALMEK"));
    seq->last = -1;
    seq->element_size = element_size;
    return seq;
}

idl_sequence *idlseq_from_list(idl_seq_heap *sh, const lis_cell *list)
{
    idl_sequence *seq = idlseq_new(sh, 4);
    for (const lis_cell *c = list; seq && c; c = c->next) {
        const auto value = static_cast<uint32_t>(c->value);
        if (idlseq_append(sh, seq, &value) < 0)
            return nullptr;
    }
    return seq;
}

void *idlseq_element(const idl_sequence *seq, int32_t n)
{
    if (n < 0 || n > seq->last)
        return nullptr;
    const uint32_t k = per_page(seq);
    return seq->pages[static_cast<uint32_t>(n) / k] + (static_cast<uint32_t>(n) % k) * seq->element_size;
}

int32_t idlseq_append(idl_seq_heap *sh, idl_sequence *seq, const void *element)
{
    const uint32_t k = per_page(seq);
    const uint32_t position = static_cast<uint32_t>(seq->last + 1);
    if (position >= seq->allocated) {
        const uint32_t page = position / k;
        bool ok = allocated(sh, [&] {
            if (page >= seq->page_count) {
                const uint32_t grown = seq->page_count ? seq->page_count * 2 : 4;
                auto **table = static_cast<unsigned char **>(
                    kghalf(sh->kctx, sh->heap, grown * sizeof(unsigned char *), 1, nullptr, "TALMEK"));
                if (seq->pages) {
                    std::memcpy(table, seq->pages, seq->page_count * sizeof(unsigned char *));
                    kghfrf(sh->kctx, sh->heap, seq->pages, "TALMEK");
                }
                seq->pages = table;
                seq->page_count = grown;
            }
            seq->pages[page] =
                static_cast<unsigned char *>(kghalf(sh->kctx, sh->heap, k * seq->element_size, 1, nullptr, "TALMEK"));
        });
        if (!ok)
            return -1;
        seq->allocated += k;
    }
    seq->last = static_cast<int32_t>(position);
    void *slot = idlseq_element(seq, seq->last);
    if (element)
        std::memcpy(slot, element, seq->element_size);
    else
        std::memset(slot, 0, seq->element_size);
    return seq->last;
}

void idlseq_append_all(idl_seq_heap *sh, idl_sequence *target, const idl_sequence *source)
{
    const int32_t last = source->last; // the target may be the source
    for (int32_t i = 0; i <= last; ++i)
        idlseq_append(sh, target, idlseq_element(source, i));
}

int32_t idlseq_pop(idl_seq_heap *, idl_sequence *seq, void *element)
{
    if (seq->last < 0)
        return -1;
    std::memcpy(element, idlseq_element(seq, seq->last), seq->element_size);
    return seq->last--;
}

void idlseq_free(idl_seq_heap *sh, idl_sequence *seq)
{
    const uint32_t used_pages = seq->allocated / per_page(seq);
    for (uint32_t i = 0; i < used_pages; ++i)
        kghfrf(sh->kctx, sh->heap, seq->pages[i], "TALMEK");
    if (seq->pages)
        kghfrf(sh->kctx, sh->heap, seq->pages, "TALMEK");
    kghfrf(sh->kctx, sh->heap, seq, "TALMEK");
}

} // extern "C"
