// STPROC: Quarro code sends a statement to the session's connection, binds values to its
// placeholders by position, runs it once or in batches of rows and reads the values of its
// placeholders back. Each distinct text keeps its cursor per connection, so a statement run in
// a loop is parsed once; its bind slots are made at its first execution and reused after.
//
// Entry points: dedstregistericds, dedstsnotify, dedstcclose, sdeodstbind, dep_stproc_free and the interface
// functions dedst1init .. dedst25arrdbi of the package's table.
#include "model_internal.h"

#include "db.h"
#include "numdate.h"

#include <cstring>
#include <list>
#include <string>
#include <vector>

namespace {

enum : int32_t { NOT_LOGGED_ON = 3114, STPROC_FAILURE = 600, VALUE_ERROR = 6502 };
constexpr uint32_t kTooManyBinds = 0x19072981u;
constexpr size_t kMaxSlots = 256;
// External datatype codes of the call interface.
enum : int { VARCHAR = 9, VARNUM = 6, DATE = 12 };
enum kind { TEXT, NUMBER, DAY, TRUTH };

struct bind_slot {
    std::vector<uint8_t> buffer;
    uint32_t element_length = 0;
    uint32_t elements = 0;          // 0 for a scalar bind
    std::vector<int16_t> indicators;
};

struct statement {
    std::string text;
    int cursor = -1;
    uint32_t keys[2] = {};
    bool executed = false;
    uint16_t bind_position = 0;
    std::vector<bind_slot> slots;
    uint32_t last_use = 0;
    uint32_t row_in_batch = 1;
    uint32_t rows_done = 0;
    int batch_count = 0;            // the rows of the batch an array bind hands over
};

struct call_state {
    std::list<statement> statements;  // newest first
    statement *current = nullptr;
    uint32_t use_counter = 0;
    uint32_t array_size = 0;
    uint32_t total_records = 0;
};

struct call_site {
    void *call;
    uint32_t arguments;
    ca_context *c;
    dep_session *session;
    dep_session_context *cx;
};

call_site site_of(void *call, uint32_t arguments)
{
    depcr_request r{};
    r.mask = 0x1 | 0x2;
    depcrget(call, &r);
    return {call, arguments, r.context, r.session, r.session ? dep_cx(r.session) : nullptr};
}

upi_logon_area *login_of(dep_session_context *cx) { return static_cast<upi_logon_area *>(cx->connection); }

// The session's call state; made by INIT and the batch settings, which may come first.
call_state *state_of(const call_site &s, bool make)
{
    if (!s.cx)
        return nullptr;
    if (!s.cx->stproc_state && make)
        s.cx->stproc_state = new call_state;
    return static_cast<call_state *>(s.cx->stproc_state);
}

// Keys are compared whole: two connections whose second keys share their low half are still
// two connections, and a cursor of one must never serve the other.
bool same_keys(const uint32_t a[2], const uint32_t b[2]) { return a[0] == b[0] && a[1] == b[1]; }

void close_cursor(dep_session_context *cx, statement &st)
{
    if (st.cursor >= 0 && login_of(cx))
        upicls(login_of(cx), st.cursor);
    st.cursor = -1;
}

void raise(const call_site &s, int32_t exception) { depcrraise(s.call, exception); }

// The connection's message on the error stack, and its code raised.
void raise_database(const call_site &s, int code)
{
    if (upi_logon_area *lda = login_of(s.cx))
        depupierpush(s.c, lda);
    raise(s, code);
}

bool in_batch_tail(const call_state *cs, const statement *st) { return cs->array_size && st->row_in_batch > 1; }

// One argument read into a slot's element: its bytes in the call interface's form and
// whether it is null. `room` is the element length the value needs.
struct argument_value {
    std::vector<uint8_t> bytes;
    bool null = true;
    uint32_t room = 0;
};

bool read_argument(const call_site &s, kind type, int mode, bool array, argument_value *v)
{
    const int32_t arg_type = type == TEXT ? DEP_ARG_CHAR
                             : type == NUMBER ? DEP_ARG_NUMBER
                             : type == DAY ? DEP_ARG_DATE
                                           : DEP_ARG_BOOLEAN;
    const depcr_param params[1] = {{arg_type, mode}};
    dep_argword w[3] = {};
    if (depcrload(s.call, s.arguments, params, 1, w, 3) != 0)
        return false;
    switch (type) {
    case TEXT: {
        depch_request r{};
        if (mode == DEP_MODE_IN && !array) {
            r.mask = 0x1 | 0x2;
            if (depchget(s.c, w, 0, mode, &r) != 0)
                return false;
            v->null = r.null_flag != 0;
            const uint32_t n = v->null ? 0 : r.length;
            v->room = n + 3;
            v->bytes.assign(v->room, 0);
            v->bytes[0] = static_cast<uint8_t>(n & 0xFF);
            v->bytes[1] = static_cast<uint8_t>(n >> 8);
            if (n)
                std::memcpy(v->bytes.data() + 2, r.text, n);
            dep_free(s.c, r.text);
            return true;
        }
        r.mask = 0x1 | 0x8;
        if (depchget(s.c, w, 0, mode, &r) != 0)
            return false;
        v->room = r.maximum + 3;
        v->bytes.assign(v->room, 0);
        v->null = mode == DEP_MODE_OUT || r.null_flag != 0;
        if (!v->null) {
            depch_request t{};
            t.mask = 0x2;
            if (depchget(s.c, w, 0, mode, &t) != 0)
                return false;
            const uint32_t n = t.length < r.maximum ? t.length : r.maximum;
            v->bytes[0] = static_cast<uint8_t>(n & 0xFF);
            v->bytes[1] = static_cast<uint8_t>(n >> 8);
            std::memcpy(v->bytes.data() + 2, t.text, n);
            dep_free(s.c, t.text);
        }
        return true;
    }
    case NUMBER: {
        v->room = numdate::EVN_VALUE_SIZE;
        v->bytes.assign(v->room, 0);
        if (mode == DEP_MODE_OUT)
            return true;
        depnu_request r{};
        r.mask = 0x1 | 0x2 | 0x4;
        r.value = v->bytes.data();
        r.length = numdate::EVN_VALUE_SIZE - 1;
        if (depnuget(s.c, w, 0, mode, &r) != 0)
            return false;
        v->null = r.null_flag != 0;
        return true;
    }
    case DAY: {
        v->room = numdate::EVD_DATE_SIZE;
        v->bytes.assign(8, 0);
        if (mode == DEP_MODE_OUT)
            return true;
        depda_request r{};
        r.mask = 0x1 | 0x2 | 0x4;
        r.date = v->bytes.data();
        if (depdaget(s.c, w, 0, mode, &r) != 0)
            return false;
        v->null = r.null_flag != 0;
        v->bytes.resize(numdate::EVD_DATE_SIZE);
        return true;
    }
    case TRUTH: {
        v->room = numdate::EVN_VALUE_SIZE;
        v->bytes.assign(v->room, 0);
        if (mode == DEP_MODE_OUT)
            return true;
        depbi_request r{};
        r.mask = 0x1 | 0x2;
        if (depboget(s.c, w, 0, mode, &r) != 0)
            return false;
        v->null = r.null_flag != 0;
        numdate::evn_from_int64(r.value ? 1 : 0, v->bytes.data());
        return true;
    }
    }
    return false;
}

int datatype(kind type) { return type == TEXT ? VARCHAR : type == DAY ? DATE : VARNUM; }

// Before the first execution the slots are made one by one; after it the slot at the bind's
// position is reused, its buffer grown when the value needs more room.
bind_slot *slot_for(const call_site &s, statement *st, uint32_t room, uint32_t elements)
{
    if (!st->executed && st->bind_position == st->slots.size()) {
        if (st->slots.size() >= kMaxSlots) {
            caxer0push(s.c, kTooManyBinds);
            return nullptr;
        }
        st->slots.emplace_back();
    }
    if (st->bind_position >= st->slots.size())
        return nullptr;
    bind_slot &slot = st->slots[st->bind_position];
    const uint32_t count = elements ? elements : 1;
    if (slot.element_length < room || slot.elements != elements || slot.buffer.size() < size_t{room} * count) {
        slot.element_length = room > slot.element_length ? room : slot.element_length;
        slot.elements = elements;
        slot.buffer.resize(size_t{slot.element_length} * count);
        slot.indicators.resize(count, -1);
    }
    return &slot;
}

// A failed bind of a statement never executed takes its slots with it.
void bind_failed(const call_site &s, statement *st, int code)
{
    if (!st->executed)
        st->slots.clear();
    if (code)
        raise_database(s, code);
    else
        raise(s, STPROC_FAILURE);
}

void scalar_bind(void *call, uint32_t arguments, kind type, int mode)
{
    const call_site s = site_of(call, arguments);
    call_state *cs = state_of(s, false);
    statement *st = cs ? cs->current : nullptr;
    if (!st) {
        raise(s, STPROC_FAILURE);
        return;
    }
    if (in_batch_tail(cs, st))
        return;
    argument_value v;
    if (!read_argument(s, type, mode, false, &v)) {
        bind_failed(s, st, 0);
        return;
    }
    bind_slot *slot = slot_for(s, st, v.room, 0);
    if (!slot) {
        bind_failed(s, st, 0);
        return;
    }
    slot->indicators[0] = v.null ? -1 : 0;
    std::memset(slot->buffer.data(), 0, slot->buffer.size());
    std::memcpy(slot->buffer.data(), v.bytes.data(), v.bytes.size() < slot->buffer.size() ? v.bytes.size() : slot->buffer.size());
    const int position = st->bind_position + 1;
    const int code = sdeodstbind(s.session, st->cursor, position, slot->buffer.data(),
                                 static_cast<int32_t>(slot->element_length), datatype(type), slot->indicators.data(), mode)
                         ? 0
                         : upibnd(login_of(s.cx), st->cursor, position, slot->buffer.data(),
                                  static_cast<int>(slot->element_length), datatype(type), slot->indicators.data());
    if (code != 0) {
        bind_failed(s, st, code);
        return;
    }
    ++st->bind_position;
}

void array_bind(void *call, uint32_t arguments, kind type)
{
    const call_site s = site_of(call, arguments);
    call_state *cs = state_of(s, false);
    statement *st = cs ? cs->current : nullptr;
    // Without a batch size there is no array to fill: the value would be lost.
    if (!st || cs->array_size == 0) {
        raise(s, STPROC_FAILURE);
        return;
    }
    argument_value v;
    if (!read_argument(s, type, type == TEXT ? DEP_MODE_IN_OUT : DEP_MODE_IN, true, &v)) {
        bind_failed(s, st, 0);
        return;
    }
    // The batch's slot is made on its first row; later rows write their element into it.
    const bool first_row = st->row_in_batch == 1;
    bind_slot *slot = first_row ? slot_for(s, st, v.room, cs->array_size)
                                : st->bind_position < st->slots.size() ? &st->slots[st->bind_position] : nullptr;
    if (!slot || slot->elements != cs->array_size || slot->element_length < v.room) {
        bind_failed(s, st, 0);
        return;
    }
    const uint32_t row = st->row_in_batch - 1;
    uint8_t *element = slot->buffer.data() + size_t{row} * slot->element_length;
    std::memset(element, 0, slot->element_length);
    std::memcpy(element, v.bytes.data(), v.bytes.size() < slot->element_length ? v.bytes.size() : slot->element_length);
    slot->indicators[row] = v.null ? -1 : 0;
    const bool executes = st->row_in_batch == cs->array_size || st->rows_done + 1 == cs->total_records;
    if (executes) {
        st->batch_count = static_cast<int>(st->row_in_batch);
        const int code = upibna(login_of(s.cx), st->cursor, st->bind_position + 1, slot->buffer.data(),
                                static_cast<int>(slot->element_length), datatype(type), slot->indicators.data(),
                                static_cast<int>(cs->array_size), &st->batch_count);
        if (code != 0) {
            bind_failed(s, st, code);
            return;
        }
    }
    ++st->bind_position;
}

void retrieve(void *call, uint32_t arguments, kind type)
{
    const call_site s = site_of(call, arguments);
    call_state *cs = state_of(s, false);
    statement *st = cs ? cs->current : nullptr;
    if (!st) {
        raise(s, STPROC_FAILURE);
        return;
    }
    if (in_batch_tail(cs, st))
        return;
    const int32_t value_type = type == TEXT ? DEP_ARG_CHAR
                               : type == NUMBER ? DEP_ARG_NUMBER
                               : type == DAY ? DEP_ARG_DATE
                                             : DEP_ARG_BOOLEAN;
    const depcr_param params[2] = {{DEP_ARG_BINARY_INTEGER, DEP_MODE_IN}, {value_type, DEP_MODE_OUT}};
    dep_argword w[6] = {};
    depbi_request p{};
    p.mask = 0x1 | 0x2;
    if (depcrload(call, s.arguments, params, 2, w, 6) != 0 || depbiget(s.c, w, 0, DEP_MODE_IN, &p) != 0) {
        raise(s, STPROC_FAILURE);
        return;
    }
    // A position the statement has no slot for reads nothing that was bound.
    if (p.null_flag || p.value < 1 || static_cast<size_t>(p.value) > st->slots.size()) {
        raise(s, VALUE_ERROR);
        return;
    }
    const bind_slot &slot = st->slots[static_cast<size_t>(p.value) - 1];
    const int16_t indicator = slot.indicators.empty() ? -1 : slot.indicators[0];
    if (indicator == 1) {
        raise(s, VALUE_ERROR);
        return;
    }
    if (indicator != 0 && indicator != -1)
        return;
    const bool null = indicator == -1;
    const uint8_t *bytes = slot.buffer.data();
    switch (type) {
    case TEXT: {
        uint32_t n = bytes[0] | uint32_t{bytes[1]} << 8;
        if (slot.element_length >= 3 && n > slot.element_length - 3)
            n = slot.element_length - 3;
        depch_request r{};
        r.mask = 0x1 | 0x2 | 0x4 | 0x20;
        r.null_flag = null;
        r.text = const_cast<char *>(reinterpret_cast<const char *>(bytes + 2));
        r.length = null ? 0 : n;
        r.frame = call;
        depchset(s.c, w, 2, DEP_MODE_OUT, &r);
        break;
    }
    case NUMBER: {
        depnu_request r{};
        r.mask = 0x1 | 0x2 | 0x40;
        r.null_flag = null;
        r.value = const_cast<uint8_t *>(bytes);
        r.frame = call;
        depnuset(s.c, w, 2, DEP_MODE_OUT, &r);
        break;
    }
    case DAY: {
        uint8_t date[8] = {};
        std::memcpy(date, bytes, numdate::EVD_DATE_SIZE);
        depda_request r{};
        r.mask = 0x2;
        r.date = null ? nullptr : date;
        depdaset(s.c, w, 2, DEP_MODE_OUT, &r);
        depcrstore(call, s.arguments, params, 2, w);
        break;
    }
    case TRUTH: {
        depbi_request r{};
        r.mask = 0x1 | 0x2;
        r.null_flag = null;
        // FALSE is the number zero: length 1, exponent byte 0x80.
        r.value = !(bytes[0] == 1 && bytes[1] == 0x80);
        depboset(s.c, w, 2, DEP_MODE_OUT, &r);
        depcrstore(call, s.arguments, params, 2, w);
        break;
    }
    }
}

uint32_t number_setting(const call_site &s, bool *ok)
{
    const depcr_param params[1] = {{DEP_ARG_NUMBER, DEP_MODE_IN}};
    dep_argword w[1] = {};
    uint8_t value[numdate::EVN_VALUE_SIZE] = {};
    depnu_request r{};
    r.mask = 0x1 | 0x2 | 0x4;
    r.value = value;
    r.length = sizeof value - 1;
    *ok = depcrload(s.call, s.arguments, params, 1, w, 1) == 0 && depnuget(s.c, w, 0, DEP_MODE_IN, &r) == 0;
    if (!*ok || r.null_flag)
        return 0;
    int status = 0;
    const int32_t n = numdate::evnnb4(value, &status);
    *ok = status == 0 && n >= 0;
    return *ok ? static_cast<uint32_t>(n) : 0;
}

void forget(dep_session_context *cx, call_state *cs, std::list<statement>::iterator it)
{
    if (cs->current == &*it)
        cs->current = nullptr;
    close_cursor(cx, *it);
    cs->statements.erase(it);
}

} // namespace

void dedst1init(void *call, uint32_t arguments)
{
    const call_site s = site_of(call, arguments);
    upi_logon_area *lda = s.cx ? login_of(s.cx) : nullptr;
    if (!lda || !(upilgn(lda) & 0xFF)) {
        raise(s, NOT_LOGGED_ON);
        return;
    }
    const depcr_param params[1] = {{DEP_ARG_CHAR, DEP_MODE_IN}};
    dep_argword w[1] = {};
    std::string text;
    if (depcrload(call, arguments, params, 1, w, 1) != 0 || !dep_text_argument(s.c, w, 0, &text) || text.empty()) {
        raise(s, STPROC_FAILURE);
        return;
    }
    call_state *cs = state_of(s, true);
    const uint32_t *keys = s.cx->stproc_keys;
    statement *st = nullptr;
    for (statement &e : cs->statements)
        if (same_keys(e.keys, keys) && e.text == text) {
            st = &e;
            break;
        }
    const bool made = !st;
    if (made) {
        cs->statements.emplace_front();
        st = &cs->statements.front();
        st->text = text;
    }
    if (st->cursor < 0) {
        int cursor = 0;
        int code = upiopn(lda, &cursor, -1);
        if (code == 0) {
            st->cursor = cursor;
            st->keys[0] = keys[0];
            st->keys[1] = keys[1];
            code = upiosq(lda, cursor, st->text.c_str(), static_cast<int>(st->text.size()));
        }
        if (code != 0) {
            if (made)
                forget(s.cx, cs, cs->statements.begin());
            else
                close_cursor(s.cx, *st);
            raise_database(s, code);
            return;
        }
    }
    st->bind_position = 0;
    st->last_use = ++cs->use_counter;
    cs->current = st;
}

void dedst2execute(void *call, uint32_t arguments)
{
    const call_site s = site_of(call, arguments);
    call_state *cs = state_of(s, false);
    statement *st = cs ? cs->current : nullptr;
    auto hook = s.cx ? reinterpret_cast<int32_t (*)(ca_context *, dep_session *, uintptr_t, void *, uintptr_t)>(
                           s.cx->callbacks.entries[9])
                     : nullptr;
    if (!st || !hook) {
        raise(s, STPROC_FAILURE);
        return;
    }
    st->executed = true;
    if (cs->array_size && st->row_in_batch != cs->array_size && st->rows_done + 1 != cs->total_records) {
        ++st->row_in_batch;
        ++st->rows_done;
        return;
    }
    const uintptr_t rows = cs->array_size ? st->row_in_batch : 1;
    const int32_t code = hook(s.c, s.cx->handle, s.cx->host_data, &st->cursor, rows);
    if (code != 0) {
        raise_database(s, code);
        return;
    }
    st->row_in_batch = 1;
    ++st->rows_done;
}

void dedst3cbi(void *call, uint32_t arguments) { scalar_bind(call, arguments, TEXT, DEP_MODE_IN); }
void dedst4cbo(void *call, uint32_t arguments) { scalar_bind(call, arguments, TEXT, DEP_MODE_OUT); }
void dedst5cbio(void *call, uint32_t arguments) { scalar_bind(call, arguments, TEXT, DEP_MODE_IN_OUT); }
void dedst6cr(void *call, uint32_t arguments) { retrieve(call, arguments, TEXT); }
void dedst7nbi(void *call, uint32_t arguments) { scalar_bind(call, arguments, NUMBER, DEP_MODE_IN); }
void dedst8nbo(void *call, uint32_t arguments) { scalar_bind(call, arguments, NUMBER, DEP_MODE_OUT); }
void dedst9nbio(void *call, uint32_t arguments) { scalar_bind(call, arguments, NUMBER, DEP_MODE_IN_OUT); }
void dedst10nr(void *call, uint32_t arguments) { retrieve(call, arguments, NUMBER); }
void dedst11dbi(void *call, uint32_t arguments) { scalar_bind(call, arguments, DAY, DEP_MODE_IN); }
void dedst12dbo(void *call, uint32_t arguments) { scalar_bind(call, arguments, DAY, DEP_MODE_OUT); }
void dedst13dbio(void *call, uint32_t arguments) { scalar_bind(call, arguments, DAY, DEP_MODE_IN_OUT); }
void dedst14dr(void *call, uint32_t arguments) { retrieve(call, arguments, DAY); }
void dedst15bbi(void *call, uint32_t arguments) { scalar_bind(call, arguments, TRUTH, DEP_MODE_IN); }
void dedst16bbo(void *call, uint32_t arguments) { scalar_bind(call, arguments, TRUTH, DEP_MODE_OUT); }
void dedst17bbio(void *call, uint32_t arguments) { scalar_bind(call, arguments, TRUTH, DEP_MODE_IN_OUT); }
void dedst18br(void *call, uint32_t arguments) { retrieve(call, arguments, TRUTH); }

void dedst20reset(void *call, uint32_t arguments)
{
    const call_site s = site_of(call, arguments);
    call_state *cs = state_of(s, true);
    if (!cs) {
        raise(s, STPROC_FAILURE);
        return;
    }
    for (statement &st : cs->statements) {
        st.row_in_batch = 1;
        st.rows_done = 0;
    }
}

void dedst21arrsize(void *call, uint32_t arguments)
{
    const call_site s = site_of(call, arguments);
    call_state *cs = state_of(s, true);
    bool ok = false;
    const uint32_t n = cs ? number_setting(s, &ok) : 0;
    if (!ok) {
        raise(s, STPROC_FAILURE);
        return;
    }
    cs->array_size = n;
}

void dedst22totrows(void *call, uint32_t arguments)
{
    const call_site s = site_of(call, arguments);
    call_state *cs = state_of(s, true);
    bool ok = false;
    const uint32_t n = cs ? number_setting(s, &ok) : 0;
    if (!ok) {
        raise(s, STPROC_FAILURE);
        return;
    }
    cs->total_records = n;
}

void dedst23arrcbi(void *call, uint32_t arguments) { array_bind(call, arguments, TEXT); }
void dedst24arrnbi(void *call, uint32_t arguments) { array_bind(call, arguments, NUMBER); }
void dedst25arrdbi(void *call, uint32_t arguments) { array_bind(call, arguments, DAY); }

namespace {

const depcd_row stproc_table[24] = {
    {dedst1init, 0},  {dedst2execute, 0}, {dedst3cbi, 0},   {dedst4cbo, 0},      {dedst5cbio, 0},  {dedst6cr, 0},
    {dedst7nbi, 0},   {dedst8nbo, 0},     {dedst9nbio, 0},  {dedst10nr, 0},      {dedst11dbi, 0},  {dedst12dbo, 0},
    {dedst13dbio, 0}, {dedst14dr, 0},     {dedst15bbi, 0},  {dedst16bbo, 0},     {dedst17bbio, 0}, {dedst18br, 0},
    {dedst20reset, 0}, {dedst21arrsize, 0}, {dedst22totrows, 0}, {dedst23arrcbi, 0}, {dedst24arrnbi, 0},
    {dedst25arrdbi, 0},
};

} // namespace

int32_t sdeodstbind(dep_session *session, int32_t cursor, int32_t position, const void *buffer, int32_t length,
                    int32_t type, const int16_t *indicator, int32_t mode)
{
    dep_session_context *cx = session ? dep_cx(session) : nullptr;
    if (!cx || !cx->odbc || !cx->connection)
        return 0;
    const int direction = mode == DEP_MODE_IN ? 1 : mode == DEP_MODE_OUT ? 4 : mode == DEP_MODE_IN_OUT ? 2 : 0;
    return upi_odbc_bind(login_of(cx), cursor, position, buffer, length, type, indicator, direction) == 0 ? 1 : 0;
}

int32_t dedstregistericds(dep_session *session)
{
    return dep_register_package(session, DEP_PACKAGE_STPROC, 16, stproc_table, 24);
}

int32_t dedstsnotify(ca_context *, dep_session *session, const uint32_t *keys, int32_t kind)
{
    dep_session_context *cx = dep_cx(session);
    if (!cx)
        return 0;
    if (kind == 0 && keys) {
        cx->stproc_keys[0] = keys[0];
        cx->stproc_keys[1] = keys[1];
        return 0;
    }
    auto *cs = static_cast<call_state *>(cx->stproc_state);
    if (!cs || (kind != 1 && kind != 2) || (kind == 1 && !keys))
        return 0;
    for (auto it = cs->statements.begin(); it != cs->statements.end();) {
        auto next = std::next(it);
        if (kind == 2 || same_keys(it->keys, keys))
            forget(cx, cs, it);
        it = next;
    }
    if (kind == 2) {
        delete cs;
        cx->stproc_state = nullptr;
    }
    return 0;
}

int32_t dedstcclose(ca_context *c, dep_session *session, int32_t *closed)
{
    *closed = 0;
    dep_session_context *cx = dep_cx(session);
    auto *cs = cx ? static_cast<call_state *>(cx->stproc_state) : nullptr;
    if (!cs)
        return 0;
    statement *oldest = nullptr;
    for (statement &st : cs->statements)
        if (st.cursor >= 0 && same_keys(st.keys, cx->stproc_keys) && (!oldest || st.last_use < oldest->last_use))
            oldest = &st;
    if (!oldest)
        return 0;
    upi_logon_area *lda = login_of(cx);
    if (!lda || upicls(lda, oldest->cursor) != 0) {
        if (lda)
            depupierpush(c, lda);
        return caxercode(c);
    }
    oldest->cursor = -1;
    *closed = 1;
    return 0;
}

void dep_stproc_free(dep_session_context *cx)
{
    if (cx->stproc_state)
        dedstsnotify(cx->context, cx->handle, nullptr, 2);
}
