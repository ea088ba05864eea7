// Entries 49 to 58: reading and writing the host's bind variables by number, and the
// dynamic cursors of statements built at run time (PLZOPN, PLZOSQ, PLZEXE, PLZCLS). The
// host does the work through the system operations table; these handlers move values
// between the argument cells and the host's calls and translate its type codes.
#include "builtin_handlers.h"

#include "cursor_cache.h"
#include "numdate.h"

#include <cstring>
#include <string>

namespace qro_builtins {

namespace {

constexpr int32_t kValueError = 6502;

enum : int32_t {
    CHECK_READ_NO_NUMBER = 54501, CHECK_TYPE_MISMATCH = 54502, CHECK_READ_TYPE = 54505,
    CHECK_WRITE_NO_NUMBER = 54506, CHECK_WRITE_TYPE = 54507, CHECK_NO_ROOM_FOR_ZERO = 54508,
};

// The kind of value a host type code holds: 1 character, 2 number, 12 date.
int32_t kind_of(int32_t code)
{
    if (code == 5 || code == 9)
        return 1;
    if (code == 3 || code == 6)
        return 2;
    return code;
}

struct description {
    int32_t code = 0;
    int32_t maximum = 0;
};

// Asks the host for a variable's type code and maximum length, and checks the kind.
description describe(execution_record *er, int32_t number, int32_t kind)
{
    runtime_session *s = qro_session_of(er);
    const system_operations_table *ops = s->globals->ops;
    description d;
    if (s->interface_version >= 10021 && ops->extended_describe_variable) {
        int32_t flag = 0, further = 0;
        ops->extended_describe_variable(s, s->host, number, &d.code, &d.maximum, &flag, &further);
    } else if (ops->describe_variable) {
        ops->describe_variable(s, s->host, number, &d.code, &d.maximum);
    } else {
        pppjmp(s, CHECK_TYPE_MISMATCH);  // a host that cannot describe has no such variable
    }
    if (kind_of(d.code) != kind)
        pppjmp(s, CHECK_TYPE_MISMATCH);
    return d;
}

int32_t bind_number(const cells &a, int32_t check)
{
    integer n = a.integer_at(0);
    if (!n)
        pppjmp(qro_session_of(a.record()), check);
    return *n;
}

void read_variable(execution_record *er, qro_cell *p, int32_t kind)
{
    cells a(er, p);
    runtime_session *s = qro_session_of(er);
    int32_t number = bind_number(a, CHECK_READ_NO_NUMBER);
    description d = describe(er, number, kind);
    void *value = nullptr;
    int32_t length = 0;
    int16_t *indicator = nullptr;
    s->globals->ops->read_variable(s, s->host, number, &value, &length, &indicator);
    bool null = indicator && *indicator != 0;
    if ((length != 0 && !value && !null) || (!null && length > d.maximum) || length < 0) {
        qro_set_pending(er, kValueError);
        return;
    }
    auto *bytes = static_cast<const uint8_t *>(value);
    int32_t status = 0;
    switch (d.code) {
    case 1:
    case 5: {
        // The room for the longest value first, then the value itself.
        char_slot *slot = a.char_result(2);
        status = evcstu(er, 0, static_cast<uint16_t>(d.maximum), nullptr, slot);
        if (status == 0) {
            int32_t n = null ? 0 : d.code == 1 ? length : static_cast<int32_t>(strnlen(static_cast<const char *>(value), static_cast<size_t>(length)));
            status = evcstu(er, null, static_cast<uint16_t>(n), bytes, slot);
        }
        break;
    }
    case 9:
        status = evcsty(er, null ? nullptr : bytes, a.char_result(2), null);
        break;
    case 2:
    case 3:
    case 6: {
        if (null) {
            store_number(a, 2, nullptr);
            return;
        }
        uint8_t number_value[numdate::EVN_VALUE_SIZE];
        if (d.code == 3) {
            int32_t v;
            std::memcpy(&v, bytes, sizeof v);
            numdate::evn_from_int64(v, number_value);
        } else if (d.code == 2) {
            if (length > 21) {
                status = kValueError;
                break;
            }
            number_value[0] = static_cast<uint8_t>(length);
            std::memcpy(number_value + 1, bytes, static_cast<size_t>(length));
        } else {
            if (bytes[0] > 21) {
                status = kValueError;
                break;
            }
            std::memcpy(number_value, bytes, static_cast<size_t>(bytes[0]) + 1);
        }
        store_number(a, 2, number_value);
        return;
    }
    case 12:
        a.set_date(2, null ? nullptr : bytes);
        return;
    default:
        pppjmp(s, CHECK_READ_TYPE);
    }
    if (status)
        qro_set_pending(er, status);
}

void write_variable(execution_record *er, qro_cell *p, int32_t kind)
{
    cells a(er, p);
    runtime_session *s = qro_session_of(er);
    int32_t number = bind_number(a, CHECK_WRITE_NO_NUMBER);
    description d = describe(er, number, kind);
    const system_operations_table *ops = s->globals->ops;
    auto set = [&](const void *value, int32_t length, int16_t *indicator) {
        if (ops->checked_write_variable) {
            if (ops->checked_write_variable(s, s->host, number, value, length, indicator))
                qro_set_pending(er, kValueError);
        } else {
            ops->write_variable(s, s->host, number, value, length, indicator);
        }
    };
    // Character and number values: the cell points to the storage, or the storage follows.
    auto storage = [&]() -> const uint8_t * {
        return p[2] ? reinterpret_cast<const uint8_t *>(p[2]) : reinterpret_cast<const uint8_t *>(p + 3);
    };
    int16_t indicator = -1;
    bool null;
    if (kind == 1) {
        auto *c = reinterpret_cast<const char_storage *>(storage());
        null = c->indicator != 0 || c->length == 0;
    } else if (kind == 2) {
        null = reinterpret_cast<const numdate::evn_storage *>(storage())->indicator != 0;
    } else {
        null = a.is_null_cell(2);
    }
    if (null) {
        set(nullptr, 0, &indicator);
        return;
    }
    indicator = 0;
    const void *value = nullptr;
    int32_t length = 0;
    std::string terminated;
    int32_t integer_value = 0;
    switch (d.code) {
    case 1:
    case 9:
    case 5: {
        auto *c = reinterpret_cast<const char_storage *>(storage());
        value = c->text;
        length = c->length;
        if (d.code == 5) {
            if (length == d.maximum)
                pppjmp(s, CHECK_NO_ROOM_FOR_ZERO);
            // The zero byte goes after a copy: the value's own storage may have no room.
            terminated.assign(reinterpret_cast<const char *>(c->text), static_cast<size_t>(length));
            terminated.push_back('\0');
            value = terminated.data();
        }
        break;
    }
    case 2:
    case 6: {
        const uint8_t *v = reinterpret_cast<const numdate::evn_storage *>(storage())->value;
        value = d.code == 2 ? v + 1 : v;
        length = d.code == 2 ? v[0] : v[0] + 1;
        break;
    }
    case 3: {
        int status = 0;
        integer_value = numdate::evnnb4(reinterpret_cast<const numdate::evn_storage *>(storage())->value, &status);
        if (status)
            qro_set_pending(er, status);
        value = &integer_value;
        length = 4;
        break;
    }
    case 12:
        value = a.date(2);
        length = numdate::EVD_DATE_SIZE;
        break;
    default:
        pppjmp(s, CHECK_WRITE_TYPE);
    }
    if (length > d.maximum) {
        qro_set_pending(er, kValueError);
        // A text still goes over, cut to what the host holds, its full length as the
        // indicator; other values do not.
        if (kind != 1)
            return;
        indicator = static_cast<int16_t>(length > 32767 ? 32767 : length);
        length = d.maximum;
    }
    set(value, length, &indicator);
}

void read_text(execution_record *er, qro_cell *p) { read_variable(er, p, 1); }
void read_number(execution_record *er, qro_cell *p) { read_variable(er, p, 2); }
void read_date(execution_record *er, qro_cell *p) { read_variable(er, p, 12); }
void write_text(execution_record *er, qro_cell *p) { write_variable(er, p, 1); }
void write_number(execution_record *er, qro_cell *p) { write_variable(er, p, 2); }
void write_date(execution_record *er, qro_cell *p) { write_variable(er, p, 12); }

uint32_t connection_of(runtime_session *s) { return s->globals->ops->current_connection(s, s->host); }

void plzopn_handler(execution_record *er, qro_cell *p)
{
    cells a(er, p);
    runtime_session *s = qro_session_of(er);
    const system_operations_table *ops = s->globals->ops;
    uint32_t cursor = 0;
    int32_t status = ops->open_cursor(s, s->host, connection_of(s), &cursor);
    if (status == CUH_NO_CURSOR_LEFT && qro_close_cached_cursor(er))
        status = ops->open_cursor(s, s->host, connection_of(s), &cursor);
    if (status == 0) {
        a.set_integer(0, static_cast<int32_t>(cursor));
        a.set_integer(2, std::nullopt);
    } else {
        a.set_integer(0, std::nullopt);
        a.set_integer(2, status);
    }
}

// The host's answer as the result: 0 gives NULL, anything else is the error code.
void set_host_result(const cells &a, int i, int32_t result) { a.set_integer(i, result ? integer(result) : std::nullopt); }

void plzosq_handler(execution_record *er, qro_cell *p)
{
    cells a(er, p);
    runtime_session *s = qro_session_of(er);
    auto statement = a.chars(2);
    std::string_view sql = statement ? *statement : std::string_view();
    set_host_result(a, 3, s->globals->ops->parse(s, s->host, connection_of(s), static_cast<uint32_t>(p[1]), sql.data(),
                                                 static_cast<int32_t>(sql.size())));
}

void plzexe_handler(execution_record *er, qro_cell *p)
{
    cells a(er, p);
    runtime_session *s = qro_session_of(er);
    set_host_result(a, 6, s->globals->ops->execute(s, s->host, connection_of(s), static_cast<uint32_t>(p[1]),
                                                   reinterpret_cast<void *>(p[2]), static_cast<int32_t>(p[5])));
}

void plzcls_handler(execution_record *er, qro_cell *p)
{
    cells a(er, p);
    runtime_session *s = qro_session_of(er);
    set_host_result(a, 2, s->globals->ops->close_cursor(s, s->host, connection_of(s), static_cast<uint32_t>(p[1])));
}

} // namespace

void register_host_builtins(qro_builtin_handler *table)
{
    table[49] = read_text;
    table[50] = read_number;
    table[51] = read_date;
    table[52] = write_text;
    table[53] = write_number;
    table[54] = write_date;
    table[55] = plzopn_handler;
    table[56] = plzosq_handler;
    table[57] = plzexe_handler;
    table[58] = plzcls_handler;
}

} // namespace qro_builtins
