// The built-in run-report call (RUN_REPORT): the command line is split into its run-request
// keywords and the report runs in one of three ways: on the report server, in-process in a
// child run on the caller's connection, or as a background run handed to the service
// starter. The command line goes to run control as keyword values, never through a shell.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "db.h"
#include "esv.h"
#include "runctl.h"
#include "k25_messages.h"

namespace {

run_service_starter g_starter = nullptr;
const rsc_client_services *g_client = nullptr;

bool is_yes(run_context *rc, const char *value)
{
    const std::string yes = msg_text(rc, K25_YES_20132);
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
        err_report_message(child, K25_RUN_REPORT_CAN_RUN_ANOTHER_REPORT, nullptr);
        result = 1429;
    } else {
        child->caller_batch = rc->options ? rc->options->batch : 0;
        child->client = rc->client;
        result = run_batch(child);
        // A client context the child made is the caller's from now on.
        rc->client = child->client;
    }
    // The child's last message is the caller's account of its failure.
    if (child && child->last_message && result) {
        rmem_free(rc, rc->last_message);
        rc->last_message = rmem_strdup(rc, child->last_message);
    }
    run_cleanup(child, rc, RUN_SHARE_ALL);
    run_set_current(rc);
    if (result == 999)
        err_report_message(rc, K25_NESTED_RUN_COULD_NOT_BE_SET, nullptr);
    return result ? fail(rc, result) : 0;
}

// The words of a background run: the command line without its BACKGROUND word, then
// BACKGROUND=NO and, when the caller named no user, USERID with the caller's connect string
// (a database file named from here named whole: the background server runs elsewhere).
std::vector<std::string> background_words(run_context *rc, const char *line, bool userid_missing)
{
    std::string text = line;
    std::vector<char *> slots(text.size() / 2 + 2);
    int32_t count = static_cast<int32_t>(slots.size());
    cmdl_split_words(text.data(), &count, slots.data());
    const std::string background = msg_text(rc, K25_BACKGROUND_10208);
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
    words.push_back(prefix + msg_text(rc, K25_NO_20133));
    if (userid_missing && rc->connect_string && *rc->connect_string) {
        std::string connect(static_cast<size_t>(upi_connect_named_whole(rc->connect_string, nullptr, 0)), '\0');
        upi_connect_named_whole(rc->connect_string, connect.data(), static_cast<int>(connect.size()) + 1);
        words.push_back(std::string(msg_text(rc, K25_USERID)) + "=" + connect);
        std::fill(connect.begin(), connect.end(), '\0');
    }
    return words;
}

// RUN_REPORT on the report server: the caller's connect string when the line names no user,
// the command file's text, and the mode its destination and BACKGROUND give.
int32_t server_run(run_context *rc, const char *line, const run_request_values &values, bool userid_missing,
                   bool engine, bool background)
{
    std::string text = line;
    if (userid_missing) {
        if (!rc->connect_string || !*rc->connect_string)
            return report(rc, 504);
        text += std::string(" userid=") + rc->connect_string;
    }
    if (int32_t e = rsc_append_command_file(rc, text, values.cmdfile)) {
        std::fill(text.begin(), text.end(), '\0');
        return report(rc, e, values.cmdfile);
    }
    const std::string local_file = msg_text(rc, K25_LOCALFILE);
    int32_t mode = background ? 0 : 1;
    const char *local = nullptr;
    if (engine) {
        mode = 0;
    } else if (values.destype && strcasecmp(values.destype, local_file.c_str()) == 0) {
        mode = 2;
        local = values.desname;
    }
    char server_text[256] = {};
    const int32_t result =
        rsc_run_on_server(rc, text.c_str(), values.server, mode, local, server_text, sizeof server_text);
    // The line may carry the caller's password.
    std::fill(text.begin(), text.end(), '\0');
    if (!result)
        return 0;
    err_set_message_arg(rc, 0, values.server && *values.server ? values.server : "?", 1);
    err_report_message(rc, result, server_text[0] ? server_text : nullptr);
    return fail(rc, result);
}

} // namespace

void run_set_service_starter(run_service_starter starter)
{
    g_starter = starter;
}

void run_set_client_services(const rsc_client_services *services)
{
    g_client = services;
}

void *rsc_get_client(run_context *rc)
{
    if (!rc->client && g_client)
        rc->client = g_client->create(rc);
    return rc->client;
}

void rsc_free_client(run_context *rc, run_context *parent)
{
    // A child run borrows its caller's client context.
    if (rc->client && g_client && !(parent && parent->client == rc->client))
        g_client->destroy(rc->client);
    rc->client = nullptr;
}

int32_t rsc_run_on_server(run_context *rc, const char *line, const char *server, int32_t mode, const char *local_file,
                          char *text, size_t size)
{
    if (!line || !*line)
        return 0;
    void *client = rsc_get_client(rc);
    if (!client)
        return 178;
    const bool named = server && *server;
    int32_t slot = 0;
    if (named && g_client->connect(client, server, &slot) != 0)
        return 178;
    int32_t job = 0;
    rsc_job_result outcome{};
    int32_t result = 0;
    if ((mode == 0 ? g_client->run_async(client, slot, line, &job)
                   : g_client->run_sync(client, slot, line, &job, &outcome)) != 0)
        result = 178;
    else if (job < -6 || job == 0)
        result = 177;
    else if (job <= -2)
        result = 159;
    else if (job == -1)
        result = 176;
    else if (mode != 0) {
        if (outcome.status == 1 || outcome.status == 4) {
            if (mode == 2 && g_client->get_output(client, slot, job, local_file ? local_file : "") != 0)
                result = 171;
            if (mode == 3) {
                // The last folder separator, stepped to character by character: in a
                // double-byte set a character's second byte may be a backslash byte.
                const std::string path = local_file ? local_file : "";
                size_t cut = std::string::npos;
                esv_iter at;
                esv_iter_init(path.data(), static_cast<uint32_t>(path.size()), &at, rc->ca->langp, &rc->ca->global, 0);
                for (size_t offset = 0; offset < path.size(); offset += esv_iter_next(&at, &rc->ca->global))
                    if (esv_iter_is(&at, '\\', &rc->ca->global) || esv_iter_is(&at, '/', &rc->ca->global))
                        cut = offset;
                const std::string prefix = cut == std::string::npos ? "" : path.substr(0, cut + 1);
                if (!g_client->get_output_general ||
                    g_client->get_output_general(client, slot, job, prefix.c_str(), rsc_print_output_file,
                                                 rsc_print_added_file) != 0)
                    result = 171;
            }
        } else if (outcome.status == 5) {
            if (text && size) {
                outcome.error_text[sizeof outcome.error_text - 1] = '\0';
                std::snprintf(text, size, "%s", outcome.error_text);
            }
            result = 177;
        } else {
            result = outcome.status == 6 ? 179 : 180;
            // 180 stands for a cancel and for a server that stopped the job as it shut down; the
            // status word alone tells which (no text of the server's comes with either), so the
            // words beside the message say it.
            const char *end = outcome.status == 7   ? "The job was cancelled."
                              : outcome.status == 8 ? "The report server was shutting down."
                                                    : nullptr;
            if (end && text && size)
                std::snprintf(text, size, "%s", end);
        }
    }
    if (named)
        g_client->disconnect(client, slot);
    return result;
}

int32_t rsc_print_output_file(const char *prefix, int32_t kind, const char *name)
{
    static const char *const formats[] = {"text", "html", "pdf", "binary"};
    if (kind >= 1 && kind <= 4)
        std::printf("desformat=%s\n", formats[kind - 1]);
    std::printf("desname=%s%s\n", prefix, name);
    return 0;
}

int32_t rsc_print_added_file(const char *prefix, const char *name)
{
    std::printf("addfile=%s%s\n", prefix, name);
    return 0;
}

int32_t rsc_append_command_file(run_context *, std::string &line, const char *file)
{
    if (!file || !*file)
        return 0;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return 154;
    std::stringstream whole;
    whole << in.rdbuf();
    if (in.bad())
        return 154;
    std::string text = whole.str();
    for (char &ch : text)
        if (ch == '\r' || ch == '\n')
            ch = ' ';
    line += ' ';
    line += text;
    return 0;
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
        result = server_run(rc, *line, values, userid_missing, engine, background);
    } else if (!background) {
        result = child_run(rc, *line, !userid_missing, interactive);
    } else {
        std::vector<std::string> words = background_words(rc, *line, userid_missing);
        std::vector<char *> argv;
        for (std::string &w : words)
            argv.push_back(w.data());
        const int32_t started = g_starter ? g_starter(rc, 0, static_cast<int32_t>(argv.size()), argv.data(), 1)
                                      : int32_t(svc_start_service(rc, 0, static_cast<int32_t>(argv.size()), argv.data(), 1));
        for (std::string &w : words)
            std::fill(w.begin(), w.end(), '\0');
        if (started)
            result = report(rc, started);
    }
    cmdl_free_run_request(rc->ca, &values);
    return result;
}
