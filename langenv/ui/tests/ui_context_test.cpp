// The UI context on a headless toolkit and a session of the program model: windows and alerts
// loaded from a resource file "bm" written by the resource manager at test time, the window
// list with its hidden-window limit, titles from title formats, the questions and the error
// alert (answered by scripted button presses), and command lines run in the interpreter.
#include "deu.h"
#include "dei.h"
#include "kolvane_controls.h"
#include "model_internal.h"
#include "rem.h"
#include "rem_ui.h"
#include "temporary_folder.h"
#include "win.h"
#include "ui_host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The characters are referred to, not copied, so `t` has to outlive the use of the ui_string.
ui_string text(const char *t) { return ui_string{const_cast<char *>(t), int32_t(std::strlen(t)), 0}; }

// Gives the newest error, the one with the highest index, as its code in hex followed by its
// parameters, each after a space, or an empty string when there is none. The tests use it as
// failure text, and the quit test compares it directly.
std::string top(ca_context *c)
{
    if (caxernerrors(c) == 0)
        return {};
    ca_error_entry *e = caxerget(c, caxernerrors(c) - 1);
    char code[16];
    std::snprintf(code, sizeof code, "%x", e->code);
    std::string s = code;
    for (int32_t i = 0; i < e->nparams; ++i)
        s += std::string(" ") + e->params[i];
    return s;
}

class UiContext : public testing::Test {
protected:
    // With the stand-alone commands, so that quit is one of them, and a product text.
    static depcx_request stand_alone()
    {
        depcx_request r{};
        r.mask0 = 1u << 26;
        r.host_lookup = 1;
        return r;
    }
    static deucx_request product()
    {
        deucx_request r{};
        r.mask = 0x8000;
        r.product = const_cast<char *>("Quarro");
        return r;
    }
    TemporaryFolder folder{"elverash_ui"};
    // The two requests stand before `host` because its constructor is given their addresses and
    // reads them; members are initialized in order of declaration. The shorthands after it depend
    // on `host` in the same way.
    depcx_request session_request = stand_alone();
    const deucx_request ui_request = product();
    UiHost host{&session_request, &ui_request};
    ut_context *toolkit = host.toolkit;
    ModelSession *model = host.model;
    deu_context *ui = host.ui;
    ca_context *c = host.c;

    void SetUp() override
    {
        ASSERT_NE(ui, nullptr) << top(c);
        dedioregistericds(model->session);
        // The resource file is opened when a resource is first loaded, so it may come now.
        write_resources((folder.path() / "bm.res").string());
        setenv("ZQNDERESDIR", folder.path().c_str(), 1);
    }
    // The variable belongs to the whole process, so left set it would send a later test to this
    // test's folder.
    void TearDown() override { unsetenv("ZQNDERESDIR"); }

    // Three alerts of two or three buttons and the window "deucn", whose content holds the
    // subviews deucnv0 and deucnv2 (no deucnv1).
    void write_resources(const std::string &path)
    {
        const rem_file_request create{0x11, path.c_str(), 0, nullptr, nullptr, 1};
        rem_resource_file *f = remfcr(toolkit, &create);
        ASSERT_NE(f, nullptr);
        struct Alert {
            const char *name;
            int32_t buttons;
        } alerts[] = {{"deucx_confirmbox", 3}, {"deucx_3confirmbox", 7}, {"deucx_errorbox", 1}};
        // `buttons` is a set of bits, and the scripted answers use the same values: 3 is buttons 1
        // and 2, 7 adds button 4, and 1 is a single button.
        for (const Alert &a : alerts) {
            rem_node *root = remncr(toolkit);
            ui_alert_attrs attrs{};
            attrs.mask = 0x4 | 0x100;
            attrs.buttons = a.buttons;
            attrs.title = text(a.name);
            // The attributes go into the node tree under "a", an entry is made in the file under
            // the alert's name and type, and the tree is stored in that entry. The tree is only
            // the carrier, so it is destroyed at the end of each round.
            ASSERT_EQ(remuasa(toolkit, &attrs, root, "a"), 0);
            ASSERT_EQ(remrcr(toolkit, f, a.name, "alert"), 0);
            ASSERT_EQ(remrsc(toolkit, f, a.name, "alert", root, "a"), 0);
            remndy(toolkit, root, nullptr);
        }
        ui_window_attrs w{};
        w.mask = 0x1 | 0x20 | 0x200;
        w.kind = 2;
        w.width = 300;
        w.height = 200;
        w.title = text("Connect");
        // A real window is made just to be stored: remuwsv puts it into the tree together with the
        // fields added below, and it can be destroyed once the tree is in the file.
        ui_window *window = uiwnc(toolkit, &w);
        ASSERT_NE(window, nullptr);
        // The number in the name decides the slot a subview is loaded into, so the gap at 1 gives
        // the loading test an empty slot between two filled ones.
        for (int i : {0, 2}) {
            const std::string name = "deucnv" + std::to_string(i);
            ui_view_attrs a{};
            a.mask = 0x4 | 0x10 | 0x80000000u;
            a.mask2 = 0x40;
            a.name = text(name.c_str());
            a.x = 10;
            a.y = int16_t(10 + 30 * i);
            a.width = 150;
            a.height = 24;
            ui_field_attrs fa{};
            ASSERT_NE(uific(toolkit, uiwngc(toolkit, window), &a, &fa), nullptr);
        }
        rem_node *root = remncr(toolkit);
        ASSERT_EQ(remuwsv(toolkit, window, root, "w"), 0);
        ASSERT_EQ(remrcr(toolkit, f, "deucn", "window"), 0);
        ASSERT_EQ(remrsc(toolkit, f, "deucn", "window", root, "w"), 0);
        remndy(toolkit, root, nullptr);
        uiwnd(toolkit, window);
        ASSERT_EQ(remfco(toolkit, f), 0);
        ASSERT_EQ(remfcl(toolkit, f), 0);
    }

    // Makes a window, enters it in the context's list and gives it the handler that hides it on a
    // close request. The name need not be unique; the find test lists two windows as "x". The
    // checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    ui_window *plain_window(const char *name)
    {
        ui_window_attrs w{};
        w.mask = 0x1 | 0x20;
        w.kind = 2;
        w.width = 100;
        w.height = 80;
        ui_window *window = uiwnc(toolkit, &w);
        EXPECT_EQ(deucxwappend(ui, name, window), 0u);
        EXPECT_EQ(remuwse(toolkit, window, 0, hide_on_close, ui), 0);
        return window;
    }

    // As a module's cancel does: the close request hides the window.
    static int hide_on_close(ut_context *, ui_event *event, void *data)
    {
        // The event brings the window in word[1], and `data` is the UI context handed to remuwse.
        // Removing a window sends this request too: hiding the window here lets the removal go on,
        // whereas refuse_close, which opens it again, stops it.
        if (event->word[0] == DEU_EV_CLOSE)
            deucxwclose(static_cast<deu_context *>(data), reinterpret_cast<ui_window *>(event->word[1]));
        return 0;
    }

    std::string title(ui_window *window)
    {
        ui_window_attrs a{};
        a.mask = 0x200;
        uiwng(toolkit, window, &a);
        // The text is copied by its length, and before uiwnf is given the attributes to release.
        std::string s = a.title.text ? std::string(a.title.text, size_t(a.title.length)) : "";
        uiwnf(toolkit, &a);
        return s;
    }

    // Gives the window list in its own order, with "+" after the name of each window that is open,
    // so one comparison checks order, membership and state.
    std::vector<std::string> names()
    {
        deucx_request r{};
        r.mask = 0x8;
        deucxget(ui, &r);
        std::vector<std::string> out;
        for (int32_t i = 0; i < calpnitems(c, r.windows); ++i) {
            auto *e = reinterpret_cast<deuwd_entry *>(calpitem(c, r.windows, i));
            out.push_back(std::string(e->name) + ((e->flags & DEUWD_OPEN) ? "+" : ""));
        }
        return out;
    }
};

// The resource file the build makes holds the alerts the questions and error reports use.
TEST(UiResources, TheBuiltResourceFileHoldsTheAlerts)
{
    // Set before the host is made. The inner block ends the host's life before the variable is
    // removed again.
    setenv("ZQNDERESDIR", DEU_RESOURCE_DIR, 1);
    {
        UiHost host;
        ASSERT_NE(host.ui, nullptr);
        for (const char *name : {"deucx_confirmbox", "deucx_3confirmbox", "deucx_errorbox"})
            EXPECT_NE(deucxaload(host.ui, name), nullptr) << name << " " << top(host.c);
        // The question's first button is yes, the three-way question's second no.
        win_script_dialog_answer(1);
        int32_t answer = -1;
        EXPECT_EQ(deucxdconfirm(host.ui, 0x19050A01u, 0, nullptr, &answer), 0u) << top(host.c);
        EXPECT_EQ(answer, 1);
        win_script_dialog_answer(2);
        EXPECT_EQ(deucx3confirm(host.ui, 0x19050A01u, 0, nullptr, &answer), 0u);
        // `answer` still held 1 from the question before, so the 0 has to come from this call.
        EXPECT_EQ(answer, 0);
    }
    unsetenv("ZQNDERESDIR");
}

TEST(UiContextCreate, ASessionAndAToolkitAreNeeded)
{
    // This session has no toolkit, and the request names none either. The session is checked
    // first: the empty request lacks both and reports only the missing session.
    ModelSession model;
    deucx_request r{};
    EXPECT_EQ(deucxcreate(model.context, &r), nullptr);
    EXPECT_EQ(caxercode(model.context), DEUCX_ERR_NO_SESSION);
    // Cleared so that the next code read belongs to the second attempt.
    caxerclear(model.context);
    r.mask = 0x1;
    r.session = model.session;
    EXPECT_EQ(deucxcreate(model.context, &r), nullptr);
    EXPECT_EQ(caxercode(model.context), DEUCX_ERR_NO_TOOLKIT);
}

TEST_F(UiContext, StartsWithItsDefaultsAndCopiesTexts)
{
    deucx_request r{};
    r.mask = 0x2 | 0x2000 | 0x100000 | 0x200000 | 0x8000000 | 0x10000000 | 0x8000;
    // A value other than the expected 0, so that the check below proves the get wrote the field.
    r.zero = 7;
    ASSERT_EQ(deucxget(ui, &r), 0u);
    EXPECT_EQ(r.toolkit, toolkit) << "the toolkit came from the common-area context";
    EXPECT_EQ(r.dbobject_option, 1u);
    EXPECT_EQ(r.hidden_limit, 0xFFFFFFFFu);
    EXPECT_EQ(r.zero, 0u);
    EXPECT_EQ(r.apply_after_compile, 1u);
    EXPECT_EQ(r.apply_without_asking, 1u);
    EXPECT_STREQ(r.product, "Quarro");
    // The request's pointer was null, so the get allocated the text from the context and the
    // caller has to free it there. The label further down is written into a buffer of the caller's
    // instead.
    c->free(c, r.product);
    // A bounded set copies only the given length; a length-only get answers the length.
    deucx_request set{};
    set.mask = 0x400000 | 0x800000;
    set.navigator_label = const_cast<char *>("Reports and more");
    set.navigator_label_length = 7;
    ASSERT_EQ(deucxset(ui, &set), 0u);
    deucx_request length{};
    length.mask = 0x800000;
    ASSERT_EQ(deucxget(ui, &length), 0u);
    EXPECT_EQ(length.navigator_label_length, 7u);
    char buffer[32];
    deucx_request into{};
    into.mask = 0x400000 | 0x800000;
    into.navigator_label = buffer;
    // On this get the length goes in as the room in the buffer, 32. The seven stored characters
    // come back with a terminator, as the string comparison needs.
    into.navigator_label_length = sizeof buffer;
    ASSERT_EQ(deucxget(ui, &into), 0u);
    EXPECT_STREQ(buffer, "Reports");
}

TEST_F(UiContext, HiddenWindowLimitKeepsTheMostRecentlyClosed)
{
    // Opening puts a window at the front of the list, and closed ones gather at its end with the
    // latest last. Closing a, b and c at limit 1 therefore drops a when b closes and b when c
    // closes, which leaves c; at limit 0 each goes as soon as it closes. The open window d does
    // not count against the limit.
    struct Case {
        uint32_t limit;  // 0xFFFFFFFF: the start value
        std::vector<std::string> after;
    } cases[] = {
        {0, {"d+"}},
        {1, {"d+", "c"}},
        {0xFFFFFFFFu, {"d+", "a", "b", "c"}},
    };
    for (const Case &k : cases) {
        deucx_request r{};
        r.mask = 0x100000;
        r.hidden_limit = k.limit;
        ASSERT_EQ(deucxset(ui, &r), 0u);
        ui_window *w[4];
        const char *n[4] = {"a", "b", "c", "d"};
        for (int i = 0; i < 4; ++i) {
            w[i] = plain_window(n[i]);
            ASSERT_EQ(deucxwopen(ui, w[i]), 0u);
        }
        EXPECT_EQ(names(), (std::vector<std::string>{"d+", "c+", "b+", "a+"}));
        for (int i : {0, 1, 2})
            ASSERT_EQ(deucxwclose(ui, w[i]), 0u) << top(c);
        EXPECT_EQ(names(), k.after) << k.limit;
        // Empties the list, the open window included, so that the next limit starts with no
        // windows from this one.
        ASSERT_EQ(deucxwdestroy(ui), 0u);
        EXPECT_TRUE(names().empty());
    }
}

// A window whose close request keeps it open: its removal is abandoned and the entry keeps
// its closing mark, so that closing it later leaves it in the list.
int refuse_close(ut_context *, ui_event *event, void *data)
{
    auto *ui = static_cast<deu_context *>(data);
    if (event->word[0] == DEU_EV_CLOSE)
        deucxwopen(ui, reinterpret_cast<ui_window *>(event->word[1]));
    return 0;
}

uint32_t count_removed(ca_context *, uintptr_t, uint32_t events, uintptr_t, uintptr_t client)
{
    // `events` is a set of bits, so the one of interest is tested by itself; `client` is the
    // address of the counter given at registration.
    if (events & DEUCX_OB_REMOVING)
        ++*reinterpret_cast<int *>(client);
    return 0;
}

TEST_F(UiContext, ARemovalIsAnnouncedAndAWindowThatStaysOpenIsKept)
{
    // The context announces the removals of its last windows as the fixture ends, after this
    // body: the count lives as long as the program.
    static int removed;
    // Being static, the counter keeps its value when the test is repeated in one process.
    removed = 0;
    deucx_request r{};
    r.mask = 0x200;
    deucxget(ui, &r);
    caob_attributes ob{CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_CLIENT, DEUCX_OB_REMOVING, count_removed, 0,
                       reinterpret_cast<uintptr_t>(&removed)};
    // The list of observers is fetched from the context and appended to directly. The entry asks
    // for the removal event only.
    ASSERT_EQ(caobappend(c, r.observers, &ob), 0u);
    ui_window *stubborn = plain_window("stubborn");
    ui_window *plain = plain_window("plain");
    // Replaces the handler plain_window installed, so this window answers a close request by
    // opening itself again.
    ASSERT_EQ(remuwse(toolkit, stubborn, 0, refuse_close, ui), 0);
    // An abandoned removal also returns 0. Only looking the window up afterwards tells whether it
    // went.
    EXPECT_EQ(deucxwremove(ui, stubborn), 0u);
    EXPECT_EQ(deucxwfind(ui, "stubborn", nullptr, 0), stubborn);
    EXPECT_EQ(removed, 0);
    EXPECT_EQ(deucxwremove(ui, plain), 0u);
    EXPECT_EQ(deucxwfind(ui, "plain", nullptr, 0), nullptr);
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(deucxwremove(ui, plain), 0u) << "a window no longer listed is no error";
    // With refuse_close still in place the window would resist its removal when the fixture
    // destroys the context.
    remuwse(toolkit, stubborn, 0, hide_on_close, ui);
}

// A match routine that accepts at its second call only; the count lives with the caller, behind
// `argument`.
uint32_t second_only(ca_context *, ui_window *, uintptr_t argument)
{
    return ++*reinterpret_cast<int *>(argument) == 2;
}

TEST_F(UiContext, FindAndTraverseGoByNameKindAndMatchRoutine)
{
    ui_window *a = plain_window("x");
    ui_window *b = plain_window("y");
    ui_window *d = plain_window("x");
    int calls = 0;
    EXPECT_EQ(deucxwfind(ui, "x", nullptr, 0), a);
    // The routine is asked only about windows of the given name. "y" stands between the two "x",
    // and if it were counted, the second call would fall on it and not on `d`.
    EXPECT_EQ(deucxwfind(ui, "x", second_only, reinterpret_cast<uintptr_t>(&calls)), d);
    EXPECT_EQ(deucxwfind(ui, "z", nullptr, 0), nullptr);
    // `at` carries the position from one call to the next. As the results show, 0 takes the first
    // match, 1 the next, 3 the last and 2 the one before, and windows of other names are passed
    // over. Running off the end gives null, after which 3 can start again from the last.
    int32_t at = 0;
    EXPECT_EQ(deucxwtraverse(ui, "x", 0, &at), a);
    EXPECT_EQ(deucxwtraverse(ui, "x", 1, &at), d);
    EXPECT_EQ(deucxwtraverse(ui, "x", 1, &at), nullptr);
    EXPECT_EQ(deucxwtraverse(ui, "x", 3, &at), d);
    EXPECT_EQ(deucxwtraverse(ui, "x", 2, &at), a);
    EXPECT_EQ(deucxwtraverse(ui, "y", 3, &at), b);
    // An alert of the same name is not a window.
    ui_alert *alert = deucxaload(ui, "deucx_errorbox");
    ASSERT_NE(alert, nullptr) << top(c);
    EXPECT_EQ(deucxwfind(ui, "deucx_errorbox", nullptr, 0), nullptr);
    EXPECT_EQ(deucxafind(ui, "deucx_errorbox"), alert);
}

TEST_F(UiContext, TitlesFollowTheirFormats)
{
    ui_window *w = plain_window("t");
    // A percent sign may be followed by bracketed text, then the letter, then more bracketed text;
    // the brackets' contents go before and after the value. So "%p[ - ]%w" gives "Quarro", " - "
    // and "Log", and "<%[[]o[]]>" puts "[" before the object text and "]" after it. A bracket left
    // open before the letter is an error, but after the letter it runs to the end of the format.
    // The default format drops a missing text together with its separators.
    struct Case {
        const char *format;  // null: the default format
        const char *window_text, *object_text;
        std::string title;
        uint32_t status;
    } cases[] = {
        {nullptr, "Editor", nullptr, "Quarro - Editor", 0},
        {nullptr, "Editor", "PROC1", "Quarro - Editor (PROC1)", 0},
        {nullptr, nullptr, "PROC1", "Quarro (PROC1)", 0},
        {"%w", "", nullptr, "", 0},
        {"%m", nullptr, nullptr, "", 0},
        {"%p[ - ]%w", "Log", nullptr, "Quarro - Log", 0},
        {"<%[[]o[]]>", nullptr, "o", "<[o]>", 0},
        {"%x", nullptr, nullptr, "", DEUCX_ERR_TITLE_FORMAT},
        {"%[ - w", nullptr, nullptr, "", DEUCX_ERR_TITLE_FORMAT},
        {"%p[ - ", nullptr, nullptr, "Quarro - ", 0},
        {"%", nullptr, nullptr, "", DEUCX_ERR_TITLE_FORMAT},
    };
    for (const Case &k : cases) {
        caxerclear(c);
        // An empty title is set first, so that a title left from the case before cannot satisfy
        // the check.
        ASSERT_EQ(deucxwsettitle(ui, w, "", nullptr, nullptr), 0u);
        EXPECT_EQ(deucxwsettitle(ui, w, k.format, k.window_text, k.object_text), k.status)
            << (k.format ? k.format : "(default)") << " " << top(c);
        if (!k.status) {
            EXPECT_EQ(title(w), k.title) << (k.format ? k.format : "(default)");
        }
    }
    // An inserted value and the format's own characters are treated differently at the limit of
    // 255: 300 characters of window text are cut to 255, while a format of 300 plain characters is
    // refused.
    const std::string long_text(300, 'w');
    const std::string long_format(300, 'f');
    EXPECT_EQ(deucxwsettitle(ui, w, "%w", long_text.c_str(), nullptr), 0u) << "a value is cut to the room left";
    EXPECT_EQ(title(w), std::string(255, 'w'));
    EXPECT_EQ(deucxwsettitle(ui, w, long_format.c_str(), nullptr, nullptr), DEUCX_ERR_TITLE_LONG);
}

TEST_F(UiContext, WindowsLoadFromTheResourceFileWithTheirSubviews)
{
    ui_window *window = deucxwload(ui, "deucn");
    ASSERT_NE(window, nullptr) << top(c);
    // Allocated from the context because deuwnfree(c, d) gives it back there.
    auto *d = static_cast<deuwn_descriptor *>(c->allocate(c, sizeof(deuwn_descriptor)));
    *d = deuwn_descriptor{};
    d->ui = ui;
    d->module = 0x19282680u;
    // Each call goes on from the subviews the descriptor already has: the first loads numbers 0
    // and 1, the second 2 and 3, which makes the count 4. The window has no field for 1 or 3, so
    // those slots stay null without an error.
    ASSERT_EQ(deuwnloadsubviews(ui, uiwngc(toolkit, window), d, 2), 0u);
    ASSERT_EQ(deuwnloadsubviews(ui, uiwngc(toolkit, window), d, 2), 0u);
    ASSERT_EQ(d->subview_count, 4u);
    EXPECT_NE(d->subviews[0], nullptr);
    EXPECT_EQ(d->subviews[1], nullptr) << "a missing subview is 0";
    EXPECT_NE(d->subviews[2], nullptr);
    EXPECT_EQ(d->subviews[3], nullptr);
    // Suppressed subviews of the module are destroyed and leave 0 behind.
    EXPECT_EQ(deusuvwsuppress(ui, d->module, 2), 0u);
    EXPECT_EQ(deusuvwsuppress(ui, d->module, 34), 0u) << "indexes count modulo 32";
    // 34 modulo 32 is 2, so both calls mark the same subview, and the set is 1 << 2 = 0x4.
    EXPECT_EQ(deusufind(ui, d->module)->subviews, 0x4u);
    // Slot 2 is cleared in place. The array is not closed up, so the count stays 4 and the other
    // subviews keep their indexes.
    EXPECT_EQ(deusuwnsuppress(ui, d->module, d->subviews, d->subview_count), 0u);
    EXPECT_NE(d->subviews[0], nullptr);
    EXPECT_EQ(d->subviews[2], nullptr);
    // The descriptor is attached as the data of the window's handler, which is where deuwnget and
    // deuwngview find it from the window alone.
    ASSERT_EQ(remuwse(toolkit, window, 0, nullptr, d), 0);
    deuwn_request r{};
    r.mask = 0x20 | 0x80 | 0x8;
    ASSERT_EQ(deuwnget(toolkit, window, &r), 0u);
    EXPECT_EQ(r.module, 0x19282680u);
    EXPECT_EQ(r.subview_count, 4u);
    EXPECT_EQ(r.shown, 0u);
    EXPECT_EQ(deuwngview(toolkit, window, 0), d->subviews[0]);
    // Detached before it is freed, so the window does not keep a pointer to released memory. With
    // no descriptor attached, deuwnextract below then has none to find and answers with an error.
    remuwse(toolkit, window, 0, nullptr, nullptr);
    deuwnfree(c, d);
    deuwn_descriptor *none = nullptr;
    ca_context *cc = nullptr;
    EXPECT_EQ(deuwnextract(toolkit, &window, &none, &cc), DEUCX_ERR_NO_SESSION);
    uiwnd(toolkit, window);
    // A missing resource reports the lookup's error.
    EXPECT_EQ(deucxwload(ui, "deunone"), nullptr);
    EXPECT_NE(caxercode(c), 0u);
}

TEST_F(UiContext, QuestionsAnswerByTheChosenButtonAndSuppressedOnesAnswerYes)
{
    const uint32_t question = 0x19050A01u;  // the quit command's question and its word
    char *text = nullptr;
    uint32_t length = 0;
    ASSERT_EQ(depstfind(c, model->session, 2, question, &text, &length), 0u) << "the fixture needs a question";
    dep_free(c, text);
    struct Case {
        int three;
        int32_t pressed;
        int32_t answer;
    } cases[] = {{0, 1, 1}, {0, 2, 0}, {1, 1, 1}, {1, 2, 0}, {1, 4, 2}, {1, 0, 2}};
    // Button 1 is yes and gives 1, button 2 is no and gives 0. In the three-way question button 4
    // gives 2, and so does 0, which is none of the buttons.
    for (const Case &k : cases) {
        win_script_dialog_answer(k.pressed);
        // -1 is not an answer, so a call that left the variable unwritten would fail the check.
        int32_t answer = -1;
        const uint32_t status = k.three ? deucx3confirm(ui, question, 0, nullptr, &answer)
                                        : deucxconfirm(ui, question, 0, nullptr, &answer);
        EXPECT_EQ(status, 0u) << top(c);
        EXPECT_EQ(answer, k.answer) << k.three << " " << k.pressed;
    }
    // From here on the session treats the question as suppressed, and both forms have to answer 1,
    // yes, without a scripted button press.
    ASSERT_EQ(depsusuppress(model->session, 0, question), 0u);
    for (int three : {0, 1}) {
        int32_t answer = -1;
        EXPECT_EQ(three ? deucx3confirm(ui, question, 0, nullptr, &answer)
                        : deucxconfirm(ui, question, 0, nullptr, &answer),
                  0u);
        EXPECT_EQ(answer, 1);
    }
    int32_t scripted = 0;
    EXPECT_FALSE(win_take_dialog_answer(&scripted)) << "no box was shown";
}

// The error alert's text, caught by the host's message hook of the alert's window: the
// toolkit's alerts are read back through uialg after the run.
TEST_F(UiContext, ErrorReportsShowTheTopErrorAndUpToThreeMoreOnce)
{
    // Loaded beforehand to have its pointer: the report puts its message into this same alert,
    // where the lambda reads it back after each run.
    ui_alert *alert = deucxaload(ui, "deucx_errorbox");
    ASSERT_NE(alert, nullptr) << top(c);
    auto message = [&] {
        ui_alert_attrs a{};
        a.mask = 0x80;
        uialg(toolkit, alert, &a);
        std::string s = a.message.text ? std::string(a.message.text, size_t(a.message.length)) : "";
        uialf(toolkit, &a);
        return s;
    };
    // The error pushed last is the one to be shown first. For n = 4 the statuses 10 to 13 are
    // pushed, and 13, which is 9 + n, has to lead the message.
    for (int n : {1, 2, 4, 5}) {
        caxerclear(c);
        for (int i = 0; i < n; ++i)
            deucxepush(c, DEUCX_ERR_TOOLKIT, 10 + i);
        EXPECT_EQ(deucxperrors(ui, 1), 0u);
        EXPECT_EQ(caxernerrors(c), 0) << "the report clears the errors";
        const std::string shown = message();
        const std::string first = "The windowing toolkit failed (status " + std::to_string(9 + n) + ")";
        // Also holds for a message of one line: a missing newline gives npos, which is greater
        // than any position found, while a missing first text gives npos on the left and fails.
        EXPECT_LT(shown.find(first), shown.find("\n")) << shown;
        const size_t more = shown.find("more error");
        EXPECT_EQ(more != std::string::npos, n > 1) << shown;
        if (n >= 4) {
            EXPECT_NE(shown.find("..."), std::string::npos) << shown;
        }
    }
    // With errors going to the interpreter, no alert is shown and the session prints them.
    deucx_request r{};
    r.mask = 0x4000;
    r.errors_to_interpreter = 1;
    ASSERT_EQ(deucxset(ui, &r), 0u);
    deucxepush(c, DEUCX_ERR_TOOLKIT, 99);
    // A scripted press is laid out that nobody should use. An alert that ran would take it, so
    // finding it still there afterwards proves that none did; taking it also leaves nothing behind
    // for a later dialog.
    win_script_dialog_answer(1);
    EXPECT_EQ(deucxperrors(ui, 1), 0u);
    int32_t scripted = 0;
    EXPECT_TRUE(win_take_dialog_answer(&scripted)) << "the alert was not run";
    EXPECT_EQ(caxernerrors(c), 0);
}

TEST_F(UiContext, CommandLinesRunQuietlyInTheSessionsInterpreterAndQuitEndsTheLoop)
{
    dei_instance *in = static_cast<dei_instance *>(dep_cx(model->session)->interpreter);
    ASSERT_NE(in, nullptr);
    plain_window("gone");
    // The failing command's own error code comes back as the result of the call. The quiet setting
    // is then read from the interpreter itself, after a line that failed.
    EXPECT_EQ(deucxinterpret(ui, ".frobnicate\n"), 0x19108685u);
    deiin_request quiet{};
    quiet.mask = 0x40000;
    deiinget(c, in, &quiet);
    EXPECT_EQ(quiet.quiet, 0) << "the quiet setting is restored";
    // Clears the failed command's error, so that the comparison at the end sees only what quitting
    // reports.
    caxerclear(c);
    // The quit command asks through the session, whose questions come to the UI's alert:
    // no keeps everything, yes ends.
    win_script_dialog_answer(2);
    EXPECT_EQ(deucxquit(ui), 0u) << top(c);
    EXPECT_NE(deucxwfind(ui, "gone", nullptr, 0), nullptr);
    // Yes removes every window, then ends the event loop; outside a running loop the toolkit
    // refuses that as the wrong state, which is reported.
    win_script_dialog_answer(1);
    // The status is not checked, since the toolkit's refusal is expected here; the error it leaves
    // is compared below, as the code in hex followed by its parameter 9.
    deucxquit(ui);
    EXPECT_EQ(deucxwfind(ui, "gone", nullptr, 0), nullptr) << "quit removes every window";
    EXPECT_EQ(top(c), "19282b89 9");
}

}  // namespace
