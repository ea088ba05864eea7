// Client operations on a connected report server (run, follow and administer jobs, send a
// source file, fetch output files) and the engine's procedures, each a fill of the request
// record, one procedure and a copy of the reply. Also the local transfer files that both
// sides write and read in chunks of 30720 bytes.
#include <unistd.h>

#include <cstring>

#include "client_internal.h"

namespace {

bool client(const yulct_context *c) { return c && c->kind == 0; }
bool client_or_engine(const yulct_context *c) { return c && (c->kind == 0 || c->kind == 2); }
bool engine(const yulct_context *c) { return c && c->kind == 2; }

uint32_t job_operation(yulct_context *c, int32_t slot, int32_t job, int32_t operation, int32_t *result)
{
    if (!client(c))
        return YULCT_BAD_CONTEXT;
    c->record.job = job;
    c->record.job_operation = operation;
    if (uint32_t e = yulct_call(c, slot, 10))
        return e;
    if (result)
        *result = c->record.operation_result;
    return 0;
}

uint32_t administration(yulct_context *c, int32_t slot, int32_t operation, int32_t *result)
{
    c->record.admin_operation = operation;
    const uint32_t e = yulct_call(c, slot, 11);
    yulct_set_text(c->record.admin_user, nullptr);
    yulct_set_text(c->record.admin_password, nullptr);
    if (e)
        return e;
    if (result)
        *result = c->record.operation_result;
    return 0;
}

int32_t output_kind(uint32_t flags)
{
    return (flags & 4) ? 2 : (flags & 8) ? 3 : (flags & 1) ? 1 : 4;
}

// A name the server gives for a file that lands in a local directory must stay in it: not
// empty, no drive, no separator, no parent reference, at most 255 characters.
bool plain_remote_name(const std::string &name)
{
    return !name.empty() && name.size() <= 255 && name.find_first_of("/\\:") == std::string::npos && name != "." &&
           name != "..";
}

// The directory part of a local file name, up to and including its last separator.
std::string directory_of(const std::string &name)
{
    const size_t cut = name.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
}

uint32_t get_output_file(yulct_context *c, int32_t slot, const std::string &remote, const std::string &local,
                         int32_t text_mode, int32_t replace, yulct_write_cb write, yulct_close_cb close, void *user,
                         bool to_file)
{
    if (slot < 0 || static_cast<size_t>(slot) >= c->slots.size() || c->slots[slot].state != 1)
        return YULCT_NOT_CONNECTED;
    yulct_slot &s = c->slots[slot];
    yulct_chunk &k = c->record.chunk;
    yulct_set_text(k.file_name, remote.c_str());
    k.text_mode = text_mode;
    k.status = 0;
    uint32_t status = 0;
    if (yulct_call(c, slot, 14))
        return YULCT_CALL_FAILED;
    status = k.status;
    bool first = true;
    while (!status) {
        if (write) {
            if (write(user, k.length, k.data))
                status = YULCT_LOCAL_REFUSED;
        } else if (to_file) {
            if (first && yulct_local_file_create(s, local, text_mode, replace))
                status = YULCT_LOCAL_REFUSED;
            else if (yulct_local_file_write(s, k.data, k.length, k.more))
                status = YULCT_LOCAL_REFUSED;
        }
        first = false;
        if (!k.more && !status)
            break;
        k.status = status;
        if (yulct_call(c, slot, 15)) {
            status = YULCT_CALL_FAILED;
            break;
        }
        if (status)
            break;
        status = k.status;
    }
    yulct_local_file_close(s);
    if (write && close)
        close(user, status != 0);
    return status;
}

} // namespace

uint32_t yulctra_RunReportAsync(yulct_context *c, int32_t slot, const char *line, int32_t *job)
{
    if (!client_or_engine(c))
        return YULCT_BAD_CONTEXT;
    if (!line || !*line)
        return YULCT_NO_COMMAND_LINE;
    yulct_set_text(c->record.command_line, line);
    const uint32_t e = yulct_call(c, slot, 3);
    yulct_set_text(c->record.command_line, nullptr);
    if (e)
        return e;
    *job = c->record.job;
    return 0;
}

uint32_t yulctrs_RunReportSync(yulct_context *c, int32_t slot, const char *line, int32_t *job,
                               const yulct_status_value **result)
{
    if (!client(c))
        return YULCT_BAD_CONTEXT;
    if (!line || !*line)
        return YULCT_NO_COMMAND_LINE;
    yulct_set_text(c->record.command_line, line);
    const uint32_t e = yulct_call(c, slot, 4);
    yulct_set_text(c->record.command_line, nullptr);
    if (e)
        return e;
    *job = c->record.command_job;
    if (result)
        *result = &c->record.result;
    return 0;
}

uint32_t yulctju_JobUpdate(yulct_context *c, int32_t slot, int32_t job, int32_t *job_status,
                           const yulct_status_value **status)
{
    if (!client(c))
        return YULCT_BAD_CONTEXT;
    c->record.job = job;
    if (uint32_t e = yulct_call(c, slot, 9))
        return e;
    if (job_status)
        *job_status = c->record.job_status;
    if (status)
        *status = &c->record.status;
    return c->record.status.tag == 0 ? YULCT_UNKNOWN_JOB : 0;
}

uint32_t yulctkj_KillJob(yulct_context *c, int32_t slot, int32_t job, int32_t *result)
{
    return job_operation(c, slot, job, 0, result);
}

uint32_t yulctrj_RescheduleJob(yulct_context *c, int32_t slot, int32_t job, const char *schedule, int32_t *result)
{
    if (client(c))
        yulct_set_text(c->record.new_schedule, schedule);
    return job_operation(c, slot, job, 1, result);
}

uint32_t yulctoj_OrderJob(yulct_context *c, int32_t slot, int32_t job, int32_t position, int32_t *result)
{
    if (client(c))
        c->record.new_position = position;
    return job_operation(c, slot, job, 2, result);
}

uint32_t yulctke_KillJobEngine(yulct_context *c, int32_t slot, int32_t job, int32_t *result)
{
    return job_operation(c, slot, job, 3, result);
}

uint32_t yulctdu_DaemonUpdate(yulct_context *c, int32_t slot, const char **machine, uint32_t counters7[7],
                              uint32_t *counter8, yulct_date *date)
{
    if (!client(c))
        return YULCT_BAD_CONTEXT;
    if (uint32_t e = yulct_call(c, slot, 7))
        return e;
    if (machine)
        *machine = c->record.machine;
    if (counters7)
        std::memcpy(counters7, c->record.counters, sizeof c->record.counters);
    if (counter8)
        *counter8 = c->record.counter8;
    if (date)
        *date = c->record.server_date;
    return 0;
}

uint32_t yulctqu_QueueUpdate(yulct_context *c, int32_t slot, uint32_t *flags, uint32_t limit, uint32_t *count,
                             const yulct_queue_entry **listing, uint32_t stamp[3], int32_t *state)
{
    if (!client(c))
        return YULCT_BAD_CONTEXT;
    c->record.listing_flags = *flags;
    c->record.listing_limit = limit;
    if (uint32_t e = yulct_call(c, slot, 8))
        return e;
    *flags = c->record.listing_flags;
    if (count)
        *count = c->record.listing_count;
    if (listing)
        *listing = c->record.listing.data();
    if (stamp) {
        const yulct_date &d = c->record.listing_date;
        stamp[0] = static_cast<uint16_t>(d.year) | static_cast<uint32_t>(d.month) << 16 | static_cast<uint32_t>(d.day) << 24;
        stamp[1] = d.hour | static_cast<uint32_t>(d.minute) << 8 | static_cast<uint32_t>(d.second) << 16;
        stamp[2] = c->record.listing_sequence;
    }
    if (state)
        *state = c->record.listing_state;
    return 0;
}

uint32_t yulctqa_QAdminLogin(yulct_context *c, int32_t slot, const char *user, const char *password, int32_t *result)
{
    if (!client(c))
        return YULCT_BAD_CONTEXT;
    yulct_set_text(c->record.admin_user, user);
    yulct_set_text(c->record.admin_password, password);
    return administration(c, slot, 0, result);
}

uint32_t yulctdl_SetDaemonLoad(yulct_context *c, int32_t slot, uint32_t minimum, uint32_t maximum, uint32_t initial,
                               int32_t *result)
{
    if (!client(c))
        return YULCT_BAD_CONTEXT;
    c->record.engine_counts[0] = minimum;
    c->record.engine_counts[1] = maximum;
    c->record.engine_counts[2] = initial;
    return administration(c, slot, 1, result);
}

uint32_t yulctdd_ShutdownDaemon(yulct_context *c, int32_t slot, int32_t flag, int32_t *result)
{
    if (!client(c))
        return YULCT_BAD_CONTEXT;
    c->record.shutdown_mode = flag == 0 ? 1 : 0;
    return administration(c, slot, 2, result);
}

uint32_t yulctpw_ChgPassword(yulct_context *c, int32_t slot, const char *first, const char *second, int32_t *result)
{
    if (!client(c))
        return YULCT_BAD_CONTEXT;
    yulct_set_text(c->record.admin_user, first);
    yulct_set_text(c->record.admin_password, second);
    return administration(c, slot, 3, result);
}

uint32_t yulctcs_SetCacheSize(yulct_context *c, int32_t slot, uint32_t size, int32_t *result)
{
    if (!client(c))
        return YULCT_BAD_CONTEXT;
    c->record.counters[6] = size;
    return administration(c, slot, 4, result);
}

uint32_t yulctec_EmptyCache(yulct_context *c, int32_t slot, int32_t *result)
{
    if (!client(c))
        return YULCT_BAD_CONTEXT;
    return administration(c, slot, 5, result);
}

uint32_t yulctps_PutSource(yulct_context *c, int32_t slot, const char *file_name, int32_t text_mode, int32_t replace)
{
    if (!client(c))
        return YULCT_BAD_CONTEXT;
    if (!file_name || !*file_name)
        return YULCT_NO_SOURCE_NAME;
    if (slot < 0 || static_cast<size_t>(slot) >= c->slots.size() || c->slots[slot].state != 1)
        return YULCT_NOT_CONNECTED;
    yulct_slot &s = c->slots[slot];
    yulct_chunk &k = c->record.chunk;
    yulct_set_text(k.file_name, file_name);
    k.text_mode = text_mode;
    k.replace = replace;
    k.status = 0;
    if (yulct_local_file_open(s, file_name, text_mode, k))
        return YULCT_LOCAL_REFUSED;
    uint32_t result = yulct_call(c, slot, 12) ? YULCT_CALL_FAILED : k.status;
    while (!result && k.more) {
        k.status = yulct_local_file_read(s, k) ? YULCT_LOCAL_REFUSED : 0;
        const uint32_t sent = k.status;
        if (yulct_call(c, slot, 13)) {
            result = YULCT_CALL_FAILED;
            break;
        }
        result = sent ? sent : k.status;
    }
    yulct_local_file_close(s);
    return result;
}

uint32_t yulctgr_GetRemoteFileName(yulct_context *c, int32_t slot, int32_t job, int32_t *kind, const char **name)
{
    if (!client(c))
        return YULCT_BAD_CONTEXT;
    if (kind && yulct_slot_level(c, slot) < 6)
        return YULCT_LEVEL_OR_FILE;
    c->record.job = job;
    if (uint32_t e = yulct_call(c, slot, 9))
        return e;
    if (kind)
        *kind = output_kind(c->record.output_flags);
    if (name)
        *name = c->record.output_file;
    return 0;
}

uint32_t yulctgo_GetOutput(yulct_context *c, int32_t slot, int32_t job, const char *local_file, int32_t replace)
{
    return yulctgg_GetOutputGeneral(c, slot, job, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    local_file, replace);
}

uint32_t yulctgg_GetOutputGeneral(yulct_context *c, int32_t slot, int32_t job, yulct_open_cb open,
                                  yulct_write_cb write, yulct_next_open_cb next_open, yulct_write_cb next_write,
                                  yulct_close_cb close, void *user, const char *local_dir, const char *local_file,
                                  int32_t replace)
{
    if (!client(c))
        return YULCT_BAD_CONTEXT;
    if (open && yulct_slot_level(c, slot) < 6)
        return YULCT_LEVEL_OR_FILE;
    c->record.job = job;
    if (uint32_t e = yulct_call(c, slot, 9))
        return e;
    if (c->record.status.tag == 0)
        return YULCT_UNKNOWN_JOB;
    if (c->record.status.tag != 4)
        return YULCT_NO_OUTPUT;
    if (!c->record.output_file || !*c->record.output_file)
        return YULCT_NO_OUTPUT_NAME;
    std::string remote(c->record.output_file);
    uint32_t flags = c->record.output_flags;
    const std::string dir = local_dir && *local_dir ? yulct_add_path_separator(local_dir) : std::string();
    if (!write && !dir.empty() && !plain_remote_name(remote))
        return YULCT_FILE_WRITE;
    if (open && open(user, output_kind(flags), remote.c_str()))
        return YULCT_LOCAL_REFUSED;
    const std::string local = !dir.empty() ? dir + remote : local_file ? local_file : "";
    if (uint32_t e = get_output_file(c, slot, remote, local, flags & 1, replace, write, close, user,
                                     !write && (!dir.empty() || local_file)))
        return e;
    if (!next_open && !next_write && dir.empty() && !local_file)
        return 0;
    uint32_t sequence = 0;
    while (flags & 2) {
        c->record.file_sequence = ++sequence;
        c->record.job = job;
        if (yulct_call(c, slot, 18))
            return YULCT_CALL_FAILED;
        if (!c->record.output_file || !*c->record.output_file)
            return YULCT_CALL_FAILED;
        flags = c->record.output_flags;
        remote.assign(c->record.output_file);
        if (!next_write && (!dir.empty() || local_file) && !plain_remote_name(remote))
            return YULCT_FILE_WRITE;
        if (next_open && next_open(user, remote.c_str()))
            return YULCT_LOCAL_REFUSED;
        std::string path;
        if (!dir.empty())
            path = dir + remote;
        else if (local_file)
            path = directory_of(local_file) + remote;
        if (!next_write && path.empty())
            continue;
        if (uint32_t e = get_output_file(c, slot, remote, path, 0, replace, next_write, close, user, !next_write))
            return e;
    }
    return 0;
}

// ---- engine --------------------------------------------------------------------------------

uint32_t yulctgc_GetCommand(yulct_context *c, int32_t slot, const char **line, int32_t *job)
{
    if (!engine(c))
        return YULCT_BAD_CONTEXT;
    if (uint32_t e = yulct_call(c, slot, 5))
        return e;
    *line = c->record.engine_command;
    *job = c->record.command_job;
    return 0;
}

uint32_t yulctst_RunStatus(yulct_context *c, int32_t slot, int32_t tag, int32_t number, const char *text,
                           uint32_t engine_value)
{
    if (!engine(c))
        return YULCT_BAD_CONTEXT;
    c->record.status.tag = tag;
    c->record.status.number = number;
    yulct_set_text(c->record.status.text, text);
    c->record.engine_value = engine_value;
    c->record.cancel = 0;
    if (uint32_t e = yulct_call(c, slot, 6))
        return e;
    return c->record.cancel ? YULCT_CANCELLED : 0;
}

uint32_t yulctud_JobDestUpdate(yulct_context *c, int32_t slot, int32_t format_kind, int32_t destination_type,
                               const char *destination_name, const char *cache_file)
{
    if (!engine(c))
        return YULCT_BAD_CONTEXT;
    c->record.format_kind = format_kind;
    c->record.destination_type = destination_type;
    yulct_set_text(c->record.destination_name, destination_name);
    yulct_set_text(c->record.cache_file, cache_file);
    c->record.cancel = 0;
    if (uint32_t e = yulct_call(c, slot, 16))
        return e;
    return c->record.cancel ? YULCT_CANCELLED : 0;
}

uint32_t yulctas_AddCacheFile(yulct_context *c, int32_t slot, const char *cache_file, uint32_t engine_value)
{
    if (!engine(c))
        return YULCT_BAD_CONTEXT;
    yulct_set_text(c->record.cache_file, cache_file);
    c->record.engine_value = engine_value;
    c->record.cancel = 0;
    if (uint32_t e = yulct_call(c, slot, 17))
        return e;
    return c->record.cancel ? YULCT_CANCELLED : 0;
}

// ---- local transfer files ------------------------------------------------------------------

std::string yulct_add_path_separator(const std::string &directory)
{
    if (directory.empty() || directory.back() == '\\' || directory.back() == '/')
        return directory;
    return directory + "/";
}

uint32_t yulct_local_file_create(yulct_slot &slot, const std::string &path, int32_t text_mode, int32_t replace)
{
    yulct_local_file_close(slot);
    if (path.size() > 255)
        return YULCT_FILE_WRITE;
    if (path.empty()) {
        slot.file = stdout;
        return 0;
    }
    if (replace)
        unlink(path.c_str());
    slot.file = std::fopen(path.c_str(), text_mode ? "w" : "wb");
    return slot.file ? 0 : YULCT_FILE_WRITE;
}

uint32_t yulct_local_file_write(yulct_slot &slot, const uint8_t *bytes, uint32_t length, int32_t more)
{
    if (!slot.file)
        return YULCT_FILE_WRITE;
    if (length && std::fwrite(bytes, 1, length, slot.file) != length) {
        yulct_local_file_close(slot);
        return YULCT_FILE_WRITE;
    }
    if (!more)
        yulct_local_file_close(slot);
    return 0;
}

uint32_t yulct_local_file_open(yulct_slot &slot, const std::string &path, int32_t text_mode, yulct_chunk &chunk)
{
    yulct_local_file_close(slot);
    if (path.size() > 255)
        return YULCT_FILE_WRITE;
    slot.file = std::fopen(path.c_str(), text_mode ? "r" : "rb");
    if (!slot.file)
        return YULCT_FILE_WRITE;
    return yulct_local_file_read(slot, chunk);
}

uint32_t yulct_local_file_read(yulct_slot &slot, yulct_chunk &chunk)
{
    if (!slot.file)
        return YULCT_FILE_READ;
    const size_t n = std::fread(chunk.data, 1, YULCT_CHUNK, slot.file);
    if (std::ferror(slot.file)) {
        yulct_local_file_close(slot);
        return YULCT_FILE_READ;
    }
    chunk.length = static_cast<uint32_t>(n);
    chunk.more = n == YULCT_CHUNK && !std::feof(slot.file);
    if (!chunk.more)
        yulct_local_file_close(slot);
    return 0;
}

void yulct_local_file_close(yulct_slot &slot)
{
    if (slot.file && slot.file != stdout)
        std::fclose(slot.file);
    else if (slot.file)
        std::fflush(slot.file);
    slot.file = nullptr;
}
