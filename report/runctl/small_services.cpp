// Small services of the output drivers and the data engine: which destinations are devices,
// a file's size, the current date in the database's seven-byte form, and the host variables
// of tool statements.
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>

#include "bridge.h"
#include "runctl.h"

namespace {

// Counted in bytes, since it is compared with std::string sizes.
constexpr size_t kValueNameMax = 60;

// A host variable's text by its host type; false for a type that carries no text.
bool host_text(const void *data, int32_t length, int32_t type, std::string *out)
{
    const auto *bytes = static_cast<const char *>(data);
    switch (type) {
    case SQLCB_CHAR:
    // A negative length counts as zero. Trailing blanks are kept here, so a caller that wants them
    // gone trims them itself.
    case SQLCB_FIXED_CHAR: out->assign(bytes, static_cast<size_t>(std::max(length, 0))); return true;
    case SQLCB_VARCHAR:
    case SQLCB_LONG_VARCHAR: {
        // A varying string starts with a two-byte length in the machine's own byte order, and the
        // text follows it. The length is copied out because the buffer need not be aligned for a
        // uint16_t.
        uint16_t n = 0;
        std::memcpy(&n, bytes, sizeof n);
        out->assign(bytes + 2, n);
        return true;
    }
    // The text ends at the first NUL or at the given length, whichever comes first, so a full
    // buffer without a terminator is still read within its bounds.
    case SQLCB_STRING: out->assign(bytes, strnlen(bytes, static_cast<size_t>(std::max(length, 0)))); return true;
    default: return false;
    }
}

// A host variable's name as the report knows it, cut to the longest a value name may be
// (warning 3); false with the name error when the host's text cannot be read.
bool value_name(sqlcb_runtime *runtime, const char *name, int32_t name_length, int32_t name_type, std::string *text)
{
    if (!host_text(name, name_length, name_type, text)) {
        runtime->error = SQLCB_ERR_NAME;
        return false;
    }
    // A cut name is still used: one of 64 bytes goes on as its first 60, with only the warning
    // set.
    if (text->size() > kValueNameMax) {
        text->resize(kValueNameMax);
        runtime->warning = SQLCB_WARN_TRUNCATED;
    }
    return true;
}

}  // namespace

// Fills one host variable from the report column of that name. On false, runtime->error is set and
// neither the value nor the indicator has been written.
bool sqlcb_get_into_host(sqlcb_runtime *runtime, const char *name, int32_t name_length, int32_t name_type,
                         void *value, int32_t value_length, int32_t value_type, int16_t *indicator, int32_t)
{
    std::string text;
    if (!value_name(runtime, name, name_length, name_type, &text))
        return false;
    std::string found;
    int16_t null_indicator = 0;
    if (uexit_get_column_text(run_current(), text.c_str(), &found, &null_indicator) != 0) {
        runtime->error = SQLCB_ERR_VALUE;
        return false;
    }
    // A text carried by the runtime takes the place of the column's own. The column is looked up
    // first all the same, so an unknown name still fails and the indicator still comes from the
    // column.
    const std::string &shown = runtime->has_value_text ? runtime->value_text : found;
    if (indicator)
        *indicator = null_indicator;
    auto *out = static_cast<char *>(value);
    // The two length bytes of a varying string come out of its size: a value_length of 32 leaves
    // room for 30 characters.
    const size_t room = static_cast<size_t>(std::max(value_type == SQLCB_VARCHAR || value_type == SQLCB_LONG_VARCHAR
                                                         ? value_length - 2 : value_length, 0));
    // A terminated string gives up one byte for its NUL, so a room of 10 takes at most 9
    // characters.
    const size_t n = std::min(shown.size(), value_type == SQLCB_STRING && room ? room - 1 : room);
    if (n < shown.size())
        runtime->warning = SQLCB_WARN_TRUNCATED;
    switch (value_type) {
    case SQLCB_VARCHAR:
    case SQLCB_LONG_VARCHAR: {
        const auto length = static_cast<uint16_t>(n);
        std::memcpy(out, &length, sizeof length);
        std::memcpy(out + 2, shown.data(), n);
        break;
    }
    case SQLCB_STRING:
        std::memcpy(out, shown.data(), n);
        // With no room, n is 0 as well, and even the terminator is left out.
        if (room)
            out[n] = '\0';
        break;
    default:
        std::memcpy(out, shown.data(), n);
        // Fixed-width values are filled up with blanks: "ABC" in a room of 5 gets two.
        std::memset(out + n, ' ', room - n);
        break;
    }
    return true;
}

// Stores one host variable into the report column of that name; a value that was cut counts as
// success with a warning.
bool sqlcb_set_from_host(sqlcb_runtime *runtime, const char *name, int32_t name_length, int32_t name_type,
                         const void *value, int32_t value_length, int32_t value_type, const int16_t *indicator,
                         int32_t)
{
    std::string text;
    if (!value_name(runtime, name, name_length, name_type, &text))
        return false;
    // Removes the blank padding of a fixed-width name. For a name of blanks only, find_last_not_of
    // gives npos, and npos + 1 wraps to 0, so the text becomes empty.
    text.erase(text.find_last_not_of(' ') + 1);
    std::string shown;
    if (!host_text(value, value_length, value_type, &shown)) {
        runtime->error = SQLCB_ERR_VALUE;
        return false;
    }
    // Without an indicator variable, 0 is passed.
    const int32_t stored = sqlcb_set_column_value(run_current(), text.c_str(), shown.data(), shown.size(),
                                                  indicator ? *indicator : int16_t{0});
    // The data engine answers 2005 for a value it had to cut.
    if (stored == 2005) {
        runtime->warning = SQLCB_WARN_TRUNCATED;
        return true;
    }
    if (stored != 0) {
        runtime->error = SQLCB_ERR_VALUE;
        return false;
    }
    return true;
}

int32_t run_dest_is_device(run_context *, int32_t destination)
{
    return destination == 22052 || destination == 22053 || destination == 22055 || destination == 22059;
}

void util_file_size(run_context *, const char *file_name, uint64_t *size)
{
    // A missing name or a failed stat gives 0, which a caller cannot tell from an empty file.
    struct stat st{};
    *size = file_name && stat(file_name, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// Hands the caller a block from rmem_alloc through date. Only a failed allocation answers -1.
int32_t util_get_sysdate(run_context *rc, unsigned char **date)
{
    *date = static_cast<unsigned char *>(rmem_alloc(rc, 8));
    if (!*date)
        return -1;
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    if (!localtime_r(&now, &tm))
        return 0;  // the date stays zero
    const int year = tm.tm_year + 1900;
    unsigned char *d = *date;
    // Century and year of the century are each stored plus 100: 2024 becomes 120 and 124.
    d[0] = static_cast<unsigned char>(year / 100 + 100);
    d[1] = static_cast<unsigned char>(year % 100 + 100);
    // tm_mon counts from 0, so the stored month runs from 1 to 12.
    d[2] = static_cast<unsigned char>(tm.tm_mon + 1);
    d[3] = static_cast<unsigned char>(tm.tm_mday);
    // Hour, minute and second are stored plus one: 13:05:09 becomes 14, 6, 10, and midnight 1, 1,
    // 1.
    d[4] = static_cast<unsigned char>(tm.tm_hour + 1);
    d[5] = static_cast<unsigned char>(tm.tm_min + 1);
    d[6] = static_cast<unsigned char>(tm.tm_sec + 1);
    return 0;
}

void rsvc_sql_execute(sql_runtime_context *context, int32_t number, const sql_statement_descriptor *statement,
                      const char *file)
{
    if (!context) {
        context = sqlgua();
        sqlscx(context);
    }
    if (!statement)
        return;
    context->version = statement->version;
    // Version 3 gives index 1; version 2 and below give 0.
    context->version_index = statement->version > 2 ? statement->version - 2 : 0;
    context->kind = statement->kind;
    if (file) {
        context->file = file;
        context->file_length = std::strlen(file);
    }
    sql_cursor_record *cursor = sqlgcr(context, number);
    if (!cursor) {
        sqlser(context, SQLCB_ERR_NAME);
        return;
    }
    // The statement runs only when sqlstp answers 0, but sqlcln follows in both cases.
    if (sqlstp(context, cursor, statement) == 0)
        sqlcb_tools_statement(context, cursor, statement);
    sqlcln(context, cursor);
}

// Carries out a tools GET, code ")", or SET, code "*", one host variable at a time; other codes
// are left alone.
void sqlcb_tools_statement(sql_runtime_context *context, sql_cursor_record *, const sql_statement_descriptor *statement)
{
    if (context->error) {
        sqlrse(context);
        return;
    }
    const char code = sqlcod(context, statement);
    if (code != ')' && code != '*')
        return;
    sqlcb_runtime runtime;
    // This text belongs to the whole statement, so each variable of a GET receives it.
    if (context->value_text) {
        runtime.has_value_text = true;
        runtime.value_text.assign(context->value_text, context->value_length);
    }
    // A GET fills the statement's defined (output) variables, a SET reads its bound ones.
    sql_host_variable *variables = code == ')' ? context->defines : context->binds;
    const int32_t count = code == ')' ? context->define_count : context->bind_count;
    for (int32_t i = 0; i < count; ++i) {
        const sql_host_variable &v = variables[i];
        const bool on = code == ')' ? sqlcb_get_into_host(&runtime, v.name, v.name_length, v.name_type, v.value,
                                                          v.value_length, v.value_type, v.indicator, v.indicator_type)
                                    : sqlcb_set_from_host(&runtime, v.name, v.name_length, v.name_type, v.value,
                                                          v.value_length, v.value_type, v.indicator, v.indicator_type);
        // The first failure ends the loop; variables already handled keep what they were given.
        if (!on)
            break;
    }
    // Both can be set, as when one variable was cut and a later one failed. The warning is then
    // reported before the error, and sqlret is called in either case.
    if (runtime.warning)
        sqlswn(context, runtime.warning);
    if (runtime.error)
        sqlser(context, runtime.error);
    sqlret(context, 0);
}

int32_t rsvc_free_cursor_record(run_context *rc, rsvc_cursor_record *record)
{
    if (!record) {
        caxersavestack(rc->ca);
        caxerrestorestack(rc->ca);
        return -1;
    }
    // The texts go first, because their pointers are read from the record itself.
    rmem_free(rc, record->statement_text);
    rmem_free(rc, record->bind_text);
    rmem_free(rc, record);
    return 0;
}
