// Old-style triggers: a list of steps, each an SQL statement or a "#" user-exit command, run
// one at a time inside the trigger's frame with their own success and failure rules, and the
// user-exit call that command steps reach.
//
// Entry points: ifzexe_run_step_trigger (called whenever the frame has no queued steps),
// ifzexe_next_trigger_step, ifzexe_find_step_label, ifzexe_record_step_failure, ifsy_user_exit.
//
// A step's statement names items and variables as ":block.item" or ":name". Before it runs,
// its INTO list (a query's outputs) is taken out and the other references become numbered
// placeholders bound with their values as text, so that no value ever becomes SQL text.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "db.h"
#include "ca_check.h"
#include "iffix.h"
#include "ifkzqn.h"
#include "iftbf_exits.h"
#include "iif.h"
#include "ifz.h"
#include "ifzmac.h"
#include "sif.h"

namespace {

constexpr const char *kSource = "if/iff/ifzexe";
constexpr int32_t kDatabaseCancelled = 1013;

struct statement_parts {
    std::string text;                  // with numbered placeholders and without INTO
    std::vector<std::string> inputs;   // by placeholder number - 1
    std::vector<std::string> outputs;  // the INTO references in order
};

bool name_char(char ch)
{
    const auto u = static_cast<unsigned char>(ch);
    return std::isalnum(u) || ch == '_' || ch == '$' || ch == '#' || ch == '.' || u >= 0x80;
}

std::string upper(std::string text)
{
    for (char &ch : text) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return text;
}

// The position of a word (" into ", " from ") outside quoted literals at or after from.
size_t find_word(const std::string &text, const char *word, size_t from)
{
    const size_t n = std::strlen(word);
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\'') quoted = !quoted;
        if (quoted || i < from || i + n > text.size()) continue;
        size_t k = 0;
        while (k < n && std::tolower(static_cast<unsigned char>(text[i + k])) == word[k]) ++k;
        if (k == n) return i;
    }
    return std::string::npos;
}

statement_parts split_statement(const char *statement)
{
    statement_parts parts;
    std::string text = statement;
    for (char &ch : text)
        if (ch == '\n' || ch == '\t' || ch == '\r') ch = ' ';
    if (text.size() > 7 && strncasecmp(text.c_str(), "select ", 7) == 0) {
        const size_t into = find_word(text, " into ", 0);
        const size_t from = into == std::string::npos ? into : find_word(text, " from ", into);
        if (into != std::string::npos) {
            const size_t end = from == std::string::npos ? text.size() : from;
            std::string list = text.substr(into + 6, end - into - 6);
            size_t start = 0;
            while (start <= list.size()) {
                size_t comma = list.find(',', start);
                if (comma == std::string::npos) comma = list.size();
                std::string reference = list.substr(start, comma - start);
                const size_t first = reference.find_first_not_of(' ');
                const size_t last = reference.find_last_not_of(' ');
                reference = first == std::string::npos ? "" : reference.substr(first, last - first + 1);
                if (!reference.empty() && reference[0] == ':') reference.erase(0, 1);
                if (!reference.empty()) parts.outputs.push_back(reference);
                start = comma + 1;
            }
            text = text.substr(0, into) + (from == std::string::npos ? "" : text.substr(from));
        }
    }
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (ch == '\'') quoted = !quoted;
        const bool reference = !quoted && ch == ':' && i + 1 < text.size() && name_char(text[i + 1]) &&
                               text[i + 1] != '.' && !(i > 0 && text[i - 1] == ':') && text[i + 1] != ':';
        if (!reference) {
            parts.text += ch;
            continue;
        }
        size_t end = i + 1;
        while (end < text.size() && name_char(text[end])) ++end;
        const std::string name = upper(text.substr(i + 1, end - i - 1));
        size_t number = 0;
        while (number < parts.inputs.size() && parts.inputs[number] != name) ++number;
        if (number == parts.inputs.size()) parts.inputs.push_back(name);
        parts.text += ":" + std::to_string(number + 1);
        i = end - 1;
    }
    return parts;
}

const char *kind_name(int32_t kind)
{
    for (const auto &row : ifzmac_trigger_table)
        if (row.name && row.kind == kind) return row.name;
    return "";
}

// The progress line of a traced trigger.
void trace_step(pifgc c, const ifmc *f, const iftsdf *step)
{
    const int32_t index = f->kind == IFMC_INTERACTIVE ? 70 : 69;
    const char *kind = kind_name(f->trigger->kind);
    const int32_t number = iftsf_step_number(c, step, f->trigger);
    char line[256];
    if (f->trigger_item && f->trigger_block)
        std::snprintf(line, sizeof line, "%s on field %s.%s, step %d", kind, f->trigger_block->name,
                      f->trigger_item->name, number);
    else if (f->trigger_item)
        std::snprintf(line, sizeof line, "%s on field %s, step %d", kind, f->trigger_item->name, number);
    else if (f->trigger_block)
        std::snprintf(line, sizeof line, "%s on block %s, step %d", kind, f->trigger_block->name, number);
    else
        std::snprintf(line, sizeof line, "%s on form, step %d", kind, number);
    ifzmsg_show_plain(c, index, line);
}

// An output reference that names a base-table item of the current block.
bool fetched_item_of_current_block(pifgc c, const std::string &reference)
{
    iffih item = nullptr;
    int32_t position = 0;
    if (!c->ifgc_cfm || iffi_find_item(c, c->ifgc_cfm, reference.data(), reference.size(), &item, &position, 0) != 0)
        return false;
    ifbk *block = item->iffi_own;
    return block && block == c->current_run->block && (item->iffi_flg & IFFI_BASE_TABLE);
}

// Binds the inputs as text (an unresolved reference is bound as NULL).
int32_t bind_inputs(pifgc c, ifkzqn_node *node, const statement_parts &parts)
{
    if (parts.inputs.empty()) return 0;
    upi_column_descriptor *d = nullptr;
    const auto count = static_cast<int32_t>(parts.inputs.size());
    if (const int32_t status = ifkzqn_cursor_alloc_columns(c, node, &d, count, 1)) return status;
    ifkzqn_record *r = node->record;
    r->bind_count = static_cast<int16_t>(count);
    static const char kEmpty[1] = {0};
    for (int32_t k = 0; k < count; ++k) {
        const std::string &name = parts.inputs[size_t(k)];
        char *value = nullptr;
        size_t length = 0;
        const bool present = ifzprs_resolve_reference(c, name.data(), name.size(), &value, &length) == 0 && value &&
                             length > 0;
        const char *kept = kEmpty;
        if (present) {
            size_t n = length;
            kept = ifkzqn_cursor_keep_text(c, node, value, &n);
            if (!kept) return 7;
        }
        r->bind_indicators[k] = present ? 0 : -1;
        r->bind_lengths[k] = static_cast<uint16_t>(present ? length : 0);
        d[k] = upi_column_descriptor{const_cast<char *>(kept), static_cast<int32_t>(present ? length : 0),
                                     UPI_VARCHAR2, &r->bind_indicators[k], &r->bind_lengths[k], nullptr};
    }
    ifkzqn_cursor_set_state(c, node, 1);
    return 0;
}

constexpr int32_t kOutputWidth = 2001;

struct output_buffers {
    std::vector<std::vector<char>> values;
    std::vector<int16_t> indicators;
    std::vector<uint16_t> lengths;
};

int32_t define_outputs(pifgc c, ifkzqn_node *node, const statement_parts &parts, output_buffers &out)
{
    if (parts.outputs.empty()) return 0;
    const size_t count = parts.outputs.size();
    out.values.assign(count, std::vector<char>(kOutputWidth, 0));
    out.indicators.assign(count, 0);
    out.lengths.assign(count, 0);
    upi_column_descriptor *d = nullptr;
    if (const int32_t status = ifkzqn_cursor_alloc_columns(c, node, &d, int32_t(count), 0)) return status;
    for (size_t k = 0; k < count; ++k)
        d[k] = upi_column_descriptor{out.values[k].data(), kOutputWidth, UPI_STRING, &out.indicators[k],
                                     &out.lengths[k], nullptr};
    ifkzqn_cursor_set_state(c, node, 0);
    return 0;
}

// The fetched values into their references; 0, or the status of a refused assignment.
int32_t store_outputs(pifgc c, const statement_parts &parts, const output_buffers &out)
{
    for (size_t k = 0; k < parts.outputs.size(); ++k) {
        const std::string &reference = parts.outputs[k];
        const char *value = out.indicators[k] < 0 ? "" : out.values[k].data();
        const size_t length = out.indicators[k] < 0 ? 0 : strnlen(value, kOutputWidth);
        const int32_t status = ifzprs_assign_reference(c, reference.data(), reference.size(), value, length, 0);
        if (status != 0 && status != 3) return status;
    }
    return 0;
}

// Runs an SQL step: the frame's status 0 success, 1 failure, 2 error, 6 cancelled.
void run_sql_step(pifgc c, ifmc *f, const iftsdf *step)
{
    ifxc *run = c->current_run;
    const statement_parts parts = split_statement(step->statement ? step->statement : "");
    if (f->kind == IFMC_FETCH && !parts.outputs.empty()) {
        bool all = true;
        for (const std::string &o : parts.outputs) all = all && fetched_item_of_current_block(c, o);
        if (all) {
            f->status = (step->flags & IFTS_REVERSE) ? 1 : 0;
            return;
        }
    }
    ifkzqn_node node{};
    auto finish = [&](int32_t status) {
        f->status = status;
        ifkzqn_cursor_reset(c, &node, 2, 1);
    };
    if (ifkzqn_prepare_statement(c, &node, parts.text.c_str(), int32_t(parts.text.size()), IFKZ_KIND_UNKNOWN,
                                 IFKZ_MODE_OWNED, 0) != 0) {
        ifkzqn_note_database_error(c);
        ifzexe_record_step_failure(c, step, f->trigger_block, f->trigger_item);
        return finish(2);
    }
    const uint16_t kind = node.record->kind;
    if (kind != IFKZ_KIND_QUERY) {
        if ((run->flags & IFXC_STEPS_QUERY_ONLY) || f->kind != IFMC_COMMIT) {
            ifzmsg_issue(c, (run->flags & IFXC_STEPS_QUERY_ONLY) ? 91 : 92);
            ifzexe_record_step_failure(c, step, f->trigger_block, f->trigger_item);
            return finish(2);
        }
    }
    int32_t error = 0;
    if (bind_inputs(c, &node, parts) != 0) return finish(2);
    if (kind == IFKZ_KIND_INSERT || kind == IFKZ_KIND_DELETE || kind == IFKZ_KIND_UPDATE) {
        int32_t rows = 0;
        const int32_t status = ifkzqn_cursor_start(c, &node, &rows, &error);
        return finish(status == 0 ? 0 : 1);
    }
    if (kind != IFKZ_KIND_QUERY) return finish(0);
    output_buffers out;
    if (define_outputs(c, &node, parts, out) != 0) return finish(2);
    int32_t rows = 0;
    int32_t status = ifkzqn_cursor_start(c, &node, &rows, &error);
    if (status == 0) status = ifkzqn_cursor_execute(c, &node, 1, &error, &rows, 1);
    if (status == ICCD_NO_MORE_ROWS || (status == 0 && rows == 0)) return finish(1);
    if (status != 0) return finish(error == kDatabaseCancelled ? 6 : 2);
    if (store_outputs(c, parts, out) != 0) {
        ifzexe_record_step_failure(c, step, f->trigger_block, f->trigger_item);
        return finish(2);
    }
    finish(0);
}

// The database's last error as the message buffer's text.
void fetch_database_error(pifgc c)
{
    ifkzqn_note_database_error(c);
    if (c->last_error[0]) std::snprintf(c->message_buffer, 1024, "%s", c->last_error);
}

}  // namespace

int32_t iftsf_step_number(pifgc, const iftsdf *step, const ifzmac_trigger_entry *trigger)
{
    int32_t n = 1;
    const iftsdf *s = trigger ? trigger->steps : nullptr;
    for (; s && s != step; s = s->next) ++n;
    IFZ_CHECK(s, "if/iff/iftsdf");
    return n;
}

void ifzexe_record_step_failure(pifgc c, const iftsdf *step, ifbk *block, iffi_item *item)
{
    sif_free(c->failed_statement);
    c->failed_statement = nullptr;
    if (step && step->statement) {
        const size_t n = std::strlen(step->statement);
        if ((c->failed_statement = static_cast<char *>(sif_alloc(n + 1)))) std::memcpy(c->failed_statement, step->statement, n + 1);
    }
    if (ifxc *run = c->current_run) {
        run->failure_block = block ? block : run->block;
        run->failure_item = item ? item : run->item;
        run->failure_record = run->failure_block && run->failure_block->runtime ? run->failure_block->runtime->current
                                                                                : nullptr;
    }
}

const iftsdf *ifzexe_find_step_label(pifgc c, const ifzmac_trigger_entry *trigger, const char *label)
{
    if (!trigger || !label) return nullptr;
    const size_t n = std::strlen(label);
    for (const iftsdf *s = trigger->steps; s; s = s->next)
        if (s->label && ics_compare(c->common, s->label, std::strlen(s->label), label, n, 1) == 0) return s;
    return nullptr;
}

const iftsdf *ifzexe_next_trigger_step(pifgc c, ifmc *f, int32_t *reported)
{
    if (f->flags & IFMC_ENDED) {
        f->flags &= ~IFMC_ENDED;
        return nullptr;
    }
    if (f->flags & IFMC_JUMP) {
        f->flags &= ~IFMC_JUMP;
        const iftsdf *found = ifzexe_find_step_label(c, f->trigger, f->jump_label);
        ifzmsg_free(c, f->jump_label);
        f->jump_label = nullptr;
        return found;
    }
    const iftsdf *step = f->trigger_step;
    if (!step) return f->trigger->steps;
    const bool sql = step->flags & IFTS_SQL;
    const bool reverse = step->flags & IFTS_REVERSE;
    if (f->status != 0 && f->status != 1) {
        if (!*reported) {
            *reported = 1;
            if (f->status != 6) {
                if (sql) fetch_database_error(c);
                ifzmsg_issue(c, 34, kind_name(f->trigger->kind));
            }
            ifzexe_record_step_failure(c, step, f->trigger_block, f->trigger_item);
        }
        return nullptr;
    }
    if ((f->status == 1) == reverse) {
        f->status = 0;
        return step->success_label ? ifzexe_find_step_label(c, f->trigger, step->success_label) : step->next;
    }
    if (step->failure_message) std::snprintf(c->message_buffer, 1024, "%.1023s", step->failure_message);
    if (c->message_buffer[0]) {
        if (sql && !step->failure_message) fetch_database_error(c);
        ifzmsg_issue(c, 100, c->message_buffer);
        c->message_buffer[0] = '\0';
    }
    ifzexe_record_step_failure(c, step, f->trigger_block, f->trigger_item);
    if (step->failure_label) {
        f->status = 0;
        return ifzexe_find_step_label(c, f->trigger, step->failure_label);
    }
    if (step->flags & IFTS_END_ON_FAILURE) {
        f->status = (step->flags & IFTS_END_AS_SUCCESS) ? 0 : 1;
        return nullptr;
    }
    f->status = 0;
    return step->next;
}

int32_t ifzexe_run_step_trigger(pifgc c, ifmc *f, int32_t *reported)
{
    IFZ_CHECK(f && f->trigger && f->trigger->steps, kSource);
    for (;;) {
        if (f->hifmi_head->next) return 1;
        const iftsdf *step = ifzexe_next_trigger_step(c, f, reported);
        f->trigger_step = step;
        if (!step) return 0;
        if ((c->ifgc_flg & IFGC_DEBUG_MESSAGES) && !(c->ifgc_flg & 0x4000))
            trace_step(c, f, step);
        if (!(step->flags & IFTS_SQL)) {
            const char *text = step->statement ? step->statement : "";
            if (*text == '#') ++text;
            f->status = ifsy_user_exit(c, text, step->failure_message, f->kind);
            continue;
        }
        run_sql_step(c, f, step);
    }
}

int32_t ifsy_user_exit(pifgc c, const char *command, const char *error, int32_t mode)
{
    std::string name;
    for (const char *p = command; *p && !std::isspace(static_cast<unsigned char>(*p)); ++p) name += *p;
    if (!name.empty() && name[0] == '#') name.erase(0, 1);
    const char *text = command[0] == '#' ? command + 1 : command;
    int32_t builtin = 0;
    if (ifxc *run = c->current_run; run && run->frames) {
        // The engine's own exits put their steps after those already queued on the frame.
        ifmi *cursor = run->frames->hifmi_head;
        while (cursor->next) cursor = cursor->next;
        if (iftbf_builtin_exit(c, text, &cursor, &builtin)) {
            ifz_set_result(c, builtin);
            return builtin;
        }
    }
    const uintptr_t exit = name.empty() ? 0 : sif_locate_user_exit(c->common, name.c_str(), name.size());
    int32_t result = 0;
    if (!exit) {
        result = ifzmsg_issue(c, 60, name.substr(0, 29).c_str());
    } else {
        using execute_fn = int32_t (*)(uintptr_t, const char *, size_t, const char *, size_t, int32_t);
        const auto execute = c->user_exit_execute ? c->user_exit_execute
                                                  : reinterpret_cast<execute_fn>(c->common->user_exit_execute);
        const char *e = error ? error : "";
        // The exit's embedded SQL reads and writes the form's values while it runs.
        struct call {
            execute_fn execute;
            uintptr_t exit;
            const char *text, *error;
            int32_t query;
        } request{execute, exit, text, e, mode == 4};
        const int32_t answer =
            execute ? int16_t(iif_call_user_exit(
                          c,
                          [](void *data) {
                              const auto *r = static_cast<const call *>(data);
                              return r->execute(r->exit, r->text, std::strlen(r->text), r->error, std::strlen(r->error),
                                                r->query);
                          },
                          &request))
                    : 1;
        result = answer == 0 ? 0 : answer == 535 ? 2 : 1;
    }
    ifz_set_result(c, result);
    return result;
}
