// The report-server procedures 101 to 118: their call descriptors and the request and reply
// coders that move the request record's fields. One coder serves both ends: the stream's mode
// says whether it writes or reads. Lengths and counts that a peer announces are checked
// against the record's room before anything is allocated or copied.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "client_internal.h"

const char yulct_interface_id[] = "F69D60254C03-DD8E-E000-72608BC82C85";

#define PROC(n, req, rep) {n ? yulct_interface_id : nullptr, 0, static_cast<uint16_t>(100 + n), 0, 0, req, rep, 0, 0}
const ncr_call_descriptor yulct_procedures[19] = {
    PROC(0, 0, 0),  PROC(1, 1, 1),  PROC(2, 0, 0),  PROC(3, 1, 1),  PROC(4, 1, 1),  PROC(5, 0, 1),  PROC(6, 1, 1),
    PROC(7, 0, 1),  PROC(8, 1, 1),  PROC(9, 1, 1),  PROC(10, 1, 1), PROC(11, 1, 1), PROC(12, 1, 1), PROC(13, 1, 1),
    PROC(14, 1, 1), PROC(15, 1, 1), PROC(16, 1, 1), PROC(17, 1, 1), PROC(18, 1, 1),
};
#undef PROC

namespace {

// The largest text a peer may send in one field.
constexpr uint32_t kTextLimit = 1u << 20;

#define TRY(x)                                                                                                         \
    do {                                                                                                               \
        if (uint32_t e_ = (x))                                                                                         \
            return e_;                                                                                                 \
    } while (0)

bool decoding(ncr_coder *c) { return c->stream->mode == NCR_DECODE; }

yulct_slot &current_slot(yulct_context *x) { return x->slots[static_cast<size_t>(x->current)]; }

void wipe_delete(char *&t)
{
    if (t) {
        std::memset(t, 0, std::strlen(t));
        delete[] t;
    }
    t = nullptr;
}

// A converted copy of a text, which may be a password: wiped when it goes.
struct wiped_text {
    std::string s;
    ~wiped_text() { std::fill(s.begin(), s.end(), '\0'); }
};

// A text reference, enciphered with the connection's text key when `secret` is set.
uint32_t yulct_code_string(ncr_coder *c, char *&text, yulct_context *x, bool secret)
{
    const yulct_slot &slot = current_slot(x);
    const char *key = slot.key;
    const bool cipher = secret && key[0];
    // The daemon speaks to an opener of another set in that set.
    const bool convert = x->kind == 1 && slot.converts;
    wiped_text converted;
    if (c->stream->mode == NCR_ENCODE) {
        const char *out = text;
        if (convert && text) {
            if (!yulct_convert_text(x, slot, true, text, std::strlen(text), &converted.s) && *text)
                return NCR_CODER_REPRESENTATION;
            out = converted.s.c_str();
        }
        uint32_t n = out ? static_cast<uint32_t>(std::strlen(out) + 1) : 0;
        TRY(ncr_code_u32(c, &n));
        if (!n)
            return 0;
        if (!cipher)
            return ncr_code_bytes(c, const_cast<char *>(out), n);
        std::unique_ptr<uint8_t[]> sealed(new (std::nothrow) uint8_t[n]);
        if (!sealed)
            return NCR_CODER_NO_MEMORY;
        yulencm_EncryptMem(key, out, static_cast<int32_t>(n), sealed.get());
        const uint32_t e = ncr_code_bytes(c, sealed.get(), n);
        std::memset(sealed.get(), 0, n);
        return e;
    }
    if (c->stream->mode != NCR_DECODE)
        return 0;
    uint32_t n = 0;
    if (uint32_t e = ncr_code_u32(c, &n)) {
        wipe_delete(text);
        return e;
    }
    // A text as long or longer than the one decoded into the field before takes its place, so
    // that repeated listings do not allocate for every entry.
    char *t = text && std::strlen(text) + 1 >= n && n ? text : nullptr;
    if (!t)
        wipe_delete(text);
    text = nullptr;
    if (!n) {
        wipe_delete(t);
        return 0;
    }
    if (n > kTextLimit || !ncr_stream_may_hold(c->stream, n)) {
        wipe_delete(t);
        return NCR_STREAM_PAST_END;
    }
    if (!t)
        t = new (std::nothrow) char[n];
    if (!t)
        return NCR_CODER_NO_MEMORY;
    if (uint32_t e = ncr_code_bytes(c, t, n)) {
        std::memset(t, 0, n);
        delete[] t;
        return e;
    }
    if (cipher)
        yulencm_EncryptMem(key, t, static_cast<int32_t>(n), t);
    if (t[n - 1] != '\0') {
        std::memset(t, 0, n);
        delete[] t;
        return NCR_CODER_NO_MEMORY;
    }
    if (convert && n > 1) {
        const bool ok = yulct_convert_text(x, slot, false, t, std::strlen(t), &converted.s);
        std::memset(t, 0, n);
        delete[] t;
        if (!ok)
            return NCR_CODER_REPRESENTATION;
        t = new (std::nothrow) char[converted.s.size() + 1];
        if (!t)
            return NCR_CODER_NO_MEMORY;
        std::memcpy(t, converted.s.c_str(), converted.s.size() + 1);
    }
    text = t;
    return 0;
}

uint32_t yulct_code_value(ncr_coder *c, yulct_status_value &v, yulct_context *x)
{
    TRY(ncr_code_long(c, &v.tag));
    if (v.tag == 3)
        return ncr_code_i32(c, &v.number);
    if (decoding(c))
        v.number = 0;
    if (v.tag == 4 || v.tag == 5)
        return yulct_code_string(c, v.text, x, false);
    if (decoding(c))
        wipe_delete(v.text);
    return 0;
}

uint32_t yulct_code_date(ncr_coder *c, yulct_date &d)
{
    // The seven bytes move in one piece unless the peer's shorts need converting.
    const int mode = c->stream->mode;
    if (mode == NCR_ENCODE) {
        const uint16_t year = static_cast<uint16_t>(d.year);
        const uint8_t bytes[7] = {static_cast<uint8_t>(year), static_cast<uint8_t>(year >> 8), d.month, d.day, d.hour,
                                  d.minute, d.second};
        return ncr_stream_write(c->stream, bytes, sizeof bytes);
    }
    if (mode == NCR_DECODE && !(c->flags & 0x100010)) {
        uint8_t bytes[7];
        TRY(ncr_stream_read(c->stream, bytes, sizeof bytes));
        d.year = static_cast<int16_t>(bytes[0] | bytes[1] << 8);
        d.month = bytes[2];
        d.day = bytes[3];
        d.hour = bytes[4];
        d.minute = bytes[5];
        d.second = bytes[6];
        return 0;
    }
    TRY(ncr_code_i16(c, &d.year));
    TRY(ncr_code_byte(c, &d.month));
    TRY(ncr_code_byte(c, &d.day));
    TRY(ncr_code_byte(c, &d.hour));
    TRY(ncr_code_byte(c, &d.minute));
    return ncr_code_byte(c, &d.second);
}

uint32_t code_user(ncr_coder *c, yulct_context *x)
{
    return ncr_code_text_fixed(c, x->record.user, 63);
}

yulct_context *ctx(void *a) { return static_cast<yulct_context *>(a); }

uint16_t level(yulct_context *x) { return current_slot(x).level; }

// ---- per procedure -------------------------------------------------------------------------

uint32_t req_open(ncr_coder *c, void *a)
{
    yulct_request &r = ctx(a)->record;
    TRY(ncr_code_u16(c, &r.level));
    TRY(ncr_code_long(c, &r.peer_kind));
    TRY(ncr_code_u16(c, &r.charset));
    TRY(ncr_code_text_fixed(c, r.engine, 36));
    TRY(ncr_code_u32(c, &r.unique_length));
    if (r.unique_length > sizeof r.unique) {
        r.unique_length = 0;
        return NCR_CODER_TOO_LONG;
    }
    return ncr_code_bytes(c, r.unique, r.unique_length);
}

uint32_t rep_open(ncr_coder *c, void *a)
{
    yulct_request &r = ctx(a)->record;
    TRY(ncr_code_u16(c, &r.reply_level));
    TRY(ncr_code_u32(c, &r.unique_length));
    if (r.unique_length > sizeof r.unique) {
        r.unique_length = 0;
        return NCR_CODER_TOO_LONG;
    }
    return ncr_code_bytes(c, r.unique, r.unique_length);
}

uint32_t req_run(ncr_coder *c, void *a)
{
    TRY(yulct_code_string(c, ctx(a)->record.command_line, ctx(a), true));
    return code_user(c, ctx(a));
}

uint32_t rep_run_async(ncr_coder *c, void *a) { return ncr_code_i32(c, &ctx(a)->record.job); }

uint32_t rep_run_sync(ncr_coder *c, void *a)
{
    TRY(ncr_code_i32(c, &ctx(a)->record.command_job));
    return yulct_code_value(c, ctx(a)->record.result, ctx(a));
}

uint32_t rep_get_command(ncr_coder *c, void *a)
{
    yulct_request &r = ctx(a)->record;
    TRY(code_user(c, ctx(a)));
    TRY(yulct_code_string(c, r.engine_command, ctx(a), true));
    return ncr_code_i32(c, &r.command_job);
}

uint32_t req_run_status(ncr_coder *c, void *a)
{
    yulct_request &r = ctx(a)->record;
    TRY(yulct_code_value(c, r.status, ctx(a)));
    if (level(ctx(a)) >= 2)
        return ncr_code_u32(c, &r.engine_value);
    if (decoding(c))
        r.engine_value = 0;
    return 0;
}

uint32_t rep_cancel(ncr_coder *c, void *a) { return ncr_code_long(c, &ctx(a)->record.cancel); }

uint32_t rep_server_status(ncr_coder *c, void *a)
{
    yulct_request &r = ctx(a)->record;
    TRY(ncr_code_text_fixed(c, r.machine, 63));
    for (uint32_t &counter : r.counters)
        TRY(ncr_code_ulong(c, &counter));
    if (level(ctx(a)) >= 4) {
        TRY(ncr_code_ulong(c, &r.counter8));
        return yulct_code_date(c, r.server_date);
    }
    if (decoding(c)) {
        r.counter8 = 0;
        r.server_date = yulct_date{};
    }
    return 0;
}

uint32_t req_listing(ncr_coder *c, void *a)
{
    yulct_request &r = ctx(a)->record;
    TRY(ncr_code_u32(c, &r.listing_flags));
    TRY(ncr_code_ulong(c, &r.listing_limit));
    return code_user(c, ctx(a));
}

uint32_t code_entry(ncr_coder *c, yulct_queue_entry &e, uint32_t flags, yulct_context *x)
{
    TRY(ncr_code_i32(c, &e.job_id));
    if (flags & 0x20) TRY(ncr_code_long(c, &e.kind));
    if (flags & 0x40) TRY(yulct_code_string(c, e.text1, x, false));
    if (flags & 0x80) TRY(yulct_code_string(c, e.text2, x, false));
    if (flags & 0x100) TRY(ncr_code_long(c, &e.number1));
    if (flags & 0x200) TRY(ncr_code_long(c, &e.number2));
    if (flags & 0x400) TRY(yulct_code_string(c, e.text3, x, false));
    if (flags & 0x800) TRY(yulct_code_value(c, e.status, x));
    for (int t = 0; t < 5; ++t)
        if (flags & (0x1000u << t))
            TRY(yulct_code_date(c, e.times[t]));
    if (flags & 0x20000) {
        TRY(ncr_code_long(c, &e.number3));
        TRY(ncr_code_ulong(c, &e.unsigned_number));
    }
    if (flags & 0x40000) TRY(ncr_code_i32(c, &e.number4));
    return 0;
}

uint32_t rep_listing(ncr_coder *c, void *a)
{
    yulct_request &r = ctx(a)->record;
    TRY(ncr_code_u32(c, &r.listing_flags));
    TRY(ncr_code_ulong(c, &r.listing_count));
    // The listing buffer has room for 1000 entries: a longer listing is refused, not read.
    if (r.listing_count > YULCT_LISTING_MAX) {
        r.listing_count = 0;
        return NCR_CODER_TOO_LONG;
    }
    for (uint32_t i = 0; i < r.listing_count; ++i)
        TRY(code_entry(c, r.listing[i], r.listing_flags, ctx(a)));
    TRY(yulct_code_date(c, r.listing_date));
    if (level(ctx(a)) >= 5)
        TRY(ncr_code_ulong(c, &r.listing_sequence));
    else if (decoding(c))
        r.listing_sequence = 0;
    return ncr_code_long(c, &r.listing_state);
}

uint32_t req_job(ncr_coder *c, void *a)
{
    TRY(ncr_code_i32(c, &ctx(a)->record.job));
    return code_user(c, ctx(a));
}

uint32_t rep_job(ncr_coder *c, void *a)
{
    yulct_request &r = ctx(a)->record;
    TRY(ncr_code_long(c, &r.job_status));
    TRY(yulct_code_value(c, r.status, ctx(a)));
    TRY(yulct_code_string(c, r.output_file, ctx(a), false));
    int32_t flags = static_cast<int32_t>(r.output_flags);
    TRY(ncr_code_long(c, &flags));
    r.output_flags = static_cast<uint32_t>(flags);
    return 0;
}

uint32_t req_job_operation(ncr_coder *c, void *a)
{
    yulct_request &r = ctx(a)->record;
    TRY(ncr_code_i32(c, &r.job));
    TRY(ncr_code_long(c, &r.job_operation));
    if (r.job_operation == 1)
        TRY(yulct_code_string(c, r.new_schedule, ctx(a), false));
    else if (r.job_operation == 2)
        TRY(ncr_code_long(c, &r.new_position));
    return code_user(c, ctx(a));
}

uint32_t rep_result(ncr_coder *c, void *a) { return ncr_code_long(c, &ctx(a)->record.operation_result); }

uint32_t req_admin(ncr_coder *c, void *a)
{
    yulct_request &r = ctx(a)->record;
    TRY(ncr_code_long(c, &r.admin_operation));
    switch (r.admin_operation) {
    case 0:
    case 3:
        TRY(yulct_code_string(c, r.admin_user, ctx(a), true));
        return yulct_code_string(c, r.admin_password, ctx(a), true);
    case 1:
        for (uint32_t &n : r.engine_counts)
            TRY(ncr_code_ulong(c, &n));
        return 0;
    case 2: return ncr_code_long(c, &r.shutdown_mode);
    case 4: return ncr_code_ulong(c, &r.counters[6]);
    default: return 0;
    }
}

uint32_t code_chunk_data(ncr_coder *c, yulct_chunk &k)
{
    TRY(ncr_code_u32(c, &k.length));
    // A chunk longer than the record's 30720 bytes is refused before any byte is copied.
    if (k.length > YULCT_CHUNK) {
        k.length = 0;
        return NCR_CODER_TOO_LONG;
    }
    return ncr_code_bytes(c, k.data, k.length);
}

uint32_t req_put_first(ncr_coder *c, void *a)
{
    yulct_chunk &k = ctx(a)->record.chunk;
    TRY(ncr_code_text(c, &k.file_name, 4096));
    TRY(ncr_code_long(c, &k.more));
    TRY(ncr_code_long(c, &k.text_mode));
    TRY(ncr_code_long(c, &k.replace));
    return code_chunk_data(c, k);
}

uint32_t code_status(ncr_coder *c, void *a) { return ncr_code_u32(c, &ctx(a)->record.chunk.status); }

uint32_t req_put_next(ncr_coder *c, void *a)
{
    yulct_chunk &k = ctx(a)->record.chunk;
    TRY(ncr_code_u32(c, &k.status));
    if (k.status)
        return 0;
    TRY(ncr_code_long(c, &k.more));
    return code_chunk_data(c, k);
}

uint32_t req_get_first(ncr_coder *c, void *a)
{
    yulct_chunk &k = ctx(a)->record.chunk;
    TRY(ncr_code_text(c, &k.file_name, 4096));
    return ncr_code_long(c, &k.text_mode);
}

uint32_t rep_get_chunk(ncr_coder *c, void *a)
{
    yulct_chunk &k = ctx(a)->record.chunk;
    TRY(ncr_code_u32(c, &k.status));
    if (k.status)
        return 0;
    TRY(ncr_code_long(c, &k.more));
    return code_chunk_data(c, k);
}

uint32_t req_destination(ncr_coder *c, void *a)
{
    yulct_request &r = ctx(a)->record;
    TRY(ncr_code_long(c, &r.format_kind));
    TRY(ncr_code_long(c, &r.destination_type));
    TRY(yulct_code_string(c, r.destination_name, ctx(a), false));
    return yulct_code_string(c, r.cache_file, ctx(a), false);
}

uint32_t req_cache_file(ncr_coder *c, void *a)
{
    TRY(yulct_code_string(c, ctx(a)->record.cache_file, ctx(a), false));
    return ncr_code_u32(c, &ctx(a)->record.engine_value);
}

uint32_t req_next_output(ncr_coder *c, void *a)
{
    yulct_request &r = ctx(a)->record;
    TRY(ncr_code_i32(c, &r.job));
    TRY(code_user(c, ctx(a)));
    return ncr_code_ulong(c, &r.file_sequence);
}

uint32_t rep_next_output(ncr_coder *c, void *a)
{
    yulct_request &r = ctx(a)->record;
    TRY(yulct_code_string(c, r.output_file, ctx(a), false));
    int32_t flags = static_cast<int32_t>(r.output_flags);
    TRY(ncr_code_long(c, &flags));
    r.output_flags = static_cast<uint32_t>(flags);
    return 0;
}

} // namespace

const ncr_coder_fn yulct_request_coders[19] = {
    nullptr,         req_open,    nullptr,           req_run,       req_run,       nullptr,         req_run_status,
    nullptr,         req_listing, req_job,           req_job_operation, req_admin, req_put_first, req_put_next,
    req_get_first,   code_status, req_destination,   req_cache_file, req_next_output,
};
const ncr_coder_fn yulct_reply_coders[19] = {
    nullptr,       rep_open,      nullptr,       rep_run_async, rep_run_sync, rep_get_command, rep_cancel,
    rep_server_status, rep_listing, rep_job,     rep_result,    rep_result,   code_status,     code_status,
    rep_get_chunk, rep_get_chunk, rep_cancel,    rep_cancel,    rep_next_output,
};

void yulct_set_text(char *&field, const char *value)
{
    wipe_delete(field);
    if (value) {
        const size_t n = std::strlen(value);
        field = new char[n + 1];
        std::memcpy(field, value, n + 1);
    }
}

void yulct_free_record(yulct_request &r)
{
    for (char **t : {&r.command_line, &r.status.text, &r.engine_command, &r.result.text, &r.output_file,
                     &r.new_schedule, &r.admin_user, &r.admin_password, &r.destination_name, &r.cache_file,
                     &r.chunk.file_name})
        wipe_delete(*t);
    for (yulct_queue_entry &e : r.listing)
        for (char **t : {&e.text1, &e.text2, &e.text3, &e.status.text})
            wipe_delete(*t);
}
