// The levelled error stack of the common area. Operations push a code with text parameters
// on the current level and return the code; a caller that wants to drop errors opens a
// level, works, and drops it. Message templates come from resource files by code.
//
// Entry points: caxerpush (and caxer0push..caxer4push), caxerset, caxerpop, caxerclear,
// caxercode, caxerget, caxernerrors, caxeriterate, caxersavestack, caxerrestorestack,
// caxerdformat, caxergmsg, caxerfmtmsg. All memory here comes from the basic allocator, so
// that pushing works even when the host's allocator is the thing that failed.
#include "ca_context.h"
#include "ca_services.h"
#include "liz.h"
#include "sosd/sca_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Keeps errors in an array of levels, each a fixed-size array of entries that own copies of their
// parameter texts. Pushing, popping and reading work on the topmost level; caxersavestack adds an
// empty one and caxerrestorestack frees it with whatever it collected. To turn an entry into a
// message, caxerfmtmsg has caxergmsg fetch a template, fills in the parameters and falls back to
// the context's format entry. The lookup runs on a level of its own, so its errors stay apart from
// the one being reported. caxerinit must have succeeded first, since level 0 is taken for granted.
constexpr int32_t initial_levels = 10;

// The index is valid because the level count stays at 1 or more between caxerinit and
// caxerdestroy; caxerrestorestack refuses to drop level 0.
ca_error_level *current(ca_context *c)
{
    return c->error_levels[c->error_level_count - 1];
}

// Frees the texts and the array that holds them, but not the entry itself, which lies inside its
// level's array.
void free_entry(ca_error_entry *e)
{
    for (int32_t i = 0; i < e->nparams; ++i)
        caxbmfree(e->params[i]);
    caxbmfree(e->params);
    e->params = nullptr;
    e->nparams = 0;
}

// The count is not set here because caxbmalloc returns cleared memory, so a new level starts
// empty. The size must be the context's error_stack_size, the limit caxerpush checks against.
ca_error_level *new_level(int32_t size)
{
    auto *level = static_cast<ca_error_level *>(caxbmalloc(sizeof(ca_error_level)));
    if (!level)
        return nullptr;
    level->entries = static_cast<ca_error_entry *>(
        caxbmalloc(sizeof(ca_error_entry) * static_cast<size_t>(size)));
    if (!level->entries) {
        caxbmfree(level);
        return nullptr;
    }
    return level;
}

void free_level(ca_error_level *level)
{
    for (int32_t i = 0; i < level->count; ++i)
        free_entry(&level->entries[i]);
    caxbmfree(level->entries);
    caxbmfree(level);
}

} // namespace

extern "C" {

uint32_t caxerinit(ca_context *context, const ca_context_attributes *a)
{
    uint32_t mask = a ? a->mask : 0;
    // A size of zero or below counts as not given and becomes 5. At least one entry is needed,
    // because a push onto a full level frees entry 0 to make its room.
    context->error_stack_size = (mask & CAX_ATTR_STACK_SIZE) && a->error_stack_size > 0
                                    ? a->error_stack_size
                                    : 5;
    context->format = (mask & CAX_ATTR_FORMAT) && a->format ? a->format : caxerdformat;
    context->error_levels =
        static_cast<ca_error_level **>(caxbmalloc(sizeof(ca_error_level *) * initial_levels));
    if (!context->error_levels)
        return CAXER_ERR_NOMEM;
    context->error_levels[0] = new_level(context->error_stack_size);
    if (!context->error_levels[0]) {
        caxbmfree(context->error_levels);
        context->error_levels = nullptr;
        return CAXER_ERR_NOMEM;
    }
    context->error_level_capacity = initial_levels;
    context->error_level_count = 1;
    return 0;
}

void caxerdestroy(ca_context *context)
{
    for (int32_t i = 0; i < context->error_level_count; ++i)
        free_level(context->error_levels[i]);
    caxbmfree(context->error_levels);
    context->error_levels = nullptr;
    context->error_level_count = context->error_level_capacity = 0;
}

// Reports no failure: if memory runs out, the entry is kept with fewer parameters or none, so the
// code itself still reaches the stack. The texts are copied, and the caller keeps its own.
void caxerpush(ca_context *context, uint32_t code, int32_t nparams, const char *const *params)
{
    ca_error_level *level = current(context);
    // A full level loses its oldest entry. With the default size of 5, a sixth push frees entry 0,
    // moves the four behind it down, lowers the count to 4 and stores the new error at index 4, so
    // the count ends at 5 again.
    if (level->count >= context->error_stack_size) {
        free_entry(&level->entries[0]);
        std::memmove(&level->entries[0], &level->entries[1],
                     sizeof(ca_error_entry) * static_cast<size_t>(level->count - 1));
        level->count--;
    }
    ca_error_entry *e = &level->entries[level->count];
    e->code = code;
    e->nparams = 0;
    e->params = nullptr;
    if (nparams > 0 && params) {
        e->params = static_cast<char **>(caxbmalloc(sizeof(char *) * static_cast<size_t>(nparams)));
        if (e->params) {
            for (int32_t i = 0; i < nparams; ++i) {
                // Replacing a null text here lets the formatters call strlen on each stored
                // parameter without a test.
                const char *text = params[i] ? params[i] : "(null)";
                size_t n = std::strlen(text);
                auto *copy = static_cast<char *>(caxbmalloc(n + 1));
                if (!copy)
                    break;
                std::memcpy(copy, text, n + 1);
                e->params[i] = copy;
                // Counted one by one, so that after a failed copy nparams covers just the texts
                // that exist; free_entry and the formatters rely on it.
                e->nparams++;
            }
        }
    }
    level->count++;
}

void caxer0push(ca_context *context, uint32_t code)
{
    caxerpush(context, code, 0, nullptr);
}

void caxer1push(ca_context *context, uint32_t code, const char *p1)
{
    const char *p[] = {p1};
    caxerpush(context, code, 1, p);
}

void caxer2push(ca_context *context, uint32_t code, const char *p1, const char *p2)
{
    const char *p[] = {p1, p2};
    caxerpush(context, code, 2, p);
}

void caxer3push(ca_context *context, uint32_t code, const char *p1, const char *p2, const char *p3)
{
    const char *p[] = {p1, p2, p3};
    caxerpush(context, code, 3, p);
}

void caxer4push(ca_context *context, uint32_t code, const char *p1, const char *p2, const char *p3,
                const char *p4)
{
    const char *p[] = {p1, p2, p3, p4};
    caxerpush(context, code, 4, p);
}

// The parameters must not point into entries of the current level, since clearing frees those
// texts before the push copies them.
void caxerset(ca_context *context, uint32_t code, int32_t nparams, const char *const *params)
{
    caxerclear(context);
    caxerpush(context, code, nparams, params);
}

void caxerpop(ca_context *context)
{
    ca_error_level *level = current(context);
    if (level->count == 0)
        return;
    free_entry(&level->entries[--level->count]);
}

void caxerclear(ca_context *context)
{
    ca_error_level *level = current(context);
    while (level->count > 0)
        free_entry(&level->entries[--level->count]);
}

int32_t caxernerrors(ca_context *context)
{
    return current(context)->count;
}

// An index outside the level, such as -1, selects the newest entry; null means the level is empty.
// The pointer leads into the level itself, so it goes stale when the entry is popped or its level
// dropped, and a push onto a full level puts a different error in its place.
ca_error_entry *caxerget(ca_context *context, int32_t index)
{
    ca_error_level *level = current(context);
    if (level->count == 0)
        return nullptr;
    if (index < 0 || index >= level->count)
        index = level->count - 1;
    return &level->entries[index];
}

// 0 means that the current level is empty; errors on the levels below are not looked at.
uint32_t caxercode(ca_context *context)
{
    ca_error_level *level = current(context);
    return level->count ? level->entries[level->count - 1].code : 0;
}

// Goes from newest to oldest over the live entries. A callback that pushes onto a full level would
// shift them under the walk.
void caxeriterate(ca_context *context, ca_error_iterate_fn callback, uintptr_t user)
{
    ca_error_level *level = current(context);
    for (int32_t i = level->count - 1; i >= 0; --i)
        callback(context, &level->entries[i], user);
}

// After a nonzero result no level was opened and the error lies on the caller's own level, so the
// caller must not call caxerrestorestack, which would drop a level it did not open.
uint32_t caxersavestack(ca_context *context)
{
    if (context->error_level_count == context->error_level_capacity) {
        auto *grown = static_cast<ca_error_level **>(
            std::realloc(context->error_levels, sizeof(ca_error_level *) *
                                                    static_cast<size_t>(context->error_level_capacity * 2)));
        if (!grown) {
            caxer0push(context, CAXER_ERR_LEVEL);
            return CAXER_ERR_LEVEL;
        }
        // Replaced only after realloc succeeded, so a failure leaves the old levels in use. The
        // capacity goes from 10 to 20, then 40.
        context->error_levels = grown;
        context->error_level_capacity *= 2;
    }
    ca_error_level *level = new_level(context->error_stack_size);
    if (!level) {
        caxer0push(context, CAXER_ERR_LEVEL);
        return CAXER_ERR_LEVEL;
    }
    context->error_levels[context->error_level_count++] = level;
    return 0;
}

// The errors of the dropped level are lost; one that should survive must be pushed again
// afterwards.
uint32_t caxerrestorestack(ca_context *context)
{
    if (context->error_level_count <= 1) {
        caxer0push(context, CAXER_ERR_BOTTOM);
        return CAXER_ERR_BOTTOM;
    }
    free_level(current(context));
    context->error_level_count--;
    return 0;
}

int32_t caxerformat(ca_context *context, const ca_error_entry *entry, char *buffer, int32_t size,
                    int32_t *truncated)
{
    return context->format(context, entry, buffer, size, truncated);
}

// Returns the bytes used, terminator included. With size 80, a head of "caxer 12" and one
// parameter "abc", used goes 8, 10, 13 and room 71, 69, 66, so the result is 80 - 66 = 14. A text
// that was cut returns size.
int32_t caxerdformat(ca_context *, const ca_error_entry *entry, char *buffer, int32_t size,
                     int32_t *truncated)
{
    // The head takes at most 10 bytes: five letters, a blank, a number up to 127 and the
    // terminator. From that size on snprintf cannot cut it, so used is its true length. A smaller
    // buffer is left untouched.
    if (size < 10) {
        *truncated = 1;
        return 0;
    }
    char letters[5];
    uint32_t number = caxiddecode(entry->code, letters);
    int32_t used = std::snprintf(buffer, static_cast<size_t>(size), "%.5s %u", letters, number);
    int32_t room = size - used - 1;
    auto append = [&](const char *piece) {
        int32_t n = static_cast<int32_t>(std::strlen(piece));
        int32_t take = n <= room ? n : (room > 0 ? room : 0);
        std::memcpy(buffer + used, piece, static_cast<size_t>(take));
        used += take;
        buffer[used] = '\0';
        // Lowered by the full length even when only part of the piece fitted, so room turns
        // negative on overflow; that ends the loop and sets truncated.
        room -= n;
        return room >= 0;
    };
    for (int32_t i = 0; i < entry->nparams; ++i)
        if (!append(i == 0 ? "  " : ", ") || !append(entry->params[i]))
            break;
    *truncated = room < 0 ? 1 : 0;
    return room >= 0 ? size - room : size;
}

// Looks the template of a message key up in the resource files; 0 or CAXER_ERR_READ.
static uint32_t lookup_template(ca_context *context, const char *key, const char *set_name,
                                char *buffer, int32_t *length)
{
    // With no rem_context or no reader the lookup fails for each key, and caxerfmtmsg ends at the
    // format entry.
    ca_template_reader_fn reader = caxgettemplatereader();
    if (!context->rem_context || !reader)
        return CAXER_ERR_READ;
    return reader(context->rem_context, key, set_name, buffer, length) == 0 ? 0 : CAXER_ERR_READ;
}

static void print_level_to_stderr(ca_context *context, ca_error_entry *entry, uintptr_t)
{
    // 80 bytes for the formatted error with its terminator, and 2 spare for the newline.
    char line[82];
    int32_t truncated = 0;
    caxerdformat(context, entry, line, 80, &truncated);
    lizscat(context->langp, &context->global, line, 2, "\n", 2, 0, nullptr);
    scabsput(context, context->std_err, line);
    scabflush(context, context->std_err);
}

uint32_t caxergmsg(ca_context *context, uint32_t code, const char *set_name, char *buffer,
                   int32_t *length, int32_t *flag)
{
    if (flag)
        *flag = 0;
    // If no level can be opened, buffer and length stay as they were.
    uint32_t status = caxersavestack(context);
    if (status)
        return status;
    char key[16];
    char letters[5];
    uint32_t number = caxiddecode(code, letters);
    // letters has no terminator, so the precision of 5 is what ends the read. The key has no
    // blank: letters "caxer" and number 12 give "caxer12".
    std::snprintf(key, sizeof key, "%.5s%u", letters, number);
    uint32_t result = lookup_template(context, key, set_name, buffer, length);
    // What the lookup pushed is about to vanish with the level, so it is printed first.
    if (result) {
        ca_error_level *level = current(context);
        for (int32_t i = 0; i < level->count; ++i)
            print_level_to_stderr(context, &level->entries[i], 0);
        *length = 0;
    }
    caxerrestorestack(context);
    return result;
}

// Expands a "%s" / "%[n]s" template with an entry's parameters into buffer (room L + 1).
static uint32_t expand_template(ca_context *context, const ca_error_entry *entry,
                                const char *set_name, char *buffer, int32_t *length)
{
    char templ[513];
    int32_t tlen = 512;
    if (caxergmsg(context, entry->code, set_name, templ, &tlen, nullptr) || tlen == 0)
        return CAXER_ERR_BOTTOM;
    const int32_t room = *length;
    int32_t out = 0;
    int32_t next_param = 0;
    // Bytes beyond the room are dropped silently: a message that is too long is cut and still
    // counts as expanded.
    auto put = [&](const char *bytes, int32_t n) {
        int32_t take = n <= room - out ? n : room - out;
        if (take > 0) {
            std::memcpy(buffer + out, bytes, static_cast<size_t>(take));
            out += take;
        }
    };
    lizg_state state;
    lizginit(context->langp, &context->global, &state, templ, static_cast<uint32_t>(tlen),
             LIZ_FORM_C, 0);
    uint32_t code = 0;
    for (;;) {
        // The iterator steps by character, which may take several bytes; the difference in
        // consumed gives the width. A '%' starts a parameter only if it is one byte wide.
        uint32_t before = state.consumed;
        if (lizggnc(context->langp, &context->global, &state, &code))
            break;
        uint32_t width = state.consumed - before;
        if (!(width == 1 && code == '%')) {
            put(templ + before, static_cast<int32_t>(width));
            continue;
        }
        int32_t param = -1;
        uint32_t c = 0;
        if (lizggnc(context->langp, &context->global, &state, &c))
            return CAXER_ERR_BOTTOM;
        if (c == 's') {
            // Only the plain form moves next_param, so "%[2]s %s" yields the second parameter and
            // then the first.
            param = next_param++;
        } else if (c == '[') {
            int32_t n = 0, digits = 0;
            for (;;) {
                if (lizggnc(context->langp, &context->global, &state, &c))
                    return CAXER_ERR_BOTTOM;
                if (c < '0' || c > '9')
                    break;
                // Tested before the multiplication, so n is at most 1000 there and cannot pass
                // 10009, however many digits follow.
                if (n > 1000)
                    return CAXER_ERR_BOTTOM;
                n = n * 10 + static_cast<int32_t>(c - '0');
                digits++;
            }
            if (!digits || c != ']' || n < 1)
                return CAXER_ERR_BOTTOM;
            if (lizggnc(context->langp, &context->global, &state, &c) || c != 's')
                return CAXER_ERR_BOTTOM;
            param = n - 1;
        } else {
            return CAXER_ERR_BOTTOM;
        }
        // param is never negative here, since the bracket form requires n to be 1 or more. A
        // template that asks for a parameter the entry lacks fails as a whole.
        if (param >= entry->nparams)
            return CAXER_ERR_BOTTOM;
        put(entry->params[param], static_cast<int32_t>(std::strlen(entry->params[param])));
    }
    // A text that ends in the shifted state gets one closing byte, provided there is room for it.
    const esv_lang *lang = context->langp;
    if (lang && (lang->flags & ESV_LANG_SHIFT_SENSITIVE) && state.iter.shifted_out && out < room)
        buffer[out++] = static_cast<char>(lang->shift_in);
    // out can equal room, which is why the buffer needs one byte more than the length passed in.
    buffer[out] = '\0';
    *length = out;
    return 0;
}

// Tries three forms in turn: the entry's own template, then the template of CAXER_ERR_NOMEM with
// the entry's short form as its parameter, and last the format entry's text alone. In that last
// case the result is what the format entry returned, not an error code.
uint32_t caxerfmtmsg(ca_context *context, const ca_error_entry *entry, const char *set_name,
                     char *buffer, int32_t *length, int32_t *flag)
{
    if (flag)
        *flag = 0;
    int32_t wanted = *length;
    if (expand_template(context, entry, set_name, buffer, length) == 0)
        return 0;
    char short_form[512];
    int32_t truncated = 0;
    context->format(context, entry, short_form, sizeof short_form, &truncated);
    char *params[] = {short_form};
    // Lives on the stack and is never pushed, so free_entry does not get to see its parameter
    // array.
    ca_error_entry missing = {CAXER_ERR_NOMEM, 1, params};
    *length = wanted;
    if (expand_template(context, &missing, set_name, buffer, length) == 0)
        return 0;
    return static_cast<uint32_t>(context->format(context, entry, buffer, wanted, &truncated));
}
}
