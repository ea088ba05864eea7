// The Quarro test host: heap-backed allocation that can be made to fail, recorded messages,
// an optional unit loader and the database and interrupt answers of the runtime.
#include "quarro_host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Fills the system operations table through which the engine reaches its surroundings, so that a
// test steers the answers by setting fields of TestHost and then reads back what was recorded. The
// operations capture nothing: those that need state find it through the opaque pointer h, cast
// back here unchecked, so h must be the TestHost's own address. Fields are read at each call and
// may be changed between calls.
static TestHost *host_of(void *h) { return static_cast<TestHost *>(h); }

TestHost::TestHost()
{
    ops.allocate = [](runtime_session *, void *h, uint32_t length, int32_t, int32_t) -> void * {
        // The limit is tested before counting: with fail_after at 2 the first two requests pass
        // and the third gets null, as do later ones, because freeing never lowers the count.
        TestHost *host = host_of(h);
        if (host->allocations >= host->fail_after)
            return nullptr;
        ++host->allocations;
        return std::malloc(length);
    };
    ops.free = [](runtime_session *, void *, void *p, uint32_t, int32_t, int32_t) -> int32_t {
        std::free(p);
        return 0;
    };
    // A resize obeys the same limit but is not counted, so resizing alone never brings the refusal
    // nearer; a refused block is left as it was.
    ops.reallocate = [](runtime_session *, void *h, void *p, uint32_t, uint32_t length, int32_t,
                        int32_t) -> void * {
        TestHost *host = host_of(h);
        if (host->allocations >= host->fail_after)
            return nullptr;
        return std::realloc(p, length);
    };
    ops.option = [](runtime_session *, void *h) -> const char * { return host_of(h)->options.c_str(); };
    ops.message = [](runtime_session *, void *h, int32_t number, int32_t kind, int32_t line, int32_t,
                     const char *text) -> int32_t {
        host_of(h)->messages.push_back({number, kind, line, text});
        return 0;
    };
    ops.load_unit = [](runtime_session *s, void *h, qro_image_reader *r, const char *, const char *,
                       const char *name, int32_t type, library_unit **start) -> int32_t {
        TestHost *host = host_of(h);
        return host->loader ? host->loader(s, r, name, type, start) : -1;
    };
    ops.store_unit = [](runtime_session *, void *h, bam_buffer *b, int32_t code, void *, void *,
                        const char *name) -> int32_t {
        // A null name leaves its place empty: code 3 with 120 bytes is kept as "3::120".
        host_of(h)->stored.push_back(std::to_string(code) + ":" + (name ? name : "") + ":" +
                                     std::to_string(b->length));
        return 0;
    };
    ops.current_connection = [](runtime_session *, void *h) -> uint32_t { return host_of(h)->connection; };
    ops.cursor_cache_size = [](runtime_session *, void *) -> int32_t { return 10; };
    ops.status = [](runtime_session *, void *h, uint32_t) -> void * { return host_of(h)->status_area; };
    ops.interrupt_word = [](runtime_session *, void *h) -> int32_t * { return &host_of(h)->interrupt_flag; };
    ops.interrupt = [](runtime_session *s, void *h, int32_t *) -> int32_t {
        if (host_of(h)->on_interrupt)
            host_of(h)->on_interrupt(s);
        return 0;
    };
    ops.error_text = [](runtime_session *, void *h, uint32_t, char *buffer, int32_t size) -> int32_t {
        TestHost *host = host_of(h);
        // The code is the signed 16-bit number at byte 4 of the status area, so a test picks the
        // error by writing those two bytes; 1403 without an entry in error_texts gives "QDB-1403:
        // message text".
        int16_t code;
        std::memcpy(&code, host->status_area + 4, 2);
        std::string text = host->error_texts.count(code) ? host->error_texts[code]
                                                         : "QDB-" + std::to_string(code) + ": message text\n";
        std::snprintf(buffer, static_cast<size_t>(size), "%s", text.c_str());
        return static_cast<int32_t>(text.size() + 1);
    };
}

bool TestHost::saw(const std::string &text) const
{
    for (const auto &m : messages)
        if (m.text == text)
            return true;
    return false;
}

std::vector<std::string> TestHost::texts(int32_t kind) const
{
    std::vector<std::string> out;
    for (const auto &m : messages)
        if (m.kind == kind)
            out.push_back(m.text);
    return out;
}
