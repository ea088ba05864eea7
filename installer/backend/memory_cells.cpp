// Memory blocks of at most 65,535 bytes, value cells with their header word in front, and the
// interned boxes of an interpreter context. A box's payload sits 4 bytes into its block, so the
// datum is moved in and out with memcpy rather than through a pointer of its own type.
#include "hollvard.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kLargestBlock = 65535;
constexpr uint32_t kLargestPayload = kLargestBlock - 4;

uint32_t &header_of(void *payload)
{
    return *reinterpret_cast<uint32_t *>(static_cast<unsigned char *>(payload) - 4);
}

// Walks chain `chain` for `datum`; makes and appends a box with `header` on a miss.
void *intern(yvmmctx *context, uint32_t chain, void *datum, uint32_t header)
{
    if (!context)
        return nullptr;
    yvmmnode **link = &context->chains[chain];
    for (; *link; link = &(*link)->next) {
        if ((*link)->datum == datum)
            return (*link)->box;
    }
    auto *node = static_cast<yvmmnode *>(std::malloc(sizeof(yvmmnode)));
    if (!node)
        return nullptr;
    void *box = yvmhml(context, sizeof(void *), "box");
    if (!box) {
        std::free(node);
        return nullptr;
    }
    header_of(box) = header;
    std::memcpy(box, &datum, sizeof datum);
    *node = yvmmnode{datum, box, nullptr};
    *link = node;
    return box;
}

bool is_cell(void *datum, int32_t box)
{
    return box == 0 && datum != nullptr && datum != reinterpret_cast<void *>(1);
}

}  // namespace

extern "C" {

void *yvsdgm(uint32_t size)
{
    // A wider request is refused rather than cut to its low 16 bits.
    if (size > kLargestBlock)
        return nullptr;
    return std::malloc(size ? size : 1);
}

// The caller is handed back the pointer it gave, to compare and never to read through; the
// compiler's use-after-free check cannot tell that from a use.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif
void *yvsdfm(void *block)
{
    std::free(block);
    return block;
}
#pragma GCC diagnostic pop

void *yvmhml(yvmmctx *, uint32_t payload_size, const char *)
{
    if (payload_size > kLargestPayload)
        return nullptr;
    auto *cell = static_cast<unsigned char *>(yvsdgm(payload_size + 4));
    if (!cell)
        return nullptr;
    std::memset(cell, 0, 4);
    return cell + 4;
}

int32_t yvmhfr(yvmmctx *, void *payload)
{
    if (payload)
        std::free(static_cast<unsigned char *>(payload) - 4);
    return 2;
}

yvmmctx *yvmmst(void)
{
    return static_cast<yvmmctx *>(std::calloc(1, sizeof(yvmmctx)));
}

int32_t yvmmds(yvmmctx *context)
{
    if (!context)
        return 0;
    for (yvmmnode *&head : context->chains) {
        while (head) {
            yvmmnode *next = head->next;
            yvmhfr(context, head->box);
            std::free(head);
            head = next;
        }
    }
    std::free(context);
    return 0;
}

yvmmctx *yvmmre(yvmmctx *context)
{
    if (context)
        context->state = 0;
    return context;
}

void *yvmhtg1(yvmmctx *context, uint32_t type, void *datum, int32_t box)
{
    if (type > 15)
        return nullptr;
    if (is_cell(datum, box)) {
        uint32_t &header = header_of(datum);
        header = (header & 0xF0) + type;
        return datum;
    }
    return intern(context, type, datum, type + 0x100);
}

void *yvmhtg2(yvmmctx *context, uint32_t kind, void *datum, int32_t box)
{
    if (kind > 15)
        return nullptr;
    if (is_cell(datum, box)) {
        uint32_t &header = header_of(datum);
        header = (header & 0x0F) + (kind << 4);
        return datum;
    }
    return intern(context, 16 + kind, datum, (kind << 4) + 0x100);
}

uint32_t yvmhhs(yvmmctx *, uint32_t number, uint32_t modulus)
{
    return modulus ? number % modulus : number;
}

int32_t yvmheqfn(yvmmctx *, void *first, void *second)
{
    return first == second ? 1 : 0;
}

}  // extern "C"
