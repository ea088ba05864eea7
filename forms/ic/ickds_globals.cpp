// Global variables of the session: looked up by name ignoring case, created on first
// assignment, erased one by one or all at the end of the invocation. A name is at most 30
// characters; a longer one is refused with a message rather than cut, because cutting would
// make two different long names one global.
#include "ickds.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include <strings.h>

#include "ca_check.h"
#include "ifdb.h"
#include "ifz.h"
#include "sif.h"

namespace {

// Stored names have no terminator, so the lengths must agree before the characters are compared;
// that also keeps the index inside the name array.
bool same_name(const ickds_global *g, const char *name, size_t length)
{
    if (g->length != length) return false;
    for (size_t i = 0; i < length; ++i)
        if (std::toupper(static_cast<unsigned char>(g->name[i])) != std::toupper(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

void note_failure(pifgc c)
{
    if (c->current_run) c->current_run->failure_code = 816;
}

// A null previous marks the newest global, in which case the list head moves on to the next one.
// The navigator is told first, while the record still exists.
void unlink_and_free(pifgc c, ickds_global *g)
{
    // The debugger's navigator shows no global that is gone.
    ifdb_remove_global_node(c, g);
    if (g->previous) g->previous->next = g->next;
    else c->globals = g->next;
    if (g->next) g->next->previous = g->previous;
    sif_free(g->value);
    sif_free(g);
}

}  // namespace

int32_t ickds_find_global(pifgc c, const char *name, size_t length, ickds_global **global)
{
    for (ickds_global *g = c->globals; g; g = g->next)
        if (same_name(g, name, length)) {
            *global = g;
            return 0;
        }
    *global = nullptr;
    return 2008;
}

// The text handed out is the global's own value, not a copy: it lasts until that global is set
// again or erased. On a miss *text is left unchanged.
int32_t ifz_global_value(pifgc c, const char *name, size_t length, const char **text)
{
    ickds_global *g = nullptr;
    if (ickds_find_global(c, name, length, &g) != 0) {
        const std::string shown(name, length);
        if (c->current_run) ifzmsg_issue(c, 124, shown.c_str());
        return 2008;
    }
    *text = g->value;
    return 0;
}

int32_t ickds_set_global(pifgc c, const char *name, size_t length, const char *value, size_t value_length)
{
    if (length == 0 || length > ICKDS_GLOBAL_NAME_MAX) {
        char format[256], text[512];
        // The text of message 816 serves as the format for the refused name, with a bare "%s" when
        // there is none; the result goes out through message 100.
        const char *f = ifgc_message_text(c, 816, format, sizeof format, nullptr);
        std::snprintf(text, sizeof text, f ? f : "%s", std::string(name, length).c_str());
        if (c->current_run) ifzmsg_issue(c, 100, text);
        note_failure(c);
        return 1;
    }
    ickds_global *g = nullptr;
    // Remembered so that a failed value allocation removes a record made here, while an existing
    // global keeps its old value.
    const bool created = ickds_find_global(c, name, length, &g) != 0;
    if (created) {
        g = static_cast<ickds_global *>(sif_alloc(sizeof(ickds_global)));
        if (!g) {
            note_failure(c);
            return 1;
        }
        // Zeroing gives the new head its null previous link and a null value until the copy is in
        // place.
        std::memset(static_cast<void *>(g), 0, sizeof *g);
        std::memcpy(g->name, name, length);
        g->length = length;
        g->next = c->globals;
        if (c->globals) c->globals->previous = g;
        c->globals = g;
    }
    auto *copy = static_cast<char *>(sif_alloc(value_length + 1));
    if (!copy) {
        if (created) unlink_and_free(c, g);
        note_failure(c);
        return 1;
    }
    // The copy is made before the old value is freed, so a global may be assigned from its own
    // text.
    std::memcpy(copy, value, value_length);
    copy[value_length] = '\0';
    sif_free(g->value);
    g->value = copy;
    // The navigator hears of a new global once it has its value; a changed value is not announced
    // here.
    if (created && ifdb_debugger_active(c)) ifdb_navigator_globals(c, g);
    return 0;
}

void ickds_erase_global(pifgc c, const char *name, size_t length)
{
    // The prefix goes only when something follows it: "GLOBAL.X" becomes "X" with length 1, while
    // a bare "GLOBAL." is looked up as it stands. An unknown name is ignored.
    if (length > 7 && strncasecmp(name, "global.", 7) == 0) name += 7, length -= 7;
    ickds_global *g = nullptr;
    if (ickds_find_global(c, name, length, &g) == 0) unlink_and_free(c, g);
}

// Takes the head afresh each time, because unlinking moves it and frees the record.
void ickds_erase_all_globals(pifgc c)
{
    while (c->globals) unlink_and_free(c, c->globals);
}

int32_t ickds_global_count(pifgc c)
{
    int32_t n = 0;
    for (const ickds_global *g = c->globals; g; g = g->next) ++n;
    return n;
}

// Past the end the result is null and *reached is the count: with 3 globals, position 5 gives null
// and 3. A negative position gives the newest.
ickds_global *ickds_global_at(pifgc c, int32_t position, int32_t *reached)
{
    int32_t n = 0;
    ickds_global *g = c->globals;
    while (g && n < position) g = g->next, ++n;
    if (reached) *reached = n;
    return g;
}

// The name part is not terminated, so its reader also needs ifsy_global_length.
const void *ifsy_global_part(pifgc, const ickds_global *g, int32_t kind)
{
    switch (kind) {
    case IFSY_GLOBAL_NAME: return g->name;
    case IFSY_GLOBAL_VALUE: return g->value;
    case IFSY_GLOBAL_NEXT: return g->next;
    case IFSY_GLOBAL_PREVIOUS: return g->previous;
    case IFSY_GLOBAL_NODE: return g->navigator_node;
    default: IFZ_CHECK(false, "if/iff/ifsy"); return nullptr;
    }
}

size_t ifsy_global_length(pifgc, const ickds_global *g, int32_t kind)
{
    IFZ_CHECK(kind == IFSY_GLOBAL_NAME_LENGTH, "if/iff/ifsy");
    return g->length;
}
