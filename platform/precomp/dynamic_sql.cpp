// Dynamic SQL with descriptors over the database call interface (precomp.h).
#include "precomp.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {

// A count of 0 still asks for one element, so a null result means that memory failed and sqlald
// can test every array alike, even for a descriptor of no variables.
template <typename T>
T *zeroed(size_t count)
{
    return static_cast<T *>(std::calloc(count ? count : 1, sizeof(T)));
}

// Held by value, so the caller's block need not outlive the registration; the data pointer beside
// it is kept as given.
sql_object_callbacks g_objects;
void *g_objects_data = nullptr;
sql_dynamic *g_serving = nullptr;  // the statement whose GET is being answered

// The outcome of a call: 0, or the database's error negated with its message kept.
int32_t outcome(sql_dynamic *s, int status)
{
    // 1403 stays positive, because the end of the rows is no error and takes no message; a status
    // of 942 becomes -942.
    s->code = status == 0 ? 0 : status == 1403 ? 1403 : -status;
    s->message[0] = '\0';
    s->message_length = 0;
    if (s->code < 0 && s->logon) {
        upigem(s->logon, s->message, sizeof s->message);
        s->message_length = static_cast<int32_t>(std::strlen(s->message));
    }
    return s->code;
}

}  // namespace

extern "C" {

sql_descriptor *sqlald(int32_t variables, size_t name_room, size_t indicator_room)
{
    // The name rooms are kept in the 16-bit M and Y, which hold no more than 0x7FFF.
    if (variables < 0 || name_room > 0x7FFF || indicator_room > 0x7FFF)
        return nullptr;
    auto *d = zeroed<sql_descriptor>(1);
    const auto n = static_cast<size_t>(variables);
    d->N = d->room = variables;
    d->V = zeroed<char *>(n);
    d->L = zeroed<int32_t>(n);
    d->T = zeroed<int16_t>(n);
    d->I = zeroed<int16_t *>(n);
    d->S = zeroed<char *>(n);
    d->M = zeroed<int16_t>(n);
    d->C = zeroed<int16_t>(n);
    d->X = zeroed<char *>(n);
    d->Y = zeroed<int16_t>(n);
    d->Z = zeroed<int16_t>(n);
    bool made = d->V && d->L && d->T && d->I && d->S && d->M && d->C && d->X && d->Y && d->Z;
    for (size_t i = 0; made && i < n; ++i) {
        // One byte beyond M[i] for the terminator: the describes pass M[i] + 1 as the buffer's
        // size.
        d->S[i] = zeroed<char>(name_room + 1);
        d->M[i] = static_cast<int16_t>(name_room);
        if (indicator_room) {
            d->X[i] = zeroed<char>(indicator_room + 1);
            d->Y[i] = static_cast<int16_t>(indicator_room);
        }
        made = d->S[i] && (!indicator_room || d->X[i]);
    }
    // The zeroed arrays let sqlclu take a half-built descriptor: entries not reached are null, and
    // it checks S and X themselves before looking inside.
    if (!made) {
        sqlclu(d);
        return nullptr;
    }
    return d;
}

void sqlclu(sql_descriptor *d)
{
    if (!d)
        return;
    for (int32_t i = 0; i < d->room; ++i) {
        if (d->S)
            std::free(d->S[i]);
        if (d->X)
            std::free(d->X[i]);
    }
    for (void *p : {static_cast<void *>(d->V), static_cast<void *>(d->L), static_cast<void *>(d->T),
                    static_cast<void *>(d->I), static_cast<void *>(d->S), static_cast<void *>(d->M),
                    static_cast<void *>(d->C), static_cast<void *>(d->X), static_cast<void *>(d->Y),
                    static_cast<void *>(d->Z)})
        std::free(p);
    std::free(d);
}

void precomp_set_object_callbacks(const sql_object_callbacks *callbacks, void *data)
{
    // Null callbacks withdraw the program's objects; GET and SET then answer 1001.
    g_objects = callbacks ? *callbacks : sql_object_callbacks{};
    g_objects_data = data;
}

void sqliap(const char *text, int32_t length, int16_t indicator)
{
    sql_dynamic *s = g_serving;
    if (!s)
        return;
    // The earlier answer goes before the new text is copied, so text must not point into it.
    std::free(s->answer);
    // A length of 70000 is cut to 65533; a null indicator, a null text or a negative length gives
    // an empty answer.
    const auto n = static_cast<size_t>(indicator == -1 || !text || length < 0 ? 0 : length > 65533 ? 65533 : length);
    s->answer = static_cast<char *>(std::malloc(n + 1));
    // Without memory the GET is answered as null.
    if (!s->answer) {
        s->value = nullptr;
        s->value_length = 0;
        s->indicator = -1;
        return;
    }
    if (n)
        std::memcpy(s->answer, text, n);
    s->answer[n] = '\0';
    s->value = s->answer;
    s->value_length = static_cast<int32_t>(n);
    s->indicator = indicator == -1 ? -1 : 0;
}

// Undoes the packing of SQL_DESCRIBE_SELECT: precision 7 and scale 2 arrive as 1794 and come apart
// again; scale -2 arrives as 2046, whose low byte 254 reads as -2.
void sqlprc(const int32_t *length, int32_t *precision, int32_t *scale)
{
    *precision = (*length >> 8) & 0xFF;
    // The scale is a signed byte: a negative scale rounds to the left of the point.
    *scale = static_cast<int8_t>(*length & 0xFF);
}

// The cursor must be -1 before the first PREPARE, since 0 counts as an open one. The describes,
// OPEN and FETCH work on the cursor that PREPARE left in the statement.
int32_t sqlcxt(sql_dynamic *s, int32_t operation, sql_descriptor *d, const char *text)
{
    upi_logon_area *lda = s->logon;
    switch (operation) {
    case SQL_PREPARE:
        // A second PREPARE without a CLOSE reuses the open cursor for the new text.
        if (s->cursor < 0)
            if (int status = upiopn(lda, &s->cursor, -1))
                return outcome(s, status);
        return outcome(s, upiosq(lda, s->cursor, text, -1));
    case SQL_DESCRIBE_BIND: {
        int selects = 0, binds = 0;
        if (int status = upisct(lda, s->cursor, &selects, &binds))
            return outcome(s, status);
        // With room for 3 and 5 binds, F becomes -5 and the first 3 names are still filled in.
        d->F = binds > d->N ? -binds : binds;
        for (int32_t i = 0; i < binds && i < d->N; ++i) {
            int length = 0;
            if (int status = upibvn(lda, s->cursor, i + 1, d->S[i], d->M[i] + 1, &length))
                return outcome(s, status);
            d->C[i] = static_cast<int16_t>(length < d->M[i] ? length : d->M[i]);
        }
        return outcome(s, 0);
    }
    case SQL_OPEN:
        // A statement without bind variables may pass a null descriptor.
        for (int32_t i = 0; d && i < d->F; ++i)
            if (int status = upibnd(lda, s->cursor, i + 1, d->V[i], d->L[i], d->T[i], d->I[i]))
                return outcome(s, status);
        return outcome(s, upiexe(lda, s->cursor));
    case SQL_DESCRIBE_SELECT: {
        int selects = 0, binds = 0;
        if (int status = upisct(lda, s->cursor, &selects, &binds))
            return outcome(s, status);
        d->F = selects > d->N ? -selects : selects;
        for (int32_t i = 0; i < selects && i < d->N; ++i) {
            // name_length goes in as the buffer's size and comes back as the length of the name.
            int size = 0, name_length = d->M[i] + 1, display = 0;
            int16_t type = 0, precision = 0, scale = 0, nulls = 0;
            if (int status = upidsc(lda, s->cursor, i + 1, &size, &type, d->S[i], &name_length, &display, &precision,
                                    &scale, &nulls))
                return outcome(s, status);
            d->C[i] = static_cast<int16_t>(name_length < d->M[i] ? name_length : d->M[i]);
            // FETCH hands T[i] on unchanged, so the caller must clear the nulls bit or set a type
            // of its own first.
            d->T[i] = static_cast<int16_t>(type | (nulls ? 0x8000 : 0));
            // For a number this is the packed pair, not a size; the caller sets L[i] to its
            // buffer's bytes before FETCH.
            d->L[i] = type == UPI_NUMBER ? (precision & 0xFF) << 8 | (scale & 0xFF) : size;
        }
        return outcome(s, 0);
    }
    case SQL_FETCH:
        // The buffers are defined anew for each row, so a caller may move them between fetches.
        for (int32_t i = 0; i < d->F; ++i)
            if (int status = upidfn(lda, s->cursor, i + 1, d->V[i], d->L[i], d->T[i], d->I[i]))
                return outcome(s, status);
        return outcome(s, upifch(lda, s->cursor));
    case SQL_CLOSE: {
        const int status = s->cursor >= 0 ? upicls(lda, s->cursor) : 0;
        // The cursor is forgotten even when closing it failed, so a second CLOSE answers 0 and a
        // later PREPARE opens a new one.
        s->cursor = -1;
        std::free(s->answer);
        s->answer = s->value = nullptr;
        return outcome(s, status);
    }
    case SQL_GET_OBJECT: {
        if (!g_objects.get)
            return s->code = 1001;
        // The value is null until sqliap is called, so a callback that hands over nothing leaves a
        // null answer.
        s->value = nullptr;
        s->value_length = 0;
        s->indicator = -1;
        // A callback may itself run a GET; putting the outer statement back lets a later sqliap
        // reach the right one.
        sql_dynamic *outer = g_serving;
        g_serving = s;
        const std::string request = std::string("GET ") + (text ? text : "");
        const int32_t code = g_objects.get(g_objects_data, request.c_str());
        g_serving = outer;
        // The program's code is stored as it is, not negated as outcome would do.
        return s->code = code;
    }
    case SQL_SET_OBJECT:
        if (!g_objects.set)
            return s->code = 1001;
        return s->code = g_objects.set(g_objects_data, text ? text : "", s->value ? s->value : "",
                                       static_cast<size_t>(s->value && s->value_length > 0 ? s->value_length : 0),
                                       s->indicator);
    default:
        // An unknown operation gives -1001, unlike the positive 1001 of a missing callback.
        return outcome(s, 1001);
    }
}

}  // extern "C"
