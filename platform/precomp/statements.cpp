// Precompiled statements: the process context, statement cursors, the execution step over
// the current connection and the raise of a statement's error (precomp.h).
#include "precomp.h"

#include <cstring>

namespace {

// Runs a statement as a step that takes a context, a cursor record and a statement descriptor.
// sqlgua numbers the cursor table on first use, and sqlgcr hands out its records. sqlstp then
// publishes the binds and defines and runs the text, leaving any failure in the context. sqlcln
// ends the step without touching that error, so sqlrse can still turn it into the raised code
// afterwards.
constexpr int32_t kStatements = 256;
constexpr int32_t kNoStatementText = 1003;

sql_runtime_context g_process;
bool g_made = false;
sql_runtime_context *g_current = nullptr;
sql_cursor_record g_cursors[kStatements];

}  // namespace

extern "C" {

sql_runtime_context *sqlgua(void)
{
    if (!g_made) {
        std::memset(&g_process, 0, sizeof g_process);
        for (int32_t i = 0; i < kStatements; ++i)
            g_cursors[i] = sql_cursor_record{i + 1, -1, 0};
        g_made = true;
    }
    return &g_process;
}

void sqlscx(sql_runtime_context *context) { g_current = context; }

sql_runtime_context *sqlgcx(void) { return g_current; }

sql_cursor_record *sqlgcr(sql_runtime_context *context, int32_t number)
{
    // Numbers are 1-based: 1 gives the first record, 256 the last, and 0 or 257 null.
    if (!context || number < 1 || number > kStatements)
        return nullptr;
    // The table must be numbered and its cursors set to -1 before a record leaves here.
    sqlgua();
    return &g_cursors[number - 1];
}

char sqlcod(const sql_runtime_context *context, const sql_statement_descriptor *statement)
{
    if (!context || !statement || !statement->codes || context->version < 1)
        return 0;
    // The version picks the code by position: version 2 with codes "a)" gives ')'. A version past
    // the end gives 0, which sqlstp treats as a statement to execute.
    const size_t at = static_cast<size_t>(context->version - 1);
    return at < std::strlen(statement->codes) ? statement->codes[at] : 0;
}

int32_t sqlstp(sql_runtime_context *context, sql_cursor_record *cursor, const sql_statement_descriptor *statement)
{
    if (!context || !cursor || !statement)
        return 1;
    context->binds = statement->binds;
    context->bind_count = statement->bind_count;
    context->defines = statement->defines;
    context->define_count = statement->define_count;
    cursor->active = 1;
    const char code = sqlcod(context, statement);
    if (code == ')' || code == '*')
        return 0;
    upi_logon_area *lda = precomp_current_connection();
    // A missing text and a missing connection give the same error.
    if (!statement->text || !lda) {
        context->error = kNoStatementText;
        return 1;
    }
    // A cursor left open by an earlier step is reused; only a negative one is opened.
    int status = cursor->cursor < 0 ? upiopn(lda, &cursor->cursor, -1) : 0;
    if (status == 0)
        status = upiosq(lda, cursor->cursor, statement->text, -1);
    if (status == 0)
        status = upiexe(lda, cursor->cursor);
    // 1403 means no row was found, which is not a failure of the step.
    if (status != 0 && status != 1403) {
        context->error = status;
        return 1;
    }
    return 0;
}

void sqlcln(sql_runtime_context *context, sql_cursor_record *cursor)
{
    if (cursor && cursor->cursor >= 0) {
        if (upi_logon_area *lda = precomp_current_connection())
            upicls(lda, cursor->cursor);
        // Reset even without a connection, so the next sqlstp opens a new cursor.
        cursor->cursor = -1;
    }
    if (cursor)
        cursor->active = 0;
    if (context) {
        context->binds = context->defines = nullptr;
        context->bind_count = context->define_count = 0;
    }
}

void sqlrse(sql_runtime_context *context)
{
    if (!context)
        return;
    // An error hides a warning and is negated: error 1003 raises -1003, while warning 5 alone
    // raises 5.
    context->raised = context->error ? -context->error : context->warning;
    context->error = context->warning = 0;
}

void sqlser(sql_runtime_context *context, int32_t number)
{
    if (context)
        context->error = number;
}

void sqlswn(sql_runtime_context *context, int32_t number)
{
    if (context)
        context->warning = number;
}

void sqlret(sql_runtime_context *context, int32_t status)
{
    if (context)
        context->returned = status;
}

}  // extern "C"
