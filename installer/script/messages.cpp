// The texts of the signals a script raises: each names the script file and line in one head,
// and a tail message made where no position is known is completed later by a caller that has one.
#include "pendrax_internal.h"

#include <string>

using namespace pendrax;

namespace {

std::string head(const yvflstream *stream, int32_t line)
{
    const char *name = stream ? yvflgn(stream) : nullptr, *extension = stream ? yvflge(stream) : nullptr;
    return std::string(name ? name : "") + "." + (extension ? extension : "") + "(" + std::to_string(line) + "): ";
}

// Never returns null, so results can be concatenated or measured with strlen unchecked. An
// immediate value holds no text to read and counts as empty.
const char *text_of(yvmmctx *context, void *string)
{
    const char *text = is_immediate(string) ? nullptr : yvsgrd(context, string);
    return text ? text : "";
}

bool has_text(yvmmctx *context, void *string) { return !is_immediate(string) && *text_of(context, string); }

// A text above 65535 bytes is refused rather than cut, so callers of the makers below must expect
// null as well as a string.
void *made(yvmmctx *context, const std::string &text)
{
    if (!usable(context) || text.size() > 65535)
        return nullptr;
    return yvsgmk(context, text.c_str());
}

// An unknown number or a null handle gives an empty text, and the message built around it is still
// made.
std::string message_text(void *handle, uint32_t number)
{
    char *text = nullptr;
    std::string result;
    if (handle && yvnlgst(static_cast<yvnlhandle *>(handle), number, &text) == 0 && text)
        result = text;
    // The buffer goes back on every path, even when the lookup failed, and only after its text has
    // been copied into the result.
    yvsdfm(text);
    return result;
}

}  // namespace

extern "C" {

void *yvsglx(yvmmctx *context, const char *drive, void *directory, void *name, const char *extension, int32_t line)
{
    char path[260];
    yvsdcm(path, drive ? drive : "", text_of(context, directory), text_of(context, name), extension ? extension : "");
    return made(context, "A lexical error occurred on line " + std::to_string(line) + " while parsing '" + path + "'.");
}

void *yvsggn(yvmmctx *context, yvflstream *stream, int32_t line, const char *text)
{
    return made(context, head(stream, line) + (text ? text : ""));
}

void *yvsgew(yvmmctx *context, yvflstream *stream, int32_t line, const char *expected, const char *found)
{
    return made(context, head(stream, line) + "'" + (expected ? expected : "") + "' expected when '" +
                             (found ? found : "") + "' found");
}

void *yvsgwf(yvmmctx *context, yvflstream *stream, int32_t line, const char *text, const char *found)
{
    return made(context, head(stream, line) + (text ? text : "") + " when '" + (found ? found : "") + "' found");
}

// No message is made for a variable without a readable name. The environment flag only selects the
// wording.
void *yvsguv(yvmmctx *context, yvflstream *stream, int32_t line, void *variable, int32_t environment)
{
    if (!has_text(context, variable))
        return nullptr;
    return made(context, head(stream, line) + (environment ? "Unbound environment variable '" : "Unbound variable '") +
                             text_of(context, variable) + "'");
}

void *yvsgam(yvmmctx *context, yvflstream *stream, int32_t line, const char *text, void *name)
{
    if (!has_text(context, name))
        return nullptr;
    return made(context, head(stream, line) + (text ? text : "") + " '" + text_of(context, name) + "'");
}

// The head opens both lines of the text, so that each line can be read as a message of its own.
void *yvsgtm(yvmmctx *context, yvflstream *stream, int32_t line, void *function, uint32_t argument,
             const char *expected, const char *found)
{
    if (!has_text(context, function))
        return nullptr;
    std::string at = head(stream, line);
    return made(context, at + "Type mismatch in argument '" + std::to_string(argument) + "' when calling '" +
                             text_of(context, function) + "'\n" + at + "'" + (expected ? expected : "") +
                             "' expected when '" + (found ? found : "") + "' found");
}

// Just the position, for use as the first part that yvsgscc joins with a tail.
void *yvsgsch(yvmmctx *context, yvflstream *stream, int32_t line) { return made(context, head(stream, line)); }

// Starts with the five characters "TAIL " that yvsgsci looks for and yvsgscc cuts off, so the
// marker must stay the same in all three.
void *yvsgsct(yvmmctx *context, void *file, const char *extension, const char *text)
{
    if (!has_text(context, file))
        return nullptr;
    return made(context, std::string("TAIL '") + text_of(context, file) + "." + (extension ? extension : "") + "' " +
                             (text ? text : ""));
}

// The counterpart of yvsgio for a failure whose position is not known yet. Both use the same
// wording after the head, so a joined message reads like a direct one.
void *yvsgiot(yvmmctx *context, const char *error, uint32_t number, void *object, void *messages)
{
    std::string text = std::string("TAIL ") + (error ? error : "") + " while " + message_text(messages, number) +
                       " " + text_of(context, object);
    // The system's own error text is optional; without it the message ends after the object.
    if (const char *system = yvsdio())
        text += std::string(". (") + system + ".)";
    return made(context, text);
}

void *yvsgio(yvmmctx *context, void *name, const char *extension, int32_t line, const char *error, uint32_t number,
             void *object, void *messages)
{
    if (!has_text(context, name))
        return nullptr;
    std::string text = std::string(text_of(context, name)) + "." + (extension ? extension : "") + "(" +
                       std::to_string(line) + "): " + (error ? error : "") + " while " +
                       message_text(messages, number) + " " + text_of(context, object);
    if (const char *system = yvsdio())
        text += std::string(". (") + system + ".)";
    return made(context, text);
}

// Nonzero means that the message still needs a head: it is empty, is no readable string, or begins
// with the marker. The length test keeps a text shorter than the marker from counting as one.
int32_t yvsgsci(yvmmctx *context, void *string)
{
    const char *text = text_of(context, string);
    if (!*text)
        return 1;
    return yvtxsm(text, "TAIL ", 5) && std::strlen(text) >= 5;
}

void *yvsgscc(yvmmctx *context, void *head_string, void *tail)
{
    // A tail shorter than its marker adds nothing: the join never reads past its text.
    const char *rest = text_of(context, tail);
    // "TAIL 'a.b' bad" leaves "'a.b' bad", while a three-character tail moves to its own
    // terminator and leaves nothing. The marker itself is not compared here, so callers test with
    // yvsgsci first.
    rest += std::strlen(rest) >= 5 ? 5 : std::strlen(rest);
    return made(context, std::string(text_of(context, head_string)) + " " + rest);
}

}  // extern "C"
