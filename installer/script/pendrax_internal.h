// Helpers shared by the pendrax sources: the header word in front of a cell and ASCII case
// folding, which is the only folding the installer uses for names and texts.
#pragma once

#include "pendrax.h"

#include <cstring>
#include <functional>

namespace pendrax {

// The names of the variables the script language binds or reads itself.
namespace names {
constexpr const char current_script[] = "current_script";
constexpr const char silent_mode[] = "silent_mode";
constexpr const char permit_retry_operations[] = "permit_retry_operations";
constexpr const char permit_ignore_operations[] = "permit_ignore_operations";
constexpr const char permit_process_operations[] = "permit_process_operations";
constexpr const char destination_file[] = "destination_file";
constexpr const char retry_msg[] = "retry_msg";
}  // namespace names


inline uint32_t &header_of(void *payload)
{
    return *reinterpret_cast<uint32_t *>(static_cast<unsigned char *>(payload) - 4);
}

inline bool is_immediate(const void *value)
{
    return value == nullptr || value == reinterpret_cast<const void *>(1);
}

inline bool is_boxed(void *value)
{
    return !is_immediate(value) && (header_of(value) & 0x100) != 0;
}

inline void *box_datum(void *box)
{
    void *datum;
    std::memcpy(&datum, box, sizeof datum);
    return datum;
}

// The evaluator's per-token questions, answered here rather than through the exported entries
// (yvvltp, yvtkkd, yvvlgd, yvtkgd), which give the same answers.
inline uint32_t type_of(void *value)
{
    return is_immediate(value) ? uint32_t(YVVL_VOID) : (header_of(value) & 0x0F);
}

inline uint32_t token_kind(void *token)
{
    return is_immediate(token) ? 0 : (header_of(token) >> 4) & 0x0F;
}

inline void *datum_of_value(void *value)
{
    return is_boxed(value) ? box_datum(value) : value;
}

inline char fold(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

inline bool usable(const yvmmctx *context)
{
    return context && context->state != 1;
}

// The bucket of a symbol table: key and value pairs, newest first, with the walking cursor (the
// node to visit next). A node whose key and value are none has been emptied and stays in place.
struct symbol_list_node {
    void *key;
    void *value;
    symbol_list_node *next;
};
struct symbol_list {
    symbol_list_node *first;
    symbol_list_node *cursor;
};
symbol_list *symbol_list_make(yvmmctx *context);
// Every key goes to the destructor, last node first; values are never destroyed here.
void symbol_list_destroy(yvmmctx *context, symbol_list *list, yvsy_destroy destroy);
// The first node matching the key, which find key and find value read; here, so that every
// lookup of a loop pass can have it inlined. An emptied node matches nothing: its none key is
// never handed to the caller's comparison.
inline symbol_list_node *symbol_list_find(yvmmctx *context, symbol_list *list, void *key, yvsy_equal equal)
{
    if (!usable(context) || !list)
        return nullptr;
    for (symbol_list_node *node = list->first; node; node = node->next)
        if (node->key && equal(context, key, node->key))
            return node;
    return nullptr;
}
void *symbol_list_find_key(yvmmctx *context, symbol_list *list, void *key, yvsy_equal equal);
void *symbol_list_find_value(yvmmctx *context, symbol_list *list, void *key, yvsy_equal equal);
// The node now holding the binding: a matching node gets the value and keeps its key (the given
// key goes to the destructor); otherwise a new node in front. None when memory runs out.
symbol_list_node *symbol_list_bind(yvmmctx *context, symbol_list *list, void *key, void *value, yvsy_equal equal,
                                   yvsy_destroy destroy);
// Empties the matching node (its key to the destructor) and returns it; none when none matches.
symbol_list_node *symbol_list_unbind(yvmmctx *context, symbol_list *list, void *key, yvsy_equal equal,
                                     yvsy_destroy destroy);
void symbol_list_rewind(yvmmctx *context, symbol_list *list);
// The next key (or value) that is not none; at the end none, and the cursor back at the start.
void *symbol_list_next(yvmmctx *context, symbol_list *list, bool values);

// The variable of that name along the namespace and its parents, without making one.
void *find_variable(yvmmctx *context, yvnsspace *space, const char *name);

// The value bound to the variable in this namespace itself (not its parents).
void *own_binding(yvmmctx *context, yvnsspace *space, void *variable, bool &bound);

// Takes the value out of this namespace's owned table; false when it did not own it.
bool disown(yvmmctx *context, yvnsspace *space, yvvl value);

// Calls visit(variable, value) for every binding of this namespace itself.
void for_each_binding(yvmmctx *context, yvnsspace *space, const std::function<void(void *, void *)> &visit);

// The trace into the session's log stream: nothing is written unless logging is on and the
// record has a stream. A traced block widens the indentation by trace_width of its line.
inline yvflstream *trace_stream(yvinrecord *record)
{
    return record && record->session && record->session->logging ? record->log : nullptr;
}
int trace_width(int32_t line);
bool trace_file_operation(const char *name);
void trace_script(yvmmctx *context, yvinrecord *record, const char *path, bool entering, yvvl result, bool returned);
void trace_open(yvinrecord *record, int32_t line, const char *text);
void trace_close(yvinrecord *record, int32_t line);
void trace_note(yvinrecord *record, const char *text);
void trace_operand(yvmmctx *context, yvinrecord *record, yvvl value);
void trace_operator(yvinrecord *record, uint32_t code);
void trace_assignment(yvmmctx *context, yvinrecord *record, int32_t line, const char *name, yvvl value);
void trace_call(yvmmctx *context, yvinrecord *record, int32_t line, const char *name, bool secret, int32_t count,
                const yvvl *arguments);
void trace_result(yvmmctx *context, yvinrecord *record, int32_t line, const char *name, bool secret, yvvl value);
// A value that came out of a secret built-in or nls, and every copy assigned from it, is
// written as "..." wherever the trace would show it.
void trace_hide(yvinrecord *record, yvvl value);
bool trace_hidden(yvinrecord *record, yvvl value);
void trace_forget(yvinrecord *record);
void trace_signal(yvinrecord *record, int32_t line, const char *name, const char *message);
// One line of a file action, indented for the caller's line.
void trace_file_line(yvinrecord *record, int32_t line, const char *text);

// The retry prompt of a file action (yvumrt and the retry loop share it): 1, 3, 4, 5, or a
// status when no prompt could be shown.
int32_t retry_prompt(yvinsession *session, const yvfaaction *action, int32_t status, int32_t first,
                     int32_t ignore_allowed, int32_t process_allowed);
// The progress bar's percentage: done/total, 1 without a total or past it, times 0.99 in single
// precision unless exact, so that a finished job shows 99 until it is declared done.
int32_t progress_percent(int32_t done, int32_t total, bool exact);

// The texts of a running script in the catalogue: opened when the script starts (0; 5 without
// catalogue or memory, 22 without a text file, 20 when it holds no text group) and released
// when it ends; the parser holds them.
struct ScriptTexts;
int32_t open_script_texts(yvinsession *session, ScriptTexts **texts, const char *path);
void release_script_texts(ScriptTexts **texts);
ScriptTexts *script_texts(yvpsparser *parser);

}  // namespace pendrax
