// The queue document: one connection to a report server's job queue through the report client
// services, the queue's state watched on a poll timer, the job rows the list shows, and the job
// and server operations, told to the windows through numbered update hints.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "mospren.h"
#include "queue_core.h"

// What the document asks of the program's windows.
class queue_ui {
public:
    virtual ~queue_ui() = default;
    // The views' update with a hint word (and its argument: a name, a text or the job list).
    virtual void hint(uint32_t word, const void *argument) = 0;
    // A numbered message with its insert; icon 1 stop, 2 exclamation, 3 information. A Yes/No
    // question answers 6 or 7, anything else 1.
    virtual int message(uint32_t number, const std::string &insert, int icon, bool yes_no) = 0;
    // The poll timer (re)started with the interval, or stopped (interval 0).
    virtual void poll_timer(uint32_t interval_ms) = 0;
    virtual void wait_cursor() {}
    // A queue the user opened, for the front of the recent list.
    virtual void recent_queue(const std::string &) {}
    // The start-up queue dialog: 1 a queue was opened, 2 cancelled, 8 not now; *show_again is
    // the dialog's check box (it comes in set).
    virtual int startup_queue(bool *show_again)
    {
        (void)show_again;
        return 2;
    }
};

// One entry of a listing reply as its row: the fields the flags say are present, mapped to the
// rows' states, statuses and units; `waiting` counts the waiting jobs met so far.
std::unique_ptr<CQueueJob> JobFromEntry(const yulct_queue_entry &entry, uint32_t flags, int mode, uint32_t *waiting);

class CQueueConnection {
public:
    CQueueConnection();   // throws CKvxSrvException kind 1 when the client services cannot start
    ~CQueueConnection();
    CQueueConnection(const CQueueConnection &) = delete;
    CQueueConnection &operator=(const CQueueConnection &) = delete;

    // 0, or 1 unreachable, 2 unknown name, 3 no free slot, 4 and 5 the session failed.
    int Connect(const std::string &name);
    void Disconnect();
    bool IsConnected() const { return !connected_name_.empty(); }
    int QueryQueueState();
    // The rows of a listing when its stamp moved on (or when forced); *stopping when the queue
    // is stopping. `rows` is refilled only when true is returned.
    bool ListJobs(bool force, int mode, bool filter, int past_setting, int32_t value, bool *stopping,
                  std::vector<std::unique_ptr<CQueueJob>> *rows, void (*cleared)(void *), void *user);

    bool AdminLogin(const std::string &user, const std::string &password);
    bool AdminLogout();
    bool ChangePassword(const std::string &first, const std::string &password);
    bool KillJob(int32_t job);
    bool KillJobEngine(int32_t job);
    bool RequeueJob(int32_t job);
    bool ScheduleJob(int32_t job, const std::string &schedule);
    bool MoveJob(int32_t job, int kind);
    bool EmptyServerCache();
    bool ShutdownDaemon(int wait);
    bool SetServerLoad(uint32_t minimum, uint32_t maximum, uint32_t initial, uint32_t cache_size);
    struct server_status {
        std::string name;
        uint32_t minimum = 0, maximum = 0, third = 0, fourth = 0, initial = 0, sixth = 0, cache_size = 0,
                 further = 0;
        std::optional<queue_time> time;
    };
    server_status GetServerStatus();
    bool GetJobOutput(int32_t job, const std::string &local_file);

    int last_reply_kind() const { return last_reply_; }
    int connection_state() const { return state_; }
    const std::string &user_name() const { return user_; }
    const std::string &connected_name() const { return connected_name_; }

private:
    bool reply(uint32_t code, int32_t answer);   // the wrappers' common rule
    [[noreturn]] void lost();

    ls_handle *charset_ = nullptr;
    ls_env *env_ = nullptr;
    yulct_context *context_ = nullptr;
    uint32_t stamp_[3] = {0, 0, 0};
    std::string connected_name_;
    int32_t slot_ = 0;
    int state_ = 4;
    std::string user_;
    int last_reply_ = 1;
};

class CKvxSrvDoc {
public:
    CKvxSrvDoc(queue_ui *ui, const char *program);
    ~CKvxSrvDoc();

    bool OpenQueue(const std::string &name);
    void OpenStartupQueue(int *mode, const std::string &name, const std::string &startup_queue = {},
                          const std::string &startup_user = {}, const std::string &startup_password = {});
    void SelectQueue(const std::string &name);
    void RefreshJobs(bool force, int sort_direction, int sort_column);
    void ClearJobs(bool final);
    void Poll();
    void OnDisconnected(bool show_message);
    std::string GetQueueName() const { return queue_name_; }
    void GetPastJobsSettings(int *setting, int *days, int *recent) const;
    void SetPastJobsSettings(int setting, int days, int recent);
    void StartPolling();
    void StopPolling();
    // Commands 32897..32901 (list modes and the filter option); false for another command.
    bool OnCommand(uint32_t command);
    // Closing the document keeps its settings in the profile.
    void Close();

    // Job and server operations with what their dialogs gave.
    bool AdminLogin(const std::string &user, const std::string &password);
    void AdminLogout();
    bool ChangePassword(const std::string &first, const std::string &password, const std::string &confirmation);
    void RemoveJobs(const std::vector<const CQueueJob *> &rows);
    void RequeueJobs(const std::vector<const CQueueJob *> &rows);
    // The schedule dialog's starting values for the row in the current list mode.
    schedule_values ScheduleDialogValues(const CQueueJob &row) const;
    void RescheduleJob(const CQueueJob &row, const schedule_values &chosen);
    void OrderJobs(std::vector<const CQueueJob *> rows, uint32_t command);
    void SaveJobOutput(const CQueueJob &row, const std::string &local_file);
    void ShutdownServer(int wait);
    // The server status dialog's values (false when the connection was lost on the way), its
    // cache emptied, and the load an administrator chose sent.
    bool ServerStatus(CQueueConnection::server_status *status);
    void EmptyServerCache();
    void SetServerLoad(uint32_t minimum, uint32_t maximum, uint32_t initial, uint32_t cache_size);

    int queue_state() const { return queue_state_; }
    int list_mode() const { return list_mode_; }
    int filter_option() const { return filter_; }
    bool administrator() const { return administrator_ != 0; }
    uint32_t poll_interval() const { return interval_; }
    const std::vector<std::unique_ptr<CQueueJob>> &jobs() const { return jobs_; }
    CQueueConnection &connection() { return *connection_; }

private:
    void reset_poll_interval();
    void back_off_poll_interval();
    template <class Step>
    void guarded(Step step);
    void remove_one(const CQueueJob &row);
    bool remove_request(const CQueueJob &row);

    queue_ui *ui_;
    std::string program_;
    std::unique_ptr<CQueueConnection> connection_;
    int past_setting_ = 0, past_days_ = 10, past_recent_ = 100;
    int administrator_ = 0;
    std::string queue_name_;
    int queue_state_ = 0;
    int list_mode_ = 0;
    int filter_ = 1;
    bool polling_ = false;
    uint32_t interval_ = 15000;
    std::vector<std::unique_ptr<CQueueJob>> jobs_;
};
