// The queue manager's logic that lives apart from its windows: the schedule text sent with a
// reschedule, the texts of the client services and of the help file, the job rows with their
// texts and order, and the set of job-list columns over any list control.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct yulct_queue_entry;

// ---- schedule texts ------------------------------------------------------------------------

struct schedule_values {
    bool start_now = true;
    int16_t hour = 0, minute = 0, day = 1, month = 1, year = 2000;
    int32_t repeat_count = 0;
    int32_t repeat_unit = 0;   // 0 none, 1 minute, 2 hour, 3 day, 4 week, 5 month
};

// "now", "every_1_day_from_now", "14:5_march_9,1998".
std::string ScheduleText(const schedule_values &values);

// ---- texts of the client services and the help file ----------------------------------------

// UTF-16 to UTF-8 with a terminating zero; the output holds three bytes per unit and one more.
void WideToUtf8(const char16_t *text, char *output);
// UTF-8 (or none) to UTF-16 with a terminating zero; the output holds a unit per byte and one more.
void Utf8ToWide(const char *text, char16_t *output);
size_t TextLength(const char *text);
// A carriage return before each line feed; the output holds twice the units and one more.
void NewlinesToCrLf(const char16_t *text, char16_t *output);
// -1, 0 or 1 as the two counted texts order, a shorter text first when one begins the other.
int CompareCountedText(const char *text1, size_t length1, const char *text2, size_t length2);

// The product's language code of a locale id ("US", "D", "PTB"), "" for none.
std::string LanguageCodeFromLocale(uint32_t locale);
// The thread's locale from the registry's language setting, when the runtime knows it.
void ApplyRegistryLanguage();
// The help file path (without ".hlp"): the product home of the registry, the name for the
// thread's language, or the English name when that file is missing.
std::string ChooseHelpFile();
// Help through the platform's help engine: a dialog's table of (control id, help context)
// pairs ended by zeros; the contents; a control's topic, only for the dialog or a window
// inside it (true then). Message 61703 when the engine cannot start.
struct queue_help_pair {
    uint32_t id, context;
};
struct win_window;
void ShowHelpContextMenu(win_window *window, const queue_help_pair *table);
void ShowHelpFinder(win_window *window);
bool ShowHelpForControl(win_window *dialog, win_window *control, const queue_help_pair *table);
// 1 when the language-support runtime has a character set for the process's setting.
int CheckLanguageSupport();

struct ls_env;
struct ls_handle;
// The environment and the UTF-8 handle of the texts exchanged with the report server: 1 when
// "AL24UTFFSS" was found (the blocks are handed out either way, for CloseUtf8Converter).
int OpenUtf8Converter(ls_handle **charset, ls_env **env, int *charset_id);
void CloseUtf8Converter(ls_handle *charset, ls_env *env);

// The queue manager's numbered texts for the thread's language (English when the language has
// none), "" for a number without a text. "%1" in a text takes the first insert.
std::string QueueText(uint32_t number);
std::string QueueText(uint32_t number, const std::string &insert);

// ---- job rows --------------------------------------------------------------------------------

struct queue_time {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
bool operator<(const queue_time &a, const queue_time &b);

// One job as the lists show it; its texts are made when it is built.
class CQueueJob {
public:
    struct fields {
        int32_t job_id = 0;
        std::string name, owner, path, status_message;
        int32_t status = 9, state = 9, type = 0;
        uint32_t queue_position = 0;
        int32_t progress = 0;
        std::optional<queue_time> times[5];
        int32_t repeat_count = 0, repeat_unit = 0;
    };
    explicit CQueueJob(const fields &values);

    const fields &values() const { return values_; }
    // The column's text (0..10), null when it is empty.
    const char *ColumnText(int column) const;
    int32_t image = 0;
    int32_t overlay = 0;   // overlay number << 8
    int32_t normalised_count = 0, normalised_unit = 0;

private:
    fields values_;
    std::string status_text_, state_text_, progress_text_, repeat_text_;
    std::string time_texts_[5];
};

typedef int (*job_comparator)(const CQueueJob *a, const CQueueJob *b, int descending);
int CompareJobText(const CQueueJob *a, const CQueueJob *b, int column, int descending);
int CompareJobTime(const CQueueJob *a, const CQueueJob *b, int which, int descending);
int CompareJobState(const CQueueJob *a, const CQueueJob *b, int descending);
int CompareRepeatInterval(const CQueueJob *a, const CQueueJob *b, int descending);
// The comparator of a column (0..10).
job_comparator JobComparator(int column);
void SortRows(std::vector<CQueueJob *> &rows, job_comparator compare, int descending);
// The thread locale's short date, a blank, its time format; "" for none.
std::string FormatDateTime(const std::optional<queue_time> &when);

// ---- job-list columns --------------------------------------------------------------------

// What the column set asks of the list control that shows the jobs.
class job_list_control {
public:
    virtual ~job_list_control() = default;
    virtual bool insert_column(int position, const std::string &title, int width, int sub_item) = 0;
    virtual bool delete_column(int position) = 0;
    virtual int column_width(int position) const = 0;
    virtual int item_count() const = 0;
    // An item whose texts the control asks for (`CJobColumnSet::CellText`) when it draws them.
    virtual void insert_item(int index, CQueueJob *row) = 0;
    virtual void set_sub_item_callback(int index, int sub_item) = 0;
    virtual void sort_items(job_comparator compare, int descending) = 0;
};

struct CJobColumn {
    int key = 0;
    std::string title;
    int width = 0;             // remembered while out of the control
    int position = -1;
    bool shown = false, suppressed = false;
    job_comparator compare = nullptr;
};

// The eleven columns of the job list; the profile of `program` keeps their choice and widths.
class CJobColumnSet {
public:
    CJobColumnSet(job_list_control *control, const char *program, bool nt_platform = true);
    void Show(int key);
    void Hide(int key);
    void ApplyListMode(int mode);   // 0 current, 1 past, 2 scheduled
    bool IsVisible(int key) const;
    bool IsShown(int key) const;
    int VisibleCount() const;
    int KeyAtPosition(int position) const;
    void InsertRow(CQueueJob *row);
    const char *CellText(const CQueueJob *row, int sub_item) const;
    // A header click (a control position) or a sort command (a key): ascending unless the
    // current column is clicked while ascending.
    void Sort(int index, bool index_is_key);
    int sort_column() const { return sort_column_; }
    int sort_order() const { return sort_order_; }
    void ResetSort();
    void Save() const;
    const CJobColumn &column(int key) const { return columns_[size_t(key)]; }

private:
    int visible_before(int key) const;
    void enter(int key);
    void leave(int key);
    void suppress(int key);
    void unsuppress(int key);

    job_list_control *control_;
    std::string program_;
    std::vector<CJobColumn> columns_;
    int sort_column_ = -1, sort_order_ = 2;
};

// The names of the queues opened last, newest first: `count` slots, an empty one unused; kept in
// the program's profile under the section, one entry a name ("Queue%d" with 1 for the first).
class CRecentQueueList {
public:
    CRecentQueueList(const char *program, const char *section, const char *format, int count);
    virtual ~CRecentQueueList();
    virtual void Remove(int index);
    // An existing name moves to the front; a new one pushes the last one out.
    virtual void Add(const std::string &name);
    virtual void ReadList();
    // The section holds exactly the names kept, stale entries removed.
    virtual void WriteList() const;
    const std::vector<std::string> &names() const { return names_; }

private:
    std::string entry_name(size_t i) const;
    std::string program_, section_, format_;
    std::vector<std::string> names_;
};

// What the status bar asks of the framework's bar it is.
class status_bar_host {
public:
    virtual ~status_bar_host() = default;
    virtual void set_panes(const std::vector<uint32_t> &ids) = 0;
    virtual void set_pane_style(int index, uint32_t id, bool stretch, int width) = 0;
    virtual void set_pane_text(int index, const std::string &text) = 0;
    virtual void set_pane_enabled(int index, bool enabled) = 0;
    virtual int text_width(const std::string &text) const = 0;   // in the bar's font
};

// The main window's status bar: the message pane, the queue's state (59143) and the
// administrator mark (59142); the values set take effect at the next idle update.
class CQueueStatusBar {
public:
    int Create(status_bar_host *host);
    void SetAdministrator(int on) { administrator_ = on; }
    void SetQueueState(int state) { queue_state_ = state; }
    // The list view hands on the document's hints: 0x4 administrator on, 0x8 off.
    void OnHint(uint32_t hint);
    void OnIdleUpdate();

private:
    status_bar_host *host_ = nullptr;
    int administrator_ = 0;
    int queue_state_ = 2;
};

// Raised when the list control refuses a column change, and for the server's failures.
struct CKvxSrvException {
    int kind;
    uint32_t code;
};

// Default widths of the columns on the NT platform and elsewhere.
int DefaultColumnWidth(int key, bool nt_platform);
