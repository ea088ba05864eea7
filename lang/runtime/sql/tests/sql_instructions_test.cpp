// SELECT INTO driven by hand-assembled m-code through the cursor instructions (create an
// implicit cursor, define, execute, fetch exactly one row) on SQLite and PostgreSQL: no
// row and two rows end the run with NO_DATA_FOUND and TOO_MANY_ROWS, one row lands in
// the unit's character storage.
#include "sql_session.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace {

constexpr uint8_t LOCAL = 0x60 | 0x08 | 2;  // B + one-byte offset, direct
constexpr uint8_t CURSOR_WORD = 32, TEXT_STORAGE = 36;

// The test table under a name of this process: ctest runs the cases of both databases as
// parallel processes on one PostgreSQL database.
std::string named(std::string sql)
{
    const std::string table = "rt_pairs", own = table + "_" + std::to_string(getpid());
    for (size_t at = sql.find(table); at != std::string::npos; at = sql.find(table, at + own.size()))
        sql.replace(at, table.size(), own);
    return sql;
}

struct Outcome {
    int32_t state;
    int32_t exception;
    std::optional<std::string> text;
};

class SqlInstructions : public ::testing::TestWithParam<std::string> {
protected:
    // Outlives the session, which closes its SQLite file last.
    TemporaryFolder folder{"rt-mcode"};
    SqlSession q;

    void SetUp() override
    {
        std::string connect = test_connect_string(GetParam(), folder.file("test.db"));
        ASSERT_FALSE(connect.empty());
        ASSERT_TRUE(q.db.logon(connect));
        q.db.run(named("DROP TABLE rt_pairs").c_str());
        q.db.run(named("CREATE TABLE rt_pairs (k NUMBER, v VARCHAR2(20))").c_str());
        q.db.run(named("INSERT INTO rt_pairs VALUES (1, 'one')").c_str());
        q.db.run(named("INSERT INTO rt_pairs VALUES (2, 'two')").c_str());
        q.db.run(named("INSERT INTO rt_pairs VALUES (2, 'deux')").c_str());
        q.db.run(named("COMMIT").c_str());
    }
    void TearDown() override
    {
        q.db.run(named("DROP TABLE rt_pairs").c_str());
    }

    // SELECT v INTO the unit's text storage, then hands the storage's address to the host.
    Outcome select_into(const std::string &statement)
    {
        std::string sql = named(statement);
        Assembler a;
        std::vector<uint8_t> counted = {static_cast<uint8_t>(sql.size() & 0xFF), static_cast<uint8_t>(sql.size() >> 8)};
        counted.insert(counted.end(), sql.begin(), sql.end());
        uint32_t text = a.constant_bytes(counted);
        a.enter(512);
        a.op(QOP_ADDRESS).u8(Assembler::CONSTANT_MODE).u16(text);  // statement text
        a.push_word(0).push_word(1).push_word(0);                   // binds, defines, dropped word
        a.op(QOP_CURSOR_IMPLICIT).op(QOP_STORE).u8(LOCAL).u8(CURSOR_WORD);
        a.op(QOP_LOAD).u8(LOCAL).u8(CURSOR_WORD).op(QOP_CURSOR_PREPARE);
        a.op(QOP_LOAD).u8(LOCAL).u8(CURSOR_WORD);                   // c
        a.op(QOP_ADDRESS).u8(LOCAL).u8(TEXT_STORAGE);               // value word: the storage
        a.push_word(0).push_word(1).push_word(1);                   // length, datatype, position
        a.op(QOP_DEFINE);
        a.op(QOP_LOAD).u8(LOCAL).u8(CURSOR_WORD).op(QOP_EXECUTE);
        a.op(QOP_LOAD).u8(LOCAL).u8(CURSOR_WORD).op(QOP_FETCH_ONE);
        a.op(QOP_ADDRESS).u8(LOCAL).u8(TEXT_STORAGE).op(QOP_TO_HOST);
        std::vector<uint8_t> constants = a.constants;
        library_unit *u = q.rs.unit("SELECTS", a.finish(), {0}, constants);
        execution_record *er = peiacs(q.s);
        Outcome out{-1, 0, std::nullopt};
        EXPECT_EQ(peiics(q.s, er, u, 0), 0);
        out.state = peirrc(q.s, er);
        out.exception = peigex(q.s, er);
        if (out.state == PEI_FINISHED)
            out.text = qro_guarded(q.s, std::optional<std::string>(), [&]() -> std::optional<std::string> {
                auto storage = static_cast<qaddr>(qrm_get32(er, er->sp));
                auto length = static_cast<uint16_t>(qrm_get16(er, storage + 2));
                if (qrm_get16(er, storage) != 0)
                    return std::nullopt;
                return std::string(reinterpret_cast<const char *>(qrm_read(er, storage + 4, length)), length);
            });
        peidcs(q.s, er);
        return out;
    }
};

TEST_P(SqlInstructions, SelectIntoThroughMcode)
{
    Outcome none = select_into("SELECT v FROM rt_pairs WHERE k = 9");
    EXPECT_EQ(none.state, PEI_UNHANDLED);
    EXPECT_EQ(none.exception, QRO_NO_DATA_FOUND);

    Outcome two = select_into("SELECT v FROM rt_pairs WHERE k = 2");
    EXPECT_EQ(two.state, PEI_UNHANDLED);
    EXPECT_EQ(two.exception, QRO_TOO_MANY_ROWS);

    Outcome one = select_into("SELECT v FROM rt_pairs WHERE k = 1");
    ASSERT_EQ(one.state, PEI_FINISHED) << one.exception << " check " << q.s->check;
    EXPECT_EQ(one.text, "one");
}

INSTANTIATE_TEST_SUITE_P(Databases, SqlInstructions, ::testing::Values("sqlite", "pg"));

} // namespace
