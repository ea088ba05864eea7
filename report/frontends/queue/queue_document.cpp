// The queue document and its connection: listing requests and their replies read into rows,
// the state poll that backs off while nothing changes, and the job and server requests.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "langsupport.h"
#include "queue_document.h"
#include "win_locale.h"

namespace {

enum : uint32_t {
    kHintFinalClear = 0x1, kHintClear = 0x2, kHintAdminOn = 0x4, kHintAdminOff = 0x8, kHintQueue = 0x10,
    kHintState = 0x20, kHintRebuilt = 0x40, kHintRemoved = 0x80, kHintRequeued = 0x100, kHintStatusText = 0x200,
    kHintReordered = 0x400, kHintListMode = 0x800, kHintRescheduled = 0x1000,
};
enum { kStop = 1, kExclamation = 2, kInformation = 3 };
constexpr uint32_t kNoQueueEntry = 57698, kIdleText = 57345;

// A text of the client services as the program keeps it: decoded into 16-bit characters (which
// drops what no character stands for) and, with a carriage return before each line feed when
// asked, written back as the UTF-8 the program's texts are in. Texts the program sends are its
// UTF-8 as they stand.
std::string decoded(const char *text, bool crlf = false)
{
    if (!text)
        return std::string();
    std::vector<char16_t> wide(std::strlen(text) + 1);
    Utf8ToWide(text, wide.data());
    if (crlf) {
        std::vector<char16_t> lines(2 * wide.size() + 1);
        NewlinesToCrLf(wide.data(), lines.data());
        wide.swap(lines);
    }
    std::vector<char> back(wide.size() * 3 + 1);
    WideToUtf8(wide.data(), back.data());
    return back.data();
}

std::optional<queue_time> time_of(const yulct_date &d)
{
    if (d.year == 0)
        return std::nullopt;
    return queue_time{d.year, d.month, d.day, d.hour, d.minute, d.second};
}

int reply_kind(int32_t reply)
{
    return reply == 0 ? 0 : reply >= 1 && reply <= 9 ? reply + 1 : 1;
}

// A listing stamp: a server date-time in its first two words, the count in the third.
yulct_date stamp_date(const uint32_t stamp[3])
{
    yulct_date d;
    d.year = int16_t(stamp[0] & 0xFFFF);
    d.month = uint8_t(stamp[0] >> 16);
    d.day = uint8_t(stamp[0] >> 24);
    d.hour = uint8_t(stamp[1]);
    d.minute = uint8_t(stamp[1] >> 8);
    d.second = uint8_t(stamp[1] >> 16);
    return d;
}

int compare_dates(const yulct_date &a, const yulct_date &b)
{
    auto key = [](const yulct_date &d) {
        return std::make_tuple(int(d.year), int(d.month), int(d.day), int(d.hour), int(d.minute), int(d.second));
    };
    return key(a) < key(b) ? -1 : key(b) < key(a) ? 1 : 0;
}

int32_t mapped_status(int32_t status, int32_t sub, bool has_sub)
{
    switch (status) {
    case 1:
        if (has_sub)
            return sub == 1 ? 4 : sub == 2 ? 3 : sub == 3 ? 2 : 1;
        return 1;
    case 2: return 0;
    case 3:
        if (has_sub)
            return sub == 1 ? 8 : sub == 4 ? 7 : 6;
        return 6;
    case 4: return 5;
    default: return 9;
    }
}

int32_t mapped_state(int32_t state)
{
    static const int32_t states[9] = {9, 2, 0, 1, 3, 4, 5, 6, 8};
    return state >= 1 && state <= 8 ? states[state] : 9;
}

int32_t mapped_unit(int32_t unit)
{
    return unit == 1 ? 1 : unit == 2 ? 3 : unit == 3 ? 5 : 0;
}

queue_time now_local()
{
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return queue_time{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

}  // namespace

std::unique_ptr<CQueueJob> JobFromEntry(const yulct_queue_entry &e, uint32_t flags, int mode, uint32_t *waiting)
{
    CQueueJob::fields f;
    f.job_id = e.job_id;
    if (flags & 0x20)
        f.type = e.kind >= 0 && e.kind <= 3 ? e.kind : 0;
    if (flags & 0x200)
        f.status = mapped_status(e.number2, e.number1, (flags & 0x100) != 0);
    f.state = (flags & 0x800) ? mapped_state(e.status.tag) : 9;
    f.queue_position = f.state == 2 ? ++*waiting : 0;
    f.progress = f.state == 1 ? e.status.number : 0;
    if ((f.state == 3 || f.state == 4) && e.status.text)
        f.status_message = decoded(e.status.text, true);
    if (flags & 0x40)
        f.name = decoded(e.text1);
    if (flags & 0x80)
        f.owner = decoded(e.text2);
    if (flags & 0x400)
        f.path = decoded(e.text3);
    for (int t = 0; t < 5; ++t)
        if (flags & (0x1000u << t))
            f.times[t] = time_of(e.times[t]);
    if (flags & 0x20000) {
        f.repeat_count = int32_t(e.unsigned_number);
        f.repeat_unit = mapped_unit(e.number3);
    }
    auto row = std::make_unique<CQueueJob>(f);
    row->image = f.type == 2 ? 2 : f.type == 3 ? 1 : 0;
    if (mode == 1)
        row->overlay = f.state == 3 ? 0x100 : (f.state == 4 || f.state == 5 || f.state == 6 || f.state == 8) ? 0x200 : 0;
    return row;
}

// ---- the connection ------------------------------------------------------------------------

CQueueConnection::CQueueConnection()
{
    int charset_id = -1;
    if (!OpenUtf8Converter(&charset_, &env_, &charset_id)) {
        CloseUtf8Converter(charset_, env_);
        throw CKvxSrvException{1, 0};
    }
    yulct_create_parameters p;
    p.flags = 1 | 0x4;
    p.kind = 0;
    p.charset = "AL24UTFFSS";
    if (yulctcr_Create(&p, &context_) != 0) {
        CloseUtf8Converter(charset_, env_);
        throw CKvxSrvException{1, 0};
    }
    char name[64] = {};
    syulctun_GetUserName(context_, name);
    user_ = decoded(name);
}

CQueueConnection::~CQueueConnection()
{
    Disconnect();
    if (context_)
        yulctde_Destroy(context_);
    CloseUtf8Converter(charset_, env_);
}

int CQueueConnection::Connect(const std::string &name)
{
    int32_t slot = -1;
    const uint32_t code = yulctco_Connect(context_, name.c_str(), &slot);
    switch (code) {
    case 0: break;
    case YULCT_CALL_FAILED: case YULCT_SERVER_DOWN: case YULCT_NOT_CONNECTED: return 1;
    case YULCT_UNKNOWN_SERVER: return 2;
    case YULCT_NO_FREE_SLOT: return 3;
    case YULCT_OPEN_FAILED: return 4;
    case YULCT_CHARSET: return 5;
    default: throw CKvxSrvException{0, code};
    }
    Disconnect();
    connected_name_ = name;
    state_ = 2;
    slot_ = slot;
    return 0;
}

void CQueueConnection::Disconnect()
{
    if (!IsConnected())
        return;
    yulctdi_Disconnect(context_, slot_);
    connected_name_.clear();
    slot_ = -1;
    state_ = 4;
}

void CQueueConnection::lost()
{
    Disconnect();
    throw CKvxSrvException{2, 0};
}

int CQueueConnection::QueryQueueState()
{
    uint32_t flags = 0, count = 0, stamp[3] = {};
    const yulct_queue_entry *listing = nullptr;
    int32_t state = 0;
    const uint32_t code = yulctqu_QueueUpdate(context_, slot_, &flags, 0, &count, &listing, stamp, &state);
    if (code == 0) {
        state_ = state >= 0 && state <= 2 ? state + 1 : state_;
        return state_;
    }
    if (code == YULCT_CALL_FAILED || code == YULCT_UNKNOWN_SERVER || code == YULCT_NOT_CONNECTED)
        lost();
    if (code == YULCT_NO_FREE_SLOT)
        return state_;
    throw CKvxSrvException{0, code};
}

bool CQueueConnection::ListJobs(bool force, int mode, bool filter, int past_setting, int32_t value, bool *stopping,
                                std::vector<std::unique_ptr<CQueueJob>> *rows, void (*cleared)(void *), void *user)
{
    uint32_t flags = 0x17E0;
    if (mode == 0) {
        flags |= 0x6801;
    } else if (mode == 1) {
        flags |= 0x6800 | (past_setting == 1 ? 0x8 : 0x4);
        if (past_setting == 0)
            value = std::numeric_limits<int32_t>::max();
    } else {
        flags |= 0x38002;
    }
    if (filter)
        flags |= 0x10;
    uint32_t count = 0, stamp[3] = {};
    const yulct_queue_entry *listing = nullptr;
    int32_t state = 0;
    const uint32_t code = yulctqu_QueueUpdate(context_, slot_, &flags, uint32_t(value), &count, &listing, stamp, &state);
    if (code == YULCT_CALL_FAILED || code == YULCT_NOT_CONNECTED)
        lost();
    if (code != 0)
        throw CKvxSrvException{0, code};
    *stopping = state == 2;
    if (!force) {
        int order = compare_dates(stamp_date(stamp_), stamp_date(stamp));
        if (order == 0)
            order = stamp_[2] < stamp[2] ? -1 : stamp_[2] > stamp[2] ? 1 : 0;
        if (order >= 0)
            return false;
    }
    std::memcpy(stamp_, stamp, sizeof stamp_);
    rows->clear();
    if (cleared)
        cleared(user);
    uint32_t waiting = 0;
    for (uint32_t i = 0; listing && i < count; ++i)
        rows->push_back(JobFromEntry(listing[i], flags, mode, &waiting));
    return true;
}

// The call is made before this reads its answer: each wrapper calls first, then hands both in.
bool CQueueConnection::reply(uint32_t code, int32_t answer)
{
    if (code == YULCT_CALL_FAILED || code == YULCT_NOT_CONNECTED)
        lost();
    if (code != 0)
        throw CKvxSrvException{0, code};
    last_reply_ = reply_kind(answer);
    return answer == 0;
}

bool CQueueConnection::AdminLogin(const std::string &user, const std::string &password)
{
    int32_t answer = 0;
    const uint32_t code = yulctqa_QAdminLogin(context_, slot_, user.c_str(), password.c_str(), &answer);
    return reply(code, answer);
}

bool CQueueConnection::AdminLogout()
{
    int32_t answer = 0;
    const uint32_t code = yulctqa_QAdminLogin(context_, slot_, nullptr, nullptr, &answer);
    return reply(code, answer);
}

bool CQueueConnection::ChangePassword(const std::string &first, const std::string &password)
{
    int32_t answer = 0;
    const uint32_t code = yulctpw_ChgPassword(context_, slot_, first.c_str(), password.c_str(), &answer);
    return reply(code, answer);
}

bool CQueueConnection::KillJob(int32_t job)
{
    int32_t answer = 0;
    const uint32_t code = yulctkj_KillJob(context_, slot_, job, &answer);
    return reply(code, answer);
}

bool CQueueConnection::KillJobEngine(int32_t job)
{
    int32_t answer = 0;
    const uint32_t code = yulctke_KillJobEngine(context_, slot_, job, &answer);
    return reply(code, answer);
}

bool CQueueConnection::RequeueJob(int32_t job)
{
    int32_t answer = 0;
    const uint32_t code = yulctrj_RescheduleJob(context_, slot_, job, nullptr, &answer);
    return reply(code, answer);
}

bool CQueueConnection::ScheduleJob(int32_t job, const std::string &schedule)
{
    int32_t answer = 0;
    const uint32_t code = yulctrj_RescheduleJob(context_, slot_, job, schedule.c_str(), &answer);
    return reply(code, answer);
}

bool CQueueConnection::MoveJob(int32_t job, int kind)
{
    static const int32_t positions[4] = {1, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min(), -1};
    if (kind < 0 || kind > 3)
        return false;
    int32_t answer = 0;
    const uint32_t code = yulctoj_OrderJob(context_, slot_, job, positions[kind], &answer);
    return reply(code, answer);
}

bool CQueueConnection::EmptyServerCache()
{
    int32_t answer = 0;
    const uint32_t code = yulctec_EmptyCache(context_, slot_, &answer);
    return reply(code, answer);
}

bool CQueueConnection::ShutdownDaemon(int wait)
{
    int32_t answer = 0;
    const uint32_t code = yulctdd_ShutdownDaemon(context_, slot_, wait, &answer);
    reply(code, answer);
    state_ = wait == 1 ? 3 : 4;
    return answer == 0 || answer == 1;
}

bool CQueueConnection::SetServerLoad(uint32_t minimum, uint32_t maximum, uint32_t initial, uint32_t cache_size)
{
    int32_t answer = 0;
    const uint32_t load = yulctdl_SetDaemonLoad(context_, slot_, minimum, maximum, initial, &answer);
    if (!reply(load, answer))
        return false;
    const uint32_t code = yulctcs_SetCacheSize(context_, slot_, cache_size, &answer);
    return reply(code, answer);
}

CQueueConnection::server_status CQueueConnection::GetServerStatus()
{
    const char *machine = nullptr;
    uint32_t counters[7] = {}, counter8 = 0;
    yulct_date date;
    const uint32_t code = yulctdu_DaemonUpdate(context_, slot_, &machine, counters, &counter8, &date);
    if (code == YULCT_CALL_FAILED || code == YULCT_NOT_CONNECTED)
        lost();
    if (code != 0)
        throw CKvxSrvException{0, code};
    server_status s;
    s.name = decoded(machine);
    s.minimum = counters[0];
    s.maximum = counters[1];
    s.third = counters[2];
    s.fourth = counters[3];
    s.initial = counters[4];
    s.sixth = counters[5];
    s.cache_size = counters[6];
    s.further = counter8;
    s.time = time_of(date);
    return s;
}

bool CQueueConnection::GetJobOutput(int32_t job, const std::string &local_file)
{
    const uint32_t code = yulctgo_GetOutput(context_, slot_, job, local_file.c_str(), 0);
    switch (code) {
    case 0: last_reply_ = 0; break;
    case YULCT_LEVEL_OR_FILE: case YULCT_LOCAL_REFUSED: last_reply_ = 3; break;
    case YULCT_NO_OUTPUT_NAME: last_reply_ = 4; break;
    case YULCT_UNKNOWN_JOB: last_reply_ = 6; break;
    case YULCT_NO_OUTPUT: last_reply_ = 10; break;
    default: last_reply_ = 5; break;
    }
    return code == 0;
}

// ---- the document --------------------------------------------------------------------------

CKvxSrvDoc::CKvxSrvDoc(queue_ui *ui, const char *program) : ui_(ui), program_(program ? program : "")
{
    connection_ = std::make_unique<CQueueConnection>();
    past_setting_ = win_profile_get_int(program_.c_str(), "Preferences", "Past Jobs", 0);
    past_days_ = win_profile_get_int(program_.c_str(), "Preferences", "Past Jobs Days", 10);
    past_recent_ = win_profile_get_int(program_.c_str(), "Preferences", "Past Jobs Recent", 100);
    jobs_.reserve(50);
    StartPolling();
}

CKvxSrvDoc::~CKvxSrvDoc()
{
    ClearJobs(true);
    StopPolling();
}

void CKvxSrvDoc::Close()
{
    win_profile_write_string(program_.c_str(), "Preferences", "Last Queue", queue_name_.c_str());
    win_profile_write_int(program_.c_str(), "Preferences", "Past Jobs", past_setting_);
    win_profile_write_int(program_.c_str(), "Preferences", "Past Jobs Days", past_days_);
    win_profile_write_int(program_.c_str(), "Preferences", "Past Jobs Recent", past_recent_);
}

void CKvxSrvDoc::StartPolling()
{
    if (polling_)
        return;
    polling_ = true;
    ui_->poll_timer(interval_);
}

void CKvxSrvDoc::StopPolling()
{
    if (!polling_)
        return;
    polling_ = false;
    ui_->poll_timer(0);
}

void CKvxSrvDoc::reset_poll_interval()
{
    interval_ = 15000;
    if (polling_)
        ui_->poll_timer(interval_);
}

// Doubling stops short of what a 32-bit count of milliseconds holds: about 24 days.
void CKvxSrvDoc::back_off_poll_interval()
{
    interval_ = interval_ > std::numeric_limits<int32_t>::max() / 2 ? uint32_t(std::numeric_limits<int32_t>::max())
                                                                     : interval_ * 2;
    if (polling_)
        ui_->poll_timer(interval_);
}

template <class Step>
void CKvxSrvDoc::guarded(Step step)
{
    try {
        step();
    } catch (const CKvxSrvException &e) {
        if (e.kind != 2)
            throw;
        OnDisconnected(true);
    }
}

void CKvxSrvDoc::ClearJobs(bool final)
{
    while (!jobs_.empty())
        jobs_.pop_back();
    ui_->hint(final ? kHintFinalClear : kHintClear, nullptr);
}

void CKvxSrvDoc::Poll()
{
    guarded([&] {
        if (connection_->IsConnected()) {
            const int state = connection_->QueryQueueState();
            if (state == queue_state_) {
                back_off_poll_interval();
                return;
            }
            queue_state_ = state;
            if (state == 4)
                ClearJobs(true);
            ui_->hint(kHintState, nullptr);
            reset_poll_interval();
            return;
        }
        if (!queue_name_.empty()) {
            ui_->wait_cursor();
            if (connection_->Connect(queue_name_) == 0)
                SelectQueue(queue_name_);
        }
    });
}

void CKvxSrvDoc::OnDisconnected(bool show_message)
{
    if (show_message)
        ui_->message(59428, queue_name_, kExclamation, false);
    connection_->Disconnect();
    queue_state_ = 4;
    administrator_ = 0;
    ClearJobs(true);
    ui_->hint(kHintState | kHintAdminOff, nullptr);
    reset_poll_interval();
}

bool CKvxSrvDoc::OpenQueue(const std::string &name)
{
    if (name == QueueText(kNoQueueEntry) || (connection_->IsConnected() && name == queue_name_))
        return true;
    ui_->wait_cursor();
    const std::string opening = QueueText(59157, name);
    ui_->hint(kHintStatusText, &opening);
    const int r = connection_->Connect(name);
    bool result = r == 0;
    if (r == 1)
        result = ui_->message(59409, name, kExclamation, true) == 6;
    else if (r == 2)
        ui_->message(59410, name, kExclamation, false);
    else if (r == 3)
        ui_->message(59431, name, kExclamation, false);
    else if (r == 4 || r == 5)
        ui_->message(59436, name, kExclamation, false);
    const std::string idle = QueueText(kIdleText);
    ui_->hint(kHintStatusText, &idle);
    if (result) {
        if (r == 1)
            OnDisconnected(false);
        SelectQueue(name);
    } else if (queue_name_.empty()) {
        queue_state_ = 0;
        ui_->hint(kHintState | kHintQueue, nullptr);
    }
    return result;
}

void CKvxSrvDoc::SelectQueue(const std::string &name)
{
    queue_name_ = name;
    administrator_ = 0;
    ui_->recent_queue(name);
    queue_state_ = connection_->IsConnected() ? connection_->QueryQueueState() : 4;
    ui_->hint(kHintState, nullptr);
    ui_->hint(kHintQueue | kHintAdminOff, &queue_name_);
    if (connection_->IsConnected())
        RefreshJobs(true, 2, 0);
    reset_poll_interval();
}

void CKvxSrvDoc::OpenStartupQueue(int *mode, const std::string &name, const std::string &startup_queue,
                                  const std::string &startup_user, const std::string &startup_password)
{
    if (!startup_queue.empty()) {
        OpenQueue(startup_queue);
    } else if (*mode == 0) {
        bool show_again = true;
        const int result = ui_->startup_queue(&show_again);
        if (result == 2 || result == 8)
            ui_->hint(kHintState | kHintQueue, nullptr);
        // "not now" counts as OK for the check box: unchecked, the last queue opens next time
        if ((result == 1 || result == 8) && !show_again)
            *mode = 1;
    } else if (*mode == 1) {
        char last[512] = {};
        win_profile_get_string(program_.c_str(), "Preferences", "Last Queue", "", last, sizeof last);
        if (!*last)
            ui_->hint(kHintState | kHintQueue, nullptr);
        else
            OpenQueue(last);
    } else if (*mode == 2) {
        OpenQueue(name);
    }
    ui_->hint(kHintAdminOff, nullptr);
    if (connection_->IsConnected() && !startup_queue.empty() && !startup_user.empty()) {
        if (connection_->AdminLogin(startup_user, startup_password)) {
            administrator_ = 1;
            ui_->hint(kHintAdminOn, nullptr);
        } else {
            ui_->message(connection_->last_reply_kind() == 4 ? 59408 : 59454, std::string(), kStop, false);
        }
    }
}

void CKvxSrvDoc::RefreshJobs(bool force, int sort_direction, int sort_column)
{
    guarded([&] {
        if (!connection_->IsConnected()) {
            if (!queue_name_.empty() && connection_->Connect(queue_name_) == 0) {
                ui_->wait_cursor();
                SelectQueue(queue_name_);
            }
            return;
        }
        if (queue_state_ < 1 || queue_state_ > 3)
            return;
        const int32_t value = past_setting_ == 1 ? past_days_ : past_setting_ == 2 ? past_recent_ : 1;
        bool stopping = false;
        auto cleared = [](void *self) {
            auto *doc = static_cast<CKvxSrvDoc *>(self);
            doc->ui_->wait_cursor();
            doc->ClearJobs(false);
        };
        std::vector<std::unique_ptr<CQueueJob>> rows;
        const bool rebuilt = connection_->ListJobs(force, list_mode_, filter_ == 0, past_setting_, value, &stopping,
                                                   &rows, cleared, this);
        if (rebuilt) {
            jobs_ = std::move(rows);
            if (sort_direction != 2) {
                std::vector<CQueueJob *> order;
                for (auto &row : jobs_)
                    order.push_back(row.get());
                SortRows(order, JobComparator(sort_column), sort_direction);
                std::vector<std::unique_ptr<CQueueJob>> sorted;
                for (CQueueJob *row : order)
                    for (auto &owned : jobs_)
                        if (owned.get() == row) {
                            sorted.push_back(std::move(owned));
                            break;
                        }
                jobs_ = std::move(sorted);
            }
            ui_->hint(kHintRebuilt, &jobs_);
        }
        if ((queue_state_ == 1 || queue_state_ == 2) && stopping) {
            queue_state_ = 3;
            ui_->hint(kHintState, nullptr);
            reset_poll_interval();
        }
    });
}

void CKvxSrvDoc::GetPastJobsSettings(int *setting, int *days, int *recent) const
{
    *setting = past_setting_;
    *days = past_days_;
    *recent = past_recent_;
}

void CKvxSrvDoc::SetPastJobsSettings(int setting, int days, int recent)
{
    bool changed = setting != past_setting_;
    past_setting_ = setting;
    if (setting == 1 && days != past_days_)
        changed = true;
    if (setting == 2 && recent != past_recent_)
        changed = true;
    past_days_ = days;
    past_recent_ = recent;
    if (changed && list_mode_ == 1)
        RefreshJobs(true, 2, 0);
}

bool CKvxSrvDoc::OnCommand(uint32_t command)
{
    if (command >= 32897 && command <= 32899) {
        const int mode = int(command - 32897);
        if (mode != list_mode_) {
            list_mode_ = mode;
            ui_->hint(kHintListMode, nullptr);
            RefreshJobs(true, 2, 0);
        }
        return true;
    }
    if (command == 32900 || command == 32901) {
        const int option = command == 32900 ? 1 : 0;
        if (option != filter_) {
            filter_ = option;
            RefreshJobs(true, 2, 0);
        }
        return true;
    }
    return false;
}

// ---- job and server operations ----------------------------------------------------------

bool CKvxSrvDoc::AdminLogin(const std::string &user, const std::string &password)
{
    bool done = false;
    guarded([&] {
        if (administrator_)
            return;
        if (!connection_->AdminLogin(user, password)) {
            ui_->message(connection_->last_reply_kind() == 4 ? 59408 : 59454, std::string(), kStop, false);
            return;
        }
        administrator_ = 1;
        done = true;
        ui_->hint(kHintAdminOn, nullptr);
    });
    return done;
}

void CKvxSrvDoc::AdminLogout()
{
    guarded([&] {
        if (!connection_->IsConnected() || !administrator_)
            return;
        if (connection_->AdminLogout()) {
            administrator_ = 0;
            ui_->hint(kHintAdminOff, nullptr);
        } else {
            ui_->message(59424, std::string(), kStop, false);
        }
    });
}

bool CKvxSrvDoc::ChangePassword(const std::string &first, const std::string &password, const std::string &confirmation)
{
    if (password != confirmation) {
        ui_->message(59411, std::string(), kStop, false);
        return false;
    }
    bool done = false;
    guarded([&] {
        if (connection_->ChangePassword(first, password)) {
            ui_->message(59425, std::string(), kInformation, false);
            done = true;
        } else {
            ui_->message(connection_->last_reply_kind() == 4 ? 59412 : 59459, std::string(), kStop, false);
        }
    });
    return done;
}

bool CKvxSrvDoc::remove_request(const CQueueJob &row)
{
    const int32_t job = row.values().job_id;
    return list_mode_ == 0 && row.values().state == 6 ? connection_->KillJobEngine(job) : connection_->KillJob(job);
}

void CKvxSrvDoc::remove_one(const CQueueJob &row)
{
    if (remove_request(row)) {
        ui_->hint(kHintRemoved, nullptr);
        return;
    }
    const int kind = connection_->last_reply_kind();
    uint32_t number = 59423;
    if (list_mode_ == 0)
        number = kind == 3 ? 59420 : kind == 4 ? 59419 : kind == 6 ? 59421 : 59423;
    else if (list_mode_ == 2)
        number = kind == 4 ? 59443 : kind == 6 ? 59439 : 59423;
    ui_->message(number, std::string(), kExclamation, false);
}

void CKvxSrvDoc::RemoveJobs(const std::vector<const CQueueJob *> &rows)
{
    guarded([&] {
        if (rows.size() == 1) {
            remove_one(*rows.front());
            return;
        }
        size_t done = 0;
        for (const CQueueJob *row : rows)
            done += remove_request(*row);
        if (done < rows.size())
            ui_->message(list_mode_ == 2 ? 59440 : 59422, std::string(), kExclamation, false);
        if (done > 0)
            ui_->hint(kHintRemoved, nullptr);
    });
}

void CKvxSrvDoc::RequeueJobs(const std::vector<const CQueueJob *> &rows)
{
    guarded([&] {
        size_t done = 0;
        for (const CQueueJob *row : rows)
            done += connection_->RequeueJob(row->values().job_id);
        if (done < rows.size()) {
            const int kind = connection_->last_reply_kind();
            const uint32_t number = kind == 3 ? 59427 : kind == 4 ? 59461 : kind == 6 ? 59460 : kind == 7 ? 59462
                                    : kind == 8 ? 59463 : 59464;
            ui_->message(number, std::string(), kExclamation, false);
        }
        if (done > 0)
            ui_->hint(kHintRequeued, nullptr);
    });
}

schedule_values CKvxSrvDoc::ScheduleDialogValues(const CQueueJob &row) const
{
    schedule_values v;
    queue_time start = now_local();
    v.start_now = list_mode_ == 1;
    v.repeat_count = 1;
    v.repeat_unit = 0;
    if (list_mode_ == 2) {
        const auto &time5 = row.values().times[4];
        v.start_now = !time5;
        if (time5)
            start = *time5;
        v.repeat_count = row.values().repeat_count;
        v.repeat_unit = row.values().repeat_unit;
    }
    v.hour = int16_t(start.hour);
    v.minute = int16_t(start.minute);
    v.day = int16_t(start.day);
    v.month = int16_t(start.month);
    v.year = int16_t(start.year);
    return v;
}

void CKvxSrvDoc::RescheduleJob(const CQueueJob &row, const schedule_values &chosen)
{
    guarded([&] {
        if (!connection_->ScheduleJob(row.values().job_id, ScheduleText(chosen))) {
            const int kind = connection_->last_reply_kind();
            const uint32_t number = kind == 3 ? 59441 : kind == 4 ? 59445 : kind == 6 ? 59444 : kind == 7 ? 59446
                                    : kind == 8 ? 59447 : 59448;
            ui_->message(number, std::string(), kExclamation, false);
        }
        ui_->hint(kHintRescheduled, nullptr);
    });
}

void CKvxSrvDoc::OrderJobs(std::vector<const CQueueJob *> rows, uint32_t command)
{
    if (command < 32837 || command > 32840)
        return;
    guarded([&] {
        rows.erase(std::remove_if(rows.begin(), rows.end(), [](const CQueueJob *r) { return r->values().state != 2; }),
                   rows.end());
        const bool ascending = command == 32837 || command == 32839;
        std::sort(rows.begin(), rows.end(), [ascending](const CQueueJob *a, const CQueueJob *b) {
            return ascending ? a->values().queue_position < b->values().queue_position
                             : a->values().queue_position > b->values().queue_position;
        });
        bool all = true;
        for (const CQueueJob *row : rows)
            all = connection_->MoveJob(row->values().job_id, int(command - 32837)) && all;
        if (!all) {
            const int kind = connection_->last_reply_kind();
            ui_->message(kind == 3 ? 59434 : kind == 4 ? 59450 : kind == 6 ? 59449 : 59451, std::string(), kExclamation,
                         false);
        }
        ui_->hint(kHintReordered, nullptr);
    });
}

void CKvxSrvDoc::SaveJobOutput(const CQueueJob &row, const std::string &local_file)
{
    if (connection_->GetJobOutput(row.values().job_id, local_file))
        return;
    const int kind = connection_->last_reply_kind();
    ui_->message(kind == 3 ? 59426 : kind == 4 ? 59430 : kind == 6 ? 59429 : kind == 10 ? 59452 : 59453, std::string(),
                 kStop, false);
}

void CKvxSrvDoc::ShutdownServer(int wait)
{
    guarded([&] {
        if (connection_->ShutdownDaemon(wait))
            queue_state_ = wait == 1 ? 3 : 4;
        if (queue_state_ == 4) {
            OnDisconnected(true);
            return;
        }
        ui_->hint(kHintState, nullptr);
    });
}

bool CKvxSrvDoc::ServerStatus(CQueueConnection::server_status *status)
{
    bool got = false;
    guarded([&] {
        *status = connection_->GetServerStatus();
        got = true;
    });
    return got;
}

void CKvxSrvDoc::EmptyServerCache()
{
    guarded([&] {
        if (!connection_->EmptyServerCache())
            ui_->message(connection_->last_reply_kind() == 4 ? 59457 : 59458, std::string(), kStop, false);
    });
}

void CKvxSrvDoc::SetServerLoad(uint32_t minimum, uint32_t maximum, uint32_t initial, uint32_t cache_size)
{
    if (!administrator_)
        return;
    guarded([&] {
        if (!connection_->SetServerLoad(minimum, maximum, initial, cache_size)) {
            const int kind = connection_->last_reply_kind();
            ui_->message(kind == 4 ? 59455 : kind == 9 ? 59435 : 59456, std::string(), kStop, false);
        }
    });
}
