// The protocol every file action of the installation follows: its paths instantiated and
// completed, its retry prompt composed from numbered messages, the retry loop with its answers,
// the progress and cancel callbacks of a transfer, and its log line.
// Entry points: yvsiup, yvfaflags, yvfarun, yvfarpt, yvfavt, yvfastep, yvfapoll, yvfalog; retry_prompt for
// yvumrt.
//
// A prompt text is expanded once, from templates whose variables are bound as plain texts: a
// path that holds "%name%" is shown as it is written, never taken for a reference.
#include "pendrax_internal.h"

#include "bexolm.h"

#include <cstring>
#include <ctime>
#include <string>

using namespace pendrax;

namespace {

// The shortest time between two message pumps of a transfer's polls.
constexpr uint64_t kPumpInterval = 40;

uint64_t monotonic_milliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
}

void destroy_name(yvmmctx *context, void *name) { yvsgds(context, name); }
void destroy_value(yvmmctx *context, void *value) { yvvlds(context, value); }

// The namespace a prompt's variables are bound in for one composition.
class MessageSpace {
public:
    explicit MessageSpace(yvmmctx *context) : context_(context), space_(yvnsmk(context, nullptr, 31)) {}
    ~MessageSpace() { yvnsds(context_, space_, destroy_name, destroy_value); }
    MessageSpace(const MessageSpace &) = delete;
    MessageSpace &operator=(const MessageSpace &) = delete;

    bool bind(const char *name, yvvl value)
    {
        void *variable = space_ ? yvvrmk(context_, space_, name) : nullptr;
        if (!variable || !value) {
            yvvlds(context_, value);
            return false;
        }
        yvnsbn(context_, space_, variable, value);
        return true;
    }
    bool text(const char *name, const char *value) { return bind(name, yvsgmk(context_, value ? value : "")); }

    // The template with its references replaced once: 0, or yvistt's status.
    int32_t expand(yvinsession *session, const std::string &pattern, std::string &out, uint32_t limit)
    {
        std::string buffer(limit + 1, '\0');
        int32_t status = yvistt(context_, &space_, pattern.c_str(), buffer.data(), limit, 0, nullptr,
                                session->m_suffix, session->k_suffix);
        if (status == 0)
            out.assign(buffer.c_str());
        return status;
    }

private:
    yvmmctx *context_;
    yvnsspace *space_;
};

// A numbered text of the session's message file: 0, or the lookup's status.
int32_t message(yvinsession *session, uint32_t number, std::string &text)
{
    char *found = nullptr;
    int32_t status = session->messages ? yvnlgst(static_cast<yvnlhandle *>(session->messages), number, &found) : 29;
    if (status == 0 && found)
        text = found;
    else if (status == 0)
        status = 29;
    yvsdfm(found);
    return status;
}

uint32_t error_message(int32_t status)
{
    switch (status) {
    case 6: return 5058;
    case 20: return 5056;
    case 21: return 5060;
    case 22: return 5052;
    case 23: return 5053;
    case 25: return 5059;
    case 26: return 5051;
    case 27: return 5055;
    case 28: return 5050;
    case 29: return 5054;
    default: return 5057;
    }
}

int32_t compose_retry(yvinsession *session, const yvfaaction *action, int32_t status, std::string &prompt)
{
    const bool directed = action->direction != 0;
    const char *system_error = yvsdio();
    const bool with_system = system_error && *system_error;
    std::string error, verb, retry, direction, sentence, pattern;
    int32_t failed = message(session, error_message(status), error);
    if (!failed)
        failed = message(session, action->action, verb);
    if (!failed)
        failed = message(session, 5133, retry);
    if (!failed && directed)
        failed = message(session, action->direction, direction);
    if (!failed)
        failed = message(session, directed ? 5132 : 5131, sentence);
    if (!failed)
        failed = message(session, with_system ? 5135 : 5134, pattern);
    if (failed)
        return failed;
    MessageSpace space(session->context);
    space.text("action", verb.c_str());
    space.text("source_file", action->source);
    if (directed) {
        space.text("direction", direction.c_str());
        space.text(names::destination_file, action->destination);
    }
    std::string action_string;
    if (int32_t expanded = space.expand(session, sentence, action_string, 512))
        return expanded;
    space.text("action_string", action_string.c_str());
    space.text("error", error.c_str());
    space.text(names::retry_msg, retry.c_str());
    if (with_system)
        space.text("system_error", system_error);
    return space.expand(session, pattern, prompt, 512);
}

void note_failure(yvinsession *session, uint32_t number)
{
    session->message_failure = 1;
    std::string text;
    message(session, number, text);
    std::strncpy(session->message_failure_text, text.c_str(), sizeof session->message_failure_text - 1);
    session->message_failure_text[sizeof session->message_failure_text - 1] = '\0';
}

bool permitted(yvmmctx *context, yvnsspace *space, const char *name, bool unbound, bool when_false)
{
    void *variable = space ? find_variable(context, space, name) : nullptr;
    yvvl value = variable ? yvnslu(context, space, variable) : nullptr;
    if (yvvltp(value) != YVVL_BOOLEAN)
        return unbound;
    return (yvvlgd(context, value) == nullptr) == when_false;
}

int32_t percent(int32_t done, int32_t total, bool exact)
{
    float fraction = 1.0f;
    if (total > 0 && done <= total)
        fraction = float(done) / float(total);
    if (!exact)
        fraction = float(fraction * 0.99f);
    return int32_t(fraction * 100.0f);
}

}  // namespace

int32_t pendrax::retry_prompt(yvinsession *session, const yvfaaction *action, int32_t status, int32_t first,
                              int32_t ignore_allowed, int32_t process_allowed)
{
    std::string prompt;
    if (int32_t failed = compose_retry(session, action, status, prompt)) {
        note_failure(session, 593);
        failed = compose_retry(session, action, status, prompt);
        return failed ? failed : 4;
    }
    if (yvsmck(session))
        return 4;
    int32_t button = first ? 3 : ignore_allowed ? 5 : process_allowed ? 4 : 3;
    return yvdlgrt(session->dialogs, prompt.c_str(), button, 0, !ignore_allowed, !process_allowed);
}

int32_t yvfarpt(yvinsession *session, const yvfaaction *action, int32_t status, char *text, uint32_t size)
{
    if (!session || !usable(session->context) || !action || !text || size == 0)
        return 5;
    std::string prompt;
    int32_t failed = compose_retry(session, action, status, prompt);
    std::strncpy(text, prompt.c_str(), size - 1);
    text[size - 1] = '\0';
    return failed;
}

int32_t pendrax::progress_percent(int32_t done, int32_t total, bool exact) { return percent(done, total, exact); }

extern "C" {

int32_t yvsiup(yvmmctx *context, yvnsspace *space, void *path, const char *default_drive,
               const char *default_directory, char *drive, char *directory, char *name, char *extension,
               yvis_lookup lookup)
{
    const char *text = path && usable(context) ? yvsgrd(context, path) : nullptr;
    if (!text)
        return 5;
    char expanded[1025];
    if (space) {
        if (yvistt(context, &space, text, expanded, 1024, 0, lookup, nullptr, nullptr) != 0)
            return 23;
    } else {
        std::strncpy(expanded, text, 1024);
        expanded[1024] = '\0';
    }
    if (!*expanded)
        return 23;
    yvsdpt(expanded);
    char own_directory[260];
    yvsdup(expanded, drive, own_directory, name, extension);
    if (*drive) {
        std::strcpy(directory, own_directory);
        return 0;
    }
    std::strncpy(drive, default_drive ? default_drive : "", 259);
    drive[259] = '\0';
    if (!*own_directory) {
        std::strncpy(directory, default_directory ? default_directory : "", 259);
        directory[259] = '\0';
        return 0;
    }
    char joined[1100];
    yvsdcm(joined, nullptr, default_directory ? default_directory : "", own_directory, nullptr);
    std::strncpy(directory, joined, 259);
    directory[259] = '\0';
    return 0;
}

void yvfaflags(yvmmctx *context, yvnsspace *space, int32_t *no_prompt, int32_t *ignore_allowed,
               int32_t *process_allowed)
{
    *no_prompt = permitted(context, space, names::permit_retry_operations, false, true);
    *ignore_allowed = permitted(context, space, names::permit_ignore_operations, false, false);
    *process_allowed = permitted(context, space, names::permit_process_operations, false, false);
}

int32_t yvfarun(yvinsession *session, const yvfaaction *action, int32_t no_prompt, int32_t ignore_allowed,
                int32_t process_allowed, yvfa_try attempt, void *argument, int32_t *prompted)
{
    if (prompted)
        *prompted = 0;
    if (!session || !usable(session->context) || !action || !attempt)
        return 5;
    for (int32_t first = 1;; first = 0) {
        int32_t status = attempt(argument);
        if (status == 0 && no_prompt && action->verb)
            yvfalog(session, action->line, action->verb, action->source, action->destination);
        if (no_prompt || status == 8 || status == 0)
            return status;
        if (prompted)
            *prompted = 1;
        int32_t answer = retry_prompt(session, action, status, first, ignore_allowed, process_allowed);
        if (answer == 1)
            return 8;
        if (answer == 4)
            return status;
        if (answer == 5) {
            // The file was not touched: no line says it was, but the ignored error is kept.
            if (action->verb) {
                std::string verb = "error " + std::to_string(status) + " ignored: " + action->verb;
                yvfalog(session, action->line, verb.c_str(), action->source, action->destination);
            }
            return 0;
        }
        if (session->message_failure)
            return status;
    }
}

int32_t yvfavt(yvinsession *session, const char *disk_name, uint32_t disk_number, const char *os_name, int32_t kind,
               char *text, uint32_t size)
{
    if (!session || !usable(session->context) || !text || size == 0)
        return 5;
    auto compose = [&]() {
        std::string pattern, out;
        int32_t status = message(session, kind == 2 ? 5138 : kind == 1 ? 5140 : 5139, pattern);
        if (status)
            return status;
        MessageSpace space(session->context);
        space.text("disk_name", disk_name);
        space.bind("disk_number", yvvlmn(session->context, yvnmmk(session->context, disk_number)));
        if (kind == 2)
            space.text("os_name", os_name);
        status = space.expand(session, pattern, out, 512);
        if (status == 0) {
            std::strncpy(text, out.c_str(), size - 1);
            text[size - 1] = '\0';
        }
        return status;
    };
    int32_t status = compose();
    if (status) {
        note_failure(session, 592);
        status = compose();
    }
    return status;
}

void yvfastep(yvinsession *session, int32_t step)
{
    if (!session)
        return;
    session->progress_done = int32_t(uint32_t(session->progress_done) + uint32_t(step));
    yvdlgpss(session->dialogs, percent(session->progress_done, session->progress_total, false));
}

int32_t yvfapoll(yvinsession *session)
{
    if (!session || !session->context)
        return 0;
    if (session->context->state == 2) {
        session->context->state = 0;
        return 8;
    }
    // A transfer polls after every block and every small file; the dialog's paints and the
    // user's Cancel need the pump only as often as an eye can tell, and pumping every time
    // made the dialog's repaints the larger part of copying a group of small files.
    const uint64_t now = monotonic_milliseconds();
    if (!session->progress_pumped || now - session->progress_pumped >= kPumpInterval) {
        yvdlgbk(session->dialogs);
        session->progress_pumped = now ? now : 1;
    }
    if (session->progress_cancel) {
        session->progress_cancel = 0;
        return 8;
    }
    return 0;
}

void yvfalog(yvinsession *session, int32_t line, const char *verb, const char *first, const char *second)
{
    if (!session || !trace_stream(session->record))
        return;
    std::string text = std::string(verb) + " " + (first ? first : "");
    if (second)
        text += std::string(" -> ") + second;
    trace_file_line(session->record, line, text.c_str());
}

}  // extern "C"
