// FIND_ITEM's index of a form's items: each "BLOCK.ITEM" of the form's rings, names as stored,
// with the id the lookup answers, made once per form code record so that a trigger asking in a
// loop neither upper-cases nor walks the rings again.
//
// The index answers only what the form's own lookup would answer for the same text: a name is
// kept only when upper-casing leaves it unchanged (the lookup compares upper-cased text with the
// stored names) and its parts fit the lookup's 31-byte buffer; of two blocks or items with one
// name the first in its ring is kept. Anything else, and every name without a block, goes to
// the lookup. The record belongs to its form and goes with it, so the index never outlives the
// items it points to.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ic.h"
#include "ifgc.h"
#include "ip.h"

namespace {

constexpr size_t kNameBuffer = 31;

// Item names are short and a form holds few: the length and the first and last eight bytes
// tell them apart well enough, at a fraction of the cost of hashing every byte.
struct text_hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const
    {
        uint64_t head = 0, tail = 0;
        const size_t n = text.size() < 8 ? text.size() : 8;
        if (!n) return 0;
        std::memcpy(&head, text.data(), n);
        std::memcpy(&tail, text.data() + text.size() - n, n);
        const uint64_t mixed = (head * 0x9E3779B97F4A7C15ull) ^ (tail + text.size()) * 0xC2B2AE3D27D4EB4Full;
        return size_t(mixed ^ mixed >> 29);
    }
};

std::string_view stored_name(const char *name, uint32_t length)
{
    return name ? std::string_view(name, length ? length : std::strlen(name)) : std::string_view();
}

// Whether the lookup could find the stored name: not empty, within the buffer, already upper case.
bool findable(hicgc common, std::string_view name)
{
    if (name.empty() || name.size() > kNameBuffer) return false;
    char folded[kNameBuffer + 1];
    ics_copy_fold(common, folded, name.data(), name.size(), 1, 1);
    return name == folded;
}

}  // namespace

struct ipfbv_item_index {
    std::unordered_map<std::string, int32_t, text_hash, std::equal_to<>> ids;
};

namespace {

ipfbv_item_index *build_index(pifgc engine, const iffm *form)
{
    auto *index = new ipfbv_item_index{};
    int32_t block_at = 1;
    for (ifbk *b = form->blocks; b; b = b->next == form->blocks ? nullptr : b->next, ++block_at) {
        const std::string_view block = stored_name(b->name, b->length);
        if (!findable(engine->common, block) || block.find('.') != std::string_view::npos) continue;
        int32_t item_at = 1;
        for (iffi_item *i = b->items; i; i = i->next == b->items ? nullptr : i->next, ++item_at) {
            const std::string_view item = stored_name(i->name, i->length);
            if (!findable(engine->common, item)) continue;
            std::string key;
            key.reserve(block.size() + 1 + item.size());
            key.append(block).append(1, '.').append(item);
            index->ids.emplace(std::move(key), block_at << 16 | item_at);
        }
    }
    return index;
}

}  // namespace

int32_t ipfbv_indexed_item_id(ipgch c, const void *form, const char *name, size_t length)
{
    ipfbv_form_code *code = c ? c->form_code : nullptr;
    auto *engine = c ? static_cast<pifgc>(c->form) : nullptr;
    if (!code || !engine || !form || code->engine_form != form || !name) return 0;
    if (!code->items) {
        // A form whose rings are not built yet has nothing to index: ask again next time.
        if (!static_cast<const iffm *>(form)->blocks) return 0;
        code->items = build_index(engine, static_cast<const iffm *>(form));
    }
    const auto at = code->items->ids.find(std::string_view(name, length));
    return at == code->items->ids.end() ? 0 : at->second;
}

void ipfbv_free_item_index(ipfbv_form_code *code)
{
    if (!code) return;
    delete code->items;
    code->items = nullptr;
}
