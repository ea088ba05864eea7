// The trace an installation writes into its log while scripts run: script entry and exit,
// assignments, built-in calls and results, conditions with their operands, and signals, each
// line indented by the nesting of the traced blocks around it.
#include "pendrax_internal.h"

#include <new>

#include <string>
#include <unordered_set>

using namespace pendrax;

namespace {

// The operator code is the index, so the order must match the codes callers pass: code 4 writes
// "==". trace_operator drops codes past the end of the table, so a new operator needs its entry
// here before it shows in the log.
const char *const kOperatorNames[] = {"+", "-", "x", "/", "==", "!=", "<", ">", "&&", "||", "^^", "&", "|", "^"};

// A call whose name stands here gets the "$s$" prefix on its call line in trace_call and on its
// result line in trace_result.
const char *const kFileOperations[] = {
    "create_file", "transfer_file", "copy_file", "append_file", "instantiate_file", "move_file", "remove_file",
    "make_directory", "change_directory", "set_default_directory", "remove_directory", "make_group",
    "add_component", "sum", "transfer", "copy", "move", "remove", "write_map", "modify", "spawn", "register",
    "unregister"};

// Decimal width of a line number, with a negative line counted as 0. For 120 the loop sees 120 and
// 12, stops at 1 and gives 3.
int digits(int32_t line)
{
    int count = 1;
    for (uint32_t rest = uint32_t(line < 0 ? 0 : line); rest >= 10; rest /= 10)
        ++count;
    return count;
}

// The offset n is added to the current indentation and may be negative, as in trace_close. A sum
// of zero or less writes nothing.
void blanks(yvflstream *stream, yvinrecord *record, int n)
{
    for (int i = n + record->indentation; i > 0; --i)
        yvflpw(stream);
}

// The prefix takes the digits plus three columns: "[120] " is six wide. trace_width builds on this
// layout, so the two must change together.
void numbered(yvflstream *stream, yvinrecord *record, int32_t line)
{
    blanks(stream, record, 0);
    yvflpc(stream, '[');
    yvflpe(stream, line);
    yvflpt(stream, "] ");
}

// Both sections carry the same "...", so whichever of them a reader of the log is shown, the value
// is in neither.
void hidden(yvflstream *stream)
{
    yvflpt(stream, "$<<b\"...\">>$$<<d\"...\">>$");
}

}  // namespace

namespace {
std::unordered_set<yvvl> *hidden_set(yvinrecord *record)
{
    return static_cast<std::unordered_set<yvvl> *>(record->hidden_values);
}
}  // namespace

// Values are remembered by address, not by content. Code that derives a new value from a hidden
// one must hide the new one as well. Immediate values are skipped, as they are no objects that an
// address could tell apart.
void pendrax::trace_hide(yvinrecord *record, yvvl value)
{
    if (!record || is_immediate(value))
        return;
    if (!record->hidden_values)
        record->hidden_values = new (std::nothrow) std::unordered_set<yvvl>;
    if (auto *set = hidden_set(record))
        set->insert(value);
}

bool pendrax::trace_hidden(yvinrecord *record, yvvl value)
{
    return record && record->hidden_values && hidden_set(record)->count(value);
}

// Clearing the pointer after the delete lets a later trace_hide start a fresh set. The record must
// not be null here, unlike in the two methods above.
void pendrax::trace_forget(yvinrecord *record)
{
    delete hidden_set(record);
    record->hidden_values = nullptr;
}

int pendrax::trace_width(int32_t line) { return 5 + digits(line); }

bool pendrax::trace_file_operation(const char *name)
{
    for (const char *known : kFileOperations)
        if (yvtxsm(known, name, 65535))
            return true;
    return false;
}

// Entry raises the indentation before its line and exit lowers it after its own, so both stand in
// the same column. Without a stream the indentation is left alone, so the calls balance only if
// the stream is there for both or for neither. The result is looked at on exit only.
void pendrax::trace_script(yvmmctx *context, yvinrecord *record, const char *path, bool entering, yvvl result,
                           bool returned)
{
    yvflstream *stream = trace_stream(record);
    if (!stream)
        return;
    if (entering) {
        record->indentation += 2;
        yvflpt(stream, "$s$");
        yvflpn(stream);
    }
    yvflpt(stream, "$s$");
    blanks(stream, record, 0);
    yvflpt(stream, entering ? ">>>>> Entering Script \"" : ">>>>> Exiting Script \"");
    yvflpt(stream, path);
    yvflpc(stream, '"');
    yvflpn(stream);
    if (!entering) {
        // A returned value also arrives inside a signal. The returned flag decides whether the
        // signal's value or its name is written.
        if (yvvltp(result) == YVVL_SIGNAL) {
            blanks(stream, record, 0);
            if (returned) {
                yvflpt(stream, ">>>>> Script Returns: ");
                // Either the signal or the value it carries may have been hidden, so both are
                // checked before the value is written.
                if (trace_hidden(record, result) || trace_hidden(record, yvsngv(context, result)))
                    hidden(stream);
                else
                    yvvllg(context, stream, yvsngv(context, result));
            } else {
                yvflpt(stream, ">>>>> Script Signals: '");
                yvflpt(stream, yvsgrd(context, yvsnga(context, result)));
            }
            yvflpn(stream);
        }
        yvflpn(stream);
        record->indentation -= 2;
    }
    yvflfl(stream);
}

void pendrax::trace_open(yvinrecord *record, int32_t line, const char *text)
{
    yvflstream *stream = trace_stream(record);
    if (!stream)
        return;
    numbered(stream, record, line);
    yvflpt(stream, text);
    yvflpn(stream);
    record->indentation += trace_width(line);
}

// The line must be the one given to trace_open, because the width is computed again from it.
// Opening with 120 adds 8, and closing with 9 would take away only 6.
void pendrax::trace_close(yvinrecord *record, int32_t line)
{
    yvflstream *stream = trace_stream(record);
    if (!stream)
        return;
    // Two columns back from the block's indentation is where the opening line's text began, so the
    // brace stands under its first character.
    blanks(stream, record, -2);
    yvflpc(stream, '}');
    yvflpn(stream);
    record->indentation -= trace_width(line);
}

void pendrax::trace_note(yvinrecord *record, const char *text)
{
    yvflstream *stream = trace_stream(record);
    if (!stream)
        return;
    blanks(stream, record, 0);
    yvflpt(stream, text);
    yvflpn(stream);
}

// The line break is written inside the section, so the section holds the operand's whole line and
// nothing of it stays outside.
void pendrax::trace_operand(yvmmctx *context, yvinrecord *record, yvvl value)
{
    yvflstream *stream = trace_stream(record);
    if (!stream)
        return;
    yvflpt(stream, "$<<d");
    blanks(stream, record, 0);
    if (trace_hidden(record, value))
        yvflpt(stream, "\"...\"");
    else
        yvvllg(context, stream, value);
    yvflpn(stream);
    yvflpt(stream, ">>$");
}

void pendrax::trace_operator(yvinrecord *record, uint32_t code)
{
    yvflstream *stream = trace_stream(record);
    if (!stream || code >= sizeof kOperatorNames / sizeof *kOperatorNames)
        return;
    yvflpt(stream, "$<<d");
    // One column further in than the operands, which sets the operator apart from them.
    blanks(stream, record, 1);
    yvflpt(stream, kOperatorNames[code]);
    yvflpn(stream);
    yvflpt(stream, ">>$");
}

void pendrax::trace_assignment(yvmmctx *context, yvinrecord *record, int32_t line, const char *name, yvvl value)
{
    yvflstream *stream = trace_stream(record);
    // A void value leaves no line at all, not even the name.
    if (!stream || yvvliv(context, value))
        return;
    numbered(stream, record, line);
    yvflpt(stream, name);
    yvflpt(stream, " = ");
    if (trace_hidden(record, value))
        hidden(stream);
    else
        yvvllg(context, stream, value);
    yvflpc(stream, ';');
    yvflpn(stream);
}

void pendrax::trace_call(yvmmctx *context, yvinrecord *record, int32_t line, const char *name, bool secret,
                         int32_t count, const yvvl *arguments)
{
    yvflstream *stream = trace_stream(record);
    if (!stream)
        return;
    if (trace_file_operation(name))
        yvflpt(stream, "$s$");
    numbered(stream, record, line);
    yvflpt(stream, name);
    yvflpc(stream, '(');
    // The second argument of nls is the text it hides, and a secret built-in hides them all:
    // neither is ever written, not even in the detail part.
    if (yvtxsm(name, "nls", 65535)) {
        // With any other number of arguments the parentheses stay empty, so a malformed call does
        // not reveal its text either.
        if (count == 2) {
            if (trace_hidden(record, arguments[0]))
                hidden(stream);
            else
                yvvllg(context, stream, arguments[0]);
            yvflpc(stream, ',');
            hidden(stream);
        }
    } else {
        for (int32_t i = 0; i < count; ++i) {
            if (i)
                yvflpc(stream, ',');
            if (secret || trace_hidden(record, arguments[i]))
                hidden(stream);
            else
                yvvllg(context, stream, arguments[i]);
        }
    }
    yvflpc(stream, ')');
    yvflpn(stream);
}

void pendrax::trace_result(yvmmctx *context, yvinrecord *record, int32_t line, const char *name, bool secret,
                           yvvl value)
{
    yvflstream *stream = trace_stream(record);
    uint32_t type = yvvltp(value);
    // Void results have nothing to show, and signals and failures get no "returns:" line. The
    // result of "return" is left out too, since trace_script writes the returned value on exit.
    if (!stream || type == YVVL_VOID || type == YVVL_SIGNAL || type == YVVL_FAILURE || yvtxsm(name, "return", 65535))
        return;
    if (trace_file_operation(name))
        yvflpt(stream, "$s$");
    // The offset puts the result two columns inside the name of its call, which was written with
    // the same line number.
    blanks(stream, record, trace_width(line));
    yvflpt(stream, "returns: ");
    // The result of nls is hidden whatever the record says, in step with its second argument in
    // trace_call.
    if (secret || yvtxsm(name, "nls", 65535) || trace_hidden(record, value))
        hidden(stream);
    else
        yvvllg(context, stream, value);
    yvflpn(stream);
    yvflfl(stream);
}

void pendrax::trace_signal(yvinrecord *record, int32_t line, const char *name, const char *message)
{
    yvflstream *stream = trace_stream(record);
    if (!stream)
        return;
    blanks(stream, record, trace_width(line));
    yvflpt(stream, "signals: ");
    yvflpt(stream, name);
    yvflpt(stream, " - ");
    yvflpt(stream, message);
    yvflpn(stream);
}

void pendrax::trace_file_line(yvinrecord *record, int32_t line, const char *text)
{
    yvflstream *stream = trace_stream(record);
    if (!stream)
        return;
    blanks(stream, record, trace_width(line));
    yvflpt(stream, text);
    yvflpn(stream);
}
