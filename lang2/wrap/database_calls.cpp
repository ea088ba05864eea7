// The wrapper's database calls on its logon, as its kernel block carries them: open, parse,
// bind, define, execute, fetch and close a cursor, and read a piece of a long column. Each
// either answers the database's code or raises the database's error into the kernel's error
// frame with the database's own message text, which the program keeps to print with the unit
// that the error fails.
//
// Entries: swr_db_open, swr_db_parse, swr_db_bind, swr_db_define, swr_db_execute, swr_db_fetch,
// swr_db_close, swr_db_long_piece.
#include "orvesk.h"

#include <cstdlib>

namespace {

swr_program &of(kg_context *ctx) { return *reinterpret_cast<swr_program *>(ctx); }

// Raises the last call's error: its code, with the text the database gives for it.
void raise_database_error(swr_program &p, int32_t code)
{
    char text[1024] = {};
    const int length = upigem(&p.lda, text, sizeof text);
    p.callback_error.assign(text, length > 0 ? static_cast<size_t>(length) : 0);
    while (!p.callback_error.empty() && p.callback_error.back() == '\n')
        p.callback_error.pop_back();
    kgesem(&p.kctx, p.errors, code, p.callback_error.data(), static_cast<int>(p.callback_error.size()));
    std::abort();
}

int32_t checked(swr_program &p, int32_t code)
{
    if (code != 0)
        raise_database_error(p, code);
    return code;
}

} // namespace

extern "C" {

int32_t swr_db_open(kg_context *ctx)
{
    swr_program &p = of(ctx);
    int cursor = 0;
    checked(p, upiopn(&p.lda, &cursor, -1));
    return cursor;
}

int32_t swr_db_parse(kg_context *ctx, int32_t cursor, const char *text, int32_t length, int32_t defer)
{
    swr_program &p = of(ctx);
    return upiosq(&p.lda, cursor, text, length, 1, defer);
}

void swr_db_bind(kg_context *ctx, int32_t cursor, int32_t position, const void *value, int32_t length, int32_t type,
                 const int16_t *indicator)
{
    swr_program &p = of(ctx);
    checked(p, upibnd(&p.lda, cursor, position, value, length, type, indicator));
}

void swr_db_define(kg_context *ctx, int32_t cursor, int32_t position, void *buffer, int32_t width, int32_t type,
                   int16_t *indicators, uint16_t *lengths)
{
    swr_program &p = of(ctx);
    checked(p, upidfn(&p.lda, cursor, position, buffer, width, type, indicators, nullptr, -1, lengths));
}

int32_t swr_db_execute(kg_context *ctx, int32_t cursor, int32_t rows)
{
    swr_program &p = of(ctx);
    return upiexn(&p.lda, cursor, rows, 0);
}

int swr_db_fetch(kg_context *ctx, int32_t cursor, int32_t rows, int32_t base, int32_t *fetched)
{
    swr_program &p = of(ctx);
    const int32_t code = upifcn(&p.lda, cursor, rows);
    if (code != 0 && code != 1403)
        raise_database_error(p, code);
    if (fetched)
        *fetched = p.lda.rows_processed - base;
    return code == 0;
}

int32_t swr_db_close(kg_context *ctx, int32_t cursor, int code_only)
{
    swr_program &p = of(ctx);
    const int32_t code = upicls(&p.lda, cursor);
    return code_only ? code : checked(p, code);
}

int32_t swr_db_long_piece(kg_context *ctx, int32_t cursor, int32_t position, void *buffer, int32_t length,
                          uint8_t type, int32_t *out_length, int32_t offset)
{
    swr_program &p = of(ctx);
    int got = 0;
    const int32_t code = upiflg(&p.lda, cursor, position, buffer, length, type, &got, offset);
    if (out_length)
        *out_length = got;
    if (code != 0 && code != 1403)
        raise_database_error(p, code);
    return code;
}

} // extern "C"
