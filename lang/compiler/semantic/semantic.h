// The semantic phase of the compiler: resolves every name, overload and type of a unit,
// fits expressions to their places with implicit conversions and checks SQL statements
// against the tables of the target database. STANDARD is the session's slot-1 unit, read
// from its Quarro source (lang/stdpkg/standard.qro, built into the library) once a session.
//
// Entry points: ph2_analyse (the semantic driver's call), ph2_standard_tree, ph2_standard_records,
// ph2_take_standard_records, ph2_standard_source, ph2_parse_source, ph2_bind_unit, ph2_getter and
// ph2_getter_of.
#pragma once

#include "quarro_engine.h"

#include <stdint.h>

#include <string>
#include <vector>

// What a caller may learn of an analysis besides the messages: the implicit conversions the
// pass fitted in, each at the expression it wraps.
struct ph2_report {
    struct conversion {
        uint32_t line, column;
        std::string function;  // e.g. "TO_NUMBER(CHAR)"
    };
    std::vector<conversion> conversions;
    // What the pragmas of the unit wrote on its subprograms: the S_OPERATOR word of BUILTIN and
    // FIPSFLAG and the interface number of INTERFACE, by subprogram name, as the analysis ends.
    struct subprogram {
        std::string name;
        uint32_t operator_word;
        int32_t interface_number;
    };
    std::vector<subprogram> subprograms;
    // The units and tables the unit depends on, each once, in the order first met: kind 1 a
    // package, 2 a subprogram or form, 4 a unit of one declaration, 5 a table (named
    // table@link when it lies in another database).
    struct dependency {
        std::string name;
        std::string database;  // "DEFAULT_DATABASE" unless a link names another
        std::string schema;    // empty for the default schema
        int32_t kind;
    };
    std::vector<dependency> dependencies;
};

// Analyses the unit whose D_COMP_UNIT is root. Answers 0 when the unit is clean (warnings
// allowed), 2 after errors, 3 when the analysis of the unit was abandoned.
int32_t ph2_analyse(runtime_session *, uint32_t root, ph2_report *report = nullptr);

// Gives a session whose slot-1 unit is STANDARD's record STANDARD's analysed syntax tree, as
// its first analysis would: 0 when the tree is there, 1 when there is no such record or the
// tree could not be made.
int32_t ph2_standard_tree(runtime_session *);

// What analysing the session's STANDARD (a tree analysed before) leaves, as bytes that
// ph2_take_standard_records takes in another process: 0 when written into `out`, else 1.
int32_t ph2_standard_records(runtime_session *, std::vector<uint8_t> *out);
// Takes such bytes, made from the tree of the image the session's STANDARD is loaded from in
// place, for the process's kept STANDARD, so that no pass analyses STANDARD: they are read when
// a pass first needs STANDARD (bytes that do not read whole then are dropped, and STANDARD is
// analysed as before). 0 when the process takes them (or has the same STANDARD already), 1
// when they do not begin as bytes for the session's STANDARD.
int32_t ph2_take_standard_records(runtime_session *, const uint8_t *data, size_t size);

// The text of the STANDARD package specification.
const char *ph2_standard_source();

// Parses a unit from a text of the caller's (through the host record's source position, as
// generated units are compiled) and gives the unit with its root; null on syntax errors.
library_unit *ph2_parse_source(runtime_session *, const char *source, int8_t flags);

// A unit slot takes the root of the tree its syntax phase built, through which the semantic
// phase reads the unit (its scope table is the one the syntax phase gave the slot).
void ph2_bind_unit(runtime_session *, library_unit *unit, uint32_t root);

// The parameter-function entries of a unit (PRAGMA PARM_FUNCTION (f, p): f converts a value
// of the type of its first parameter to its result type, p stores such a result back into a
// variable of that type): the entry, among the "GET" entries of the scope table, whose
// function takes `type` and returns `result` (both type definitions), or 0.
uint32_t ph2_getter(runtime_session *, symbol_table *table, uint32_t type, uint32_t result);
// The entry of a function given by PARM_FUNCTION: ph2_getter for its own first parameter's
// type and its result type, in its unit's scope table.
uint32_t ph2_getter_of(runtime_session *, uint32_t function);
