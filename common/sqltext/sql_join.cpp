// Joining token streams: cakeconcat puts two line streams one after the other (offsets of
// the second shifted past the first text and an optional separator byte), cakemerge fuses
// each token a line left unterminated with the token that finishes it on a later line, and
// cakordelete removes a range of tokens. Both builders run in one memory-log section, so a
// failure leaves no partial stream behind.
#include "ca_sqltok.h"

#include <cstring>

// Rewrites token lists after scanning, so that separately scanned lines can be read as one stream.
// Joining builds a new stream from private token copies and leaves its inputs alone, while merging
// and hint pairing change the stream they are given. A merge looks up the finished code for an
// open token, searches for it further on and drops the tokens before it through the range delete.
// Hint pairing takes a hint out of the list and hangs it on the keyword before it, where the
// getter at the end finds it.
uint32_t cakemmatch(ca_context *, uint32_t code)
{
    switch (code) {
    case CAKA_COMMENT_OPEN: return CAKA_COMMENT;
    case CAKA_LINE_COMMENT_OPEN: return CAKA_LINE_COMMENT;
    case CAKA_STRING_OPEN: return CAKA_STRING;
    case CAKA_LABEL_OPEN: return CAKA_LABEL;
    case CAKA_QUOTED_OPEN: return CAKA_QUOTED;
    default: return 0;
    }
}

// Swaps each borrowed token pointer for a private copy, in place. A failure stops midway with
// copies in front and the inputs' own tokens behind, which the caller has to tell apart.
uint32_t cakecfilter(ca_context *context, ca_list *list, uint32_t shift, int32_t first_count,
                     int32_t second_count)
{
    for (int32_t i = 0; i < first_count + second_count; i++) {
        auto *copy = static_cast<ca_token *>(context->allocate(context, sizeof(ca_token)));
        if (!copy)
            return caxercode(context);
        *copy = *reinterpret_cast<const ca_token *>(list->items[i]);
        if (i >= first_count)
            copy->offset += shift;
        if (calpreplace(context, list, i, reinterpret_cast<uintptr_t>(copy))) {
            context->free(context, copy);
            return caxercode(context);
        }
    }
    return 0;
}

ca_token_stream *cakeconcat(ca_context *context, ca_token_stream *a, ca_token_stream *b, char separator)
{
    if (!a || !b) {
        caxer0push(context, CAKA_ERR_JOIN);
        return nullptr;
    }
    if (caxmlbegin(context))
        return nullptr;
    if (a->mode != b->mode || a->weight != b->weight) {
        caxer0push(context, a->mode != b->mode ? CAKA_ERR_MODES : CAKA_ERR_WEIGHTS);
        caxmlrollback(context);
        return nullptr;
    }
    char *text = nullptr;
    uint32_t length = 0;
    // Weight 0 means the stream owns its text. With another weight the result has no text and
    // length 0, though token offsets are still shifted.
    if (a->weight == 0) {
        length = a->length + (separator ? 1 : 0) + b->length;
        text = static_cast<char *>(caxnlalloc(context, a->length + b->length + 1 + 4));
        if (!text) {
            caxmlrollback(context);
            return nullptr;
        }
        std::memcpy(text, a->text, a->length);
        uint32_t at = a->length;
        if (separator)
            text[at++] = separator;
        std::memcpy(text + at, b->text, b->length);
        text[length] = 0;
    }
    auto *s = static_cast<ca_token_stream *>(caxnlalloc(context, sizeof(ca_token_stream)));
    if (!s) {
        caxmlrollback(context);
        return nullptr;
    }
    *s = {b->state, a->mode, text, length, nullptr, 0};
    // A missing token list counts as empty and is never handed to calpconcat.
    int32_t na = a->tokens ? a->tokens->count : 0, nb = b->tokens ? b->tokens->count : 0;
    s->tokens = calpcreate(context, na + nb, nullptr);
    if (!s->tokens || (na && calpconcat(context, s->tokens, a->tokens)) ||
        (nb && calpconcat(context, s->tokens, b->tokens))) {
        // The entries still point at the inputs' tokens here, so the list goes and the tokens
        // stay.
        if (s->tokens)
            calpdestroy(context, s->tokens);
        caxmlrollback(context);
        return nullptr;
    }
    // With 6 bytes in the first text and a separator, a second-stream token at offset 0 moves to
    // 7.
    if (cakecfilter(context, s->tokens, a->length + (separator ? 1 : 0), na, nb)) {
        // Items already replaced are private copies; the rest still belong to the inputs.
        for (int32_t i = 0; i < na + nb; i++) {
            uintptr_t item = s->tokens->items[i];
            bool borrowed = (i < na && item == a->tokens->items[i]) || (i >= na && item == b->tokens->items[i - na]);
            if (!borrowed)
                context->free(context, reinterpret_cast<void *>(item));
        }
        caxer0push(context, CAKA_ERR_JOIN);
        calpdestroy(context, s->tokens);
        caxmlrollback(context);
        return nullptr;
    }
    caxmlend(context);
    return s;
}

uint32_t cakordelete(ca_context *context, ca_token_stream *stream, int32_t first, int32_t last, int kind)
{
    // Kind 0 spares both end tokens, 1 the first, 2 the last, and other values spare neither: 2 to
    // 5 with kind 0 removes 3 and 4.
    if (kind == 0 || kind == 1)
        first++;
    if (kind == 0 || kind == 2)
        last--;
    // An empty or out-of-range span is not an error: nothing is removed and the result is 0.
    if (last >= cakosgnumtokens(context, stream) || first > last || first < 0)
        return 0;
    for (int32_t i = first; i <= last; i++) {
        uint32_t r = context->rfree(context, reinterpret_cast<ca_rhandle>(stream->tokens->items[i]));
        if (r)
            return r;
    }
    // Deleting at the same index each time works because later entries move down into it.
    for (int32_t i = first; i <= last; i++) {
        uint32_t r = calpdelete(context, stream->tokens, first);
        if (r)
            return r;
    }
    return 0;
}

uint32_t cakemerge(ca_context *context, ca_token_stream *stream)
{
    if (caxmlbegin(context))
        return caxercode(context);
    for (int32_t i = 0; i < cakosgnumtokens(context, stream); i++) {
        auto *ti = reinterpret_cast<ca_token *>(stream->tokens->items[i]);
        uint32_t twin = cakemmatch(context, ti->type);
        if (!twin)
            continue;
        int32_t j = cakonfind(context, stream, i + 1, twin);
        if (j < 0)
            continue;
        auto hi = reinterpret_cast<ca_rhandle>(stream->tokens->items[i]);
        auto hj = reinterpret_cast<ca_rhandle>(stream->tokens->items[j]);
        auto *li = static_cast<ca_token *>(caxrllock(context, hi));
        auto *lj = li ? static_cast<ca_token *>(caxrllock(context, hj)) : nullptr;
        if (!li || !lj) {
            caxmlrollback(context);
            return caxercode(context);
        }
        // The length must grow before the offset is overwritten. An opener at 4 and a finisher at
        // 11 of length 3 give offset 4, length 10.
        lj->length += lj->offset - li->offset;
        lj->offset = li->offset;
        if (caxrlunlock(context, hi) || caxrlunlock(context, hj)) {
            caxmlrollback(context);
            return caxercode(context);
        }
        // Kind 2 keeps the finishing token, which slides down to index i.
        uint32_t r = cakordelete(context, stream, i, j, 2);
        if (r) {
            caxmlrollback(context);
            return r;
        }
    }
    caxmlend(context);
    return 0;
}

uint32_t cakphint(ca_context *context, ca_token_stream *stream)
{
    ca_list *list = stream->tokens;
    for (int32_t i = 0; i + 1 < list->count; i += 2) {
        auto *keyword = reinterpret_cast<ca_token *>(list->items[i]);
        auto *hint = reinterpret_cast<ca_token *>(list->items[i + 1]);
        if ((keyword->type == 86 || keyword->type == 28 || keyword->type == 103) &&
            (hint->type == CAKA_HINT || hint->type == CAKA_HINT_LINE)) {
            keyword->length = hint->offset + hint->length - keyword->offset;
            keyword->hint = hint;
            // Pointing a hint at itself marks it for removal in the second pass.
            hint->hint = hint;
        } else {
            i--;  // the next token may itself be a statement keyword
        }
    }
    // Walking backwards keeps a deletion from shifting entries not yet visited. Hints that found
    // no keyword become ordinary comments.
    for (int32_t i = list->count; i-- > 0;) {
        auto *t = reinterpret_cast<ca_token *>(list->items[i]);
        if (t->hint == t) {
            // Only the list entry goes; the token lives on through the keyword's hint pointer, and
            // cakptfree releases it with the keyword.
            uint32_t r = calpdelete(context, list, i);
            if (r)
                return r;
        } else if (t->type == CAKA_HINT) {
            t->type = CAKA_COMMENT;
        } else if (t->type == CAKA_HINT_LINE) {
            t->type = CAKA_LINE_COMMENT;
        }
    }
    return 0;
}

// Gives null for an index out of range or a token without a hint. The keyword token still owns the
// result.
ca_token *cakonghint(ca_context *, ca_token_stream *stream, int32_t index)
{
    if (index < 0 || index >= stream->tokens->count)
        return nullptr;
    return reinterpret_cast<ca_token *>(stream->tokens->items[index])->hint;
}
