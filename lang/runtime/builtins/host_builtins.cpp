// Entries 49 to 58: reading and writing the host's bind variables by number, and the
// dynamic cursors of statements built at run time (PLZOPN, PLZOSQ, PLZEXE, PLZCLS); entries
// 93 to 96: the transaction statements COMMIT, ROLLBACK, ROLLBACK RELEASE and ROLLBACK TO a
// savepoint. The host does the work through the system operations table; these handlers move
// values between the argument cells and the host's calls and translate its type codes.
#include "builtin_handlers.h"

#include "numdate.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace qro_builtins {

namespace {

constexpr int32_t kValueError = QRO_VALUE_ERROR;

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
    runtime_session *s = er->session;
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
        pppjmp(a.record()->session, check);
    return *n;
}

int32_t value_prefix(const void *value)
{
    uint16_t n;
    std::memcpy(&n, value, sizeof n);
    return n;
}

// Whether a value the host gave fits what its description says: a length within the
// maximum, and the four bytes of an integer, the length word of a counted text, the length
// byte of a number.
bool fits_description(const description &d, const void *value, int32_t length, bool null)
{
    if ((length != 0 && !value && !null) || (!null && length > d.maximum) || length < 0 || d.maximum > 0xFFFF)
        return false;
    return null || !((d.code == 3 && length != 4) || (d.code == 9 && (length < 2 || value_prefix(value) > length - 2)) ||
                     (d.code == 6 && (length < 1 || *static_cast<const uint8_t *>(value) > length - 1)));
}

struct host_value {
    description d;
    const uint8_t *bytes = nullptr;
    int32_t length = 0;
    bool null = false;
};

// The variable described and read: VALUE_ERROR when the value does not fit its description.
int32_t read_host_value(execution_record *er, int32_t number, int32_t kind, host_value *v)
{
    runtime_session *s = er->session;
    v->d = describe(er, number, kind);
    void *value = nullptr;
    int16_t *indicator = nullptr;
    host_entry(s, s->globals->ops->read_variable)(s, s->host, number, &value, &v->length, &indicator);
    v->bytes = static_cast<const uint8_t *>(value);
    v->null = indicator && *indicator != 0;
    return fits_description(v->d, value, v->length, v->null) ? 0 : kValueError;
}

void read_variable(execution_record *er, qaddr p, int32_t kind)
{
    cells a(er, p);
    runtime_session *s = er->session;
    int32_t number = bind_number(a, CHECK_READ_NO_NUMBER);
    if (kind == 2) {
        uint8_t number_value[numdate::EVN_VALUE_SIZE];
        bool null = false;
        if (int32_t status = qro_read_number_bind(er, number, number_value, &null))
            er->pending = status;
        else
            store_number(a, 2, null ? nullptr : number_value);
        return;
    }
    host_value v;
    if (int32_t status = read_host_value(er, number, kind, &v)) {
        er->pending = status;
        return;
    }
    const bool null = v.null;
    const uint8_t *bytes = v.bytes;
    const int32_t length = v.length;
    const description &d = v.d;
    int32_t status = 0;
    switch (d.code) {
    case 1:
    case 5: {
        // The room for the longest value first, then the value itself.
        qaddr slot = a.slot(2);
        status = evcstu(er, 0, static_cast<uint16_t>(d.maximum), nullptr, slot);
        if (status == 0) {
            int32_t n = null ? 0 : d.code == 1 ? length : static_cast<int32_t>(strnlen(reinterpret_cast<const char *>(bytes), static_cast<size_t>(length)));
            status = evcstu(er, null, static_cast<uint16_t>(n), bytes, slot);
        }
        break;
    }
    case 9:
        status = evcsty(er, null ? nullptr : bytes, a.slot(2), null);
        break;
    case 12:
        a.set_date(2, null ? nullptr : bytes);
        return;
    default:
        pppjmp(s, CHECK_READ_TYPE);
    }
    if (status)
        er->pending = status;
}

void write_variable(execution_record *er, qaddr p, int32_t kind)
{
    cells a(er, p);
    runtime_session *s = er->session;
    int32_t variable = bind_number(a, CHECK_WRITE_NO_NUMBER);
    description d = describe(er, variable, kind);
    const system_operations_table *ops = s->globals->ops;
    auto set = [&](const void *value, int32_t length, int16_t *indicator) {
        if (ops->checked_write_variable) {
            if (ops->checked_write_variable(s, s->host, variable, value, length, indicator))
                er->pending = kValueError;
        } else {
            host_entry(s, ops->write_variable)(s, s->host, variable, value, length, indicator);
        }
    };
    // Character and number values: the cell addresses the storage, or the storage follows.
    qaddr storage = a.word(2) ? static_cast<qaddr>(a.word(2)) : a.address(3);
    std::optional<std::string_view> text;
    const uint8_t *number = nullptr;
    int16_t indicator = -1;
    bool null;
    if (kind == 1) {
        text = chars_at(er, storage);
        null = is_null(text);
    } else if (kind == 2) {
        number = number_at(er, storage);
        null = number == nullptr;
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
        value = text->data();
        length = static_cast<int32_t>(text->size());
        if (d.code == 5) {
            if (length == d.maximum)
                pppjmp(s, CHECK_NO_ROOM_FOR_ZERO);
            // The zero byte goes after a copy: the value's own storage may have no room.
            terminated.assign(*text);
            terminated.push_back('\0');
            value = terminated.data();
        }
        break;
    }
    case 2:
    case 6:
        value = d.code == 2 ? number + 1 : number;
        length = d.code == 2 ? number[0] : number[0] + 1;
        break;
    case 3: {
        int32_t status = 0;
        integer_value = evnnb4(er, number, &status);
        if (status)
            er->pending = status;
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
        er->pending = kValueError;
        // A text still goes over, cut to what the host holds, its full length as the
        // indicator; other values do not.
        if (kind != 1)
            return;
        indicator = static_cast<int16_t>(length > 32767 ? 32767 : length);
        length = d.maximum;
    }
    set(value, length, &indicator);
}

} // namespace

namespace {

// Readers are kept for the bind numbers a unit can name, not for any word damaged code holds.
constexpr int32_t kMostReaders = 4096;

// The host's reader of a variable asked for again: kept with the generation it came with, a
// refusal too, so that a variable without one is not asked about on every read.
[[gnu::noinline]] const qro_number_reader *renew_reader(runtime_session *s, int32_t number)
{
    std::vector<qro_number_reader> &readers = qrt_state(s)->number_readers;
    if (static_cast<size_t>(number) > readers.size())
        readers.resize(static_cast<size_t>(number));
    qro_number_reader &r = readers[static_cast<size_t>(number) - 1];
    r = qro_number_reader{};
    // A reader comes with the word that says when it no longer holds; one without is no reader.
    if (s->globals->ops->number_reader(s, s->host, number, &r) != 0 || !r.read || !r.generation)
        r.read = nullptr, r.store = nullptr;
    return r.read ? &r : nullptr;
}

// The reader that holds for the variable now, or none.
const qro_number_reader *number_reader(runtime_session *s, int32_t number)
{
    if (!s->globals->ops->number_reader || number < 1 || number > kMostReaders)
        return nullptr;
    const std::vector<qro_number_reader> &readers = qrt_state(s)->number_readers;
    if (static_cast<size_t>(number) <= readers.size()) {
        const qro_number_reader &r = readers[static_cast<size_t>(number) - 1];
        if (r.generation && *r.generation == r.generation_value)
            return r.read ? &r : nullptr;
    }
    return renew_reader(s, number);
}

} // namespace

// A host variable read as a NUMBER: integers widened, numbers with or without their length
// byte taken as they are. Shared by the built-in's handler and the machine's own read. A
// variable the host keeps in place is copied by its reader; one the reader turns away (null
// type, too long, no longer a NUMBER) is described and read as any other.
int32_t qro_read_number_bind(execution_record *er, int32_t number, uint8_t value[numdate::EVN_VALUE_SIZE],
                             bool *null)
{
    if (const qro_number_reader *r = number_reader(er->session, number))
        if (r->read(r->handle, value, null) == 0)
            return 0;
    host_value v;
    if (int32_t status = read_host_value(er, number, 2, &v))
        return status;
    *null = v.null;
    if (v.null)
        return 0;
    switch (v.d.code) {
    case 3: {
        int32_t n;
        std::memcpy(&n, v.bytes, sizeof n);
        numdate::evn_from_int64(n, value);
        return 0;
    }
    case 2:
        if (v.length > 21)
            return kValueError;
        value[0] = static_cast<uint8_t>(v.length);
        // A host whose read failed hands back no address and no length.
        if (v.length)
            std::memcpy(value + 1, v.bytes, static_cast<size_t>(v.length));
        return 0;
    case 6:
        if (v.bytes[0] > 21)
            return kValueError;
        std::memcpy(value, v.bytes, static_cast<size_t>(v.bytes[0]) + 1);
        return 0;
    default:
        pppjmp(er->session, CHECK_READ_TYPE);
    }
}

void blt_read_text(execution_record *er, qaddr p) { read_variable(er, p, 1); }
void blt_read_number(execution_record *er, qaddr p) { read_variable(er, p, 2); }
void blt_read_date(execution_record *er, qaddr p) { read_variable(er, p, 12); }
void blt_write_text(execution_record *er, qaddr p) { write_variable(er, p, 1); }
void blt_write_number(execution_record *er, qaddr p) { write_variable(er, p, 2); }
void blt_write_date(execution_record *er, qaddr p) { write_variable(er, p, 12); }

static uint32_t connection_of(runtime_session *s) { return host_entry(s, s->globals->ops->current_connection)(s, s->host); }

void blt_plzopn(execution_record *er, qaddr p)
{
    cells a(er, p);
    runtime_session *s = er->session;
    const system_operations_table *ops = s->globals->ops;
    uint32_t cursor = 0;
    // 1000: the database has no cursor left; closing one cached cursor may free one.
    int32_t status = host_entry(s, ops->open_cursor)(s, s->host, connection_of(s), &cursor);
    if (status == 1000 && cuh_close_cached(er))
        status = host_entry(s, ops->open_cursor)(s, s->host, connection_of(s), &cursor);
    if (status == 0) {
        a.set_integer(0, static_cast<int32_t>(cursor));
        a.set_integer(2, std::nullopt);
    } else {
        a.set_integer(0, std::nullopt);
        a.set_integer(2, status);
    }
}

// The host's answer as the result: 0 gives NULL, anything else is the error code.
static void set_host_result(const cells &a, int i, int32_t result) { a.set_integer(i, result ? integer(result) : std::nullopt); }

void blt_plzosq(execution_record *er, qaddr p)
{
    cells a(er, p);
    runtime_session *s = er->session;
    auto statement = a.chars(2);
    std::string_view sql = statement ? *statement : std::string_view();
    set_host_result(a, 3, host_entry(s, s->globals->ops->parse)(s, s->host, connection_of(s), static_cast<uint32_t>(a.word(1)), sql.data(),
                                                 static_cast<int32_t>(sql.size())));
}

void blt_plzexe(execution_record *er, qaddr p)
{
    cells a(er, p);
    runtime_session *s = er->session;
    // The statement cell goes to the host as the word it is.
    set_host_result(a, 6, host_entry(s, s->globals->ops->execute)(s, s->host, connection_of(s), static_cast<uint32_t>(a.word(1)),
                                                   reinterpret_cast<void *>(static_cast<uintptr_t>(static_cast<uint32_t>(a.word(2)))),
                                                   a.word(5)));
}

void blt_plzcls(execution_record *er, qaddr p)
{
    cells a(er, p);
    runtime_session *s = er->session;
    set_host_result(a, 2, host_entry(s, s->globals->ops->close_cursor)(s, s->host, connection_of(s), static_cast<uint32_t>(a.word(1))));
}

namespace {

// Runs one transaction statement on a cursor of its own: open, parse, execute, close. A
// failure of the database is raised as its error once the cursor is closed.
void run_transaction_statement(execution_record *er, std::string_view sql)
{
    runtime_session *s = er->session;
    const system_operations_table *ops = s->globals->ops;
    uint32_t connection = connection_of(s), cursor = 0;
    int32_t status = host_entry(s, ops->open_cursor)(s, s->host, connection, &cursor);
    if (status == 1000 && cuh_close_cached(er))
        status = host_entry(s, ops->open_cursor)(s, s->host, connection, &cursor);
    if (status == 0) {
        status = host_entry(s, ops->parse)(s, s->host, connection, cursor, sql.data(), static_cast<int32_t>(sql.size()));
        if (status == 0)
            status = host_entry(s, ops->execute)(s, s->host, connection, cursor, nullptr, 0);
        int32_t closed = host_entry(s, ops->close_cursor)(s, s->host, connection, cursor);
        if (status == 0)
            status = closed;
    }
    if (status)
        er->pending = status;
}

// A savepoint's name as the compiler passes it: an identifier, or a quoted name in its double
// quotes. Anything else (a caller's own text) never reaches the database.
bool savepoint_name(std::string_view name)
{
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (name.size() >= 3 && name.front() == '"' && name.back() == '"')
        return name.substr(1, name.size() - 2).find('"') == std::string_view::npos;
    if (name.empty() || name.size() > 30 || !letter(name[0]))
        return false;
    for (char c : name)
        if (!letter(c) && !digit(c) && c != '_' && c != '$' && c != '#')
            return false;
    return true;
}

} // namespace

void blt_commit(execution_record *er, qaddr) { run_transaction_statement(er, "COMMIT"); }
void blt_rollback(execution_record *er, qaddr) { run_transaction_statement(er, "ROLLBACK"); }

// ROLLBACK WORK RELEASE rolls the transaction back; the connection itself belongs to the host,
// which ends it when the session ends.
void blt_rollback_release(execution_record *er, qaddr) { run_transaction_statement(er, "ROLLBACK"); }

void blt_rollback_to(execution_record *er, qaddr p)
{
    cells a(er, p);
    auto name = a.chars(0);
    if (!name || !savepoint_name(*name)) {
        er->pending = kValueError;
        return;
    }
    run_transaction_statement(er, "ROLLBACK TO " + std::string(*name));
}

// RAISE_APPLICATION_ERROR(NUM, MSG): a number of the application range raises the exception
// of its magnitude and keeps the message for SQLERRM and the unhandled-exception report (cut
// to the room the record keeps); any other number, or NULL, is a VALUE_ERROR.
void blt_raise_application_error(execution_record *er, qaddr p)
{
    cells a(er, p);
    integer number = a.integer_at(0);
    if (!number || -*number < QRO_APPLICATION_ERROR_FIRST || -*number > QRO_APPLICATION_ERROR_LAST) {
        er->pending = kValueError;
        return;
    }
    std::optional<std::string_view> message = a.chars(2);
    size_t length = message ? std::min(message->size(), sizeof er->application_message) : 0;
    if (length)
        std::memcpy(er->application_message, message->data(), length);
    er->application_length = static_cast<uint16_t>(length);
    er->application_error = -*number;
    er->pending = -*number;
}

} // namespace qro_builtins
