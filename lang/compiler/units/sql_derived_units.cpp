// Units for names that stand for database objects without Quarro source: a database user (a
// package with one procedure) and a sequence (a package with NEXTVAL and CURRVAL). The
// database is asked through the host's operations; the unit is made by compiling a generated
// text (plst2d). Names reach the database only as a string literal with its quotes doubled
// or as a quoted identifier, and a name that cannot be written so is no object at all, so no
// name can change what a query does. The sequence test is only parsed: it never advances
// the sequence.
//
// Entry points: pssgld, pssg_user_unit, pssg_sequence_unit.
#include "lurvick.h"
#include "units/units.h"

#include <cstring>
#include <string>

namespace {

// Longest text the generators compose: the package texts and the sequence test query.
constexpr size_t kTextRoom = 120;

bool fits_quoted(const char *name) { return name && std::strlen(name) <= PSSG_NAME_MAX && !std::strchr(name, '"'); }

// Compiles a generated text with the compile context as it was before and after, so that
// the nested compile's error words and current unit do not outlive it.
int32_t compile_generated(runtime_session *s, const std::string &text, const char *name)
{
    pss_saved_context saved(s);
    return plst2d(s, text.c_str(), name);
}

bool user_exists(runtime_session *s, const char *name)
{
    const system_operations_table *ops = s->globals->ops;
    if (!ops->current_connection || !ops->open_cursor || !ops->parse || !ops->execute || !ops->fetch ||
        !ops->close_cursor)
        return false;
    uint32_t connection = ops->current_connection(s, s->host);
    uint32_t cursor = 0;
    if (ops->open_cursor(s, s->host, connection, &cursor) != 0)
        return false;
    std::string query = "SELECT USER_ID FROM ALL_USERS WHERE USERNAME = '";
    for (const char *c = name; *c; ++c) {
        query += *c;
        if (*c == '\'')
            query += '\'';
    }
    query += "'";
    int32_t r = ops->parse(s, s->host, connection, cursor, query.c_str(), static_cast<int32_t>(query.size()));
    if (r == 0)
        r = ops->execute(s, s->host, connection, cursor, nullptr, 0);
    if (r == 0)
        r = ops->fetch(s, s->host, connection, cursor, 1, nullptr, 0);
    ops->close_cursor(s, s->host, connection, cursor);
    return r == 0;
}

}  // namespace

library_unit *pssg_user_unit(runtime_session *s, const char *name)
{
    if (!name || !*name || !fits_quoted(name))
        return nullptr;
    if (!user_exists(s, name))
        return nullptr;
    std::string text = std::string("PACKAGE \"") + name + "\" IS PROCEDURE P; END;";
    if (text.size() >= kTextRoom)
        return nullptr;
    int32_t slot = compile_generated(s, text, "");
    if (slot <= 0)
        return nullptr;
    library_unit *u = qro_unit(s, slot);
    u->state = UNIT_LOADED;
    plisty(s, u, PSSG_KIND_USER);
    if (library_unit *top = qro_unit(s, 1); top && top != u)
        plpaia(s, top, u);
    return u;
}

library_unit *pssg_sequence_unit(runtime_session *s, const char *schema, const char *name)
{
    if (!name)
        return nullptr;
    // The length is checked before a cursor is opened, so the check's exit leaves none open.
    if (std::strlen(name) > PSSG_NAME_MAX)
        pppjmp(s, PSSG_CHECK_LONG_SEQUENCE);
    if (!fits_quoted(name) || (schema && !fits_quoted(schema)))
        return nullptr;
    const system_operations_table *ops = s->globals->ops;
    if (!ops->current_connection || !ops->open_cursor || !ops->parse || !ops->close_cursor)
        return nullptr;
    uint32_t connection = ops->current_connection(s, s->host);
    uint32_t cursor = 0;
    if (ops->open_cursor(s, s->host, connection, &cursor) != 0)
        return nullptr;
    std::string query = "Select ";
    if (schema && *schema)
        query += std::string("\"") + schema + "\".";
    query += std::string("\"") + name + "\".nextval from sys.dual";
    int32_t r = ops->parse(s, s->host, connection, cursor, query.c_str(), static_cast<int32_t>(query.size()));
    ops->close_cursor(s, s->host, connection, cursor);
    if (r != 0)
        return nullptr;
    std::string text = std::string("PACKAGE\"") + name +
                       "\"IS FUNCTION NEXTVAL RETURN NUMBER;FUNCTION CURRVAL RETURN NUMBER;END;";
    int32_t slot = compile_generated(s, text, schema);
    if (slot <= 0)
        return nullptr;
    library_unit *u = qro_unit(s, slot);
    plisty(s, u, PSSG_KIND_SEQUENCE);
    return u;
}

int32_t pssgld(runtime_session *s, const char *database, const char *schema, const char *name)
{
    if (library_unit *u = pssg_user_unit(s, name))
        return u->slot;
    if (library_unit *u = pssg_sequence_unit(s, schema, name))
        return u->slot;
    int32_t slot = pssgtb(s, database, schema, name);
    return slot > 0 ? slot : -1;
}
