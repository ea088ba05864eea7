// Object names: 1 to 30 bytes of letters, digits, "_", "$" and "#", beginning with a
// letter. The validity test with its messages, the normalisation of any text into a usable
// name, unique names within a module name list by numbering, and renaming and binding of
// name-list entries. Characters are classed by the language-support runtime, one
// character at a time, so multibyte names are handled by character.
#include <cstring>
#include <string>
#include <vector>

#include "definition.h"
#include "langsupport.h"

namespace {

// One decoded character with the exact bytes it came from, so that text can be judged by code and
// put together again byte for byte.
struct character {
    uint32_t code;
    std::string bytes;
};

// Splits text into characters whose bytes, joined in order, give the text back. The cutting
// helpers below rely on this and can never leave half a multibyte character.
std::vector<character> characters(run_context *rc, const std::string &text)
{
    std::vector<character> out;
    const ls_handle *h = &rc->ca->langp->handle;
    ls_env *env = rc->ca->global.env;
    size_t i = 0;
    while (i < text.size()) {
        uint32_t code = 0;
        size_t n = ls_decode_char(&code, text.data() + i, text.size() - i, h, env);
        // When nothing can be decoded, one byte is taken as a character with its own value as
        // code. Without this step the index would stand still and the loop would not end.
        if (n == 0) {
            code = static_cast<unsigned char>(text[i]);
            n = 1;
        }
        out.push_back({code, text.substr(i, n)});
        i += n;
    }
    return out;
}

bool letter(run_context *rc, uint32_t code)
{
    return ls_is_alpha(code, &rc->ca->langp->handle, rc->ca->global.env) != 0;
}

bool digit(run_context *rc, uint32_t code)
{
    return ls_is_digit(code, &rc->ca->langp->handle, rc->ca->global.env) != 0;
}

// Gives the stem for numbering: "ITEM12" becomes "ITEM", and "123" becomes the empty text. It
// works from the last decoded character back, since a byte inside a multibyte character could be
// mistaken for a digit.
std::string without_trailing_digits(run_context *rc, const std::string &text)
{
    auto chars = characters(rc, text);
    while (!chars.empty() && digit(rc, chars.back().code))
        chars.pop_back();
    std::string out;
    for (const auto &c : chars)
        out += c.bytes;
    return out;
}

std::string drop_last_character(run_context *rc, const std::string &text)
{
    auto chars = characters(rc, text);
    if (!chars.empty())
        chars.pop_back();
    std::string out;
    for (const auto &c : chars)
        out += c.bytes;
    return out;
}

// Takes whole characters while they fit in the byte limit. A two-byte character that would begin
// at byte 30 of a 30-byte limit is left out, and the result is then 29 bytes long.
std::string first_characters(run_context *rc, const std::string &text, size_t limit_bytes)
{
    std::string out;
    for (const auto &c : characters(rc, text)) {
        if (out.size() + c.bytes.size() > limit_bytes)
            break;
        out += c.bytes;
    }
    return out;
}

// Searches a name list in name order. On a miss, the position is where the candidate has to be
// inserted to keep that order. A null list gives "not found" at position 0.
bool find(run_context *rc, ca_list *list, const std::string &candidate, int32_t *position)
{
    defobj_name_key key{rc, candidate.c_str()};
    int32_t pos = 0;
    const uintptr_t k = reinterpret_cast<uintptr_t>(&key);
    int found = list ? calpsearch(rc->ca, list, k, defobj_compare_name, 0, 0, &pos) : 0;
    if (!found && list) {
        const int32_t n = calpnitems(rc->ca, list);
        // The search may stop beside the right place, so both loops move the position until the
        // entry before it does not sort after the candidate and the entry at it does not sort
        // before.
        while (pos > 0 && defobj_compare_name(rc->ca, k, calpitem(rc->ca, list, pos - 1), 0) < 0)
            --pos;
        while (pos < n && defobj_compare_name(rc->ca, k, calpitem(rc->ca, list, pos), 0) > 0)
            ++pos;
    }
    *position = pos;
    return found != 0;
}

} // namespace

// The key is a name with its run context, the entry a name-list entry, so a text can be sought
// before an entry for it exists. The context travels in the key because the last argument goes
// unused.
int defobj_compare_name(ca_context *, uintptr_t key, uintptr_t entry, uintptr_t)
{
    auto *k = reinterpret_cast<const defobj_name_key *>(key);
    defhandle *h = deflist_entry_handle(k->rc, reinterpret_cast<defhandle *>(entry));
    const char *t = h ? static_cast<const char *>(defmem_lock(k->rc, h)) : nullptr;
    // The name is copied so that the lock can go before the comparison. An entry without text is
    // still passed on as null, not as "", because the two sort differently.
    std::string text = t ? t : "";
    if (h)
        defmem_unlock(k->rc, h);
    return defobj_compare_texts(k->rc, k->name, t ? text.c_str() : nullptr);
}

// Returns 1 for a usable name, otherwise 0 with one message number: empty is tested first, then
// too long, then bad character. With a kind message the error is reported here; without one, the
// number goes to the caller through the last argument, which may be null.
int32_t defname_is_valid(run_context *rc, const char *name, int32_t kind_message, int32_t *message)
{
    int32_t number = 0;
    if (!name || !*name) {
        number = DEFNAME_EMPTY;
        if (kind_message) {
            std::string word = msg_text(rc, kind_message);
            err_set_message_arg(rc, 0, word.c_str(), 1);
        }
    } else if (std::strlen(name) > DEFNAME_MAX) {
        number = DEFNAME_TOO_LONG;
    } else {
        auto chars = characters(rc, name);
        for (size_t i = 0; i < chars.size() && !number; ++i) {
            const uint32_t c = chars[i].code;
            // Digits and the three signs are accepted from the second character on: "A1" passes
            // and "1A" fails.
            bool ok = letter(rc, c) || (i > 0 && (digit(rc, c) || c == '_' || c == '$' || c == '#'));
            if (!ok)
                number = DEFNAME_BAD_CHAR;
        }
    }
    if (!number)
        return 1;
    if (kind_message)
        err_report_message(rc, number, nullptr);
    else if (message)
        *message = number;
    return 0;
}

// Rewrites the name in its own buffer. The result is not longer than the input, except that empty
// text becomes "A", so the buffer must hold at least two bytes.
void defname_normalise(run_context *rc, char *name)
{
    auto chars = characters(rc, name);
    bool any_letter = false;
    for (auto &c : chars) {
        if (!(letter(rc, c.code) || digit(rc, c.code) || c.code == '$' || c.code == '#'))
            c = {'_', "_"};
        any_letter = any_letter || letter(rc, c.code);
    }
    // Text without a letter gets one in place of its first character: "123" becomes "A23". The
    // search for the first letter below therefore has something to find.
    if (!any_letter) {
        if (chars.empty())
            chars.push_back({'A', "A"});
        else
            chars[0] = {'A', "A"};
    }
    size_t first = 0;
    while (first < chars.size() && !letter(rc, chars[first].code))
        ++first;
    std::string out;
    // Runs of underscores shrink to one, which is why a single removal at the end is enough. "my
    // name!" first becomes "my__name_" and then "my_name".
    bool last_underscore = false;
    for (size_t i = first; i < chars.size(); ++i) {
        bool underscore = chars[i].code == '_';
        if (underscore && last_underscore)
            continue;
        out += chars[i].bytes;
        last_underscore = underscore;
    }
    if (!out.empty() && out.back() == '_')
        out.pop_back();
    std::memcpy(name, out.c_str(), out.size() + 1);
}

// With rename set, the text itself is tried first and numbered only if taken; otherwise a number
// is added at once. With Q_1 and Q_2 in the list, "Q_" without rename ends as "Q_3". The position
// given back is the insertion point for the final name and holds only until the list changes.
defhandle *defname_make_unique(run_context *rc, ca_list *list, defhandle *text, int32_t rename, int32_t *position)
{
    auto *p = static_cast<const char *>(defmem_lock(rc, text));
    if (!p)
        return nullptr;
    std::string start = p;
    defmem_unlock(rc, text);
    if (start.size() > DEFNAME_MAX)
        start = first_characters(rc, start, DEFNAME_MAX);
    std::string stem;
    std::string candidate;
    int32_t next;
    bool stem_known = false;
    // Joins stem and number within the byte limit. A 30-byte stem loses a character to make room
    // for "1" and another for "10". The stem stays shortened for later numbers.
    auto fit = [&](int32_t number) {
        std::string suffix = std::to_string(number);
        while (!stem.empty() && stem.size() + suffix.size() > DEFNAME_MAX)
            stem = drop_last_character(rc, stem);
        return stem + suffix;
    };
    if (!rename) {
        stem = without_trailing_digits(rc, start);
        stem_known = true;
        candidate = fit(1);
        next = 2;
    } else {
        candidate = start;
        next = 1;
    }
    int32_t pos = 0;
    while (find(rc, list, candidate, &pos)) {
        if (!stem_known) {
            stem = without_trailing_digits(rc, start);
            stem_known = true;
        }
        // A number that no longer fits shortens the stem; numbering goes on from where it
        // is, since every smaller number with the longer stem is already taken.
        candidate = fit(next);
        ++next;
    }
    defhandle *h = defmem_realloc(rc, text, candidate.size() + 1);
    if (!h)
        return nullptr;
    auto *q = static_cast<char *>(defmem_lock(rc, h));
    if (q)
        std::memcpy(q, candidate.c_str(), candidate.size() + 1);
    defmem_unlock(rc, h);
    if (position)
        *position = pos;
    return h;
}

// Makes an entry that owns its text and has no object yet. The text always gets a number, so "F_"
// becomes "F_1" in an empty list. A failed insertion shows in the run's pending error, not in the
// result.
defhandle *defobj_add_list_name(run_context *rc, ca_list *list, const char *text)
{
    const std::string t = text ? text : "";
    defhandle *h = defmem_alloc(rc, t.size() + 1 + 9);
    if (!h)
        return nullptr;
    auto *p = static_cast<char *>(defmem_lock(rc, h));
    std::memcpy(p, t.c_str(), t.size() + 1);
    defmem_unlock(rc, h);
    int32_t pos = 0;
    if (!defname_make_unique(rc, list, h, 0, &pos)) {
        defmem_free(rc, h);
        return nullptr;
    }
    defhandle *entry = deflist_new_entry(rc, nullptr, h);
    if (!entry) {
        defmem_free(rc, h);
        return nullptr;
    }
    if (calpinsert(rc->ca, list, pos, reinterpret_cast<uintptr_t>(entry)) != 0)
        err_pending_from_common_area(rc);
    return entry;
}

// Turns the text into a valid name that is free in the list, keeping it unnumbered when possible.
// The list itself is not changed; placing the name is left to the caller.
defhandle *defobj_rename_in_list(run_context *rc, ca_list *list, defhandle *text)
{
    auto *p = static_cast<char *>(defmem_lock(rc, text));
    if (!p)
        return nullptr;
    std::string work = p;
    // Two more bytes, because normalising empty text writes "A" and its terminator.
    work.resize(work.size() + 2, '\0');
    defname_normalise(rc, work.data());
    defmem_unlock(rc, text);
    const std::string normal = work.c_str();
    defhandle *h = defmem_realloc(rc, text, normal.size() + 1);
    if (!h)
        return nullptr;
    p = static_cast<char *>(defmem_lock(rc, h));
    std::memcpy(p, normal.c_str(), normal.size() + 1);
    defmem_unlock(rc, h);
    return defname_make_unique(rc, list, h, 1, nullptr);
}

// The entry is taken out by its handle and inserted anew, since its old place says nothing about
// the order of the new name.
void deflist_rename_entry(run_context *rc, ca_list *list, defhandle *entry, const char *text)
{
    auto *e = static_cast<deflist_entry *>(defmem_lock(rc, entry));
    if (!e)
        return;
    defmem_free_clear(rc, &e->text);
    e->text = defmem_strdup(rc, text);
    defmem_unlock(rc, entry);
    calpfdelete(rc->ca, list, reinterpret_cast<uintptr_t>(entry));
    deflist_insert_sorted(rc, list, entry);
}

// Hands the entry's text over to the object as its name. Clearing the entry's field leaves the
// text with one owner, and the entry then finds the same name through its object, so its place in
// a sorted list still holds.
void defobj_move_attachment(run_context *rc, defhandle *entry, defhandle *object)
{
    auto *e = static_cast<deflist_entry *>(defmem_lock(rc, entry));
    if (!e)
        return;
    if (e->text) {
        auto *o = static_cast<defobj_header *>(defmem_lock(rc, object));
        if (o) {
            defmem_free_clear(rc, &o->name);
            o->name = e->text;
            o->name_entry = entry;
            e->text = nullptr;
            e->object = object;
        }
        defmem_unlock(rc, object);
    }
    defmem_unlock(rc, entry);
}
