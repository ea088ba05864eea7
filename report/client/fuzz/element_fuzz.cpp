// Feeds arbitrary bytes to the ASN.1 element decoder as a name server's reply would arrive,
// walking every element it accepts: constructed ones are entered, primitive ones read out.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "netlayer.h"
#include "npl.h"

namespace {

// The cursor over the input bytes; at starts at 0 and never passes size.
struct input {
    const uint8_t *data;
    size_t size, at;
};

int32_t read_fn(void *user, uint8_t *bytes, size_t n)
{
    auto *in = static_cast<input *>(user);
    // Comparing n with what is left avoids at + n, which could wrap for a huge n. With size 10 and
    // at 8, a request for 4 finds 2 left, returns 9 and leaves the cursor at 8.
    if (in->size - in->at < n)
        return 9;
    std::memcpy(bytes, in->data + in->at, n);
    in->at += n;
    return 0;
}
// The walk only decodes, so writing and flushing just report success.
int32_t write_fn(void *, const uint8_t *, size_t) { return 0; }
int32_t flush_fn(void *) { return 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    nl_global *global = nullptr;
    if (nlstdgg(&global, 0) != 0)
        return 0;
    input in{data, size, 0};
    npl_coder *coder = nullptr;
    npl_open(global, read_fn, write_fn, flush_fn, &in, &coder);
    // Both start empty and are passed to each text or octet read, so the buffer carries over
    // between elements and is freed once after the loop.
    uint8_t *buffer = nullptr;
    size_t capacity = 0;
    // Entering, reading and leaving an element each take a step, so the limit bounds the walk
    // however the input nests.
    for (int steps = 0; steps < 4096 && npl_check_state(coder) == 0; ++steps) {
        npl_descriptor h;
        h.mask = NPL_CLASS | NPL_FORM | NPL_TAG | NPL_CONTENT_LENGTH;
        if (npl_at_end(coder)) {
            if (npl_end_get_cons(coder) != 0)
                break;
            continue;
        }
        if (npl_peek_header(coder, &h) != 0)
            break;
        // The class and tag expected are those just peeked, so the getter is asked for the element
        // that is there.
        npl_descriptor d;
        d.mask = NPL_CLASS | NPL_TAG;
        d.klass = h.klass;
        d.tag = h.tag;
        int32_t e = 0;
        size_t length = 0;
        if (h.form == NPL_CONSTRUCTED) {
            e = npl_begin_get_cons(coder, &d);
        } else if (h.klass == NPL_UNIVERSAL && h.tag == 2) {
            int32_t v = 0;
            e = npl_get_int(coder, &d, &v);
        } else if (h.klass == NPL_UNIVERSAL && h.tag == 5) {
            e = npl_get_null(coder, &d);
        } else if (h.klass == NPL_UNIVERSAL && h.tag == 22) {
            e = npl_get_ia5(coder, &d, 1, 1, &capacity, &buffer, &length);
        } else {
            e = npl_get_octets(coder, &d, 0, 0, &capacity, &buffer, &length);
        }
        if (e != 0 && npl_check_state(coder) == 0 && h.form != NPL_CONSTRUCTED)
            break; // refused without failing: nothing more to learn from this input
    }
    std::free(buffer);
    npl_close(coder);
    nlstdstp(global);
    return 0;
}
