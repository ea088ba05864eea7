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
#include <utility>
#include <vector>

#include "ic.h"
#include "ifgc.h"
#include "ip.h"

namespace {

constexpr size_t kNameBuffer = 31;

// Item names are short and a form holds few: the length and the first and last eight bytes
// tell them apart well enough, at a fraction of the cost of hashing every byte.
struct text_hash {
    uint64_t operator()(std::string_view text) const
    {
        uint64_t head = 0, tail = 0;
        if (text.size() >= 8) {
            std::memcpy(&head, text.data(), 8);
            std::memcpy(&tail, text.data() + text.size() - 8, 8);
        } else {
            for (size_t k = 0; k < text.size(); ++k) head |= uint64_t(uint8_t(text[k])) << 8 * k;
            tail = head;
        }
        const uint64_t mixed = (head * 0x9E3779B97F4A7C15ull) ^ (tail + text.size()) * 0xC2B2AE3D27D4EB4Full;
        return mixed ^ mixed >> 29;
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

namespace {

// Whether two names of n bytes are the same, eight bytes at a time: names are a few dozen
// bytes, where the general comparison's call costs more than the comparing.
bool same_bytes(const char *a, const char *b, size_t n)
{
    uint64_t x, y;
    if (n < 8) {
        for (size_t k = 0; k < n; ++k)
            if (a[k] != b[k]) return false;
        return true;
    }
    // Whole words from the front, then the last eight bytes, which may overlap the words.
    for (size_t k = 0; k + 8 < n; k += 8) {
        std::memcpy(&x, a + k, 8);
        std::memcpy(&y, b + k, 8);
        if (x != y) return false;
    }
    std::memcpy(&x, a + n - 8, 8);
    std::memcpy(&y, b + n - 8, 8);
    return x == y;
}

}  // namespace

// Open addressing over a power-of-two table, each entry's hash and length kept beside its
// name, so that a lookup is the hash, one or two probes and one comparison of bytes.
struct ipfbv_item_index {
    struct entry {
        uint64_t hash = 0;
        std::string name;  // empty: a free entry
        int32_t id = 0;
    };
    std::vector<entry> table;
    size_t mask = 0;

    explicit ipfbv_item_index(size_t count)
    {
        size_t size = 8;
        while (size < 2 * count) size *= 2;
        table.resize(size);
        mask = size - 1;
    }

    // The entry that holds `name`, or the free entry where it would go.
    entry &slot(std::string_view name, uint64_t hash)
    {
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            entry &e = table[at];
            if (e.name.empty() || (e.hash == hash && e.name.size() == name.size() &&
                                   same_bytes(e.name.data(), name.data(), name.size())))
                return e;
        }
    }
};

namespace {

// The names a form's rings give FIND_ITEM, in ring order, each with its id.
std::vector<std::pair<std::string, int32_t>> ring_names(pifgc engine, const iffm *form)
{
    std::vector<std::pair<std::string, int32_t>> names;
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
            names.emplace_back(std::move(key), block_at << 16 | item_at);
        }
    }
    return names;
}

// Made once per form code record, away from the lookup that every FIND_ITEM runs.
[[gnu::noinline, gnu::cold]] ipfbv_item_index *build_index(pifgc engine, const iffm *form)
{
    auto names = ring_names(engine, form);
    auto *index = new ipfbv_item_index(names.size());
    for (auto &[name, id] : names) {
        const uint64_t hash = text_hash{}(name);
        ipfbv_item_index::entry &e = index->slot(name, hash);
        if (!e.name.empty()) continue;  // the first of two with one name answers
        e.hash = hash;
        e.name = std::move(name);
        e.id = id;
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
    const std::string_view text(name, length);
    if (text.empty()) return 0;
    return code->items->slot(text, text_hash{}(text)).id;
}

void ipfbv_free_item_index(ipfbv_form_code *code)
{
    if (!code) return;
    delete code->items;
    code->items = nullptr;
}
