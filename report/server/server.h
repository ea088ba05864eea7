// The background report server cardovix: its job queue with the job states, the run requests
// that other programs send, the reuse of one logon between jobs, the status window's model
// (job lines, cancel item, dragging, exit) and the background submission's command file.
//
// Entry points by file:
//   run_requests.cpp   srv_read_request, srv_run_request, srv_reject
//   job_queue.cpp      srv_ws_callback, srv_run_queue_head, srv_run_job, srv_remove_job,
//                      srv_pump, srv_job_status, the job hooks, srv_log_line
//   logon_table.cpp    srv_logon_digest, srv_logon_for_job, srv_logon_close
//   status_model.cpp   srv_line_count, srv_status_text, srv_refresh_jobs, srv_refresh_log,
//                      srv_select_line, srv_drag_*, srv_command
//   command_file.cpp   rsvc_write_command_file, rsvc_submit_background_run,
//                      srv_parse_command_text, srv_read_command_file
//
// The server has one thread; the running report pumps window messages through srv_pump, so
// requests, the timer event and window commands arrive inside a running job.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// ---- Fixed texts and numbers ---------------------------------------------------------

#define SRV_LAUNCH_MARKER "-WmU97@"
#define SRV_START_MODE "LhgzQGG@"
#define SRV_PUBLICATION "ZQN_RS2"
#define SRV_SERVICE_SERVER "zqn_ym20_serv"
#define SRV_SERVICE_RUN "zqn_ym20_run"

enum : int32_t {
    SRV_EVENT_STARTED = 1, SRV_EVENT_ENDING = 2, SRV_EVENT_ABOUT = 3, SRV_EVENT_CLOSE = 5,
    SRV_EVENT_TIMER = 12289,
};

enum : int32_t { SRV_JOB_RUNNING = 0, SRV_JOB_WAITING = 1, SRV_JOB_SHOWN = 2, SRV_JOB_PARAM_FORM = 3 };

// Request keywords by message number.
enum : int32_t {
    SRV_KW_USERID = 10214, SRV_KW_CMDFILE = 10216, SRV_KW_REPORT = 10219, SRV_KW_BATCH = 10221,
    SRV_KW_AT_ONCE = 10237, SRV_KW_EXIT_WHEN_EMPTY = 10238, SRV_KW_MODULE = 10246, SRV_KW_SERVER = 16000,
};

// Messages of the server.
enum : int32_t {
    SRV_MSG_NO_MEMORY = 200, SRV_MSG_BAD_REQUEST = 159, SRV_MSG_NO_REPORT = 503, SRV_MSG_SERVER_AND_AT_ONCE = 58,
    SRV_MSG_JOB_RUNS = 60, SRV_MSG_NO_APPEND = 3335, SRV_MSG_LOGON_FAILED = 501, SRV_MSG_NO_LOGON = 504,
    SRV_MSG_CANCELLED = 99, SRV_MSG_JOB_START = 15200, SRV_MSG_JOB_END = 15201, SRV_MSG_REJECTED = 15202,
    SRV_MSG_YES = 20132, SRV_MSG_EXIT_WITH_JOB = 20190, SRV_MSG_OS_ERROR = 82,
};

// The journal's length past which it is written anew without its finished jobs; a test build
// makes that happen every few dozen jobs.
#ifdef QUENDAL_TEST_LIMITS
#define SRV_JOURNAL_LIMIT 4096
#else
#define SRV_JOURNAL_LIMIT (1024 * 1024)
#endif

// Results of the services.
// A request's result for its caller: accepted (or, for a caller that waits, run) without
// fault; refused by the session layer; or failed: rejected, or run and failed, as a run of
// the runner exits 1.
enum : int32_t { SRV_HANDLED = 0, SRV_FAILED = 1, SRV_REFUSED = 3 };

// ---- Requests ------------------------------------------------------------------------

// One request as read from its arguments. The arguments keep their boundaries: a value is
// never joined with its neighbours and split again, so a quote inside a value cannot make a
// second keyword.
struct srv_request {
    std::vector<std::string> args;  // every argument "keyword=value" (command file lines appended)
    std::string report;             // first value of REPORT, else of MODULE
    std::string server;             // SERVER value; empty when not given
    bool server_given = false;
    bool at_once = false;           // keyword 10237 given
    bool exit_when_empty = false;   // keyword 10238 equal to the text of message 20132
    std::string cmdfile;
    std::string userid;             // the connect string; kept in memory only
};

// The keyword text of a request keyword (upper case), none for a number outside the table.
const char *srv_keyword_text(int32_t keyword);
// Reads the arguments of a request: 0, or the message that rejects it (159 for an argument
// that is no keyword=value pair or a keyword given twice).
int32_t srv_read_request(int32_t argc, const char *const *argv, srv_request *out);

// ---- Jobs and the server state --------------------------------------------------------

struct server_job {
    int32_t state = SRV_JOB_WAITING;
    int32_t progress = 0;
    std::string name;               // base name of the report, at most 255 characters
    std::vector<std::string> args;  // the server's own copies of the request's arguments
    std::string userid;
    uint64_t id = 0;                // its number in the queue's journal; 0 for none
    uint64_t journal_bytes = 0;     // the length of its record in the journal
    int32_t result = 0;             // once run: 0, or the message number it failed with
    std::string result_text;        // that message's line, as the log has it
};

struct server_state;

// The run of one job's report and the logon beneath it; the real server puts run control's
// run path here, tests a stand-in. Every entry answers 0 or a message number.
struct srv_runner {
    // Logs on with a connect string; *handle is the runner's logon.
    std::function<int32_t(const std::string &userid, void **handle)> logon;
    std::function<int32_t(void *handle)> rollback;
    std::function<void(void *handle)> logoff;
    // Runs the job's report on the logon. It calls srv_pump between steps and stops with 99
    // when the pump says so.
    std::function<int32_t(server_state *state, const server_job &job, void *logon)> run;
    // Checks a request's arguments, as its job's run will read them, against the keywords of
    // that run: 0, 159 when they do not parse, 200 when there is no keyword list to check
    // against. None: requests are taken unchecked and their run judges them.
    std::function<int32_t(const std::vector<std::string> &args)> check;
};

// The logon kept between jobs: one entry, keyed by a salted digest of the connect string so
// that the server never keeps the password text after the logon.
struct SHA256state_st;
struct srv_logon_table {
    std::array<uint8_t, 16> salt{};
    std::array<uint8_t, 32> digest{};
    void *handle = nullptr;  // none when nobody is logged on
    // The digest state with the salt taken in, made at the first digest and again only
    // when the salt changes, so a job's digest costs the connect string alone.
    mutable std::shared_ptr<SHA256state_st> salted;
    mutable std::array<uint8_t, 16> salted_with{};
};

struct srv_status_window;

// A report run's four activity callbacks (run control's run context): its message pump, their
// data word, its status and the end of its output. While a synchronous job runs, the job runner
// keeps the run's own here and puts the server's in front of them (server_runner.h).
struct run_context;
struct srv_activity_callbacks {
    int32_t (*pump)(run_context *rc) = nullptr;
    void *data = nullptr;
    void (*status)(run_context *rc, int32_t code, int32_t value) = nullptr;
    void (*end)(run_context *rc) = nullptr;
};

// The model of the status window's state. A shown window (status_window.h) hangs its
// record here and repaints through the two calls after the model changed.
struct srv_window_model {
    int32_t selected = -1;
    int32_t drag = -1;
    int32_t cancel_item = 3;  // 0 to 3, see srv_refresh_jobs
    int32_t refreshes = 0;
    bool log_shown = false;
    srv_status_window *shown = nullptr;
    void (*jobs_changed)(server_state *state, int32_t old_cancel_item) = nullptr;
    void (*log_changed)(server_state *state, int32_t toggled) = nullptr;
};

// Syncs the journal's end records on a thread of its own (journal.cpp); ended with the state.
struct srv_journal_syncer;
void srv_journal_syncer_end(srv_journal_syncer *syncer);
// The journal's descriptor, kept open between its records (journal.cpp), with the name it was
// opened under, where its records end (the next one goes there) and the identity of the folder
// it was found in (0 when not looked at); closed with the state, after the journal's thread
// has ended.
struct srv_journal_file {
    int fd = -1;
    std::string path;
    uint64_t end = 0;
    uint64_t folder_device = 0;
    uint64_t folder_inode = 0;

    srv_journal_file() = default;
    srv_journal_file(const srv_journal_file &) = delete;
    srv_journal_file &operator=(const srv_journal_file &) = delete;
    ~srv_journal_file();
};
// The log file's descriptor, kept open between lines while its name still leads to the file
// it opened (messages.cpp); closed with the state.
struct srv_log_descriptor {
    int fd = -1;
    std::string path;
    uint64_t device = 0;
    uint64_t inode = 0;

    srv_log_descriptor() = default;
    srv_log_descriptor(const srv_log_descriptor &) = delete;
    srv_log_descriptor &operator=(const srv_log_descriptor &) = delete;
    ~srv_log_descriptor();
};
struct srv_journal_syncer_ender {
    void operator()(srv_journal_syncer *syncer) const { srv_journal_syncer_end(syncer); }
};

struct server_state {
    std::vector<server_job *> queue;
    bool exit_when_empty = false;
    bool queue_job_running = false;
    bool sync_job_running = false;
    server_job sync_job;
    int32_t cancel_request = 0;  // 2 asks the running report to stop
    bool quit = false;           // the window system was asked to end
    int32_t timer_posts = 0;     // timer events posted so far
    bool timer_pending = false;
    std::vector<std::string> log;  // the run's message list
    // The file each log line is appended to as it is made (the server's "tarvex.log"); none
    // when empty.
    std::string log_file;
    srv_log_descriptor log_open;
    // The queue's journal (journal.cpp); none when empty. The last job number given.
    std::string journal_file;
    uint64_t last_job_id = 0;
    // The length of the journal's records after the server's last write (the room written
    // ahead behind them not counted), the part of it that records jobs still queued, and the length past which it is written anew without the finished jobs
    // once those make the larger part.
    uint64_t journal_size = 0;
    uint64_t journal_live = 0;
    uint64_t journal_limit = SRV_JOURNAL_LIMIT;
    // Told of each step of writing the journal anew: 1 once the new file is on disk, 2 once it
    // has taken the journal's name. Tests stop the server there, as a kill would.
    std::function<void(int32_t step)> journal_step;
    srv_journal_file journal_open;
    std::unique_ptr<srv_journal_syncer, srv_journal_syncer_ender> journal_syncer;
    srv_window_model window;
    srv_activity_callbacks kept_activity;
    srv_logon_table logons;
    srv_runner runner;
    // What the program serves its jobs' runs with (run control's run_program_services), as
    // its tools-integration session carries it; null: none.
    const void *program = nullptr;
    // Pumps window messages while a report runs; the headless server hands them to a
    // caller's hook (tests use it to act while a job runs).
    std::function<void(server_state *)> message_pump;
    // The exit question with a running job: true for OK.
    std::function<bool(server_state *)> confirm_exit;
    // Messages reported back to the requester of the current call: number and text.
    std::function<void(int32_t number, const std::string &text)> answer;
    // The time text of log lines; the standard conversion unless a test fixes it.
    std::function<std::string()> clock;
};

void srv_state_init(server_state *state);
void srv_state_free(server_state *state);

// The text of a server message, with $0 and $1 replaced by the arguments.
std::string srv_message(int32_t number, const char *arg0 = nullptr, const char *arg1 = nullptr);
// Appends a log line to the message list and, at once, to the log file.
void srv_log_line(server_state *state, const std::string &line);

// A request through the run-request service. `caller_waits` is the call-mode word's meaning.
// SRV_HANDLED when accepted (a waiting caller's run succeeded); SRV_FAILED when rejected or
// when a waiting caller's run failed, whose messages then went to the caller (answer).
int32_t srv_run_request(server_state *state, int32_t argc, const char *const *argv, bool caller_waits);
// The queue's journal. srv_journal_accept numbers the job and puts it on disk (synced): false
// when it could not be written, and the job is then not accepted. srv_journal_done notes that
// a job left the queue, as failed with its message when its run failed, as removed when it
// never ran (written at once, and synced with the next accepted job or by the journal's thread
// while the server goes on), and writes the journal anew with only the queued jobs
// once it is past journal_limit and finished jobs make the larger part of it.
// srv_journal_recover queues again the jobs whose end the journal does not hold and leaves only
// those in it: 0, or 82 when it cannot be written again.
bool srv_journal_accept(server_state *state, server_job *job, int *error = nullptr);
void srv_journal_done(server_state *state, const server_job &job);
int32_t srv_journal_recover(server_state *state);
// Logs message N as a rejection and hands it to the requester.
// The refusal's message; a detail (the file and the system's reason) follows it on its line.
void srv_reject(server_state *state, int32_t number, const char *arg0 = nullptr, const char *detail = nullptr);

void srv_post_timer(server_state *state);
void srv_ws_callback(server_state *state, int32_t event);
// Runs the headless event loop: timer events while one is pending and the server goes on.
void srv_run_events(server_state *state);
int32_t srv_run_queue_head(server_state *state);
// Runs the job and logs its start, messages and end; 0 or the message number it failed with.
int32_t srv_run_job(server_state *state, server_job *job);
void srv_remove_job(server_state *state, int32_t line);
int32_t srv_pump(server_state *state);
void srv_job_status(server_state *state, int32_t code);
void srv_hook_param_form(server_state *state);
void srv_hook_preview(server_state *state);
void srv_job_output_end(server_state *state);
server_job *srv_current_job(server_state *state);

// ---- Logon reuse ----------------------------------------------------------------------

std::array<uint8_t, 32> srv_logon_digest(const srv_logon_table &table, const std::string &userid);
// The logon a job runs on: the kept one after a rollback when the connect string is the
// same, else a new one. 0, 504 without a user id, 501 when the logon fails.
int32_t srv_logon_for_job(server_state *state, const std::string &userid, void **handle);
void srv_logon_close(server_state *state);

// ---- Status window model --------------------------------------------------------------

int32_t srv_line_count(const server_state *state);
// The job a line shows, none past the end.
server_job *srv_line_job(server_state *state, int32_t line);
std::string srv_status_text(const server_job &job);
void srv_refresh_jobs(server_state *state);
// A non-zero toggle flips the log pane between shown and hidden.
void srv_refresh_log(server_state *state, int32_t toggle);
void srv_select_line(server_state *state, int32_t line);
void srv_set_drag(server_state *state, int32_t index);
// Ends a drag at row boundary B (already the nearest boundary to the pointer).
void srv_drag_drop(server_state *state, int32_t boundary);
enum : int32_t { SRV_CMD_CANCEL = 3081, SRV_CMD_LOG = 3082, SRV_CMD_EXIT = 3083 };
void srv_command(server_state *state, int32_t command);

// ---- Background submission: the command file -------------------------------------------

struct srv_submission {
    std::string report, destype, desname, desformat, orientation, copies;
    bool bitmap = true;
    std::string currency, thousands, decimal;
    long arraysize = 0, buffers = 0, longchunk = 0;
    bool readonly = false, rundebug = false;
    long page_width = 0, page_height = 0;
    std::string onsuccess, onfailure, logfile, tracefile, tracemode;
    std::vector<std::pair<std::string, std::string>> user_params;  // SOURCE 3 columns in order
};
// The command file's text, one keyword line each in the fixed order.
std::string rsvc_command_text(const srv_submission &submission);
// Writes the text into a new file "cmd..." of mode 0600 in TARVEX25_TMP; 0 with its name, or
// a message number.
int32_t rsvc_write_command_file(const srv_submission &submission, std::string *name);
// Writes the command file and starts the run-request service with userid, batch and cmdfile
// as three arguments; the file is removed again when the start fails.
typedef std::function<int32_t(const std::vector<std::string> &args)> srv_service_start;
int32_t rsvc_submit_background_run(const srv_submission &submission, const std::string &connect,
                                   const srv_service_start &start);
// Reads command-file text into keyword=value arguments: 0 or 159.
int32_t srv_parse_command_text(const std::string &text, std::vector<std::string> *args);
// Reads a command file this user's submission wrote (a regular file "cmd..." of its own,
// directly in TARVEX25_TMP, not readable by others) and removes it, also when it cannot be
// read; 0, 154 when it cannot be read, 159 when its text is malformed.
int32_t srv_read_command_file(const std::string &name, std::vector<std::string> *args);
