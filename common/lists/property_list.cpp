// Property lists: a fixed number of buckets (no rehashing), each an ordered list of entries
// kept newest first, so a put hides an older entry of the same name until it is removed.
#include "ca_plist.h"
#include "ca_sqltok.h"

#include <cstring>
#include <string>
#include <vector>

// Maps names to values through a hash table whose buckets are ordered lists with the entries as
// items. A put builds an entry, picks its bucket and inserts it at the front; gets, tests and
// removals scan from the front and so act on the newest entry of a name. A value is either a
// pointer with an optional free function or a word kept inside the entry. The list is shared by
// reference count, and the last caupldestroy frees the entries with it. The cauplm functions do
// this work for several names, given as one text that is split into tokens.
int32_t caupzprime(int32_t n)
{
    // Only odd candidates are tried, starting at 2n + 1: for 16 that is 33, which 3 divides, then
    // 35, which 5 divides, then 37.
    for (int32_t candidate = 2 * n + 1;; candidate += 2) {
        bool prime = true;
        for (int32_t d = 3; d < candidate / 2 + 1; d += 2)
            if (candidate % d == 0) {
                prime = false;
                break;
            }
        if (prime)
            return candidate;
    }
}

int32_t caupzhash(ca_context *, const char *name, int32_t buckets)
{
    // bucket_of and caupzsearch turn -1 into a hash error.
    if (!name)
        return -1;
    uint32_t h = 0;
    // The bytes are read unsigned and h is reduced at each step. With 37 buckets "ab" gives 97 %
    // 37 = 23, then (23 * 137 + 98) % 37 = 30.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; p++)
        h = (h * 137 + *p) % static_cast<uint32_t>(buckets);
    return static_cast<int32_t>(h);
}

ca_property_list *cauplcreate(ca_context *context, int32_t size, caup_hash_fn hash)
{
    if (size < 1)
        size = 16;
    // The built-in hash gets a prime count; a caller's own hash is given exactly the size asked
    // for and must return values from 0 to size - 1.
    int32_t buckets = hash ? size : caupzprime(size);
    auto *list = static_cast<ca_property_list *>(context->allocate(context, sizeof(ca_property_list)));
    if (!list)
        return nullptr;
    list->hash = hash ? hash : caupzhash;
    list->references = 1;
    list->bucket_count = buckets;
    // A bucket's list is made when a name first falls into it: most lists hold a few names, and
    // making every bucket's list at once was most of a list's cost. A list is not made while an
    // error is pending, as when its buckets were all made here.
    list->buckets = static_cast<ca_list **>(context->allocate(context, sizeof(ca_list *) * static_cast<size_t>(buckets)));
    if (list->buckets && caxercode(context)) {
        context->free(context, list->buckets);
        list->buckets = nullptr;
    }
    // Null marks a bucket without a list, and the functions that scan buckets test for it.
    for (int32_t i = 0; list->buckets && i < buckets; i++)
        list->buckets[i] = nullptr;
    if (!list->buckets) {
        context->free(context, list);
        return nullptr;
    }
    return list;
}

ca_property_list *cauplcopy(ca_context *, ca_property_list *list)
{
    // Both holders get the same list, so changes through one are seen by the other, and each must
    // call caupldestroy once.
    list->references++;
    return list;
}

caup_entry *caupecreate(ca_context *context, const char *name, uint32_t kind, uintptr_t value, uintptr_t word,
                        caup_free_fn free_fn, uintptr_t free_argument)
{
    size_t n = std::strlen(name);
    // Entry and name share one block. The name field in the struct already has room for the NUL,
    // so only n bytes are added.
    auto *e = static_cast<caup_entry *>(context->allocate(context, sizeof(caup_entry) + n));
    if (!e)
        return nullptr;
    e->kind = kind;
    e->value = kind == 1 ? word : value;
    e->free_fn = free_fn;
    e->free_argument = free_argument;
    std::memcpy(e->name, name, n + 1);
    return e;
}

uint32_t caupedestroy(ca_context *context, caup_entry *entry)
{
    // The free function runs first, while the name it receives still exists.
    if (entry->free_fn)
        entry->free_fn(context, entry->name, entry->value, entry->free_argument);
    context->free(context, entry);
    return 0;
}

void caupefree(ca_context *context, const char *, uintptr_t value, uintptr_t)
{
    context->free(context, reinterpret_cast<void *>(value));
}

namespace {

uintptr_t value_of(caup_entry *e)
{
    // An inline word is reported by its address, so a stored 0 still differs from a missing name.
    // That address lies in the entry and dies with it.
    return e->kind == 1 ? reinterpret_cast<uintptr_t>(&e->value) : e->value;
}

int32_t bucket_of(ca_context *context, ca_property_list *list, const char *name)
{
    int32_t b = list->hash(context, name, list->bucket_count);
    // The hash may be a caller's own, so its result is checked before it is used as an index.
    if (b < 0 || b >= list->bucket_count) {
        caxer0push(context, CAUP_ERR_HASH);
        return -1;
    }
    return b;
}

uint32_t put(ca_context *context, ca_property_list *list, caup_entry *e)
{
    if (!e)
        return caxercode(context);
    int32_t b = bucket_of(context, list, e->name);
    if (b < 0) {
        // Only the entry is freed here and on the failures below, without its free function: after
        // a failed put the value still belongs to the caller, and cauplmput relies on that.
        context->free(context, e);
        return CAUP_ERR_HASH;
    }
    if (!list->buckets[b] && !(list->buckets[b] = calpcreate(context, 10, nullptr))) {
        context->free(context, e);
        return caxercode(context);
    }
    // Index 0 keeps the newest entry in front, where caupzentry meets it first.
    uint32_t r = calpinsert(context, list->buckets[b], 0, reinterpret_cast<uintptr_t>(e));
    if (r) {
        context->free(context, e);
        return r;
    }
    list->entry_count++;
    return 0;
}

// Splits a text into terminated token texts with the scanner (every word an identifier).
bool split_tokens(ca_context *context, const char *text, std::vector<std::string> &out)
{
    ca_token_stream *s = cakpcreate(context, text, 0, 1, nullptr, 0, 0);
    if (!s || cakosgstate(context, s) == 26) {
        cakpdestroy(context, s);
        return false;
    }
    // The texts are copied with their lengths, because the stream they come from is destroyed
    // before the caller uses them.
    for (int32_t i = 0; i < cakosgnumtokens(context, s); i++)
        out.emplace_back(cakongcontents(context, s, i), cakonglength(context, s, i));
    cakpdestroy(context, s);
    return true;
}

}  // namespace

// The value an entry reports is the pointer of a pointer entry and the address of the
// stored word of an inline one, as the list's own gets report it.
uint32_t caupeget(ca_context *, caup_entry *entry, const char **name, uintptr_t *value, caup_free_fn *free_fn)
{
    // Each output is optional, which lets the three getters below share this function.
    if (name)
        *name = entry->name;
    if (value)
        *value = value_of(entry);
    if (free_fn)
        *free_fn = entry->free_fn;
    return 0;
}

const char *caupegname(ca_context *context, caup_entry *entry)
{
    const char *name = nullptr;
    caupeget(context, entry, &name, nullptr, nullptr);
    return name;
}

uintptr_t caupegvalue(ca_context *context, caup_entry *entry)
{
    uintptr_t value = 0;
    caupeget(context, entry, nullptr, &value, nullptr);
    return value;
}

caup_free_fn caupegfreefun(ca_context *context, caup_entry *entry)
{
    caup_free_fn free_fn = nullptr;
    caupeget(context, entry, nullptr, nullptr, &free_fn);
    return free_fn;
}

int32_t caupzentry(ca_context *, ca_list *bucket, const char *name)
{
    for (int32_t i = 0; bucket && i < bucket->count; i++)
        if (std::strcmp(reinterpret_cast<caup_entry *>(bucket->items[i])->name, name) == 0)
            return i;
    return -1;
}

caup_entry *caupzsearch(ca_context *context, ca_property_list *list, const char *name)
{
    int32_t b = list->hash(context, name, list->bucket_count);
    if (b < 0 || b >= list->bucket_count) {
        caxer0push(context, CAUP_ERR_HASH);
        return nullptr;
    }
    int32_t at = caupzentry(context, list->buckets[b], name);
    if (at < 0)
        return nullptr;
    // The cursor of the bucket's list is moved to the hit, so even a lookup writes to the shared
    // list.
    list->buckets[b]->cursor = at;
    return reinterpret_cast<caup_entry *>(list->buckets[b]->items[at]);
}

uint32_t cauplsput(ca_context *context, ca_property_list *list, caup_free_fn free_fn, uintptr_t free_argument,
                   const char *name, uintptr_t value)
{
    // The name is copied into the entry but the value pointer is stored as given, so its target
    // must outlive the entry or be released by free_fn.
    return put(context, list, caupecreate(context, name, 0, value, 0, free_fn, free_argument));
}

uint32_t cauplxput(ca_context *context, ca_property_list *list, const char *name, uintptr_t word)
{
    return put(context, list, caupecreate(context, name, 1, 0, word, nullptr, 0));
}

uintptr_t cauplsget(ca_context *context, ca_property_list *list, const char *name)
{
    caup_entry *e = caupzsearch(context, list, name);
    // A pointer entry holding null gives the same 0 as a missing name; cauplsexists tells them
    // apart.
    return e ? value_of(e) : 0;
}

uint32_t cauplxget(ca_context *context, ca_property_list *list, const char *name, uintptr_t *out)
{
    // On a missing name *out is left alone and the return is still 0, so a caller that must notice
    // presets it. For a pointer entry this reads the word it points to.
    uintptr_t v = cauplsget(context, list, name);
    if (v)
        *out = *reinterpret_cast<const uintptr_t *>(v);
    return 0;
}

int cauplsexists(ca_context *context, ca_property_list *list, const char *name)
{
    return caupzsearch(context, list, name) != nullptr;
}

uint32_t cauplsremove(ca_context *context, ca_property_list *list, const char *name)
{
    int32_t b = bucket_of(context, list, name);
    if (b < 0)
        return CAUP_ERR_HASH;
    int32_t at = caupzentry(context, list->buckets[b], name);
    if (at < 0)
        return 0;
    auto *e = reinterpret_cast<caup_entry *>(list->buckets[b]->items[at]);
    // The entry leaves the bucket before it is destroyed, so a free function that looks up the
    // name no longer finds it. After puts of 1 and then 2 under one name, a remove brings 1 back.
    calpdelete(context, list->buckets[b], at);
    caupedestroy(context, e);
    list->entry_count--;
    return 0;
}

void caupliterate(ca_context *context, ca_property_list *list, caup_iterate_fn callback, uintptr_t user)
{
    // The order is by bucket and newest first, not by insertion, and hidden entries are visited
    // too. A callback that removes the current entry makes the loop skip the one that slides into
    // its place.
    for (int32_t b = 0; callback && b < list->bucket_count; b++)
        for (int32_t i = 0; list->buckets[b] && i < list->buckets[b]->count; i++) {
            auto *e = reinterpret_cast<caup_entry *>(list->buckets[b]->items[i]);
            callback(context, e->name, value_of(e), user);
        }
}

uint32_t caupldestroy(ca_context *context, ca_property_list *list)
{
    if (--list->references > 0)
        return 0;
    for (int32_t b = 0; b < list->bucket_count; b++) {
        if (!list->buckets[b])
            continue;
        // Entries go first, since calpdestroy frees the bucket's array but not what it points to.
        for (int32_t i = 0; i < list->buckets[b]->count; i++)
            caupedestroy(context, reinterpret_cast<caup_entry *>(list->buckets[b]->items[i]));
        calpdestroy(context, list->buckets[b]);
    }
    context->free(context, list->buckets);
    context->free(context, list);
    return 0;
}

int cauplequal(ca_context *context, ca_property_list *a, ca_property_list *b, caup_compare_fn compare, uintptr_t user)
{
    // Equal counts are required up front because the walk covers only a's names and would not
    // notice extra ones in b.
    if (a->entry_count != b->entry_count)
        return 0;
    int result = 1;
    for (int32_t k = 0; k < a->bucket_count && result == 1; k++)
        for (int32_t i = 0; a->buckets[k] && i < a->buckets[k]->count && result == 1; i++) {
            auto *e = reinterpret_cast<caup_entry *>(a->buckets[k]->items[i]);
            caup_entry *other = caupzsearch(context, b, e->name);
            // The result of compare is cut to its low byte; the walk goes on only while it is
            // exactly 1, and another value ends it and is returned.
            result = other ? static_cast<uint8_t>(compare(context, e->name, value_of(e), value_of(other), user)) : 0;
        }
    return result;
}

char *cauplmget(ca_context *context, ca_property_list *list, const char *text)
{
    std::vector<std::string> tokens;
    if (!split_tokens(context, text, tokens))
        return nullptr;
    std::string out;
    for (const std::string &name : tokens) {
        // Values are read as NUL-terminated strings, so this suits entries such as those cauplmput
        // stores, not inline words.
        auto value = reinterpret_cast<const char *>(cauplsget(context, list, name.c_str()));
        if (!value)
            continue;
        out += name + " " + value + " ";
    }
    if (out.empty())
        return nullptr;
    // Each pair ended with a blank, so the last one is dropped: names A and B with values 1 and 2
    // give "A 1 B 2".
    out.pop_back();
    auto *result = static_cast<char *>(context->allocate(context, out.size() + 1));
    if (result)
        std::memcpy(result, out.c_str(), out.size() + 1);
    return result;
}

int32_t cauplmput(ca_context *context, ca_property_list *list, const char *text)
{
    std::vector<std::string> tokens;
    if (!split_tokens(context, text, tokens))
        return 0;
    // Tokens are taken in pairs of name and value; a last name without a value is not stored.
    for (size_t i = 0; i + 1 < tokens.size(); i += 2) {
        const std::string &value = tokens[i + 1];
        auto *copy = static_cast<char *>(context->allocate(context, value.size() + 1));
        if (!copy)
            return static_cast<int32_t>(i);
        std::memcpy(copy, value.c_str(), value.size() + 1);
        // The result counts tokens, not pairs: when the third pair fails, i is 4, and the two
        // pairs stored before it stay in the list.
        if (cauplsput(context, list, caupefree, 0, tokens[i].c_str(), reinterpret_cast<uintptr_t>(copy))) {
            context->free(context, copy);
            return static_cast<int32_t>(i);
        }
    }
    return static_cast<int32_t>(tokens.size());
}

int32_t cauplmremove(ca_context *context, ca_property_list *list, const char *text)
{
    std::vector<std::string> tokens;
    if (!split_tokens(context, text, tokens))
        return 0;
    int32_t removed = 0;
    for (const std::string &name : tokens) {
        // One entry is removed for each mention, so a name given twice also uncovers and removes
        // its older entry.
        if (!cauplsexists(context, list, name.c_str()))
            continue;
        if (cauplsremove(context, list, name.c_str()))
            break;
        removed++;
    }
    return removed;
}
