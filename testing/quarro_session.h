// An engine session over the test host, set up the way a runtime opens one, for the engine's
// and the compiler's tests, fuzz targets and the parse benchmark. TreeBuilder fills a unit's
// tree through the unit-building calls.
#pragma once

#include "quarro_engine.h"
#include "quarro_host.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

struct TestSession {
    TestHost host;
    session_globals globals{};
    unit_table units{};
    runtime_session session{};
    runtime_session *s = &session;
    std::vector<unsigned char> language_env;

    // Opens the unit and instance tables; with `standard` also loads STANDARD (through the
    // built-in rows or the loader) and makes the session unit, as a runtime's start does.
    explicit TestSession(bool standard = true, uint32_t interface_version = 10036,
                         const qro_builtin_row *rows = nullptr, int32_t row_count = 0);
    ~TestSession();
    void start();
    uint32_t interface_version;
    const qro_builtin_row *rows;
    int32_t row_count;
    bool standard;
    bool started = false;
};

// Runs f with the exit armed and returns the check number it ended with (0 when none).
int32_t check_of(runtime_session *s, const std::function<void()> &f);

// Builds nodes of one unit: node numbers from 1, attributes by slot.
struct TreeBuilder {
    runtime_session *s;
    int32_t slot;
    library_unit *u;

    TreeBuilder(runtime_session *s, int32_t slot);
    uint32_t node(int32_t kind, uint16_t line = 1, uint16_t column = 1);
    void set_node(uint32_t node, int32_t slot, uint32_t target);
    void set_text(uint32_t node, int32_t slot, const char *text);
    void set_value(uint32_t node, int32_t slot, uint32_t value);
    void set_list(uint32_t node, int32_t slot, const std::vector<uint32_t> &nodes);
    void set_raw(uint32_t node, int32_t slot, uint32_t raw);
    void set_root(uint32_t node);

    // Convenience for SQL trees: a named declaration, a name referring to it, a table name.
    uint32_t text_node(int32_t kind, const char *text);
    // A unit body (package 108/109, subprogram 139/140) with its named defining identifier.
    uint32_t unit_body(int32_t kind, const char *name);
};
