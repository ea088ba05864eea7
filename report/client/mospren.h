// The report client services (library mospren): a client, engine or daemon context that
// reaches the multi-tier report server over the call routines, and the small utilities the
// report front-ends call directly (names, the unique client string, RC4, the six-bit encoding,
// UTF-8 and UCS-2, language settings and locale ids).
//
// Every yulct* export returns 0 or one of the YULCT_* codes; results come back through
// out-parameters, and references point into the context's request record until its next call.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- codes ---------------------------------------------------------------------------------
constexpr uint32_t YULCT_BAD_PARAMETERS = 0xcc442981;
constexpr uint32_t YULCT_BAD_CONTEXT = 0xcc442982;
constexpr uint32_t YULCT_TOO_MANY_SLOTS = 0xcc442983;
constexpr uint32_t YULCT_NETWORK_INIT = 0xcc442984;
constexpr uint32_t YULCT_CALL_FAILED = 0xcc442985;
constexpr uint32_t YULCT_UNKNOWN_SERVER = 0xcc442986;
constexpr uint32_t YULCT_LISTEN_FAILED = 0xcc442987;
constexpr uint32_t YULCT_NO_FREE_SLOT = 0xcc442988;
constexpr uint32_t YULCT_SERVER_DOWN = 0xcc442989;
constexpr uint32_t YULCT_OPEN_FAILED = 0xcc44298a;
constexpr uint32_t YULCT_CHARSET = 0xcc44298b;
constexpr uint32_t YULCT_REFUSED = 0xcc44298c;
constexpr uint32_t YULCT_NOT_CONNECTED = 0xcc44298d;
constexpr uint32_t YULCT_NO_COMMAND_LINE = 0xcc44298e;
constexpr uint32_t YULCT_NO_COMMAND_WAITING = 0xcc44298f;
constexpr uint32_t YULCT_NO_RUN_WAITING = 0xcc442990;
constexpr uint32_t YULCT_CANCELLED = 0xcc442991;
constexpr uint32_t YULCT_LEVEL_OR_FILE = 0xcc442992;
constexpr uint32_t YULCT_LOCAL_REFUSED = 0xcc442993;
constexpr uint32_t YULCT_NO_MEMORY = 0xcc442995;
constexpr uint32_t YULCT_NO_SOURCE_NAME = 0xcc442996;
constexpr uint32_t YULCT_UNKNOWN_JOB = 0xcc442998;
constexpr uint32_t YULCT_NO_OUTPUT = 0xcc442999;
constexpr uint32_t YULCT_NO_OUTPUT_NAME = 0xcc44299a;
constexpr uint32_t YULCT_FILE_READ = 0xcc445981;
constexpr uint32_t YULCT_FILE_WRITE = 0xcc445982;
constexpr uint32_t YULENC_BAD_KEY = 0xcc684682;

// ---- records of the protocol ---------------------------------------------------------------
struct yulct_status_value {
    int32_t tag = 0;     // 3 carries the number, 4 and 5 the text
    int32_t number = 0;
    char *text = nullptr;
};
struct yulct_date {
    int16_t year = 0;
    uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
constexpr uint32_t YULCT_CHUNK = 30720;
struct yulct_chunk {
    char *file_name = nullptr;
    int32_t more = 0;
    int32_t text_mode = 0;
    int32_t replace = 0;
    uint32_t length = 0;
    uint8_t data[YULCT_CHUNK];
    uint32_t status = 0;
};
struct yulct_queue_entry {
    int32_t job_id = 0;
    int32_t kind = 0;
    char *text1 = nullptr;
    char *text2 = nullptr;
    int32_t number1 = 0;
    int32_t number2 = 0;
    char *text3 = nullptr;
    yulct_status_value status;
    yulct_date times[5];
    int32_t number3 = 0;
    uint32_t unsigned_number = 0;
    int32_t number4 = 0;
};
constexpr uint32_t YULCT_LISTING_MAX = 1000;

// ---- contexts ------------------------------------------------------------------------------
struct yulct_context;

// The server application's side of a daemon context: every callback gets the user data and the
// slot first. Out-parameters point into the request record; texts handed back stay the
// application's.
struct yulct_daemon_callbacks {
    int32_t (*connection)(void *user, int32_t slot, int32_t opened, int32_t peer_kind, const char *engine);
    int32_t (*run)(void *user, int32_t slot, const char *user_name, const char *line, int32_t sync, int32_t *job,
                   int32_t *pending);
    int32_t (*run_status)(void *user, int32_t slot, yulct_status_value *status, uint32_t engine_value,
                          int32_t *cancel);
    int32_t (*get_command)(void *user, int32_t slot);
    int32_t (*server_status)(void *user, int32_t slot, uint32_t *counters7, uint32_t *counter8, yulct_date *date);
    int32_t (*queue_listing)(void *user, int32_t slot, uint32_t *flags, uint32_t limit, const char *user_name,
                             uint32_t *count, yulct_queue_entry *entries, yulct_date *date, uint32_t *sequence,
                             int32_t *state);
    int32_t (*job_info)(void *user, int32_t slot, int32_t job, const char *user_name, int32_t *job_status,
                        yulct_status_value *status, char **file_name, int32_t *format_kind, int32_t *more_files);
    int32_t (*job_operation)(void *user, int32_t slot, int32_t job, int32_t operation, const void *argument,
                             const char *user_name, int32_t *result);
    int32_t (*administration)(void *user, int32_t slot, int32_t operation, const void *argument, int32_t *result);
    int32_t (*destination)(void *user, int32_t slot, int32_t format_kind, int32_t destination_type,
                           const char *destination_name, const char *cache_file, int32_t *cancel);
    int32_t (*cache_file)(void *user, int32_t slot, const char *cache_file, uint32_t engine_value, int32_t *cancel);
    int32_t (*next_output)(void *user, int32_t slot, int32_t job, const char *user_name, uint32_t sequence,
                           char **file_name, int32_t *more_files);
    int32_t (*idle)(void *user);  // optional: non-zero ends the listen loop
};

struct yulct_create_parameters {
    uint32_t flags = 0;  // bit 0 required; 1 environment, 2 character set, 3 slots, 4 listen, 5 callbacks, 6 dirs
    uint32_t reserved = 0;
    uint32_t kind = 0;   // 0 client, 1 daemon, 2 engine
    void *environment = nullptr;
    const char *charset = nullptr;
    uint32_t slots = 0;
    const char *listen_address = nullptr;
    const yulct_daemon_callbacks *callbacks = nullptr;
    void *user_data = nullptr;
    const char *source_dir = nullptr;
    const char *cache_dir = nullptr;
};

uint32_t yulctcr_Create(const yulct_create_parameters *parameters, yulct_context **out);
uint32_t yulctde_Destroy(yulct_context *context);
uint32_t yulctco_Connect(yulct_context *context, const char *server, int32_t *slot);
uint32_t yulctce_EngineConnect(yulct_context *context, const char *server, const char *engine, int32_t *slot);
uint32_t yulctdi_Disconnect(yulct_context *context, int32_t slot);
// The protocol level agreed on a connected slot, 0 for another slot.
uint32_t yulct_slot_level(const yulct_context *context, int32_t slot);

// ---- client operations ---------------------------------------------------------------------
uint32_t yulctra_RunReportAsync(yulct_context *c, int32_t slot, const char *line, int32_t *job);
uint32_t yulctrs_RunReportSync(yulct_context *c, int32_t slot, const char *line, int32_t *job,
                               const yulct_status_value **result);
uint32_t yulctju_JobUpdate(yulct_context *c, int32_t slot, int32_t job, int32_t *job_status,
                           const yulct_status_value **status);
uint32_t yulctkj_KillJob(yulct_context *c, int32_t slot, int32_t job, int32_t *result);
uint32_t yulctrj_RescheduleJob(yulct_context *c, int32_t slot, int32_t job, const char *schedule, int32_t *result);
uint32_t yulctoj_OrderJob(yulct_context *c, int32_t slot, int32_t job, int32_t position, int32_t *result);
uint32_t yulctke_KillJobEngine(yulct_context *c, int32_t slot, int32_t job, int32_t *result);
uint32_t yulctdu_DaemonUpdate(yulct_context *c, int32_t slot, const char **machine, uint32_t counters7[7],
                              uint32_t *counter8, yulct_date *date);
uint32_t yulctqu_QueueUpdate(yulct_context *c, int32_t slot, uint32_t *flags, uint32_t limit, uint32_t *count,
                             const yulct_queue_entry **listing, uint32_t stamp[3], int32_t *state);
uint32_t yulctqa_QAdminLogin(yulct_context *c, int32_t slot, const char *user, const char *password, int32_t *result);
uint32_t yulctdl_SetDaemonLoad(yulct_context *c, int32_t slot, uint32_t minimum, uint32_t maximum, uint32_t initial,
                               int32_t *result);
uint32_t yulctdd_ShutdownDaemon(yulct_context *c, int32_t slot, int32_t flag, int32_t *result);
uint32_t yulctpw_ChgPassword(yulct_context *c, int32_t slot, const char *first, const char *second, int32_t *result);
uint32_t yulctcs_SetCacheSize(yulct_context *c, int32_t slot, uint32_t size, int32_t *result);
uint32_t yulctec_EmptyCache(yulct_context *c, int32_t slot, int32_t *result);
uint32_t yulctps_PutSource(yulct_context *c, int32_t slot, const char *file_name, int32_t text_mode, int32_t replace);
uint32_t yulctgr_GetRemoteFileName(yulct_context *c, int32_t slot, int32_t job, int32_t *kind, const char **name);
uint32_t yulctgo_GetOutput(yulct_context *c, int32_t slot, int32_t job, const char *local_file, int32_t replace);
typedef int32_t (*yulct_open_cb)(void *user, int32_t kind, const char *remote_name);
typedef int32_t (*yulct_write_cb)(void *user, uint32_t length, const uint8_t *bytes);
typedef int32_t (*yulct_next_open_cb)(void *user, const char *remote_name);
typedef void (*yulct_close_cb)(void *user, int32_t failed);
uint32_t yulctgg_GetOutputGeneral(yulct_context *c, int32_t slot, int32_t job, yulct_open_cb open,
                                  yulct_write_cb write, yulct_next_open_cb next_open, yulct_write_cb next_write,
                                  yulct_close_cb close, void *user, const char *local_dir, const char *local_file,
                                  int32_t replace);

// ---- engine and daemon side ----------------------------------------------------------------
uint32_t yulctgc_GetCommand(yulct_context *c, int32_t slot, const char **line, int32_t *job);
uint32_t yulctst_RunStatus(yulct_context *c, int32_t slot, int32_t tag, int32_t number, const char *text,
                           uint32_t engine_value);
uint32_t yulctud_JobDestUpdate(yulct_context *c, int32_t slot, int32_t format_kind, int32_t destination_type,
                               const char *destination_name, const char *cache_file);
uint32_t yulctas_AddCacheFile(yulct_context *c, int32_t slot, const char *cache_file, uint32_t engine_value);
uint32_t yulctid_InitDaemon(yulct_context *c);
uint32_t yulctll_ListenLoop(yulct_context *c);
uint32_t yulctfd_DaemonDisconnect(yulct_context *c, int32_t slot);
uint32_t yulctcl_CommandLine(yulct_context *c, int32_t slot, const char *user_name, const char *line, int32_t job);
uint32_t yulctsd_SyncJobDone(yulct_context *c, int32_t slot, int32_t job, int32_t tag, int32_t number,
                             const char *text);
// The port a daemon context listens on once initialised (the address may ask for port 0).
int32_t yulct_listen_port(const yulct_context *c);
// The user id of the process at the other end of a daemon's slot, when the peer is on this
// machine's loopback: 0 and the id, else non-zero.
int32_t yulct_peer_uid(const yulct_context *c, int32_t slot, uint32_t *uid);
// Ends the call that another thread waits in on a client slot (a synchronous run that its
// caller's own time limit has passed): that call fails at once, and so does every later one
// on the slot, which is then only disconnected.
void yulct_abort_call(yulct_context *c, int32_t slot);
// A client slot whose synchronous runs wait without the client's deadline: for a caller that
// keeps a run time limit of its own and ends the call with yulct_abort_call (or has none), so
// that a run longer than the client's deadline is not failed under it.
void yulct_caller_ends_sync_runs(yulct_context *c, int32_t slot);

// ---- utilities -----------------------------------------------------------------------------
int32_t syulctun_GetUserName(void *context, char *buffer);
int32_t syulctmn_GetMachName(void *context, char *buffer);
int32_t syulctqs_GetUniqueStr(void *context, char *buffer);
uint32_t yulencm_EncryptMem(const char *key, const void *input, int32_t length, void *output);
int32_t yulencf_EncryptFile(void);
int32_t yulencb_EncodeBase64(int32_t mode, const void *input, int32_t length, char *output);
// Writes one unit per UTF-8 sequence of one to three bytes and a 0 unit; 0, or -1 when a
// sequence of four bytes (or a lead byte of 0xF8 and up) was met: the output then ends before it.
int32_t yuluutc_UTF8toUCS2(const char *text, uint16_t *output);
void yuluuct_UCS2toUTF8(const uint16_t *text, char *output);

uint32_t syullon_NLSLANGtoLocaleA(const char *text);
uint32_t syullon_NLSLANGtoLocaleW(const wchar_t *text);
int32_t syullol_LocaletoNLSLANGA(uint32_t locale, char *buffer, int32_t size);
int32_t syullol_LocaletoNLSLANGW(uint32_t locale, wchar_t *buffer, int32_t size);
int32_t syullox_GetLocaleSuffixA(uint32_t locale, char *buffer, int32_t size);
int32_t syullox_GetLocaleSuffixW(uint32_t locale, wchar_t *buffer, int32_t size);
