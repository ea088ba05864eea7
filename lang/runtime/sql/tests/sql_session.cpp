// The runtime SQL tests' session over the database host.
#include "sql_session.h"

#include <cstring>

SqlSession::SqlSession(int32_t ring_size)
{
    db.ring_size = ring_size;
    db.install(rs.host.ops);
    Assembler a;
    a.enter().op(QOP_TO_HOST);
    library_unit *u = rs.unit("SQL_TEST", a.finish());
    er = peiacs(s);
    // The record has to be prepared before ring() is called, since ring() reads the ring's address
    // through er.
    peiics(s, er, u, 0);
    qro_guarded(s, 0, [&] {
        hepcre(s, &heap, 1000, 1000);
        return 0;
    });
}

SqlSession::~SqlSession()
{
    qro_guarded(s, 0, [&] {
        hepdes(s, &heap);
        return 0;
    });
    peidcs(s, er);
}

const uint8_t *SqlSession::counted(const std::string &text)
{
    return qro_guarded(s, static_cast<const uint8_t *>(nullptr), [&] {
        // Two bytes more than the text, for the 16-bit length in front: "AB" takes 4 bytes, an
        // empty text 2.
        auto *p = static_cast<uint8_t *>(hepgro(s, &heap, static_cast<uint32_t>(text.size() + 2)));
        uint16_t n = static_cast<uint16_t>(text.size());
        std::memcpy(p, &n, 2);
        std::memcpy(p + 2, text.data(), text.size());
        return static_cast<const uint8_t *>(p);
    });
}

int32_t SqlSession::ring_length() const
{
    const cursor_cache_entry *head = ring(), *e = head;
    if (!head)
        return 0;
    int32_t n = 0;
    // The head is counted before the test, so a ring of one entry, whose ring_next is itself,
    // gives 1.
    do {
        ++n;
        e = e->ring_next;
    } while (e != head);
    return n;
}
