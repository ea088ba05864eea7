// Privilege checks by statement text: the column list of an INSERT or UPDATE comes from the
// unit's tree (a table's or view's columns in declaration order), each column named once
// with a dummy bind ":d", and the host parses the statement on a cursor of its own. The
// tree's shape is checked on the way; a unit of another shape is an internal error.
#include "sql_texts.h"
#include "internal_errors.h"

#include "diana.h"

#include <cstring>

namespace {

// Builds the SQL statement for one operation on a table or view and has the host parse it, which
// shows whether the session may do it. pssgpr filters out the codes that need no check, opens a
// cursor through the host's callback table, and builds the text in growing heap buffers. For
// INSERT and UPDATE, collect walks the tree node that table_of finds and picks columns by bitmap.
// The host's parse result is then reduced to 0, 1 or 2.
enum : uint16_t { DELETE = 8, INSERT = 64, NONE_A = 256, SELECT = 512, UPDATE = 1024, NONE_B = 4096 };

// Null when there is no process or no callback table, so a caller has to test the slot before
// calling it.
psi_host_callback host_slot(psi_engine_context *ectx, int n)
{
    return ectx->process && ectx->process->callbacks ? ectx->process->callbacks[n] : nullptr;
}

// Looked up anew at each allocation and free, so ectx->call_heap must not change while a heap_text
// is alive, or a block would go back to the wrong heap.
kg_heap *work_heap(psi_engine_context *ectx) { return ectx->call_heap ? ectx->call_heap : ectx->session_heap; }

// A text growing in pieces of 512 bytes on the call heap.
struct heap_text {
    psi_engine_context *ectx;
    // Moves when the text grows: read it only after the last append.
    char *p;
    // size is the block's bytes, length the text's without its closing zero.
    uint32_t size, length = 0;
    heap_text(psi_engine_context *e, const char *tag)
        : ectx(e), p(static_cast<char *>(kghalf(e->kctx, work_heap(e), 512, 1, nullptr, tag))), size(512)
    {
    }
    // There is no destructor, so each path that returns has to call this itself.
    void free(const char *tag) { kghfrf(ectx->kctx, work_heap(ectx), p, tag); }
    void append(const char *text, uint32_t n)
    {
        // The 1 keeps room for the closing zero. With length 500 and n 20, 521 exceeds 512, so the
        // block grows once to 1024; a long piece may take several rounds.
        while (length + n + 1 > size) {
            char *bigger = static_cast<char *>(kghalf(ectx->kctx, work_heap(ectx), size + 512, 1, nullptr, "PSSGPR: String Cat"));
            std::memcpy(bigger, p, length);
            kghfrf(ectx->kctx, work_heap(ectx), p, "PSSGPR: String Cat");
            p = bigger;
            size += 512;
        }
        std::memcpy(p + length, text, n);
        length += n;
        p[length] = 0;
    }
    void append(const char *text) { append(text, static_cast<uint32_t>(std::strlen(text))); }
};

uint32_t nd(psi_engine_context *ectx, uint32_t node, uint32_t attribute) { return ptg_nd(ectx, &pl_diana, node, attribute); }

// The table or view node a unit describes.
uint32_t table_of(psi_engine_context *ectx, pl_library_unit *unit)
{
    const uint32_t root = pl_udp(ectx, unit);
    if (!root || trekin(ectx, root) != D_COMP_U)
        pppjmp(ectx, INTERNAL_SQL_TEXT_NOT_COMPILATION_UNIT, root, 0);
    const uint32_t body = nd(ectx, root, A_UNIT_B);
    const uint32_t kind = trekin(ectx, body);
    uint32_t table = 0;
    // Two shapes are accepted: a create statement holding the table or view directly, or a
    // declaration whose single variable has a table as its type.
    if (kind == Q_CREATE) {
        table = nd(ectx, body, A_EXP);
        const uint32_t k = trekin(ectx, table);
        if (k != Q_TABLE && k != Q_VIEW)
            pppjmp(ectx, INTERNAL_SQL_TEXT_OBJECT_KIND, table, 0);
    } else if (kind == D_DECL) {
        const uint32_t items = nd(ectx, body, AS_ITEM);
        if (trekin(ectx, items) != DS_ITEM)
            pppjmp(ectx, INTERNAL_SQL_TEXT_NOT_ITEMS, items, 0);
        lis_cell *list = ptglnd(ectx, &pl_diana, items, AS_LIST);
        // Exactly one item may be there: an empty list and a second item both raise the error.
        if (!list || list->next)
            pppjmp(ectx, INTERNAL_SQL_TEXT_NOT_ONE_ITEM, items, 0);
        const uint32_t var = static_cast<uint32_t>(list->value);
        if (trekin(ectx, var) != D_VAR)
            pppjmp(ectx, INTERNAL_SQL_TEXT_ITEM_NOT_VARIABLE, var, 0);
        table = nd(ectx, var, A_TYPE_S);
        if (trekin(ectx, table) != Q_TABLE)
            pppjmp(ectx, INTERNAL_SQL_TEXT_TYPE_NOT_TABLE, table, 0);
    } else {
        pppjmp(ectx, INTERNAL_SQL_TEXT_BODY_KIND, body, 0);
    }
    const uint32_t k = trekin(ectx, table);
    if (k != Q_TABLE && k != Q_VIEW)
        pppjmp(ectx, INTERNAL_SQL_TEXT_NOT_TABLE, table, 0);
    return table;
}

// Bit 10 is bit 2 of byte 1. No length is checked, so the bitmap must reach as far as the highest
// column asked for.
bool bit(const uint8_t *bitmap, uint32_t n) { return (bitmap[n / 8] >> (n % 8)) & 1; }

// The selected columns, each followed by `suffix`, commas between them; their count. An
// UPDATE's items are made here with their binds, not split from the list after: a quoted
// column name may hold a comma.
uint32_t collect(psi_engine_context *ectx, pl_library_unit *unit, const uint8_t *bitmap, heap_text &list,
                 const char *suffix)
{
    const uint32_t table = table_of(ectx, unit);
    uint32_t selected = 0;
    // The comma goes in front of every column but the first, so with suffix "=:d" columns A and B
    // give "A=:d,B=:d".
    auto add = [&](const char *name) {
        if (selected++)
            list.append(",");
        list.append(name ? name : "");
        list.append(suffix);
    };
    // Bit 0 stands apart from the declared columns, whose numbering therefore starts at 1.
    if (bit(bitmap, 0))
        add("ROWLABEL");
    uint32_t column = 0;
    auto column_node = [&](uint32_t di) {
        if (trekin(ectx, di) != DI_VAR)
            pppjmp(ectx, INTERNAL_SQL_TEXT_COLUMN_NAME, di, 0);
        // The counter advances for unselected columns too; otherwise later columns would be tested
        // against the wrong bits.
        if (bit(bitmap, ++column))
            add(ptg_tx(ectx, &pl_diana, di, L_SYMREP));
    };
    // A view lists its column names directly, while a table lists variables that each hold a list
    // of names. Both feed the same counter.
    if (trekin(ectx, table) == Q_VIEW) {
        for (lis_cell *c = ptglnd(ectx, &pl_diana, table, AS_LIST); c; c = c->next)
            column_node(static_cast<uint32_t>(c->value));
    } else {
        for (lis_cell *c = ptglnd(ectx, &pl_diana, table, AS_LIST); c; c = c->next) {
            const uint32_t var = static_cast<uint32_t>(c->value);
            if (trekin(ectx, var) != D_VAR)
                pppjmp(ectx, INTERNAL_SQL_TEXT_COLUMN_NOT_VARIABLE, var, 0);
            const uint32_t ids = nd(ectx, var, AS_ID);
            if (trekin(ectx, ids) != DS_ID)
                pppjmp(ectx, INTERNAL_SQL_TEXT_COLUMN_NAMES, ids, 0);
            for (lis_cell *d = ptglnd(ectx, &pl_diana, ids, AS_LIST); d; d = d->next)
                column_node(static_cast<uint32_t>(d->value));
        }
    }
    return selected;
}

} // namespace

extern "C" int32_t pssgpr(psi_engine_context *ectx, uint32_t, pl_library_unit *unit, const uint8_t *bitmap, uint16_t code)
{
    if (code == NONE_A || code == NONE_B)
        return 0;
    // For units of these two kinds a SELECT is reported as allowed without asking the host.
    if (code == SELECT && (unit->kind == 6 || unit->kind == 9))
        return 0;
    if (code != DELETE && code != INSERT && code != SELECT && code != UPDATE)
        pppjmp(ectx, INTERNAL_SQL_TEXT_STATEMENT, 0, 0);
    psi_host_callback handle_slot = host_slot(ectx, 3);
    // A host without this slot gets call handle 0, and the check goes on.
    const uint32_t call_handle = handle_slot ? static_cast<uint32_t>(handle_slot(ectx, ectx->host_handle)) : 0;
    heap_text columns(ectx, "PSSGPR: COLLIST");
    // Without a bitmap there are no columns to name, so nothing is parsed and the result is 0.
    if ((code == INSERT || code == UPDATE) && !bitmap) {
        columns.free("PSSGPR: COLLIST");
        return 0;
    }
    psi_host_callback open = host_slot(ectx, 28), parse = host_slot(ectx, 34), close = host_slot(ectx, 29);
    uint32_t cursor = 0;
    // The slots are tested before open runs, so no cursor is opened that could not be parsed on or
    // closed.
    if (!open || !parse || !close || open(ectx, ectx->host_handle, call_handle, &cursor, ectx->unit, nullptr)) {
        columns.free("PSSGPR: COLLIST");
        return 2;
    }
    // The object: OWNER.NAME, or the bare name for PUBLIC and for no owner.
    const char *owner = unit->owner ? unit->owner : "";
    const char *name = unit->name ? unit->name : "";
    const bool bare = !*owner || !std::strcmp(owner, "PUBLIC");
    // The 1 is for the dot: SCOTT and EMP give 5 + 1 + 3 = 9.
    const size_t object_length = std::strlen(name) + (bare ? 0 : std::strlen(owner) + 1);
    // 159 characters and the closing zero just fill object, which keeps the unbounded copies below
    // within it.
    if (object_length > 159)
        pppjmp(ectx, INTERNAL_SQL_TEXT_NAME_TOO_LONG, 0, 0);
    char object[160];
    std::strcpy(object, bare ? "" : owner);
    if (!bare)
        std::strcat(object, ".");
    std::strcat(object, name);
    heap_text statement(ectx, "PSSGPR: String Cat");
    if (code == DELETE || code == SELECT) {
        statement.append(code == DELETE ? "DELETE FROM " : "SELECT 1 FROM ");
        statement.append(object);
    } else {
        const uint32_t n = collect(ectx, unit, bitmap, columns, code == INSERT ? "" : "=:d");
        // A bitmap that selects nothing is an internal error, as the statement would have an empty
        // column list.
        if (n == 0)
            pppjmp(ectx, code == INSERT ? INTERNAL_SQL_TEXT_INSERT : INTERNAL_SQL_TEXT_UPDATE, 0, 0);
        statement.append(code == INSERT ? "INSERT INTO " : "UPDATE ");
        statement.append(object);
        statement.append(code == INSERT ? " (" : " SET ");
        statement.append(columns.p, columns.length);
        if (code == INSERT) {
            statement.append(") VALUES (");
            // One bind per collected column: A and B in SCOTT.EMP give "INSERT INTO SCOTT.EMP
            // (A,B) VALUES (:d,:d)".
            for (uint32_t i = 0; i < n; ++i)
                statement.append(i ? ",:d" : ":d");
            statement.append(")");
        }
    }
    const intptr_t parsed = parse(ectx, ectx->host_handle, call_handle, cursor, statement.p, statement.length,
                                  ectx->unit, nullptr);
    // Runs whatever the parse returned; the result is kept in parsed, and close's own is ignored.
    close(ectx, ectx->host_handle, call_handle, cursor, ectx->unit, nullptr);
    statement.free("PSSGPR: String Cat");
    columns.free("PSSGPR: COLLIST");
    return parsed == 1031 ? 1 : parsed ? 2 : 0;
}
