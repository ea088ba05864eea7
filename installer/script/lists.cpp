// Lists: chains of two-word cells ending in a cell whose head is none. Every operation works in
// place and keeps the address of the first cell, so a LIST value stays the same handle while its
// elements change; the generic algorithms take their comparisons and element steps as functions.
#include "pendrax_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <strings.h>
#include <cstring>

using namespace pendrax;

namespace {

// A cell's payload sits 4 bytes past an 8-byte boundary (its header word comes first), so its
// two words are read and written through copies rather than as a struct in place.
struct Cell {
    yvvl head;
    void *tail;
};

Cell get(void *list)
{
    Cell cell;
    std::memcpy(&cell, list, sizeof cell);
    return cell;
}

void put(void *list, const Cell &cell) { std::memcpy(list, &cell, sizeof cell); }

yvvl head_of(void *list) { return get(list).head; }
void *tail_of(void *list) { return get(list).tail; }
void set_head(void *list, yvvl head) { put(list, Cell{head, tail_of(list)}); }
void set_tail(void *list, void *tail) { put(list, Cell{head_of(list), tail}); }

bool at_end(void *list) { return !list || !head_of(list); }

void free_cell(yvmmctx *context, void *cell) { yvmhfr(context, cell); }

// Copies a list from its end so that the drop test can leave elements out on the way back.
void *copy_rest(yvmmctx *context, void *name_space, void *list, yvls_copy copy, yvls_test drop,
                yvls_register enroll, yvls_make make, yvsy_hash hash, yvsy_equal equal, bool &failed)
{
    if (at_end(list)) {
        void *empty = yvlsmk(context);
        failed = !empty;
        if (empty && enroll && make)
            enroll(context, name_space, make(context, empty), hash, equal);
        return empty;
    }
    void *rest = copy_rest(context, name_space, tail_of(list), copy, drop, enroll, make, hash, equal, failed);
    if (failed)
        return rest;
    yvvl element = copy(context, name_space, head_of(list));
    if (!element || (drop && drop(context, element)))
        return rest;
    void *first = yvlscs(context, element, rest);
    if (!first) {
        failed = true;
        return rest;
    }
    if (enroll && make)
        enroll(context, name_space, make(context, first), hash, equal);
    return first;
}

void *plain_copy(yvmmctx *context, void *list, yvls_copy copy, yvls_test drop)
{
    bool failed = false;
    void *result = copy_rest(context, nullptr, list, copy, drop, nullptr, nullptr, nullptr, nullptr, failed);
    if (failed) {
        yvlsds(context, result, 1, nullptr);
        return nullptr;
    }
    return result;
}

}  // namespace

extern "C" {

void *yvlscs(yvmmctx *context, yvvl element, void *tail)
{
    if (!usable(context))
        return nullptr;
    void *cell = yvmhml(context, sizeof(Cell), "list");
    if (cell)
        put(cell, Cell{element, tail});
    return cell;
}

void *yvlsmk(yvmmctx *context) { return yvlscs(context, nullptr, nullptr); }

int32_t yvlsmt(yvmmctx *context, void *list) { return !usable(context) || at_end(list); }

yvvl yvlsca(yvmmctx *context, void *list) { return usable(context) && list ? head_of(list) : nullptr; }

void *yvlscd(yvmmctx *context, void *list)
{
    if (!usable(context) || !list)
        return nullptr;
    return at_end(list) ? list : tail_of(list);
}

void yvlssh(yvmmctx *context, yvvl element, void *list)
{
    if (usable(context) && !at_end(list) && element)
        set_head(list, element);
}

uint32_t yvlsln(yvmmctx *context, void *list)
{
    uint32_t count = 0;
    if (usable(context))
        for (; !at_end(list); list = tail_of(list))
            ++count;
    return count;
}

void *yvlsad(yvmmctx *context, yvvl element, void *list)
{
    if (!usable(context) || !list || !element)
        return nullptr;
    while (!at_end(list))
        list = tail_of(list);
    void *end = yvlsmk(context);
    if (!end)
        return nullptr;
    put(list, Cell{element, end});
    return end;
}

void *yvlsrvs(yvmmctx *context, void *list)
{
    if (!usable(context) || at_end(list))
        return list;
    // The end cell stays the end: only the element cells are relinked in front of it.
    void *end = list;
    while (!at_end(end))
        end = tail_of(end);
    void *reversed = end;
    while (list != end) {
        void *next = tail_of(list);
        set_tail(list, reversed);
        reversed = list;
        list = next;
    }
    return reversed;
}

void *yvlsmm(yvmmctx *context, void *key, void *list, yvls_match match)
{
    if (!usable(context))
        return nullptr;
    for (; !at_end(list); list = tail_of(list))
        if (match(context, key, head_of(list)))
            return list;
    return nullptr;
}

int32_t yvlsrm(yvmmctx *context, void *key, void *list, int32_t free_flag, yvls_match match, yvsy_destroy destroy)
{
    if (!usable(context))
        return 0;
    while (!at_end(list)) {
        Cell cell = get(list);
        if (!match(context, key, cell.head)) {
            list = cell.tail;
            continue;
        }
        if (destroy)
            destroy(context, cell.head);
        put(list, get(cell.tail));
        if (free_flag)
            free_cell(context, cell.tail);
    }
    return 1;
}

void yvlssr(yvmmctx *context, void *extra, void *list, int32_t free_flag, yvls_order order, yvls_pair same,
            yvsy_destroy destroy)
{
    if (!usable(context))
        return;
    for (bool exchanged = true; exchanged;) {
        exchanged = false;
        for (void *at = list; !at_end(at) && !at_end(tail_of(at));) {
            Cell current = get(at), next = get(current.tail);
            if (same && same(context, current.head, next.head)) {
                if (destroy)
                    destroy(context, next.head);
                set_tail(at, next.tail);
                if (free_flag)
                    free_cell(context, current.tail);
                continue;
            }
            if (order(context, extra, current.head, next.head)) {
                set_head(at, next.head);
                set_head(current.tail, current.head);
                exchanged = true;
            }
            at = current.tail;
        }
    }
}

void *yvlsin(yvmmctx *context, yvvl element, void *list, yvls_pair order)
{
    if (!usable(context) || !list || !element)
        return nullptr;
    void *before = nullptr;
    void *at = list;
    while (!at_end(at) && !order(context, head_of(at), element)) {
        before = at;
        at = tail_of(at);
    }
    void *cell = yvlscs(context, element, at);
    if (!cell)
        return nullptr;
    if (!before)
        return cell;
    set_tail(before, cell);
    return list;
}

void *yvlscp(yvmmctx *context, void *name_space, void *list, yvls_copy copy, yvls_test drop, yvls_register enroll,
             yvls_make make, yvsy_hash hash, yvsy_equal equal)
{
    if (!usable(context) || !list)
        return nullptr;
    bool failed = false;
    void *result = copy_rest(context, name_space, list, copy, drop, enroll, make, hash, equal, failed);
    // Cells already handed to the namespace are its to free; without one they are ours.
    if (failed && !(enroll && make)) {
        yvlsds(context, result, 1, nullptr);
        return nullptr;
    }
    return failed ? nullptr : result;
}

void yvlsds(yvmmctx *context, void *list, int32_t whole, yvsy_destroy destroy)
{
    if (!usable(context) || !list)
        return;
    while (list) {
        Cell cell = get(list);
        void *next = cell.tail;
        if (destroy && cell.head)
            destroy(context, cell.head);
        free_cell(context, list);
        if (!whole)
            return;
        list = next;
    }
}

void *yvlsun(yvmmctx *context, void *first, void *second, yvls_pair same, yvls_pair order, yvls_test drop,
             yvls_copy copy, yvls_combine combine, yvsy_destroy destroy)
{
    if (!usable(context) || !first || !second)
        return nullptr;
    if (at_end(first))
        return plain_copy(context, second, copy, drop);
    if (at_end(second))
        return plain_copy(context, first, copy, drop);
    yvvl x = head_of(first), y = head_of(second);
    yvvl element;
    void *rest;
    if (same(context, x, y)) {
        element = combine(context, x, y);
        rest = yvlsun(context, tail_of(first), tail_of(second), same, order, drop, copy, combine, destroy);
    } else if (order(context, x, y)) {
        element = copy(context, nullptr, y);
        rest = yvlsun(context, first, tail_of(second), same, order, drop, copy, combine, destroy);
    } else {
        element = copy(context, nullptr, x);
        rest = yvlsun(context, tail_of(first), second, same, order, drop, copy, combine, destroy);
    }
    void *result = rest && element ? yvlscs(context, element, rest) : nullptr;
    if (!result) {
        if (element && destroy)
            destroy(context, element);
        yvlsds(context, rest, 1, destroy);
    }
    return result;
}

void *yvlsdf(yvmmctx *context, void *first, void *second, yvls_pair same, yvls_pair order, yvls_test drop,
             yvls_copy copy, yvls_combine combine, yvsy_destroy destroy)
{
    if (!usable(context) || !first || !second)
        return nullptr;
    if (at_end(first))
        return yvlsmk(context);
    while (!at_end(second) && order(context, head_of(first), head_of(second)))
        second = tail_of(second);
    if (at_end(second))
        return plain_copy(context, first, copy, drop);
    yvvl x = head_of(first), y = head_of(second);
    yvvl element;
    void *rest;
    if (same(context, x, y)) {
        element = combine(context, x, y);
        if (!element)
            return nullptr;
        rest = yvlsdf(context, tail_of(first), tail_of(second), same, order, drop, copy, combine, destroy);
        if (rest && drop && drop(context, element)) {
            if (destroy)
                destroy(context, element);
            return rest;
        }
    } else {
        element = copy(context, nullptr, x);
        rest = yvlsdf(context, tail_of(first), second, same, order, drop, copy, combine, destroy);
    }
    void *result = rest && element ? yvlscs(context, element, rest) : nullptr;
    if (!result) {
        if (element && destroy)
            destroy(context, element);
        yvlsds(context, rest, 1, destroy);
    }
    return result;
}

int32_t yvlssm(yvmmctx *context, void *first, void *second, yvls_pair same)
{
    if (!usable(context) || !first || !second)
        return 0;
    for (; first != second; first = tail_of(first), second = tail_of(second)) {
        if (at_end(first) || at_end(second))
            return at_end(first) && at_end(second);
        if (!same(context, head_of(first), head_of(second)))
            return 0;
    }
    return 1;
}

uint16_t yvlswd(yvmmctx *context, void *list, uint32_t flags, uint32_t slot_count, yvls_width width)
{
    if (!usable(context))
        return 0;
    uint32_t total = 2;
    std::string slots(size_t(slot_count ? slot_count : 1) * sizeof(uint16_t), '\0');
    for (void *at = list; !at_end(at); at = tail_of(at)) {
        auto *fresh = reinterpret_cast<uint16_t *>(slots.data());
        std::fill(fresh, fresh + (slot_count ? slot_count : 1), uint16_t(0));
        width(context, head_of(at), fresh, flags);
        total += fresh[0] + (at == list ? 0 : 1);
    }
    return uint16_t(total > 65535 ? 65535 : total);
}

int32_t yvlswr(yvmmctx *context, yvflstream *stream, void *list, uint16_t column, uint32_t flags, uint32_t slot_count,
               yvls_width width, yvls_writer writer)
{
    if (!usable(context))
        return 5;
    if (!list)
        return 0;
    int32_t status = yvflpc(stream, '[');
    uint32_t written = 2;
    std::string slots(size_t(slot_count ? slot_count : 1) * sizeof(uint16_t), '\0');
    for (void *at = list; !status && !at_end(at); at = tail_of(at)) {
        if (at != list) {
            status = yvflpc(stream, ',');
            ++written;
        }
        auto *fresh = reinterpret_cast<uint16_t *>(slots.data());
        std::fill(fresh, fresh + (slot_count ? slot_count : 1), uint16_t(0));
        width(context, head_of(at), fresh, flags);
        if (!status)
            status = writer(context, stream, head_of(at), fresh, flags);
        // The columns written, so that the blanks fill the list's column exactly.
        written += fresh[0];
    }
    if (!status)
        status = yvflpc(stream, ']');
    for (; !status && written < column; ++written)
        status = yvflpw(stream);
    return status;
}

void *yvifsals(yvmmctx *context, void *name_space, char **texts, uint32_t count)
{
    if (!usable(context))
        return nullptr;
    auto *space = static_cast<yvnsspace *>(name_space);
    void *first = yvlsmk(context);
    if (!first)
        return nullptr;
    yvnsao(context, space, yvvlml(context, first));
    for (uint32_t i = 0; i < count; ++i) {
        yvvl element = yvvlms(context, yvsgmk(context, texts[i] ? texts[i] : ""));
        if (!element || yvvltp(element) != YVVL_STRING || yvvlgd(context, element) == nullptr)
            return first;
        yvnsao(context, space, element);
        void *end = yvlsad(context, element, first);
        if (!end)
            return first;
        yvnsao(context, space, yvvlml(context, end));
    }
    return first;
}

int32_t yviflssa(yvmmctx *context, void *list, char ***array, uint32_t *count)
{
    *array = nullptr;
    *count = 0;
    if (!usable(context))
        return 5;
    uint32_t n = yvlsln(context, list);
    // A 64-bit array of pointers may pass one 16-bit block: it is allocated as the back end's
    // own arrays are, with malloc behind yvsdfm's release.
    auto **texts = static_cast<char **>(std::calloc(n ? n : 1, sizeof(char *)));
    if (!texts)
        return 5;
    uint32_t i = 0;
    for (void *at = list; !at_end(at); at = tail_of(at), ++i) {
        yvvl element = head_of(at);
        // An element that is not a STRING gives an empty text: it is never read as a string.
        const char *text = yvvltp(element) == YVVL_STRING ? yvsgrd(context, yvvlgd(context, element)) : "";
        size_t length = std::strlen(text);
        texts[i] = static_cast<char *>(yvsdgm(uint32_t(length + 1)));
        if (!texts[i]) {
            yvtxfsa(texts, int32_t(i));
            return 5;
        }
        std::memcpy(texts[i], text, length + 1);
    }
    *array = texts;
    *count = n;
    return 0;
}

int32_t yvlsrd(yvmmctx *context, const char *location, const char *section, char **text, const char *count_key,
               const char *item_prefix)
{
    *text = nullptr;
    if (!usable(context))
        return 5;
    char buffer[1024];
    int32_t status = yvsdtr(count_key, location, section, buffer, sizeof buffer, 0);
    if (status == YVSD_NOT_FOUND) {
        *text = static_cast<char *>(yvsdgm(1));
        if (!*text)
            return 5;
        **text = '\0';
        return 0;
    }
    if (status)
        return status;
    void *number = yvnmps(context, buffer);
    if (!number)
        return 0;
    uint32_t count = *yvnmrd(context, number);
    yvnmds(context, number);
    // Each item is looked up in the file on its own, so a count far past the items there would
    // read the file millions of times for nothing: a file's count is cut to the highest item
    // number it holds, and any count to what a list can carry (its text holds 65534 bytes).
    count = std::min<uint32_t>(count, 65535);
    if (location && *location && *location != '$') {
        char **keys = nullptr, **values = nullptr;
        uint16_t pairs = 0;
        const int32_t read = yvsdgb(location, "=", &keys, &values, &pairs);
        if (read == YVSD_OK || read == YVSD_NOT_FOUND) {
            const size_t length = std::strlen(item_prefix);
            uint32_t highest = 0;
            for (uint16_t i = 0; i < pairs; ++i) {
                const char *key = keys[i];
                if (strncasecmp(key, item_prefix, length) != 0 || !key[length] ||
                    std::strspn(key + length, "0123456789") != std::strlen(key + length))
                    continue;
                highest = std::max<uint32_t>(highest, uint32_t(std::min<unsigned long>(std::strtoul(key + length, nullptr, 10), 65535)));
            }
            count = std::min(count, highest);
        }
        yvtxfsa(keys, pairs);
        yvtxfsa(values, pairs);
    }
    std::string joined;
    bool any = false;
    for (uint32_t i = 1; i <= count; ++i) {
        std::string key = std::string(item_prefix) + std::to_string(i);
        status = yvsdtr(key.c_str(), location, section, buffer, sizeof buffer, 0);
        if (status == YVSD_NOT_FOUND || (!status && !buffer[0]))
            continue;
        if (status)
            return status;
        if (any)
            joined += ',';
        joined += buffer;
        any = true;
    }
    if (!any)
        return 0;
    if (joined.size() > 65534)
        return 4;
    *text = static_cast<char *>(yvsdgm(uint32_t(joined.size() + 1)));
    if (!*text)
        return 5;
    std::memcpy(*text, joined.c_str(), joined.size() + 1);
    return 0;
}

int32_t yvlswv(yvmmctx *context, const char *location, const char *section, const char *text, const char *count_key,
               const char *item_prefix)
{
    if (!usable(context))
        return 5;
    if (!text || !*text) {
        char buffer[1024];
        uint32_t count = 0;
        if (yvsdtr(count_key, location, section, buffer, sizeof buffer, 0) == YVSD_OK)
            if (void *number = yvnmps(context, buffer)) {
                count = *yvnmrd(context, number);
                yvnmds(context, number);
            }
        for (uint32_t i = 1; i <= count; ++i)
            if (int32_t status = yvsdmy((item_prefix + std::to_string(i)).c_str(), "", location, section, 0))
                return status;
        return yvsdmy(count_key, "", location, section, 0);
    }
    constexpr size_t kPiece = 1024;
    std::string rest = text;
    uint32_t pieces = 0;
    for (size_t at = 0; at < rest.size();) {
        size_t end = rest.size();
        if (end - at > kPiece) {
            // Cut before the last comma within reach; an item longer than a piece is cut hard.
            size_t comma = rest.rfind(',', at + kPiece);
            end = comma != std::string::npos && comma > at ? comma : at + kPiece;
        }
        std::string piece = rest.substr(at, end - at);
        if (int32_t status = yvsdmy((item_prefix + std::to_string(++pieces)).c_str(), piece.c_str(), location,
                                    section, 0))
            return status;
        at = end < rest.size() && rest[end] == ',' ? end + 1 : end;
    }
    return yvsdmy(count_key, std::to_string(pieces).c_str(), location, section, 0);
}

}  // extern "C"
