// The server's message texts and its log lines. The texts of the report programs' message
// file that the server shares are repeated here word for word; the server's own lines
// (job start, job end, rejection, the window's status words) are its own.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "server.h"

namespace {

struct message_row {
    int32_t number;
    const char *text;
};

const message_row kMessages[] = {
    {58, "A request for a report server cannot also ask to run at once."},
    {60, "A job is already running; the request cannot run at once."},
    {99, "The run was cancelled."},
    {154, "Command file $0 cannot be read."},
    {159, "The command line cannot be read."},
    {176, "The report server did not accept the job."},
    {177, "The report server's job failed: $0"},
    {178, "The report server $0 cannot be reached."},
    {200, "Out of memory."},
    {501, "Unable to connect to the database: $0"},
    {503, "No report is named."},
    {504, "There is no database connection."},
    {3335, "Common-area error."},
    {14000, "Running"},
    {14001, "Formatting"},
    {14002, "Fetching"},
    {14003, "Opening"},
    {14004, "Page $0"},
    {14005, "Sending"},
    {15003, "Waiting"},
    {15004, "Finished"},
    {15005, "Parameter form"},
    {15200, "Job $0 started $1"},
    {15201, "Job $0 ended $1"},
    {15202, "Request rejected $0$1"},
    {20132, "Yes"},
    {20190, "A job is running. Cancel it and exit when it has stopped?"},
};

}  // namespace

std::string srv_message(int32_t number, const char *arg0, const char *arg1)
{
    const char *text = "";
    for (const auto &row : kMessages)
        if (row.number == number)
            text = row.text;
    std::string out;
    for (const char *p = text; *p; ++p) {
        if (p[0] == '$' && (p[1] == '0' || p[1] == '1')) {
            const char *arg = p[1] == '0' ? arg0 : arg1;
            out += arg ? arg : "";
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

void srv_log_line(server_state *state, const std::string &line)
{
    state->log.push_back(line);
}

void srv_state_init(server_state *state)
{
    state->clock = [] {
        // The standard time-to-text conversion: fixed width, ends in a line feed.
        time_t now = time(nullptr);
        char buffer[32];
        struct tm local;
        localtime_r(&now, &local);
        strftime(buffer, sizeof buffer, "%a %b %e %H:%M:%S %Y\n", &local);
        return std::string(buffer);
    };
}

void srv_state_free(server_state *state)
{
    for (server_job *job : state->queue)
        delete job;
    state->queue.clear();
    srv_logon_close(state);
}
