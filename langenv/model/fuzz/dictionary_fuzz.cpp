// Fuzz target of the database picture: each input describes a SQLite database (its first line a
// table's name, then lines of a column's name and type, and lines "T text" each the rest of a
// trigger on the table after "CREATE TRIGGER name"), which is made through the database call
// interface; the session then reads it from the data dictionary: owners, tables, views, stored
// units, each table's columns and triggers with all their texts, again after invalidation.
// Lines "S count text" are pieces of a calling-stub text (the text repeated or cut to count
// characters, up to 2000), put into the stub table in order and read back as the generator's
// text, and joined as one fetch's rows.
#include "../tests/model_fixture.h"
#include "db.h"
#include "fuzz_scratch.h"
#include "model_internal.h"
#include "ut_context.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Return codes go no further than this function: a statement built from fuzz input may well be
// refused, and the statements after it still run. The cursor is closed whenever it was opened,
// even if the parse failed.
void run(upi_logon_area *lda, const std::string &sql)
{
    int cursor = 0;
    if (upiopn(lda, &cursor, -1) == 0) {
        if (upiosq(lda, cursor, sql.c_str(), -1) == 0)
            upiexe(lda, cursor);
        upicls(lda, cursor);
    }
}

// Doubles each double quote inside the name and wraps the result in quotes, so a"b becomes "a""b"
// and the name can't end its own quoting early.
std::string sql_name(const std::string &name)
{
    std::string out = "\"";
    for (char ch : name)
        out += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return out + "\"";
}

// Walks one owner's units, tables with their triggers, and views. A failed owner request ends the
// walk; a failed read below it only skips that object. Texts are freed only after a successful
// read.
void read_all(ca_context *c, dep_owner *o)
{
    depow_request q{};
    q.mask = 0x4 | 0x10 | 0x100;
    if (depowget(c, o, &q))
        return;
    for (int32_t i = 0; i < calpnitems(c, q.units); ++i) {
        depso_request r{};
        r.mask = 0x10 | 0x20 | 0x40 | 0x400 | 0x1000;
        if (depsoget(c, reinterpret_cast<dep_stored_unit *>(calpitem(c, q.units, i)), &r) == 0) {
            dep_free(c, r.display);
            dep_free(c, r.qualified);
        }
    }
    for (int32_t i = 0; i < calpnitems(c, q.tables); ++i) {
        depta_request t{};
        t.mask = 0x08 | 0x10;
        if (deptaget(c, reinterpret_cast<dep_db_table *>(calpitem(c, q.tables, i)), &t))
            continue;
        for (int32_t k = 0; k < calpnitems(c, t.triggers); ++k) {
            deptr_request r{};
            r.mask = 0x08 | 0x40 | 0x10 | 0x100 | 0x400 | 0x1000 | 0x4000 | 0x10000 | 0x40000 | 0x100000;
            if (deptrget(c, reinterpret_cast<dep_db_trigger *>(calpitem(c, t.triggers, k)), &r) == 0) {
                dep_free(c, r.display);
                dep_free(c, r.qualified);
                for (char *text : r.texts)
                    dep_free(c, text);
            }
        }
    }
    for (int32_t i = 0; i < calpnitems(c, q.views); ++i) {
        depvw_request v{};
        v.mask = 0x08;
        depvwget(c, reinterpret_cast<dep_db_view *>(calpitem(c, q.views, i)), &v);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Inputs above 4096 bytes are skipped before a database is made.
    if (size > (1 << 12))
        return 0;
    std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
    std::string table;
    std::getline(in, table);
    std::vector<std::string> columns, triggers, pieces;
    for (std::string line; std::getline(in, line);) {
        // The prefix is tested before columns, so a line "S INTEGER" isn't a column named S: the
        // count fails to parse, text stays empty and an empty piece is stored.
        if (line.rfind("S ", 0) == 0) {
            std::istringstream words(line.substr(2));
            size_t count = 0;
            std::string text;
            words >> count;
            std::getline(words, text);
            count = count > 2000 ? 2000 : count;
            std::string piece;
            // The blank after the count stays in text: "S 5 ab" repeats " ab" to six characters,
            // then the resize cuts it to " ab a". The empty test matters because appending nothing
            // would never reach count.
            while (!text.empty() && piece.size() < count)
                piece += text;
            piece.resize(text.empty() ? 0 : count);
            if (pieces.size() < 24)
                pieces.push_back(piece);
        } else if (line.rfind("T ", 0) == 0)
            triggers.push_back(line.substr(2));
        else if (!line.empty())
            columns.push_back(line);
    }
    FuzzScratch scratch;
    upi_logon_area lda{};
    const std::string connect = "scott/tiger@sqlite:" + scratch.path() + "/fuzz.db";
    if (upilon(&lda, connect.c_str(), -1, "", 0, 0))
        return 0;
    std::string create = "CREATE TABLE " + sql_name(table) + " (";
    // Only the name is quoted; everything after the first blank goes into the statement as
    // written, so "id INTEGER PRIMARY KEY" keeps its constraint. A line with no blank gives a
    // column without a type.
    for (size_t i = 0; i < columns.size() && i < 16; ++i) {
        const size_t blank = columns[i].find(' ');
        create += (i ? ", " : "") + sql_name(columns[i].substr(0, blank)) +
                  (blank == std::string::npos ? std::string() : " " + columns[i].substr(blank + 1));
    }
    // SQLite refuses an empty column list, so a table without column lines gets a column x.
    run(&lda, create + (columns.empty() ? "x INTEGER)" : ")"));
    for (size_t i = 0; i < triggers.size() && i < 8; ++i)
        run(&lda, "CREATE TRIGGER " + sql_name("t" + std::to_string(i)) + " " + triggers[i]);
    run(&lda, "CREATE VIEW " + sql_name(table + "_v") + " AS SELECT * FROM " + sql_name(table));
    // The attached database must be named sys before the next statement can create sys.pstubtbl in
    // it.
    run(&lda, "ATTACH DATABASE '" + scratch.path() + "/sys.db' AS sys");
    run(&lda, "CREATE TABLE sys.pstubtbl (username VARCHAR(30), lun VARCHAR(30), lutype VARCHAR(3), "
              "line VARCHAR(2000), lineno INTEGER)");
    // The index becomes lineno and so records the order of the pieces. The three fixed values are
    // the ones dep_stub_read is given below.
    for (size_t i = 0; i < pieces.size(); ++i) {
        std::string quoted;
        for (char ch : pieces[i])
            quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
        run(&lda, "INSERT INTO sys.pstubtbl VALUES ('SCOTT', 'P', 'SUB', '" + quoted + "', " + std::to_string(i) + ")");
    }
    {
        // Lays the pieces out as fixed-width rows, row i starting at i * DEP_STUB_PIECE, with
        // short ones padded by zero bytes. Each length is the piece's size before the cut to that
        // width; at most 2000, it fits uint16_t.
        std::string rows, text;
        std::vector<uint16_t> lengths;
        for (const std::string &piece : pieces) {
            std::string row = piece.substr(0, DEP_STUB_PIECE);
            lengths.push_back(static_cast<uint16_t>(piece.size()));
            row.resize(DEP_STUB_PIECE);
            rows += row;
        }
        bool ended = false;
        dep_stub_append(&text, rows.data(), lengths.data(), static_cast<int32_t>(lengths.size()), &ended);
    }
    {
        // Created before the session and destroyed by hand inside the block, while model is
        // destroyed only at the block's end. The context's pointer to it is therefore cleared
        // first.
        ut_context *ut = utcnc();
        ModelSession model(nullptr, false);
        model.context->rem_context = ut;
        depcx_request r{};
        r.mask0 = 1u << 10;
        r.connection = &lda;
        depcxset(model.session, &r);
        std::string stub;
        dep_stub_read(dep_stub_site_of(model.context, model.session), "SCOTT", "P", "SUB", &stub);
        caxerclear(model.context);
        auto *objects = static_cast<dep_connection_object *>(dep_cx(model.session)->connection_object);
        if (objects && depdbosync(model.context, objects) == 0) {
            depdb_request q{};
            q.mask = 0x8;
            depdbget(model.context, objects, &q);
            for (int32_t i = 0; i < calpnitems(model.context, q.owners); ++i) {
                auto *o = reinterpret_cast<dep_owner *>(calpitem(model.context, q.owners, i));
                read_all(model.context, o);
                // The second walk repeats the same requests after the owner has been invalidated,
                // so reading again is exercised as well as the first read.
                depowinvalidate(model.context, o);
                read_all(model.context, o);
            }
        }
        caxerclear(model.context);
        // The same request, now with a null connection, takes lda away from the session before the
        // logoff below.
        r.connection = nullptr;
        depcxset(model.session, &r);
        model.context->rem_context = nullptr;
        utcnd(ut);
    }
    upilof(&lda);
    return 0;
}
