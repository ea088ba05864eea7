// What the system built-ins share: reading their arguments, anchoring what they make in the
// calling namespace, and turning a back-end code into the script's signal.
#pragma once

#include "pendrax.h"
#include "pendrax_model.h"

#include <string>
#include <vector>

namespace vantrel {

// The arguments every built-in entry receives, gathered once so the helpers can raise signals.
struct Call {
    yvmmctx *context;
    yvpsparser *parser;
    yvnsspace *space;
    yvflstream *stream;
    int32_t line;
    int32_t count;
    yvvl *arguments;

    yvinrecord *record() const { return yvpsgi(context, parser); }
    yvinsession *session() const
    {
        yvinrecord *made = record();
        return made ? made->session : nullptr;
    }
    yvvl argument(int32_t index) const { return index < count ? arguments[index] : nullptr; }
    uint32_t type(int32_t index) const { return yvvltp(argument(index)); }
    bool is(int32_t index, yvvl_type wanted) const { return index < count && type(index) == uint32_t(wanted); }
    // The text of a STRING argument, "" for anything else.
    std::string text(int32_t index) const;
    uint32_t number(int32_t index) const;
    bool truth(int32_t index) const;
    // An ATOM argument compared with a name (case ignored); false for anything else.
    bool atom_is(int32_t index, const char *name) const;

    // The cancel check every built-in starts with: none to go on, else the answer to return.
    yvvl stopped() const { return yvinie(context, parser); }
    // A back-end code as the script sees it: none for 0, FAILURE for 5, cancel for 8, else the
    // signal of the code's name with the message.
    yvvl fail(int32_t status, uint32_t message, const std::string &argument = "") const;
    // A signal of that name with the message.
    yvvl raise(const char *name, uint32_t message) const;
    // UNBOUND_ENVIRONMENT_VARIABLE naming the variable, with the call's file and line.
    yvvl unbound(const std::string &name) const;

    // Results kept alive by the calling namespace.
    yvvl anchor(yvvl value) const;
    yvvl string(const std::string &text) const;
    yvvl number_value(uint32_t value) const;
    yvvl boolean(bool flag) const { return yvvlmb(context, flag); }
    yvvl strings(const std::vector<std::string> &texts) const;
    // A LIST of the given values, in order, each already anchored.
    yvvl list(const std::vector<yvvl> &values) const;
};

// The three retry permissions of the calling scope.
struct Permissions {
    int32_t no_prompt = 0, ignore = 0, process = 0;
};
Permissions permissions(const Call &call);

// A STRING argument's text normalised as a path in place (backslashes, trailing blanks cut).
std::string normalised_path(const Call &call, int32_t index);

// The lines of a text file, for the log (at most 1,024 bytes each); false when it cannot be read.
bool file_lines(const std::string &path, std::vector<std::string> &lines);

// Writes one indented line into the open log, as the state reports write theirs.
void log_line(const Call &call, const std::string &text);
// The lines of a configuration file into the log between two markers, a secret key's value
// written as "...".
void log_file(const Call &call, const std::string &file, const char *opening, const char *closing, bool blank_after);

// True when a variable of that name holds a secret and its value must not reach the log.
bool secret_name(const std::string &name);

// A dialog's answer recorded in the response file under the caption's key, with its prompt and
// help lines (help none: "Not Available"): 0, 110, 111, 113 for an answer of a kind no entry
// holds (refused before anything is written), or the first failing write's code.
int32_t record_answer(const Call &call, const std::string &caption, const std::string &prompt, const std::string *help,
                      yvvl answer, bool secret);

// The registering of one family: each adds its built-ins to the table.
struct Types {
    yvvl any, boolean, atom, number, string, group, product, registry, list, optional;
};
void add(yvmmctx *context, yvnsspace *table, const char *name, yvfn_entry entry, std::initializer_list<yvvl> types,
         bool secret = false);

void add_registry_builtins(yvmmctx *context, yvnsspace *table, const Types &types);
void add_exit_database_builtins(yvmmctx *context, yvnsspace *table, const Types &types);
void add_logging_builtins(yvmmctx *context, yvnsspace *table, const Types &types);
void add_settings_builtins(yvmmctx *context, yvnsspace *table, const Types &types);
void add_process_builtins(yvmmctx *context, yvnsspace *table, const Types &types);
void add_response_builtins(yvmmctx *context, yvnsspace *table, const Types &types);
void add_service_builtins(yvmmctx *context, yvnsspace *table, const Types &types);
void add_drive_network_builtins(yvmmctx *context, yvnsspace *table, const Types &types);
void add_client_builtins(yvmmctx *context, yvnsspace *table, const Types &types);
void add_zcsm_builtins(yvmmctx *context, yvnsspace *table, const Types &types);
void add_dialog_builtins(yvmmctx *context, yvnsspace *table, const Types &types);

}  // namespace vantrel

// Entry signature shorthand for the families' sources.
#define VANTREL_ENTRY(name)                                                                                    \
    yvvl name(yvmmctx *context, yvpsparser *parser, yvnsspace *space, yvflstream *stream, int32_t line,        \
              yvfnfunction *, int32_t count, yvvl *arguments)
#define VANTREL_CALL vantrel::Call call{context, parser, space, stream, line, count, arguments}
