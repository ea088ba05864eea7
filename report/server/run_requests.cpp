// The run-request service: reads a request's arguments, forwards, runs at once or queues
// it, and rejects what it cannot take with a log line and an answer to the requester.
//
// A request's arguments keep their boundaries from the requester to the job: they are read
// one by one as keyword=value pairs and handed on as they are, never joined into one line
// and split again, so that a quote inside a value stays part of that value. The runner's
// check joins them only to parse them as the job's run will, against the same keywords, so
// that a request its run would refuse is refused on arrival; the job still gets the
// arguments themselves.
#include <strings.h>

#include <cerrno>
#include <cstring>

#include "server.h"

namespace {

struct keyword_row {
    int32_t number;
    const char *text;
};

const keyword_row kKeywords[] = {
    {SRV_KW_USERID, "USERID"}, {SRV_KW_CMDFILE, "CMDFILE"}, {SRV_KW_REPORT, "REPORT"},
    {SRV_KW_BATCH, "BATCH"},   {SRV_KW_AT_ONCE, "SYNCHRONOUS"}, {SRV_KW_EXIT_WHEN_EMPTY, "EXITWHENEMPTY"},
    {SRV_KW_MODULE, "MODULE"}, {SRV_KW_SERVER, "SERVER"},
};

int32_t keyword_number(const std::string &name)
{
    for (const auto &row : kKeywords)
        if (strcasecmp(row.text, name.c_str()) == 0)
            return row.number;
    return 0;
}

// The file-name part of a report name, without drive, directory and extension.
std::string base_name(const std::string &report)
{
    size_t start = report.find_last_of("/\\:");
    std::string name = start == std::string::npos ? report : report.substr(start + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    if (name.size() > 255)
        name.resize(255);
    return name;
}

}  // namespace

const char *srv_keyword_text(int32_t keyword)
{
    for (const auto &row : kKeywords)
        if (row.number == keyword)
            return row.text;
    return nullptr;
}

int32_t srv_read_request(int32_t argc, const char *const *argv, srv_request *out)
{
    std::vector<int32_t> seen;
    for (int32_t i = 0; i < argc; ++i) {
        std::string arg = argv[i] ? argv[i] : "";
        size_t eq = arg.find('=');
        if (eq == std::string::npos || eq == 0)
            return SRV_MSG_BAD_REQUEST;
        std::string value = arg.substr(eq + 1);
        int32_t number = keyword_number(arg.substr(0, eq));
        if (number) {
            for (int32_t s : seen)
                if (s == number)
                    return SRV_MSG_BAD_REQUEST;
            seen.push_back(number);
        }
        switch (number) {
        case SRV_KW_REPORT: out->report = value; break;
        case SRV_KW_MODULE:
            if (out->report.empty())
                out->report = value;
            break;
        case SRV_KW_SERVER:
            out->server = value;
            out->server_given = true;
            break;
        case SRV_KW_AT_ONCE: out->at_once = true; break;
        case SRV_KW_EXIT_WHEN_EMPTY:
            out->exit_when_empty = !srv_message(SRV_MSG_YES).empty() &&
                                   strcasecmp(value.c_str(), srv_message(SRV_MSG_YES).c_str()) == 0;
            break;
        case SRV_KW_CMDFILE: out->cmdfile = value; break;
        case SRV_KW_USERID: out->userid = value; break;
        default: break;
        }
        // The command file's lines take the place of its keyword; the server's own keywords
        // are for the server, not for the report's run.
        if (number != SRV_KW_CMDFILE && number != SRV_KW_AT_ONCE && number != SRV_KW_EXIT_WHEN_EMPTY)
            out->args.push_back(std::move(arg));
    }
    return 0;
}

void srv_reject(server_state *state, int32_t number, const char *arg0, const char *detail)
{
    char prefix[16];
    snprintf(prefix, sizeof prefix, "KVX-%04d: ", static_cast<int>(number));
    std::string text = (number ? prefix : "") + srv_message(number, arg0);
    if (detail && *detail)
        text += std::string(" ") + detail;
    srv_log_line(state, srv_message(SRV_MSG_REJECTED, state->clock().c_str(), text.c_str()));
    if (state->answer)
        state->answer(number, text);
}

int32_t srv_run_request(server_state *state, int32_t argc, const char *const *argv, bool caller_waits)
{
    srv_request request;
    int32_t rejection = srv_read_request(argc, argv, &request);
    // Refused while the requester waits for the answer, not later as a failed job it never
    // hears of.
    if (!rejection && state->runner.check)
        rejection = state->runner.check(request.args);
    if (rejection) {
        srv_reject(state, rejection);
        return SRV_FAILED;
    }
    if (request.exit_when_empty)
        state->exit_when_empty = true;
    if (request.report.empty() && request.cmdfile.empty()) {
        srv_reject(state, SRV_MSG_NO_REPORT);
        return SRV_FAILED;
    }
    if (!request.cmdfile.empty()) {
        std::vector<std::string> lines;
        int32_t result = srv_read_command_file(request.cmdfile, &lines);
        if (result) {
            srv_reject(state, result, request.cmdfile.c_str());
            return SRV_FAILED;
        }
        // Lines of the file that the request does not name itself: its report among them.
        std::vector<const char *> file_args;
        for (const auto &line : lines)
            file_args.push_back(line.c_str());
        srv_request from_file;
        result = srv_read_request(static_cast<int32_t>(file_args.size()), file_args.data(), &from_file);
        if (result) {
            srv_reject(state, result);
            return SRV_FAILED;
        }
        if (request.report.empty())
            request.report = from_file.report;
        if (request.userid.empty())
            request.userid = from_file.userid;
        request.args.insert(request.args.end(), from_file.args.begin(), from_file.args.end());
        // The file's lines join the request's own in one run, which reads them together.
        if (state->runner.check && (result = state->runner.check(request.args))) {
            srv_reject(state, result);
            return SRV_FAILED;
        }
    }
    if (request.report.empty()) {
        srv_reject(state, SRV_MSG_NO_REPORT);
        return SRV_FAILED;
    }
    if (request.server_given) {
        if (request.at_once) {
            srv_reject(state, SRV_MSG_SERVER_AND_AT_ONCE);
            return SRV_FAILED;
        }
        // No multi-tier report server is reachable from here: the client services cannot
        // connect.
        srv_reject(state, 178, request.server.empty() ? "??" : request.server.c_str());
        return SRV_FAILED;
    }
    int32_t outcome = SRV_HANDLED;
    server_job job;
    job.name = base_name(request.report);
    job.args = std::move(request.args);
    job.userid = std::move(request.userid);
    if (caller_waits || request.at_once) {
        if (state->queue_job_running || state->sync_job_running) {
            srv_reject(state, SRV_MSG_JOB_RUNS);
            return SRV_FAILED;
        }
        srv_set_drag(state, -1);
        state->sync_job = std::move(job);
        state->sync_job.state = SRV_JOB_RUNNING;
        state->sync_job.progress = 0;
        state->sync_job_running = true;
        srv_refresh_jobs(state);
        const size_t first_line = state->log.size();
        const int32_t result = srv_run_job(state, &state->sync_job);
        // The waiting caller learns the outcome: a failed run's messages, and its failure.
        if (result && state->answer)
            for (size_t i = first_line; i < state->log.size(); ++i)
                if (state->log[i].rfind("KVX-", 0) == 0)
                    state->answer(result, state->log[i]);
        outcome = result ? SRV_FAILED : SRV_HANDLED;
        state->sync_job_running = false;
        state->sync_job.userid.clear();
        srv_set_drag(state, -1);
        if (state->window.selected >= 0)
            state->window.selected -= 1;
    } else {
        // Accepted only once it is on disk: a server killed after this answer still runs it.
        int error = 0;
        if (!srv_journal_accept(state, &job, &error)) {
            // The journal's file and the system's reason, as a full disk or a read-only folder
            // gives it.
            const std::string detail = state->journal_file + ": " + std::strerror(error ? error : EIO);
            srv_reject(state, SRV_MSG_OS_ERROR, nullptr, detail.c_str());
            return SRV_FAILED;
        }
        auto *queued = new server_job(std::move(job));
        queued->state = SRV_JOB_WAITING;
        queued->progress = 0;
        state->queue.push_back(queued);
    }
    srv_refresh_jobs(state);
    srv_post_timer(state);
    return outcome;
}
