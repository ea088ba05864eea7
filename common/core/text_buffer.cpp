// Text buffers: a text pointer with its length, filled from a C string and copied out
// again, in context memory or in a buffer the caller supplies, and the same for text kept
// in relocatable memory (reached by lock/unlock or by dereference, as the handle's state
// says).
#include "ca_object.h"

#include <cstring>

namespace {

// Reaches a relocatable text the way its state asks; null with the error pushed on failure.
char *reach(ca_context *c, ca_rhandle h, bool &by_deref)
{
    // The low bit of the state picks dereference or lock. The choice is handed back because leave
    // must undo the same kind of access.
    by_deref = caxrmgetstate(c, h) & 1;
    return static_cast<char *>(by_deref ? caxrmbeginderef(c, h) : caxrmlock(c, h));
}

void leave(ca_context *c, ca_rhandle h, bool by_deref)
{
    if (by_deref)
        caxrmendderef(c, h);
    else
        caxrmunlock(c, h);
}

// For a supplied buffer, *length is the limit on entry and the copied length on return. The
// terminating zero comes on top of the limit, so the buffer needs *length + 1 bytes: a limit of 4
// and "abcdef" give "abcd" in 5 bytes. If no buffer is supplied, or its pointer is null, the full
// text goes into newly allocated memory and the limit is ignored.
uint32_t copy_out(ca_context *c, char **text, uint32_t *length, int supplied, const char *source)
{
    if (!source) {
        if (supplied && *text)
            (*text)[0] = '\0';
        else
            *text = nullptr;
        *length = 0;
        return 0;
    }
    uint32_t n = static_cast<uint32_t>(std::strlen(source));
    if (supplied && *text && n > *length)
        n = *length;
    if (!supplied || !*text) {
        auto *block = static_cast<char *>(c->allocate(c, n + 1));
        if (!block)
            return caxercode(c);
        *text = block;
    }
    std::memcpy(*text, source, n);
    (*text)[n] = '\0';
    *length = n;
    return 0;
}

} // namespace

extern "C" {

// With limit set, at most *length bytes of the source are taken; otherwise *length is only
// written. An existing *text must be zero-terminated context memory, since it is measured with
// strlen and may be reallocated.
uint32_t cau_ntset(ca_context *c, const char *source, uint32_t *length, int limit, char **text)
{
    if (!source) {
        *text = nullptr;
        *length = 0;
        return 0;
    }
    uint32_t n = static_cast<uint32_t>(std::strlen(source));
    if (limit && n >= *length)
        n = *length;
    if (*text) {
        // The current string's length stands in for the block's size: "hello" is overwritten in
        // place by "hi", but "goodbye" needs a new size of 8 bytes.
        if (std::strlen(*text) < n) {
            auto *grown = static_cast<char *>(c->reallocate(c, *text, n + 1));
            if (!grown)
                return caxercode(c);
            *text = grown;
        }
    } else {
        auto *block = static_cast<char *>(c->allocate(c, n + 1));
        if (!block)
            return caxercode(c);
        *text = block;
    }
    std::memcpy(*text, source, n);
    (*text)[n] = '\0';
    *length = n;
    return 0;
}

uint32_t cau_ntget(ca_context *c, char **text, uint32_t *length, int supplied, const char *source)
{
    return copy_out(c, text, length, supplied, source);
}

// Differs from cau_ntget in that *length is the whole size of a supplied buffer, so a text that
// fills it gets no terminating zero: "abcdef" into 4 bytes gives just "abcd".
uint32_t cau_copytext(ca_context *c, char **text, uint32_t *length, int supplied, const char *source)
{
    const bool absent = source == nullptr;
    if (absent)
        source = "";
    uint32_t n = static_cast<uint32_t>(std::strlen(source));
    if (supplied && *text) {
        uint32_t capacity = *length;
        if (n > capacity)
            n = capacity;
        std::memcpy(*text, source, n);
        if (n < capacity)
            (*text)[n] = '\0';
        *length = n;
        return 0;
    }
    // A missing source gives a null text only when no buffer was meant. If supplied is set but
    // *text is null, an empty string is allocated instead.
    if (absent && !supplied) {
        *text = nullptr;
        *length = 0;
        return 0;
    }
    auto *block = static_cast<char *>(c->allocate(c, n + 1));
    if (!block)
        return caxercode(c);
    std::memset(block, 0, n + 1);
    std::memcpy(block, source, n);
    *text = block;
    *length = n;
    return 0;
}

// A null source stores an empty string and keeps or creates the handle, where cau_ntset would give
// a null text.
uint32_t cau_rtset(ca_context *c, const char *source, uint32_t *length, int limit, ca_rhandle *handle)
{
    uint32_t n = source ? static_cast<uint32_t>(std::strlen(source)) : 0;
    if (source && limit && n >= *length)
        n = *length;
    bool by_deref = false;
    char *text;
    if (*handle) {
        text = reach(c, *handle, by_deref);
        if (!text)
            return caxercode(c);
        if (std::strlen(text) < n) {
            // Access has to end before the reallocation, which may move the block. The text
            // pointer is stale afterwards and is fetched again through the new handle.
            leave(c, *handle, by_deref);
            ca_rhandle grown = c->rrealloc(c, *handle, n + 1);
            if (!grown)
                return caxercode(c);
            *handle = grown;
            if (!(text = reach(c, *handle, by_deref)))
                return caxercode(c);
        }
    } else {
        ca_rhandle fresh = c->ralloc(c, n + 1);
        if (!fresh)
            return caxercode(c);
        // The caller's handle is set only once the new block can be reached; until then a failure
        // frees the block here.
        if (!(text = reach(c, fresh, by_deref))) {
            c->rfree(c, fresh);
            return caxercode(c);
        }
        *handle = fresh;
    }
    std::memcpy(text, source ? source : "", n);
    text[n] = '\0';
    leave(c, *handle, by_deref);
    *length = n;
    return 0;
}

uint32_t cau_rtget(ca_context *c, char **text, uint32_t *length, int supplied, ca_rhandle handle)
{
    if (!handle)
        return copy_out(c, text, length, supplied, nullptr);
    bool by_deref = false;
    char *source = reach(c, handle, by_deref);
    if (!source)
        return caxercode(c);
    // The result is held so that the access also ends when the copy fails.
    uint32_t result = copy_out(c, text, length, supplied, source);
    leave(c, handle, by_deref);
    return result;
}

// A negative length means the source is zero-terminated; otherwise exactly length bytes are read,
// zeros included. The caller owns the returned handle.
ca_rhandle cau_rmcopytext(ca_context *c, const char *source, int32_t length)
{
    size_t n = length < 0 ? std::strlen(source) : static_cast<size_t>(length);
    ca_rhandle h = c->ralloc(c, n + 1);
    if (!h)
        return nullptr;
    auto *text = static_cast<char *>(caxrmlock(c, h));
    if (!text) {
        c->rfree(c, h);
        return nullptr;
    }
    std::memcpy(text, source, n);
    text[n] = '\0';
    caxrmunlock(c, h);
    return h;
}
}
