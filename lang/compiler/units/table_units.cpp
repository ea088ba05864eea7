// Table declaration units: a database table seen by Quarro code as a library unit holding
// one variable of a table row type with a component per column. The host's database parses
// a query of all the table's columns and describes its select list; the columns become the
// text of a declaration-only block, compiled as a generated unit (plst2d).
//
// A table name reaches the query only between double quotes; a schema and a database link
// only when they are plain names. Column names reach the generated Quarro text between
// double quotes too. A name that cannot be written so builds no unit, so no name, however it
// was quoted in the source or the database, changes the query or the declaration.
//
// Entry point: pssgtb.
#include "lurvick.h"
#include "langsupport.h"
#include "units/units.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kFirstCapacity = 180;
constexpr uint32_t kGrowth = 100;
constexpr uint16_t kNameRoom = 240;
constexpr int32_t kLinkTextRoom = 200;

// A text buffer taken from the host and given back to it, with its capacity remembered
// because the host's free and grow operations take it.
struct HostText {
    runtime_session *s;
    char *data = nullptr;
    uint32_t capacity = 0;
    uint32_t length = 0;

    explicit HostText(runtime_session *s_) : s(s_)
    {
        data = static_cast<char *>(s->globals->ops->allocate(s, s->host, kFirstCapacity, 0, 1));
        if (!data)
            pppjmp(s, QRO_MSG_NO_MEMORY);
        capacity = kFirstCapacity;
        data[0] = '\0';
    }
    ~HostText() { s->globals->ops->free(s, s->host, data, capacity, 0, 1); }
    HostText(const HostText &) = delete;
    HostText &operator=(const HostText &) = delete;

    void append(const char *piece, size_t n)
    {
        while (length + n + 1 > capacity) {
            void *grown = s->globals->ops->reallocate(s, s->host, data, capacity, capacity + kGrowth, 0, 1);
            if (!grown)
                pppjmp(s, QRO_MSG_NO_MEMORY);
            data = static_cast<char *>(grown);
            capacity += kGrowth;
        }
        std::memcpy(data + length, piece, n);
        length += static_cast<uint32_t>(n);
        data[length] = '\0';
    }
    void append(const char *piece) { append(piece, std::strlen(piece)); }
    void append(const std::string &piece) { append(piece.data(), piece.size()); }
};

// Letters, digits and the three marks names may carry, and the point that joins the parts of
// a database link's name.
bool plain_name(const char *name, bool points)
{
    for (const char *c = name; *c; ++c) {
        unsigned char ch = static_cast<unsigned char>(*c);
        bool ok = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' ||
                  ch == '$' || ch == '#' || (points && ch == '.');
        if (!ok)
            return false;
    }
    return true;
}

// Where the "@" that starts a database link stands, or the end of the name. A name in a
// multi-byte character set is stepped a character at a time, so that no trailing byte of a
// character is taken for it.
size_t link_start(runtime_session *s, const char *name)
{
    size_t length = std::strlen(name);
    if (!s->language || ls_is_single_byte(s->language, s->language_env)) {
        const char *at = std::strchr(name, '@');
        return at ? static_cast<size_t>(at - name) : length;
    }
    for (size_t i = 0; i < length;) {
        uint32_t code = 0;
        size_t used = ls_decode_char(&code, name + i, length - i, s->language, s->language_env);
        if (used == 0)
            break;
        if (code == '@')
            return i;
        i += used;
    }
    return length;
}

// The component type of a column, or an empty text when Quarro tables have no such type.
std::string component_type(uint8_t code, uint16_t size, uint8_t precision, int8_t scale)
{
    char text[40];
    switch (code) {
    case 1:
        std::snprintf(text, sizeof text, "%s(%d)", "CHAR", size ? size : 1);
        return text;
    case 2: {
        int p = precision, q = scale;
        if (scale == -127)
            p = q = 0;
        if (q != 0)
            std::snprintf(text, sizeof text, "%s(%d,%d)", "NUMBER", p, q);
        else if (p != 0)
            std::snprintf(text, sizeof text, "%s(%d)", "NUMBER", p);
        else
            return "NUMBER";
        return text;
    }
    case 3:
        return "QRO_INTEGER";
    case 8: case 24:
        return "CHAR";
    case 11:
        std::snprintf(text, sizeof text, "%s(%d)", "CHAR", 18);
        return text;
    case 12:
        return "DATE";
    case 23:
        std::snprintf(text, sizeof text, "%s(%d)", "CHAR", size);
        return text;
    default:
        return "";
    }
}

struct Cursor {
    runtime_session *s;
    uint32_t connection;
    uint32_t number = 0;
    bool open = false;
    void close()
    {
        if (open)
            s->globals->ops->close_cursor(s, s->host, connection, number);
        open = false;
    }
    ~Cursor() { close(); }
};

}  // namespace

int32_t pssgtb(runtime_session *s, const char *, const char *schema, const char *table)
{
    const system_operations_table *ops = s->globals->ops;
    if (!table || !ops->current_connection || !ops->open_cursor || !ops->close_cursor || !ops->parse ||
        !ops->describe_column || !ops->allocate || !ops->free || !ops->reallocate)
        return 0;
    uint32_t connection = ops->current_connection(s, s->host);
    if (std::strcmp(table, "DUAL") == 0)
        schema = nullptr;
    size_t at = link_start(s, table);
    std::string part(table, at);
    const char *rest = table + at;
    if (part.find('"') != std::string::npos || (schema && !plain_name(schema, false)) ||
        (*rest && !plain_name(rest + 1, true)))
        return 0;

    Cursor cursor{s, connection};
    int32_t r = ops->open_cursor(s, s->host, connection, &cursor.number);
    if (r == PSSG_NO_CURSOR_LEFT) {
        pcmsg5(s, PSSG_MSG_NO_CURSOR, 3, 0, 0, 0, r);
        // The compile is abandoned; the message above is all that is said of it.
        s->status = PSSG_MSG_NO_CURSOR;
        s->failure = 1;
        throw qro_abort{};
    }
    if (r != 0)
        return 0;
    cursor.open = true;

    HostText query(s);
    query.append("Select * from");
    query.append(" ");
    if (schema && *schema) {
        query.append(schema);
        query.append(".");
    }
    query.append("\"");
    query.append(part);
    query.append("\"");
    query.append(rest);
    if (ops->parse(s, s->host, connection, cursor.number, query.data, static_cast<int32_t>(query.length)) != 0)
        return 0;

    HostText declaration(s);
    char head[64];
    std::snprintf(head, sizeof head, "%s \"", "DECLARE ");
    declaration.append(head);
    declaration.append(table);
    std::snprintf(head, sizeof head, "\" %s(", "TABLE");
    declaration.append(head);
    int32_t described = 0;
    for (int32_t position = 1;; ++position) {
        uint16_t size = 0, name_length = kNameRoom, display = 0;
        int16_t type = 0;
        uint8_t precision = 0, nullable = 0;
        int8_t scale = 0;
        char name[kNameRoom + 1] = {};
        described = ops->describe_column(s, s->host, connection, cursor.number, position, &size, nullptr, nullptr,
                                         &type, name, &name_length, &display, &precision, &scale, &nullable);
        if (described != 0)
            break;
        std::string column(name, name_length < kNameRoom ? name_length : kNameRoom);
        column.resize(std::strlen(column.c_str()));
        std::string component = component_type(static_cast<uint8_t>(type & 0xFF), size, precision, scale);
        if (component.empty()) {
            pcmmsg(s, PSSG_MSG_COLUMN_TYPE, 3, 0, 0, 0, column.c_str(), table, "", "");
            return 0;
        }
        // A column name that would end its quoted identifier cannot be declared.
        if (column.find('"') != std::string::npos)
            return 0;
        if (position > 1)
            declaration.append(",");
        declaration.append("\"");
        declaration.append(column);
        declaration.append("\" ");
        declaration.append(component);
    }
    if (described != PSSG_DESCRIBE_END)
        return 0;
    if (ops->error_text) {
        char link_text[kLinkTextRoom];
        ops->error_text(s, s->host, connection, link_text, kLinkTextRoom);
    }
    cursor.close();
    declaration.append(");");

    int32_t slot;
    {
        pss_saved_context saved(s);
        slot = plst2d(s, declaration.data, schema);
    }
    if (slot <= 0)
        return 0;
    library_unit *u = qro_unit(s, slot);
    u->state = PCI_STATE_ANALYSED;
    if (!u->name) {
        u->name = static_cast<name_record *>(hepgro(s, &u->heap, sizeof(name_record)));
        std::memset(u->name, 0, sizeof(name_record));
    }
    const char *owner = schema ? schema : "";
    size_t owner_length = std::strlen(owner);
    auto *copy = static_cast<char *>(hepgro(s, &u->heap, static_cast<uint32_t>(owner_length + 1)));
    std::memcpy(copy, owner, owner_length + 1);
    u->name->owner = copy;
    if (!u->name->name) {
        size_t length = std::strlen(table);
        auto *name = static_cast<char *>(hepgro(s, &u->heap, static_cast<uint32_t>(length + 1)));
        std::memcpy(name, table, length + 1);
        u->name->name = name;
        u->name->name_type = static_cast<uint8_t>(PSSG_KIND_TABLE);
    }
    return slot;
}
