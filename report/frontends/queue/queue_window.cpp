// The queue manager's main window on the toolkit: the queue box and the command buttons along
// the top, the job list (an owner-drawn list with a header of the visible columns) and the
// status bar with the queue's state and the administrator mark. The window is the document's
// `queue_ui`: it answers the document's update hints, messages and poll timer.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "kolvane.h"
#include "kolvane_controls.h"
#include "kolvane_drawing.h"
#include "langsupport.h"
#include "queue_dialogs.h"
#include "queue_document.h"
#include "queue_window.h"
#include "win.h"
#include "ut_context.h"
#include "win.h"
#include "win_dialogs.h"
#include "win_locale.h"

extern char **environ;

// ---- command line and started programs ---------------------------------------------------

bool ReadPasswordFile(const std::string &path, std::string *password)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0) {
        close(fd);
        return false;
    }
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0 && text.size() < 4096;)
        text.append(buffer, size_t(n));
    close(fd);
    const size_t end = text.find_first_of("\r\n");
    *password = text.substr(0, end);
    return true;
}

queue_startup ParseQueueCommandLine(const std::vector<std::string> &arguments)
{
    queue_startup s;
    std::string password_file;
    auto option = [](const std::string &a, const char *name) {
        const size_t n = std::strlen(name);
        return a.size() >= n + 1 && (a[0] == '/' || a[0] == '-') && strncasecmp(a.c_str() + 1, name, n) == 0 &&
               (a.size() == n + 1 || a[n + 1] == '=');
    };
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string &a = arguments[i];
        std::string *target = nullptr;
        const char *name = nullptr;
        if (option(a, "q"))
            target = &s.queue, name = "q";
        else if (option(a, "u"))
            target = &s.user, name = "u";
        else if (option(a, "pwfile"))
            target = &password_file, name = "pwfile";
        else if (option(a, "p")) {
            // a password in the open: refused and skipped with its value
            s.error = true;
            if (a.size() == 2 && i + 1 < arguments.size())
                ++i;
            continue;
        } else {
            s.error = true;
            continue;
        }
        const size_t n = std::strlen(name) + 1;
        if (a.size() > n)
            *target = a.substr(n + 1);
        else if (i + 1 < arguments.size())
            *target = arguments[++i];
        else
            s.error = true;
        if (target->size() >= 2 && target->front() == '"' && target->back() == '"')
            *target = target->substr(1, target->size() - 2);
    }
    if (!password_file.empty() && !ReadPasswordFile(password_file, &s.password)) {
        s.error = true;
        password_file.clear();
    }
    s.ask_password = !s.user.empty() && password_file.empty();
    return s;
}

std::vector<std::string> QueueManagerArguments(const std::string &program, const std::string &queue)
{
    std::vector<std::string> a{program};
    if (!queue.empty()) {
        a.push_back("/q");
        a.push_back("\"" + queue + "\"");
    }
    return a;
}

std::vector<std::string> LauncherArguments(const std::string &launcher, const std::string &queue)
{
    std::vector<std::string> a{launcher, "showui"};
    if (!queue.empty())
        a.push_back("server=\"" + queue + "\"");
    return a;
}

namespace {

bool runnable(const std::string &path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Where a program named without a folder is looked for, as the platform starts one: the folder
// of this program first, then the search path; and, found in neither, the suite's own home
// (its bin, or the bin beside an install prefix's share), where the build puts its programs.
std::string program_to_start(const std::string &name)
{
    if (name.find('/') != std::string::npos)
        return name;
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string beside(self, size_t(n));
        beside = beside.substr(0, beside.rfind('/') + 1) + name;
        if (runnable(beside))
            return beside;
    }
    const char *path = std::getenv("PATH");
    for (std::string rest = path ? path : ""; !rest.empty();) {
        const size_t colon = rest.find(':');
        const std::string folder = rest.substr(0, colon);
        rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
        if (!folder.empty() && folder[0] == '/' && runnable(folder + "/" + name))
            return folder + "/" + name;
    }
    char home[4096] = {};
    const size_t length = ls_product_home(home, sizeof home);
    if (length == 0 || length >= sizeof home)
        return name;
    std::string found(home, length);
    while (found.size() > 1 && found.back() == '/')
        found.pop_back();
    if (runnable(found + "/bin/" + name))
        return found + "/bin/" + name;
    const std::string share = "/share/quendal";
    if (found.size() > share.size() && found.compare(found.size() - share.size(), share.size(), share) == 0 &&
        runnable(found.substr(0, found.size() - share.size()) + "/bin/" + name))
        return found.substr(0, found.size() - share.size()) + "/bin/" + name;
    return name;
}

bool start_program(const std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    for (const std::string &a : arguments)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    const std::string program = program_to_start(arguments[0]);
    pid_t pid = 0;
    return posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
}

}  // namespace

// ---- cell texts ----------------------------------------------------------------------------

std::string TruncateTextToWidth(const std::string &text, int width, const text_measure &measure)
{
    if (measure(text) <= width)
        return text;
    if (measure("...") > width)
        return std::string();
    std::string rest = text;
    while (!rest.empty()) {
        rest.pop_back();
        // never leave half a UTF-8 character
        while (!rest.empty() && (static_cast<unsigned char>(rest.back()) & 0xC0) == 0x80)
            rest.pop_back();
        if (!rest.empty() && static_cast<unsigned char>(rest.back()) >= 0xC0)
            rest.pop_back();
        if (measure(rest + "...") <= width)
            break;
    }
    return rest + "...";
}

std::string AbbreviatePathToWidth(const std::string &text, int width, const text_measure &measure)
{
    if (measure(text) <= width)
        return text;
    const size_t last = text.find_last_of("\\/:");
    const std::string name = last == std::string::npos ? text : text.substr(last + 1);
    if (measure(name) > width)
        return TruncateTextToWidth(name, width, measure);
    std::string prefix;
    char separator = '\\';
    size_t prefix_end = std::string::npos;
    if (text.size() >= 2 && text[0] == '\\' && text[1] == '\\') {
        prefix_end = text.find('\\', 2);
        separator = text[0];
    } else if (text.size() >= 2 && text[1] == ':') {
        prefix_end = 2;
        const size_t s = text.find_first_of("\\/");
        if (s != std::string::npos)
            separator = text[s];
    } else {
        const bool leading = !text.empty() && (text[0] == '\\' || text[0] == '/');
        prefix_end = text.find_first_of("\\/", leading ? 1 : 0);
        if (prefix_end != std::string::npos)
            separator = text[prefix_end];
    }
    if (prefix_end == std::string::npos || prefix_end > text.size())
        return name;
    prefix = text.substr(0, prefix_end);
    if (measure(prefix + "\\...\\" + name) > width)
        return name;
    size_t tail = prefix_end;
    while (tail < text.size()) {
        const std::string candidate = prefix + separator + "..." + text.substr(tail);
        if (measure(candidate) <= width)
            return candidate;
        const size_t next = text.find_first_of("\\/", tail + 1);
        if (next == std::string::npos)
            break;
        tail = next;
    }
    return name;
}

// ---- the main window ------------------------------------------------------------------------

namespace {

constexpr int kWidth = 1000, kMenuHeight = 22, kHeight = 442;
// the toolbar under the menu strip, then the job list and the status bar
constexpr int kBarHeight = 34, kStatusHeight = 22, kHeaderHeight = 20, kRowHeight = 18, kIconWidth = 18;
constexpr int kButtonWidth = 86, kButtonsLeft = 280;

// The buttons of the toolbar, by command.
struct command_button {
    uint32_t command;
    const char *label;
};
const command_button kButtons[] = {
    {32903, "Refresh"}, {32816, "Remove"}, {32837, "To Top"}, {32838, "Up"},
    {32839, "Down"},    {32840, "To Bottom"}, {32864, "Launcher"}, {32851, "New Window"},
};

// The pull-downs of the menu strip by title, and the context menus: command numbers, 0 a
// separator.
struct pull_down {
    uint32_t title;
    std::vector<uint32_t> commands;
};
const pull_down kMenus[] = {
    {32960, {32850, 32851, 0, 32841, 0, 57665}},
    {32961, {32903, 32820, 0, 32816, 32817, 32862, 32818, 0, 32837, 32838, 32839, 32840, 0, 32864}},
    {32962, {32897, 32898, 32899, 0, 32900, 32901, 0, 59392, 59393}},
    {32963, {32842, 32843, 32834, 0, 32849, 32836}},
    {32964, {57667, 0, 57664}},
};
const std::vector<uint32_t> kRowsMenu = {32820, 0, 32816, 32817, 32862, 32818, 0, 32837, 32838, 32839, 32840};
const std::vector<uint32_t> kListMenu = {32903, 0, 32850, 32841};
constexpr int kMenuTitleWidth = 64;

// The administrator's login box: the user (filled in) and the password, shown as asterisks.
// True with the texts on OK; nothing typed is kept once the box is gone.
struct login_box {
    ut_context *tk;
    ui_window *window = nullptr;
    ui_view *user = nullptr, *password = nullptr, *ok = nullptr, *cancel = nullptr;
    bool accepted = false;

    static int event(ut_context *, ui_event *e, void *data)
    {
        auto &box = *static_cast<login_box *>(data);
        auto *view = reinterpret_cast<ui_view *>(e->word[1]);
        if (e->word[0] == UIEV_BUTTON_PRESSED && (view == box.ok || view == box.cancel)) {
            box.accepted = view == box.ok;
            uiwnzEndModal(box.tk, box.window);
            return 1;
        }
        if (e->word[0] == UIEV_WIN_CLOSED) {
            uiwnzEndModal(box.tk, box.window);
            return 1;
        }
        return 0;
    }
    std::string text_of(ui_view *field) const
    {
        ui_field_attrs a{};
        a.mask = UIFIA_VALUE;
        if (uifig(tk, field, &a) != 0)
            return {};
        std::string text = a.value.text ? std::string(a.value.text, a.value.length >= 0 ? size_t(a.value.length)
                                                                                       : std::strlen(a.value.text))
                                        : std::string();
        uifif(tk, &a);
        return text;
    }
};

ui_view_attrs placed(int x, int y, int width, int height);
void set_callbacks(ut_context *tk, ui_view *view, ui_event_callback callback, void *data);

bool ask_login(ut_context *tk, std::string *user, std::string *password)
{
    login_box box{tk};
    box.window = uiwnzCreateDialog(tk, QueueText(32880).c_str(), 320, 112);
    if (!box.window)
        return false;
    ui_view *content = uiwnzContentView(box.window);
    const std::string user_label = QueueText(32881), password_label = QueueText(32882);
    auto label = [&](int y, const std::string &text) {
        ui_view_attrs v = placed(12, y + 3, 80, 20);
        ui_label_attrs a{};
        a.mask = UILBA_ALIGNMENT | UILBA_LABEL;
        a.alignment = 1;
        a.label = ui_string{const_cast<char *>(text.c_str()), -1, 0};
        uilbc(tk, content, &v, &a);
    };
    auto field = [&](int y, const std::string &value, bool secure) {
        ui_view_attrs v = placed(96, y, 120, 24);
        ui_field_attrs a{};
        a.mask = 0x8 | 0x20 | 0x10 | (secure ? 0x100u : 0u);
        a.editable = 1;
        a.maxlen = 256;
        a.secure = secure ? 1 : 0;
        a.value = ui_string{const_cast<char *>(value.c_str()), int32_t(value.size()), 0};
        return uific(tk, content, &v, &a);
    };
    auto button = [&](int y, const char *text, bool is_default) {
        ui_view_attrs v = placed(228, y, 80, 26);
        ui_pushb_attrs a{};
        a.mask = UIPBA_LABEL | UIPBA_ISDEFAULT | UIPBA_ISCANCEL;
        a.label = ui_string{const_cast<char *>(text), -1, 0};
        a.isdefault = is_default ? 1 : 0;
        a.iscancel = is_default ? 0 : 1;
        return uipbc(tk, content, &v, &a);
    };
    label(14, user_label);
    box.user = field(14, *user, false);
    label(48, password_label);
    box.password = field(48, std::string(), true);
    box.ok = button(12, "OK", true);
    box.cancel = button(46, "Cancel", false);
    set_callbacks(tk, content, login_box::event, &box);
    uiwnzSetCallback(box.window, login_box::event, &box);
    uivwmt(tk, content);
    uifst(tk, user->empty() ? box.user : box.password);
    uiwnru(tk, box.window);
    if (box.accepted) {
        *user = box.text_of(box.user);
        *password = box.text_of(box.password);
    }
    uiwnzCloseWindow(tk, box.window);
    return box.accepted;
}

// The removal confirmation box: the question, a check box to be asked again next time (its
// state handed back) and Yes / No; 6 for Yes, 7 for No.
struct remove_box {
    ut_context *tk;
    ui_window *window = nullptr;
    ui_view *yes = nullptr, *no = nullptr, *again = nullptr;
    int answer = 7;

    static int event(ut_context *, ui_event *e, void *data)
    {
        auto &box = *static_cast<remove_box *>(data);
        auto *view = reinterpret_cast<ui_view *>(e->word[1]);
        if (e->word[0] == UIEV_BUTTON_PRESSED && (view == box.yes || view == box.no)) {
            box.answer = view == box.yes ? 6 : 7;
            uiwnzEndModal(box.tk, box.window);
            return 1;
        }
        if (e->word[0] == UIEV_WIN_CLOSED) {
            uiwnzEndModal(box.tk, box.window);
            return 1;
        }
        return 0;
    }
};

int ask_remove(ut_context *tk, const std::string &question, bool *warn_again)
{
    remove_box box{tk};
    box.window = uiwnzCreateDialog(tk, QueueText(32883).c_str(), 380, 110);
    if (!box.window)
        return 7;
    ui_view *content = uiwnzContentView(box.window);
    const std::string again_text = QueueText(32884);
    {
        ui_view_attrs v = placed(12, 12, 356, 20);
        ui_label_attrs a{};
        a.mask = UILBA_ALIGNMENT | UILBA_LABEL;
        a.alignment = 1;
        a.label = ui_string{const_cast<char *>(question.c_str()), -1, 0};
        uilbc(tk, content, &v, &a);
    }
    {
        ui_view_attrs v = placed(12, 40, 356, 22);
        ui_checkbox_attrs a{};
        a.mask = UICBA_LABEL | UICBA_VALUE;
        a.label = ui_string{const_cast<char *>(again_text.c_str()), -1, 0};
        a.value = *warn_again ? 1 : 0;
        box.again = uicbc(tk, content, &v, &a);
    }
    auto button = [&](int x, const char *text, bool is_default) {
        ui_view_attrs v = placed(x, 72, 80, 26);
        ui_pushb_attrs a{};
        a.mask = UIPBA_LABEL | UIPBA_ISDEFAULT | UIPBA_ISCANCEL;
        a.label = ui_string{const_cast<char *>(text), -1, 0};
        a.isdefault = is_default ? 1 : 0;
        a.iscancel = is_default ? 0 : 1;
        return uipbc(tk, content, &v, &a);
    };
    box.yes = button(196, "Yes", true);
    box.no = button(288, "No", false);
    set_callbacks(tk, content, remove_box::event, &box);
    uiwnzSetCallback(box.window, remove_box::event, &box);
    uivwmt(tk, content);
    uifst(tk, box.yes);
    uiwnru(tk, box.window);
    ui_checkbox_attrs state{};
    state.mask = UICBA_VALUE;
    if (uicbg(tk, box.again, &state) == 0)
        *warn_again = state.value != 0;
    uiwnzCloseWindow(tk, box.window);
    return box.answer;
}

class main_window;
main_window *g_window = nullptr;   // the one main window of the process (its timers find it)

class main_window : public queue_ui, public job_list_control, public status_bar_host {
public:
    main_window(const queue_startup &startup, const std::string &program, const std::string &launcher)
        : startup_(startup), program_(program), launcher_(launcher),
          recent_(program.c_str(), "Recent Queue List", "Queue%d", 6)
    {
        recent_.ReadList();
        auto pref = [&](const char *key, int fallback) {
            return win_profile_get_int(program_.c_str(), "Preferences", key, fallback);
        };
        initial_queue_ = pref("Initial Queue", 0);
        warn_current_ = pref("Warn on Remove Current Job", 1) != 0;
        warn_scheduled_ = pref("Warn on Remove Scheduled Job", 1) != 0;
        interval_ = pref("Polling Interval", 15);
        if (interval_ < 1)
            interval_ = 15;
        char name[512] = {};
        win_profile_get_string(program_.c_str(), "Preferences", "Initial Queue Name", "", name, sizeof name);
        initial_name_ = name;
    }
    ~main_window() override
    {
        win_profile_write_int(program_.c_str(), "Preferences", "Initial Queue", initial_queue_);
        win_profile_write_string(program_.c_str(), "Preferences", "Initial Queue Name", initial_name_.c_str());
        win_profile_write_int(program_.c_str(), "Preferences", "Warn on Remove Current Job", warn_current_);
        win_profile_write_int(program_.c_str(), "Preferences", "Warn on Remove Scheduled Job", warn_scheduled_);
        win_profile_write_int(program_.c_str(), "Preferences", "Polling Interval", interval_);
    }

    int Run();

    // ---- queue_ui
    void hint(uint32_t word, const void *argument) override;
    int message(uint32_t number, const std::string &insert, int icon, bool yes_no) override
    {
        const std::string text = QueueText(number, insert);
        const uint32_t style = (icon == 1 ? 0x10u : icon == 2 ? 0x30u : 0x40u) | (yes_no ? 0x4u : 0u);
        return win_message_box(window_ ? uiwnzSystemWindow(window_) : nullptr, text.c_str(), title_.c_str(), style);
    }
    void poll_timer(uint32_t interval_ms) override
    {
        if (poll_timer_)
            win_kill_thread_timer(poll_timer_);
        poll_timer_ = interval_ms ? win_set_thread_timer(interval_ms, on_poll_timer) : 0;
    }
    void recent_queue(const std::string &name) override { recent_.Add(name); }
    int startup_queue(bool *show_again) override
    {
        return doc_ ? RunStartupQueueDialog(tk_, *doc_, recent_, show_again) : 2;
    }

    // ---- job_list_control
    bool insert_column(int position, const std::string &title, int width, int) override
    {
        if (position < 0 || position > int(columns_.size()))
            return false;
        columns_.insert(columns_.begin() + position, list_column{title, width});
        invalidate_list();
        return true;
    }
    bool delete_column(int position) override
    {
        if (position < 0 || position >= int(columns_.size()))
            return false;
        columns_.erase(columns_.begin() + position);
        invalidate_list();
        return true;
    }
    int column_width(int position) const override
    {
        return position >= 0 && position < int(columns_.size()) ? columns_[size_t(position)].width : 0;
    }
    int item_count() const override { return int(items_.size()); }
    void insert_item(int index, CQueueJob *row) override
    {
        items_.insert(items_.begin() + std::clamp(index, 0, int(items_.size())), list_item{row});
    }
    void set_sub_item_callback(int, int) override {}
    void sort_items(job_comparator compare, int descending) override
    {
        std::stable_sort(items_.begin(), items_.end(), [&](const list_item &a, const list_item &b) {
            return compare(a.row, b.row, descending) < 0;
        });
        invalidate_list();
    }

    // ---- status_bar_host
    // An indicator pane shows its identifier's text, sized to it, while it is enabled.
    void set_panes(const std::vector<uint32_t> &ids) override
    {
        panes_.assign(ids.size(), pane{});
        for (size_t i = 0; i < ids.size(); ++i)
            if (ids[i]) {
                panes_[i].text = QueueText(ids[i]);
                panes_[i].width = text_width(panes_[i].text);
            }
    }
    void set_pane_style(int index, uint32_t, bool stretch, int width) override
    {
        if (index >= 0 && index < int(panes_.size())) {
            panes_[size_t(index)].stretch = stretch;
            panes_[size_t(index)].width = width;
        }
    }
    void set_pane_text(int index, const std::string &text) override
    {
        if (index >= 0 && index < int(panes_.size()))
            panes_[size_t(index)].text = text;
    }
    void set_pane_enabled(int index, bool enabled) override
    {
        if (index >= 0 && index < int(panes_.size()))
            panes_[size_t(index)].enabled = enabled;
    }
    int text_width(const std::string &text) const override { return measure(text) + 8; }

private:
    struct list_column {
        std::string title;
        int width;
    };
    struct list_item {
        CQueueJob *row;
        bool selected = false, focused = false;
    };
    struct pane {
        std::string text;
        bool stretch = false, enabled = true;
        int width = 0;
    };

    static intptr_t on_poll_timer(win_window *, uint32_t, uintptr_t, uint32_t)
    {
        if (g_window && g_window->doc_)
            g_window->doc_->Poll();
        if (g_window)
            g_window->idle_update();
        return 0;
    }
    static intptr_t on_view_timer(win_window *, uint32_t, uintptr_t, uint32_t)
    {
        if (g_window && g_window->doc_ && g_window->doc_->connection().IsConnected())
            g_window->refresh_keeping_selection(false);
        if (g_window)
            g_window->idle_update();
        return 0;
    }
    static int event_proc(ut_context *, ui_event *event, void *data)
    {
        return static_cast<main_window *>(data)->on_event(event);
    }

    int measure(const std::string &text) const
    {
        return tk_ && !text.empty() ? int(uitxma(tk_, text.c_str(), int32_t(text.size()), font_, 0, 0)) : 0;
    }
    void invalidate_list()
    {
        if (tk_ && list_)
            uivwad(tk_, list_, nullptr);
    }
    void invalidate_status()
    {
        if (tk_ && status_)
            uivwad(tk_, status_, nullptr);
    }
    void start_polling()
    {
        if (!view_timer_)
            view_timer_ = win_set_thread_timer(uint32_t(interval_) * 1000u, on_view_timer);
        if (doc_)
            doc_->StartPolling();
    }
    void stop_polling()
    {
        if (view_timer_)
            win_kill_thread_timer(view_timer_);
        view_timer_ = 0;
        if (doc_)
            doc_->StopPolling();
    }
    void idle_update()
    {
        status_bar_.OnIdleUpdate();
        update_buttons();
        invalidate_status();
    }

    std::vector<const CQueueJob *> selected_rows() const
    {
        std::vector<const CQueueJob *> rows;
        for (const list_item &i : items_)
            if (i.selected)
                rows.push_back(i.row);
        return rows;
    }
    bool owns_one(const std::vector<const CQueueJob *> &rows) const
    {
        if (doc_->administrator())
            return true;
        const std::string user = doc_->connection().user_name();
        for (const CQueueJob *r : rows)
            if (r->values().owner == user)
                return true;
        return false;
    }
    bool command_enabled(uint32_t command) const;
    bool command_checked(uint32_t command) const;
    void show_menu(ui_view *view, int x, int y, const std::vector<uint32_t> &commands);
    void draw_menu_strip();
    void restore_placement();
    // The list between the toolbar and the status bar, each there while shown.
    int list_top() const { return kMenuHeight + (toolbar_shown_ ? kBarHeight : 0); }
    int list_height() const { return kHeight - list_top() - (status_shown_ ? kStatusHeight : 0); }
    int rows_in_view() const { return (list_height() - kHeaderHeight) / kRowHeight; }
    void show_bars();
    void scroll_to(int top);
    void list_key(uint32_t key);
    void save_placement() const;
    void list_context(int x, int y);
    void preferences();
    std::string command_label(uint32_t command) const;
    void run_command(uint32_t command);
    void refresh_keeping_selection(bool flag);
    void fill_queue_box();
    void update_buttons();
    int on_event(ui_event *event);
    void draw_list();
    void draw_status();
    void list_press(int x, int y, bool control, bool shift, int clicks);

    queue_startup startup_;
    std::string program_, launcher_, title_ = "Queue Manager";
    CRecentQueueList recent_;
    std::unique_ptr<CKvxSrvDoc> doc_;
    CQueueStatusBar status_bar_;
    std::unique_ptr<CJobColumnSet> column_set_;
    int initial_queue_ = 0, interval_ = 15;
    bool warn_current_ = true, warn_scheduled_ = true;
    std::string initial_name_, label_;
    std::vector<list_column> columns_;
    std::vector<list_item> items_;
    std::vector<pane> panes_;
    std::vector<std::string> box_names_;
    int box_selection_ = -1;
    uintptr_t poll_timer_ = 0, view_timer_ = 0;
    int anchor_ = -1;
    int top_ = 0;                  // the first row in view
    bool toolbar_shown_ = true, status_shown_ = true;
    std::vector<ui_view *> toolbar_views_;   // the label, the queue box and the buttons
    ui_view *scroll_ = nullptr;    // the list's vertical scroll bar

    ut_context *tk_ = nullptr;
    ui_window *window_ = nullptr;
    ui_view *box_ = nullptr, *list_ = nullptr, *status_ = nullptr, *menu_ = nullptr;
    uint32_t chosen_ = 0;          // the command picked from the pop-up on display
    int header_key_ = 0;           // the column of the header last right-clicked
    ui_view *buttons_[std::size(kButtons)] = {};
    ui_font *font_ = nullptr;
    int32_t white_ = 0, black_ = 0, grey_ = 0, highlight_ = 0, dark_ = 0;
};

void main_window::hint(uint32_t word, const void *argument)
{
    if (word & (0x1 | 0x2)) {
        items_.clear();
        anchor_ = -1;
        top_ = 0;
    } else if ((word & 0x40) && argument) {
        const auto &rows = *static_cast<const std::vector<std::unique_ptr<CQueueJob>> *>(argument);
        items_.clear();
        items_.reserve(rows.size());
        for (const auto &row : rows)
            column_set_->InsertRow(row.get());
    }
    if (word & (0x80 | 0x100 | 0x400 | 0x1000))
        refresh_keeping_selection(true);
    if (word & (0x4 | 0x8)) {
        status_bar_.OnHint(word & (0x4 | 0x8));
        update_buttons();
    }
    if (word & 0x20)
        status_bar_.SetQueueState(doc_ ? doc_->queue_state() : 0);
    if (word & 0x10) {
        const auto *name = static_cast<const std::string *>(argument);
        const std::string queue = name && !name->empty() ? *name : QueueText(57698);
        if (window_)
            win_set_text(uiwnzSystemWindow(window_), (title_ + " - " + queue).c_str());
        fill_queue_box();
        column_set_->ResetSort();
    }
    if ((word & 0x200) && argument && !panes_.empty()) {
        panes_[0].text = *static_cast<const std::string *>(argument);
        invalidate_status();
    }
    if (word & 0x800)
        column_set_->ApplyListMode(doc_->list_mode());
    // the bar follows the rows listed
    scroll_to(top_);
    idle_update();
}

void main_window::refresh_keeping_selection(bool flag)
{
    std::vector<int32_t> selected;
    int32_t focused = -1;
    for (const list_item &i : items_)
        if (i.selected) {
            selected.push_back(i.row->values().job_id);
            if (i.focused)
                focused = i.row->values().job_id;
        }
    // the three rows from the top of the view, -1 past the end
    int32_t tops[3];
    for (int k = 0; k < 3; ++k)
        tops[k] = top_ + k < int(items_.size()) ? items_[size_t(top_ + k)].row->values().job_id : -1;
    const int old_top = top_;
    doc_->RefreshJobs(flag, column_set_->sort_order(), column_set_->sort_column());
    int found = -1;
    for (size_t r = 0; r < items_.size(); ++r) {
        list_item &i = items_[r];
        const int32_t id = i.row->values().job_id;
        i.selected = std::find(selected.begin(), selected.end(), id) != selected.end();
        i.focused = i.selected && id == focused;
        if (found < 0 && (id == tops[0] || id == tops[1] || id == tops[2]))
            found = int(r);
    }
    // the first of the three still listed stays at the top
    scroll_to(found >= 0 ? found : old_top < int(items_.size()) ? old_top : int(items_.size()));
    invalidate_list();
}

void main_window::scroll_to(int top)
{
    const int most = std::max(0, int(items_.size()) - rows_in_view());
    top_ = std::clamp(top, 0, most);
    if (scroll_) {
        ui_scrollbar_attrs b{};
        b.mask = UISBA_THUMBVALUE | UISBA_THUMBSIZE | UISBA_RANGE | UISBA_LINEINCREMENT | UISBA_PAGEINCREMENT;
        b.minimum = 0;
        b.maximum = int16_t(std::max<int>(int(items_.size()), rows_in_view()));
        b.thumbvalue = int16_t(top_);
        b.thumbsize = uint16_t(rows_in_view());
        b.lineincrement = 1;
        b.pageincrement = int16_t(rows_in_view());
        uisbs(tk_, scroll_, &b);
    }
    invalidate_list();
}

// The toolbar's and the status bar's views shown or hidden, the list stretched between them.
void main_window::show_bars()
{
    auto map = [&](ui_view *v, bool on) {
        if (!v)
            return;
        ui_view_attrs a{};
        a.mask = UIVA_MASK2;
        a.mask2 = UIVA2_MAPPED;
        a.mapped = on ? 1 : 0;
        uivws(tk_, v, &a);
    };
    for (ui_view *v : toolbar_views_)
        map(v, toolbar_shown_);
    if (toolbar_shown_)
        update_buttons();   // the order buttons stay the administrator's
    map(status_, status_shown_);
    ui_view_attrs list = placed(0, list_top(), kWidth - 16, list_height());
    uivws(tk_, list_, &list);
    ui_view_attrs bar = placed(kWidth - 16, list_top(), 16, list_height());
    uivws(tk_, scroll_, &bar);
    scroll_to(top_);
    uivwad(tk_, uiwnzContentView(window_), nullptr);
}

// Keys of the list: Up, Down, Page Up, Page Down, Home and End move the focus row, which
// alone is picked and kept in view.
void main_window::list_key(uint32_t key)
{
    if (items_.empty())
        return;
    int at = -1;
    for (size_t r = 0; r < items_.size(); ++r)
        if (items_[r].focused)
            at = int(r);
    const int n = int(items_.size()), page = rows_in_view();
    switch (key) {
    case 0x26: at = at < 0 ? 0 : at - 1; break;
    case 0x28: at = at + 1; break;
    case 0x21: at = at < 0 ? 0 : at - page; break;
    case 0x22: at = at + page; break;
    case 0x24: at = 0; break;
    case 0x23: at = n - 1; break;
    default: return;
    }
    at = std::clamp(at, 0, n - 1);
    for (int r = 0; r < n; ++r)
        items_[size_t(r)].selected = items_[size_t(r)].focused = r == at;
    anchor_ = at;
    if (at < top_)
        scroll_to(at);
    else if (at >= top_ + page)
        scroll_to(at - page + 1);
    invalidate_list();
    update_buttons();
}

void main_window::fill_queue_box()
{
    if (!box_)
        return;
    uipldl(tk_, box_, 0, int32_t(box_names_.size()));
    box_names_.clear();
    for (const std::string &n : recent_.names()) {
        if (n.empty())
            break;
        box_names_.push_back(n);
    }
    const std::string current = doc_ ? doc_->GetQueueName() : std::string();
    if (current.empty())
        box_names_.push_back(QueueText(57698));
    std::sort(box_names_.begin(), box_names_.end());
    box_selection_ = -1;
    for (size_t i = 0; i < box_names_.size(); ++i) {
        ui_string s{const_cast<char *>(box_names_[i].c_str()), int32_t(box_names_[i].size()), 0};
        uiplin(tk_, box_, int32_t(i), &s);
        if (box_names_[i] == (current.empty() ? QueueText(57698) : current))
            box_selection_ = int(i);
    }
    ui_poplist_attrs a{};
    a.mask = UIPLA_VALUEINDEX;
    a.valueindex = box_selection_;
    uipls(tk_, box_, &a);
}

bool main_window::command_enabled(uint32_t command) const
{
    if (!doc_)
        return false;
    const std::vector<const CQueueJob *> rows = selected_rows();
    const int state = doc_->queue_state(), mode = doc_->list_mode();
    const bool queried = state >= 1 && state <= 3;
    switch (command) {
    case 32903:
        return !doc_->GetQueueName().empty();
    case 32816:
        return queried && mode != 1 && !rows.empty() && owns_one(rows);
    case 32837: case 32838: case 32839: case 32840:
        return doc_->connection().IsConnected() && doc_->administrator() && mode == 0 && queried && !rows.empty();
    case 32864: case 32851: case 32841: case 32850: case 32843: case 57664: case 57665: case 57667:
        return true;
    case 32817:
        return (state == 1 || state == 2) && mode == 1 && !rows.empty() && owns_one(rows);
    case 32818:
        return mode == 1 && rows.size() == 1 && rows[0]->values().state == 3 && rows[0]->values().status == 5;
    case 32820:
        return queried && !rows.empty();
    case 32862:
        return rows.size() == 1 && (state == 1 || state == 2) && owns_one(rows) &&
               (mode != 0 || rows[0]->values().state == 2);
    case 32897: case 32898: case 32899: case 32900: case 32901:
        return doc_->connection().IsConnected();
    case 59392: case 59393:
        return true;
    case 32842:
        return doc_->connection().IsConnected();
    case 32834:
        return doc_->connection().IsConnected() && doc_->administrator() && (state == 1 || state == 2);
    case 32849:
        return doc_->connection().IsConnected() && queried;
    case 32836:
        return doc_->administrator() && queried;
    case 32902:
        return header_key_ != 0;
    }
    // the column commands of the header's menu
    if (command >= 32784 && command <= 32793)
        return true;
    return false;
}

bool main_window::command_checked(uint32_t command) const
{
    if (!doc_)
        return false;
    switch (command) {
    case 32897: case 32898: case 32899:
        return doc_->list_mode() == int(command - 32897);
    case 32900:
        return doc_->filter_option() == 1;
    case 32901:
        return doc_->filter_option() == 0;
    case 32842:
        return doc_->administrator();
    case 59392:
        return toolbar_shown_;
    case 59393:
        return status_shown_;
    case 32843:
        return !doc_->connection().IsConnected() || !doc_->administrator();
    }
    if (command >= 32784 && command <= 32793)
        return column_set_->IsVisible(int(command - 32783));
    return false;
}

std::string main_window::command_label(uint32_t command) const
{
    if (command >= 32784 && command <= 32793)
        return column_set_->column(int(command - 32783)).title;
    return QueueText(command);
}

// A menu as a pop-up at a point of a view, its items enabled and checked as the commands are
// now; the command picked is carried out once the pop-up has closed. The timers rest while it
// is open.
void main_window::show_menu(ui_view *view, int x, int y, const std::vector<uint32_t> &commands)
{
    std::deque<std::string> labels;
    std::vector<ui_menu_item_record> records(commands.size());
    std::vector<ui_menu_item_record *> pointers;
    for (size_t i = 0; i < commands.size(); ++i) {
        ui_menu_item_record &r = records[i];
        const uint32_t c = commands[i];
        if (c == 0) {
            r.mask = UIMIA_TYPE;
            r.type = 3;
        } else {
            labels.push_back(command_label(c));
            r.mask = UIMIA_TYPE | UIMIA_ID | UIMIA_LABEL | UIMIA_ENABLED | UIMIA_STATE;
            const bool checkable = (c >= 32897 && c <= 32901) || c == 32842 || c == 32843 || c == 59392 || c == 59393 ||
                                   (c >= 32784 && c <= 32793);
            r.type = checkable ? 1 : 0;
            r.id = uint16_t(c);
            r.label = ui_string{const_cast<char *>(labels.back().c_str()), -1, 0};
            r.enabled = command_enabled(c) ? 1 : 0;
            r.state = command_checked(c) ? 1 : 0;
        }
        pointers.push_back(&r);
    }
    ui_popup_record record{};
    record.mask = 0x1 | 0x2;
    record.menu = ui_menu_description{int32_t(pointers.size()), pointers.data()};
    record.button = 1;
    ui_popup *popup = uipuc(tk_, &record);
    if (!popup)
        return;
    stop_polling();
    chosen_ = 0;
    uipupop(tk_, popup, view, x, y, 0);
    uipud(tk_, popup);
    start_polling();
    const uint32_t command = std::exchange(chosen_, 0);
    if (command >= 32784 && command <= 32793) {
        const int key = int(command - 32783);
        column_set_->IsVisible(key) ? column_set_->Hide(key) : column_set_->Show(key);
        invalidate_list();
    } else if (command == 32902) {
        column_set_->Hide(header_key_);
        invalidate_list();
    } else if (command) {
        run_command(command);
    }
}

// A right click in the list: over the header the columns' menu, else the rows' menu at the
// topmost selected row, or the list's own menu when no row is picked.
void main_window::list_context(int x, int y)
{
    if (y < kHeaderHeight) {
        int left = kIconWidth, found = -1;
        for (size_t p = 0; p < columns_.size(); ++p) {
            left += columns_[p].width - (p == 0 ? kIconWidth : 0);
            if (x < left) {
                found = int(p);
                break;
            }
        }
        if (found < 0)
            return;
        header_key_ = column_set_->KeyAtPosition(found);
        std::vector<uint32_t> commands;
        for (uint32_t c = 32784; c <= 32793; ++c)
            commands.push_back(c);
        commands.push_back(0);
        commands.push_back(32902);
        show_menu(list_, x, y, commands);
        return;
    }
    for (size_t r = 0; r < items_.size(); ++r)
        if (items_[r].selected) {
            int top = kHeaderHeight + (int(r) - top_) * kRowHeight + 8;
            const int height = list_height();
            if (top < 0 || top >= height)
                top = height / 2;
            show_menu(list_, kIconWidth + 8, top, kRowsMenu);
            return;
        }
    show_menu(list_, 0, 0, kListMenu);
}

void main_window::preferences()
{
    queue_preferences p;
    p.startup_mode = initial_queue_;
    p.initial_name = initial_name_;
    p.polling_interval = interval_;
    int past = 0, days = 0, count = 0;
    doc_->GetPastJobsSettings(&past, &days, &count);
    p.past_mode = past, p.past_days = days, p.past_count = count;
    p.warn_current = warn_current_;
    p.warn_scheduled = warn_scheduled_;
    const queue_preferences before = p;
    if (!RunPreferencesSheet(tk_, &p, recent_))
        return;
    initial_queue_ = p.startup_mode;
    initial_name_ = p.initial_name;
    warn_current_ = p.warn_current;
    warn_scheduled_ = p.warn_scheduled;
    doc_->SetPastJobsSettings(p.past_mode, int(p.past_days), int(p.past_count));
    if (PollingIntervalChanged(before, p)) {
        // a running refresh timer starts again with the new period
        interval_ = int(p.polling_interval);
        if (view_timer_) {
            win_kill_thread_timer(view_timer_);
            view_timer_ = win_set_thread_timer(uint32_t(interval_) * 1000u, on_view_timer);
        }
    }
}

// The window's place in the profile ("Main Window"): "Maximized", and "Location" as the class
// library keeps a binary value, 16 bytes in hex (left, top, right, bottom as signed 32-bit
// little-endian numbers), written only for a window neither minimised nor maximised.
void main_window::restore_placement()
{
    win_window *frame = uiwnzSystemWindow(window_);
    if (win_profile_get_int(program_.c_str(), "Main Window", "Maximized", 0)) {
        win_show_as(frame, WIN_SW_SHOWMAXIMIZED);
        return;
    }
    char hex[64] = {};
    win_profile_get_string(program_.c_str(), "Main Window", "Location", "", hex, sizeof hex);
    if (std::strlen(hex) != 32)
        return;
    int32_t edges[4] = {};
    for (int i = 0; i < 16; ++i) {
        unsigned byte = 0;
        if (std::sscanf(hex + 2 * i, "%2x", &byte) != 1)
            return;
        edges[i / 4] = int32_t(uint32_t(edges[i / 4]) | (byte << (8 * (i % 4))));
    }
    if (edges[2] > edges[0] && edges[3] > edges[1])
        win_move(frame, edges[0], edges[1], edges[2] - edges[0], edges[3] - edges[1]);
}

void main_window::save_placement() const
{
    win_window *frame = uiwnzSystemWindow(window_);
    const bool maximised = win_is_maximised(frame) != 0;
    win_profile_write_int(program_.c_str(), "Main Window", "Maximized", maximised ? 1 : 0);
    win_profile_write_int(program_.c_str(), "Main Window", "ToolBar", toolbar_shown_ ? 1 : 0);
    win_profile_write_int(program_.c_str(), "Main Window", "StatusBar", status_shown_ ? 1 : 0);
    if (maximised || win_is_minimised(frame))
        return;
    int x = 0, y = 0, width = 0, height = 0;
    win_get_rect(frame, &x, &y, &width, &height);
    const int32_t edges[4] = {x, y, x + width, y + height};
    char hex[40] = {};
    for (int i = 0; i < 16; ++i)
        std::snprintf(hex + 2 * i, 3, "%02X", (uint32_t(edges[i / 4]) >> (8 * (i % 4))) & 0xFFu);
    win_profile_write_string(program_.c_str(), "Main Window", "Location", hex);
}

void main_window::draw_menu_strip()
{
    const ui_string solid{const_cast<char *>("solid"), -1, 0};
    uigrsp(tk_, &solid);
    uigrst(tk_, 1);
    uigrsf(tk_, grey_);
    const ui_rect all{0, 0, int16_t(kWidth), int16_t(kMenuHeight)};
    uiofrt(tk_, &all);
    uigrsf(tk_, black_);
    uigrsb(tk_, grey_);
    for (size_t i = 0; i < std::size(kMenus); ++i) {
        const std::string title = QueueText(kMenus[i].title);
        uiotxs(tk_, title.c_str(), int32_t(title.size()), int16_t(8 + int(i) * kMenuTitleWidth), 15);
    }
    uigrsf(tk_, dark_);
    uiolin(tk_, 0, int16_t(kMenuHeight - 1), int16_t(kWidth), int16_t(kMenuHeight - 1));
}

void main_window::update_buttons()
{
    if (!tk_)
        return;
    for (size_t i = 0; i < std::size(kButtons); ++i) {
        if (!buttons_[i])
            continue;
        const uint32_t c = kButtons[i].command;
        ui_view_attrs a{};
        a.mask = UIVA_ENABLED | UIVA_MASK2;
        a.enabled = command_enabled(c) ? 1 : 0;
        a.mask2 = UIVA2_MAPPED;
        // the order buttons are the administrator's
        a.mapped = toolbar_shown_ && ((c >= 32837 && c <= 32840) ? doc_ && doc_->administrator() : true) ? 1 : 0;
        uivws(tk_, buttons_[i], &a);
    }
}

void main_window::run_command(uint32_t command)
{
    if (!command_enabled(command))
        return;
    std::vector<const CQueueJob *> rows = selected_rows();
    // no refresh may replace the rows while a command or its dialog holds them
    stop_polling();
    struct restart {
        main_window *w;
        ~restart() { w->start_polling(); }
    } restart_polling{this};
    switch (command) {
    case 32903:
        refresh_keeping_selection(false);
        break;
    case 32816: {
        bool &warn = doc_->list_mode() == 0 ? warn_current_ : warn_scheduled_;
        if (warn && ask_remove(tk_, QueueText(doc_->list_mode() == 0 ? 59418 : 59438), &warn) == 7)
            return;
        doc_->RemoveJobs(rows);
        break;
    }
    case 32837: case 32838: case 32839: case 32840:
        doc_->OrderJobs(rows, command);
        break;
    case 32864:
        // a launcher that cannot start is not reported
        start_program(LauncherArguments(launcher_, doc_->GetQueueName()));
        break;
    case 32851: {
        // another instance of this program for the same queue
        char self[4096] = {};
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        start_program(QueueManagerArguments(n > 0 ? std::string(self, size_t(n)) : program_, doc_->GetQueueName()));
        break;
    }
    case 32817:
        doc_->RequeueJobs(rows);
        break;
    case 32818: {
        if (rows.size() >= 2) {
            message(59417, std::string(), 2, false);
            break;
        }
        std::string path;
        if (RunSaveOutputDialog(tk_, &path))
            doc_->SaveJobOutput(*rows[0], path);
        break;
    }
    case 32820:
        if (rows.size() >= 2)
            message(59417, std::string(), 2, false);
        else
            RunJobDetailsDialog(tk_, *rows[0], doc_->list_mode());
        break;
    case 32841:
        preferences();
        break;
    case 59392:
        toolbar_shown_ = !toolbar_shown_;
        show_bars();
        break;
    case 59393:
        status_shown_ = !status_shown_;
        show_bars();
        break;
    case 32862: {
        schedule_values values = doc_->ScheduleDialogValues(*rows[0]);
        if (RunScheduleDialog(tk_, &values))
            doc_->RescheduleJob(*rows[0], values);
        break;
    }
    case 32897: case 32898: case 32899: case 32900: case 32901:
        doc_->OnCommand(command);
        break;
    case 32842: {
        // the box comes back until the login succeeds or the user gives up
        std::string user = doc_->connection().user_name(), password;
        while (!doc_->administrator() && ask_login(tk_, &user, &password)) {
            doc_->AdminLogin(user, password);
            std::fill(password.begin(), password.end(), '\0');
        }
        break;
    }
    case 32843:
        if (doc_->connection().IsConnected() && doc_->administrator())
            doc_->AdminLogout();
        break;
    case 32834:
        RunPasswordDialog(tk_, *doc_);
        break;
    case 32849:
        RunServerStatusDialog(tk_, *doc_);
        break;
    case 32850:
        RunOpenQueueDialog(tk_, *doc_, recent_);
        break;
    case 32836: {
        int wait = 1;
        if (RunShutdownDialog(tk_, &wait))
            doc_->ShutdownServer(wait);
        break;
    }
    case 57664:
        message(57664, std::string(), 3, false);
        break;
    case 57665:
        uiwnzEndModal(tk_, window_);
        return;
    case 57667:
        ShowHelpFinder(uiwnzSystemWindow(window_));
        break;
    }
    idle_update();
}

void main_window::list_press(int x, int y, bool control, bool shift, int clicks)
{
    if (y < kHeaderHeight) {
        int left = kIconWidth;
        for (size_t p = 0; p < columns_.size(); ++p) {
            const int width = columns_[p].width - (p == 0 ? kIconWidth : 0);
            if (x < left + width) {
                column_set_->Sort(int(p), false);
                return;
            }
            left += width;
        }
        return;
    }
    const int index = top_ + (y - kHeaderHeight) / kRowHeight;
    if (index >= int(items_.size())) {
        if (!control && !shift)
            for (list_item &i : items_)
                i.selected = i.focused = false;
        invalidate_list();
        update_buttons();
        return;
    }
    if (shift && anchor_ >= 0) {
        for (int i = 0; i < int(items_.size()); ++i)
            items_[size_t(i)].selected = (i >= std::min(anchor_, index) && i <= std::max(anchor_, index)) ||
                                         (control && items_[size_t(i)].selected);
    } else if (control) {
        items_[size_t(index)].selected = !items_[size_t(index)].selected;
        anchor_ = index;
    } else {
        for (list_item &i : items_)
            i.selected = false;
        items_[size_t(index)].selected = true;
        anchor_ = index;
    }
    for (int i = 0; i < int(items_.size()); ++i)
        items_[size_t(i)].focused = i == index;
    invalidate_list();
    update_buttons();
    (void)clicks;
}

void main_window::draw_list()
{
    const ui_string solid{const_cast<char *>("solid"), -1, 0};
    uigrsp(tk_, &solid);
    uigrst(tk_, 1);
    const int width = kWidth, height = list_height();
    uigrsf(tk_, white_);
    const ui_rect all{0, 0, int16_t(width), int16_t(height)};
    uiofrt(tk_, &all);
    uigrsf(tk_, grey_);
    const ui_rect header{0, 0, int16_t(width), int16_t(kHeaderHeight)};
    uiofrt(tk_, &header);
    int left = kIconWidth;
    for (size_t p = 0; p < columns_.size(); ++p) {
        const int w = columns_[p].width - (p == 0 ? kIconWidth : 0);
        uigrsf(tk_, black_);
        uigrsb(tk_, grey_);
        std::string title = columns_[p].title;
        if (int(p) == std::max(-1, [&] {
                for (size_t q = 0; q < columns_.size(); ++q)
                    if (column_set_->KeyAtPosition(int(q)) == column_set_->sort_column())
                        return int(q);
                return -1;
            }()))
            title += column_set_->sort_order() == 0 ? " ^" : " v";
        title = TruncateTextToWidth(title, w - 4, [&](const std::string &t) { return measure(t); });
        uiotxs(tk_, title.c_str(), int32_t(title.size()), int16_t(left + 2), int16_t(15));
        uigrsf(tk_, dark_);
        uiolin(tk_, int16_t(left + w - 1), 0, int16_t(left + w - 1), int16_t(kHeaderHeight - 1));
        left += w;
    }
    for (size_t r = size_t(top_); r < items_.size(); ++r) {
        const list_item &item = items_[r];
        const int top = kHeaderHeight + int(r - size_t(top_)) * kRowHeight;
        if (top > height)
            break;
        const int32_t back = item.selected ? highlight_ : white_, fore = item.selected ? white_ : black_;
        uigrsf(tk_, back);
        const ui_rect row{int16_t(kIconWidth), int16_t(top), int16_t(width - kIconWidth), int16_t(kRowHeight)};
        uiofrt(tk_, &row);
        // the row's picture: a small square in the state's shade
        uigrsf(tk_, item.row->image == 2 ? highlight_ : dark_);
        const ui_rect icon{2, int16_t(top + 3), 12, 12};
        uiofrt(tk_, &icon);
        int x = kIconWidth;
        for (size_t p = 0; p < columns_.size(); ++p) {
            const int w = columns_[p].width - (p == 0 ? kIconWidth : 0);
            const int key = column_set_->KeyAtPosition(int(p));
            const char *cell = column_set_->CellText(item.row, int(p));
            std::string text = cell ? cell : "";
            auto m = [&](const std::string &t) { return measure(t); };
            text = key == 0 || key == 3 ? AbbreviatePathToWidth(text, w - 4, m) : TruncateTextToWidth(text, w - 4, m);
            uigrsf(tk_, fore);
            uigrsb(tk_, back);
            uiotxs(tk_, text.c_str(), int32_t(text.size()), int16_t(x + 2), int16_t(top + 14));
            x += w;
        }
    }
}

void main_window::draw_status()
{
    const ui_string solid{const_cast<char *>("solid"), -1, 0};
    uigrsp(tk_, &solid);
    uigrst(tk_, 1);
    uigrsf(tk_, grey_);
    const ui_rect all{0, 0, int16_t(kWidth), int16_t(kStatusHeight)};
    uiofrt(tk_, &all);
    int right = kWidth - 4;
    for (size_t p = panes_.size(); p-- > 1;) {
        const pane &pn = panes_[p];
        const int w = std::max(pn.width, 40);
        right -= w;
        uigrsf(tk_, dark_);
        const ui_rect frame{int16_t(right), 2, int16_t(w - 2), int16_t(kStatusHeight - 4)};
        uiort(tk_, &frame);
        if (pn.enabled && !pn.text.empty()) {
            uigrsf(tk_, black_);
            uigrsb(tk_, grey_);
            uiotxs(tk_, pn.text.c_str(), int32_t(pn.text.size()), int16_t(right + 4), int16_t(15));
        }
        right -= 4;
    }
    if (!panes_.empty()) {
        uigrsf(tk_, black_);
        uigrsb(tk_, grey_);
        uiotxs(tk_, panes_[0].text.c_str(), int32_t(panes_[0].text.size()), 4, 15);
    }
}

int main_window::on_event(ui_event *event)
{
    auto *view = reinterpret_cast<ui_view *>(event->word[1]);
    const uintptr_t code = event->word[0];
    if (code == UIEV_EXPOSE && view == list_) {
        draw_list();
        return 1;
    }
    if (code == UIEV_EXPOSE && view == status_) {
        draw_status();
        return 1;
    }
    if (code == UIEV_EXPOSE && view == menu_) {
        draw_menu_strip();
        return 1;
    }
    if (code == UIEV_BUTTON_DOWN && view == menu_) {
        const int i = (int(int16_t(event->word[2])) - 4) / kMenuTitleWidth;
        if (i >= 0 && i < int(std::size(kMenus)))
            show_menu(menu_, 4 + i * kMenuTitleWidth, kMenuHeight, kMenus[i].commands);
        return 1;
    }
    if (code == UIEV_POPUP_CHOSEN) {
        chosen_ = uint32_t(event->word[2]);
        return 1;
    }
    if (code == UIEV_BUTTON_DOWN && view == list_) {
        const int x = int(int16_t(event->word[2])), y = int(int16_t(event->word[3]));
        if (event->word[4] == 1) {
            list_press(x, y, (win_key_state(17) & 0x8000) != 0, (win_key_state(16) & 0x8000) != 0, int(event->word[5]));
            // a double click on a row shows its details
            if (event->word[5] >= 2 && y >= kHeaderHeight)
                run_command(32820);
        } else if (event->word[4] == 4) {
            list_context(x, y);
        }
        return 1;
    }
    if (code == UIEV_KEY && event->word[3] == 0x70) {
        // F1: the help's contents
        ShowHelpFinder(uiwnzSystemWindow(window_));
        event->word[7] = 1;
        return 1;
    }
    if (code == UIEV_SCROLL && view == scroll_) {
        scroll_to(int(int16_t(event->word[5])));
        return 1;
    }
    if (code == UIEV_KEY && view == list_ && event->word[3] >= 0x21 && event->word[3] <= 0x28) {
        list_key(uint32_t(event->word[3]));
        event->word[7] = 1;
        return 1;
    }
    if (code == UIEV_KEY && view == list_ && event->word[3] == 13) {
        run_command(32820);
        event->word[7] = 1;
        return 1;
    }
    if (code == UIEV_BUTTON_PRESSED) {
        for (size_t i = 0; i < std::size(kButtons); ++i)
            if (view == buttons_[i]) {
                run_command(kButtons[i].command);
                return 1;
            }
        return 0;
    }
    if (code == 0x106D && view == box_) {
        // the queue box closed on another queue: open it, or show the old one again
        ui_poplist_attrs a{};
        a.mask = UIPLA_VALUEINDEX;
        uiplg(tk_, box_, &a);
        const int chosen = a.valueindex;
        if (chosen >= 0 && chosen < int(box_names_.size()) && chosen != box_selection_) {
            const std::string name = box_names_[size_t(chosen)];
            if (!doc_->OpenQueue(name)) {
                ui_poplist_attrs back{};
                back.mask = UIPLA_VALUEINDEX;
                back.valueindex = box_selection_;
                uipls(tk_, box_, &back);
            }
        }
        start_polling();
        return 1;
    }
    if (code == UIEV_WIN_CLOSED) {
        uiwnzEndModal(tk_, window_);
        return 1;
    }
    return 0;
}

void set_callbacks(ut_context *tk, ui_view *view, ui_event_callback callback, void *data)
{
    ui_view_attrs a{};
    a.mask = UIVA_CALLBACK;
    a.callback = callback;
    a.user_data = data;
    uivws(tk, view, &a);
    for (ui_view *child = uivwgz(tk, view); child; child = uivwga(tk, child))
        set_callbacks(tk, child, callback, data);
}

ui_view_attrs placed(int x, int y, int width, int height)
{
    ui_view_attrs v{};
    v.mask = UIVA_POSITION | UIVA_SIZE | UIVA_MASK2;
    v.x = int16_t(x);
    v.y = int16_t(y);
    v.width = int16_t(width);
    v.height = int16_t(height);
    v.mask2 = UIVA2_MAPPED;
    v.mapped = 1;
    return v;
}

int main_window::Run()
{
    // Nobody could use the queue's window without a display: say so rather than end with
    // nothing said.
    char why[256] = "";
    if (win_display_reachable(why, sizeof why) < 0) {
        std::fprintf(stderr, "%s: the queue window cannot be shown: %s\n", program_.c_str(), why);
        return 1;
    }
    tk_ = utcnc();
    // The queue manager is a top-level window of its own: the toolkit's root stands for the
    // desktop and shows no frame beside it.
    ui_ws_attrs ws{};
    ws.mask = 0x10;
    ws.single_document = 1;
    if (!tk_ || ssuiapst(0x400000, 0, 1) != 0 || uiapst(tk_, nullptr) != 0 || uiwsst(tk_, &ws) != 0)
        return 1;
    g_window = this;
    white_ = uiwsfc(tk_, 0xFFFF, 0xFFFF, 0xFFFF);
    black_ = uiwsfc(tk_, 0, 0, 0);
    grey_ = uiwsfc(tk_, 0xD000, 0xD000, 0xD000);
    dark_ = uiwsfc(tk_, 0x8000, 0x8000, 0x8000);
    highlight_ = uiwsfc(tk_, 0, 0, 0x8000);
    font_ = uisfgd(tk_);
    window_ = uiwnzCreateDialog(tk_, title_.c_str(), kWidth, kHeight);
    if (!window_)
        return 1;
    restore_placement();
    ui_view *content = uiwnzContentView(window_);
    {
        ui_view_attrs v = placed(8, kMenuHeight + 9, 60, 20);
        ui_label_attrs a{};
        a.mask = UILBA_ALIGNMENT | UILBA_LABEL;
        a.alignment = 1;
        label_ = QueueText(32866);
        a.label = ui_string{const_cast<char *>(label_.c_str()), -1, 0};
        toolbar_views_.push_back(uilbc(tk_, content, &v, &a));
    }
    {
        ui_view_attrs v = placed(70, kMenuHeight + 5, 200, 24);
        ui_poplist_attrs a{};
        a.mask = UIPLA_STYLE;
        a.style = 0;
        box_ = uiplc(tk_, content, &v, &a);
        toolbar_views_.push_back(box_);
    }
    for (size_t i = 0; i < std::size(kButtons); ++i) {
        ui_view_attrs v = placed(kButtonsLeft + int(i) * (kButtonWidth + 4), kMenuHeight + 4, kButtonWidth, 26);
        ui_pushb_attrs a{};
        a.mask = UIPBA_LABEL;
        a.label = ui_string{const_cast<char *>(kButtons[i].label), -1, 0};
        buttons_[i] = uipbc(tk_, content, &v, &a);
        toolbar_views_.push_back(buttons_[i]);
    }
    {
        ui_view_attrs v = placed(0, kMenuHeight + kBarHeight, kWidth - 16, kHeight - kMenuHeight - kBarHeight - kStatusHeight);
        ui_view_attrs bar = placed(kWidth - 16, kMenuHeight + kBarHeight, 16, kHeight - kMenuHeight - kBarHeight - kStatusHeight);
        ui_scrollbar_attrs b{};
        b.mask = UISBA_RANGE | UISBA_HORIZONTAL;
        b.horizontal = 0;
        scroll_ = uisbc(tk_, content, &bar, &b);
        v.mask |= UIVA_FOCUSABLE;
        v.focusable = 1;
        ui_drawn_attrs a{};
        list_ = uidnc(tk_, content, &v, &a);
        ui_view_attrs m = placed(0, 0, kWidth, kMenuHeight);
        menu_ = uidnc(tk_, content, &m, &a);
        ui_view_attrs s = placed(0, kHeight - kStatusHeight, kWidth, kStatusHeight);
        status_ = uidnc(tk_, content, &s, &a);
    }
    set_callbacks(tk_, content, event_proc, this);
    uiwnzSetCallback(window_, event_proc, this);

    status_bar_.Create(this);
    column_set_ = std::make_unique<CJobColumnSet>(this, program_.c_str());
    try {
        doc_ = std::make_unique<CKvxSrvDoc>(this, program_.c_str());
    } catch (const CKvxSrvException &e) {
        message(e.kind == 1 ? 59433 : 59432, std::string(), 1, false);
        return 1;
    }
    if (startup_.error)
        message(59413, std::string(), 1, false);
    column_set_->ApplyListMode(doc_->list_mode());
    fill_queue_box();
    int mode = initial_queue_;
    // a user named without a private password file: the password is asked for
    if (startup_.ask_password && !startup_.queue.empty() && !ask_login(tk_, &startup_.user, &startup_.password))
        startup_.user.clear();
    doc_->OpenStartupQueue(&mode, initial_name_, startup_.queue, startup_.user, startup_.password);
    std::fill(startup_.password.begin(), startup_.password.end(), '\0');
    initial_queue_ = mode;
    start_polling();
    idle_update();
    uivwmt(tk_, content);
    toolbar_shown_ = win_profile_get_int(program_.c_str(), "Main Window", "ToolBar", 1) != 0;
    status_shown_ = win_profile_get_int(program_.c_str(), "Main Window", "StatusBar", 1) != 0;
    if (!toolbar_shown_ || !status_shown_)
        show_bars();
    uifst(tk_, list_);
    int status = 0;
    try {
        status = uiwnru(tk_, window_) == 0 ? 0 : 1;
    } catch (const CKvxSrvException &e) {
        message(e.kind == 1 ? 59433 : 59432, std::string(), 1, false);
        std::_Exit(1);
    }
    stop_polling();
    poll_timer(0);
    save_placement();
    column_set_->Save();
    doc_->Close();
    // The document lets go of its jobs through the window's list, which must still be there.
    doc_.reset();
    recent_.WriteList();
    uiwnzCloseWindow(tk_, window_);
    window_ = nullptr;
    uiwssh(tk_);
    uiapsh(tk_);
    utcnd(tk_);
    tk_ = nullptr;
    g_window = nullptr;
    return status;
}

}  // namespace

int RunQueueManager(const queue_startup &startup, const std::string &program, const std::string &launcher)
{
    main_window window(startup, program, launcher);
    return window.Run();
}
