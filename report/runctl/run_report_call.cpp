// The built-in run-report call (RUN_REPORT): the command line is split into its run-request
// keywords and the report runs in one of three ways: on the report server, in-process in a
// child run on the caller's connection, or as a background run handed to the service
// starter. The command line goes to run control as keyword values, never through a shell.
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "runctl.h"

namespace {

run_service_starter g_starter = nullptr;

bool is_yes(run_context *rc, const char *value)
{
    const std::string yes = msg_text(rc, 20132);
    return value && strcasecmp(value, yes.c_str()) == 0;
}

int32_t fail(run_context *rc, int32_t message)
{
    rc->last_message_number = message;
    return 1;
}

int32_t report(run_context *rc, int32_t message, const char *argument = nullptr)
{
    if (argument)
        err_set_message_arg(rc, 0, argument, 1);
    err_report_message(rc, message, nullptr);
    return fail(rc, message);
}

int32_t child_run(run_context *rc, const char *line, bool userid_given, int32_t interactive)
{
    if (userid_given)
        return report(rc, 1434);
    const int32_t type = rc->program_type == RUN_TYPE_ENGINE || rc->program_type == RUN_TYPE_ENGINE_NESTED
                             ? RUN_TYPE_ENGINE_NESTED
                             : interactive ? RUN_TYPE_NESTED_INTERACTIVE : RUN_TYPE_NESTED;
    std::string text = line;
    char *argv[] = {text.data()};
    run_context *child = nullptr;
    const int32_t ready = run_init(nullptr, nullptr, type, rc->mode_value, rc, RUN_SHARE_ALL, 0, argv, &child);
    int32_t result = 0;
    if (!ready) {
        result = 999;
    } else if (!interactive && child->options->batch == 0) {
        err_report_message(child, 1429, nullptr);
        result = 1429;
    } else {
        child->caller_batch = rc->options ? rc->options->batch : 0;
        result = run_batch(child);
    }
    // The child's last message is the caller's account of its failure.
    if (child && child->last_message && result) {
        rmem_free(rc, rc->last_message);
        rc->last_message = rmem_strdup(rc, child->last_message);
    }
    run_cleanup(child, rc, RUN_SHARE_ALL);
    run_set_current(rc);
    if (result == 999)
        err_report_message(rc, 999, nullptr);
    return result ? fail(rc, result) : 0;
}

// The words of a background run: the command line without its BACKGROUND word, then
// BACKGROUND=NO and, when the caller named no user, USERID with the caller's connect string.
std::vector<std::string> background_words(run_context *rc, const char *line, bool userid_missing)
{
    std::string text = line;
    std::vector<char *> slots(text.size() / 2 + 2);
    int32_t count = static_cast<int32_t>(slots.size());
    cmdl_split_words(text.data(), &count, slots.data());
    const std::string background = msg_text(rc, 10208);
    const std::string prefix = background + "=";
    std::vector<std::string> words;
    bool removed = false;
    for (int32_t i = 0; i < count; ++i) {
        if (!removed && strncasecmp(slots[i], prefix.c_str(), prefix.size()) == 0) {
            removed = true;
            continue;
        }
        words.push_back(slots[i]);
    }
    words.push_back(prefix + msg_text(rc, 20133));
    if (userid_missing && rc->connect_string && *rc->connect_string)
        words.push_back(std::string(msg_text(rc, 10214)) + "=" + rc->connect_string);
    return words;
}

} // namespace

void run_set_service_starter(run_service_starter starter)
{
    g_starter = starter;
}

int32_t rsvc_run_report_builtin(run_context *rc, char **line, int32_t interactive)
{
    rc->last_message_number = 0;
    run_request_values values{};
    const uint32_t split = cmdl_split_run_report_args(rc->ca, *line, &values);
    if (split == RR_REJECTED)
        return report(rc, 159);
    if (split == RR_NO_REPORT)
        return report(rc, 503);
    if (split == RR_NO_MEMORY)
        return report(rc, 200);
    const bool userid_missing = split == RR_NO_USERID;
    const bool engine = rc->program_type == RUN_TYPE_ENGINE || rc->program_type == RUN_TYPE_ENGINE_NESTED;
    const bool background = is_yes(rc, values.background);
    int32_t result = 0;
    if ((values.server && *values.server) || (engine && background)) {
        if (userid_missing && (!rc->connect_string || !*rc->connect_string))
            result = report(rc, 504);
        else
            // The report server's client services are not part of this program: the server
            // cannot be reached.
            result = report(rc, 178, values.server && *values.server ? values.server : "?");
    } else if (!background) {
        result = child_run(rc, *line, !userid_missing, interactive);
    } else {
        std::vector<std::string> words = background_words(rc, *line, userid_missing);
        std::vector<char *> argv;
        for (std::string &w : words)
            argv.push_back(w.data());
        const int32_t started = g_starter ? g_starter(rc, 0, static_cast<int32_t>(argv.size()), argv.data(), 1) : 74;
        for (std::string &w : words)
            std::fill(w.begin(), w.end(), '\0');
        if (started)
            result = report(rc, started);
    }
    cmdl_free_run_request(rc->ca, &values);
    return result;
}
