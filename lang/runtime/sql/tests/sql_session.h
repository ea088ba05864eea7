// The runtime's SQL tests: a runtime session over the database host of testing/ with one
// execution record prepared (which makes the session's cursor ring).
#pragma once

#include "cursor_cache.h"
#include "database_host.h"

// A runtime session over the database host with one execution record prepared (which
// makes the session's cursor ring) and a heap for statement cursors.
struct SqlSession {
    DbHost db;  // first, so that it outlives the session that closes cursors through it
    RuntimeSession rs;
    runtime_session *s = rs.s;
    execution_record *er = nullptr;
    mark_heap heap{};

    explicit SqlSession(int32_t ring_size = 10);
    ~SqlSession();
    // A counted text in the heap.
    const uint8_t *counted(const std::string &text);
    int32_t ring_length() const;
    cursor_cache_entry *ring() const { return static_cast<cursor_cache_entry *>(*er->cursor_ring); }
};
