// What the built-in format handlers share: the annotation text handed out, replaced and
// freed, and the values a sound prepared for writing takes from the format record.
#include "sound_internal.h"

#include <cstring>

namespace mmsound {

int32_t copy_text_out(ut_context *ctx, const char *text, mmos_extra_attributes *e)
{
    mm_toolkit_string t{const_cast<char *>(text), -1, 0};
    return mmutcpystr(ctx, &e->text, text ? &t : nullptr);
}

int32_t take_text(ut_context *ctx, const mmrp_descriptor &stream, bool stream_open, char *&text,
                  const mmos_extra_attributes *e)
{
    // The file must open for update before its text is replaced.
    if (!stream_open) {
        mmrp_stream *probe = mmrpo(ctx, &stream, "r+b");
        if (!probe)
            return MM_DATABASE;
        mmrpc(ctx, probe);
    }
    if (!text && !(text = static_cast<char *>(allocate(ctx, kTextBytes))))
        return MM_NO_MEMORY;
    std::memset(text, 0, kTextBytes);
    if (e->text.text) {
        size_t n = e->text.length < 0 ? std::strlen(e->text.text) : size_t(e->text.length);
        std::memcpy(text, e->text.text, n < kTextBytes - 1 ? n : kTextBytes - 1);
    }
    return MM_OK;
}

int32_t free_text(ut_context *ctx, void *, mmos_extra_attributes *e)
{
    if (e->mask & MMOS_EXTRA_TEXT) {
        release(ctx, e->text.text);
        e->text.text = nullptr;
    }
    return MM_OK;
}

void fill_unset(ut_context *ctx, mmos_sound *object, mmos_sound_attributes &a, mmos_format_record *f,
                bool encoding_from_record)
{
    mmos_sound_attributes change{};
    if (a.rate == -1) {
        a.rate = f->rate;
        change.mask |= MMOS_ATTR_RATE;
    }
    if (a.format == -1) {
        a.format = f->format;
        change.mask |= MMOS_ATTR_FORMAT;
    }
    if (a.encoding == -1) {
        a.encoding = encoding_from_record ? f->encoding : MMOS_LINEAR;
        change.mask |= MMOS_ATTR_ENCODING;
    }
    change.rate = a.rate;
    change.format = a.format;
    change.encoding = a.encoding;
    if (change.mask && object)
        mmosos(ctx, object, &change);
    f->rate = a.rate;
    f->format = a.format;
    f->encoding = a.encoding;
}

} // namespace mmsound
