// The console on a headless toolkit: a text edit in a window of the UI context, the session's
// interpreter writing its prompt and output into it through the UI context's message hook (as
// the interpreter window routes them), and input typed after the prompt (text changes with the
// toolkit's change event) or submitted by a menu's command line.
#include "deu.h"
#include "dei.h"
#include "kolvane_controls.h"
#include "model_internal.h"
#include "rem.h"
#include "rem_ui.h"
#include "ui_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

class CommandPane : public testing::Test {
protected:
    static uint32_t to_pane(ca_context *, deu_context *, uintptr_t data, const char *text)
    {
        auto *self = reinterpret_cast<CommandPane *>(data);
        return self->pane ? deuipmessage(self->toolkit, self->pane, text) : 0;
    }
    static deucx_request messages_to(CommandPane *self)
    {
        deucx_request r{};
        r.mask = 0x1000;
        r.message = to_pane;
        r.message_data = reinterpret_cast<uintptr_t>(self);
        return r;
    }
    const deucx_request hook = messages_to(this);
    UiHost host{nullptr, &hook};
    ut_context *toolkit = host.toolkit;
    ca_context *c = host.c;
    deu_context *ui = host.ui;
    ui_window *window = nullptr;
    ui_view *pane = nullptr;

    void SetUp() override
    {
        ASSERT_NE(ui, nullptr);
        window = host.window(400, 300);
        ASSERT_EQ(deucxwappend(ui, "deuiw", window), 0u);
        ui_view_attrs va{};
        va.mask = 0x4 | 0x10;
        va.width = 400;
        va.height = 300;
        ui_tedit_attrs te{};
        pane = deuipcreate(ui, uiwngc(toolkit, window), &va, &te, nullptr);
        ASSERT_NE(pane, nullptr) << caxercode(c);
    }
    void TearDown() override
    {
        if (deucxwfind(ui, "deuiw", nullptr, 0)) {
            ASSERT_EQ(deucxwopen(ui, window), 0u);
            ASSERT_EQ(deucxwclose(ui, window), 0u);
            ASSERT_EQ(deucxwremove(ui, window), 0u);
        }
        pane = nullptr;
    }

    std::string text()
    {
        ui_tedit_attrs a{};
        a.mask = 0x20;
        uiteg(toolkit, pane, &a);
        std::string s(a.value.text ? a.value.text : "", a.value.text ? size_t(a.value.length) : 0);
        uitef(toolkit, &a);
        return s;
    }
    // What a user's typing does: the text grows at the end and the toolkit says it changed.
    void type(const std::string &typed)
    {
        const int32_t end = int32_t(text().size());
        ui_string s{const_cast<char *>(typed.c_str()), int32_t(typed.size()), 0};
        ASSERT_EQ(uitere(toolkit, pane, end, end, &s), 0);
        ui_event changed{};
        changed.word[0] = 4202;
        changed.word[1] = reinterpret_cast<uintptr_t>(pane);
        uivrce(toolkit, pane, &changed);
    }
    std::string command()
    {
        char buffer[512];
        deuip_request r{};
        r.mask = 0x4 | 0x8;
        r.command = buffer;
        r.command_length = sizeof buffer - 1;
        EXPECT_EQ(deuipget(toolkit, pane, &r), 0u);
        return std::string(buffer, r.command_length);
    }
};

TEST_F(CommandPane, TheInputAfterTheLastPromptRunsWhenItEndsInALineFeed)
{
    ASSERT_EQ(deuipclear(toolkit, pane), 0u);
    EXPECT_EQ(text(), "Quarro> ");
    // An empty input hands "\n" over and gives a new prompt.
    type("\n");
    EXPECT_EQ(text(), "Quarro> \nQuarro> ");
    // A line break inside the input is no end of it.
    type("BEG");
    EXPECT_EQ(text(), "Quarro> \nQuarro> BEG");
    type("IN\n");
    EXPECT_EQ(text(), "Quarro> \nQuarro> BEGIN\n     +> ") << "an unfinished block continues";
    type("NULL; END;\n");
    EXPECT_EQ(text(), "Quarro> \nQuarro> BEGIN\n     +> NULL; END;\nQuarro> ");
}

TEST_F(CommandPane, OnlyThePanesOwnContinuationPromptsAreTakenOut)
{
    ASSERT_EQ(deuipclear(toolkit, pane), 0u);
    // Written as output, not typed, so that nothing runs: then read what would run.
    ASSERT_EQ(deuipwrite(toolkit, pane, "x := 'Quarro> '\nQuarro> BEGIN\n     +> s := '     +> ';\n"), 0u);
    int32_t complete = 0;
    ASSERT_EQ(deuipread(toolkit, pane, &complete), 0u);
    EXPECT_EQ(complete, 1);
    EXPECT_EQ(command(), "BEGIN\ns := '     +> ';\n");
    ASSERT_EQ(deuipwrite(toolkit, pane, "more"), 0u);
    ASSERT_EQ(deuipread(toolkit, pane, &complete), 0u);
    EXPECT_EQ(complete, 0);
}

TEST_F(CommandPane, ThePaneKeepsAtMostItsLineLimit)
{
    deuip_request limit{};
    limit.mask = 0x20;
    ASSERT_EQ(deuipget(toolkit, pane, &limit), 0u);
    EXPECT_EQ(limit.line_limit, 100u);
    std::string hundred;
    for (int i = 1; i <= 100; ++i)
        hundred += "line " + std::to_string(i) + "\n";
    ASSERT_EQ(deuipwrite(toolkit, pane, hundred.c_str()), 0u);
    EXPECT_EQ(text(), hundred) << "100 lines and the empty one after them stay";
    ASSERT_EQ(deuipwrite(toolkit, pane, "line 101\nline 102\nline 103"), 0u);
    const std::string now = text();
    EXPECT_EQ(now.substr(0, 7), "line 4\n");
    EXPECT_EQ(now.substr(now.size() - 8), "line 103");
    ui_tedit_attrs caret{};
    caret.mask = 0x4;
    uiteg(toolkit, pane, &caret);
    EXPECT_EQ(size_t(caret.cursorpos), now.size()) << "the caret ends at the end";
}

uint32_t custom_prompt(ca_context *, deu_context *, ui_view *, char *prompt)
{
    std::strcpy(prompt, "(debug 1)Quarro> ");
    return 0;
}

uint32_t failing_prompt(ca_context *, deu_context *, ui_view *, char *) { return 1; }

TEST_F(CommandPane, PromptsComeFromTheCallbackOrTheDefault)
{
    struct Case {
        deuip_prompt_fn callback;
        std::string shown, continuation;
    } cases[] = {
        {custom_prompt, "(debug 1)Quarro> ", "              +> "},
        {failing_prompt, "Quarro> ", "     +> "},
        {nullptr, "Quarro> ", "     +> "},
    };
    for (const Case &k : cases) {
        deuip_request r{};
        r.mask = 0x10;
        r.prompt_callback = k.callback;
        ASSERT_EQ(deuipset(toolkit, pane, &r), 0u);
        ASSERT_EQ(deuipclear(toolkit, pane), 0u);
        EXPECT_EQ(text(), k.shown);
        type("BEGIN\n");
        EXPECT_EQ(text(), k.shown + "BEGIN\n" + k.continuation);
        type("END;\n");
    }
}

TEST_F(CommandPane, ASubmittedLineReplacesTheTypedInputAndCanCloseTheWindow)
{
    ASSERT_EQ(deuipclear(toolkit, pane), 0u);
    type("half typed");
    deuip_request submit{};
    submit.mask = 0x4;
    submit.command = const_cast<char *>("\n");
    ASSERT_EQ(deuipset(toolkit, pane, &submit), 0u);
    EXPECT_EQ(text(), "Quarro> \nQuarro> ");
    deuip_request busy{};
    busy.mask = 0x400 | 0x800;
    ASSERT_EQ(deuipget(toolkit, pane, &busy), 0u);
    EXPECT_EQ(busy.flag, 0u);
    // Removing the window after the command instead of prompting again.
    deuip_request remove{};
    remove.mask = 0x800;
    remove.flag = 1;
    ASSERT_EQ(deuipset(toolkit, pane, &remove), 0u);
    // The line goes last in a record that sets more: the window, and the pane with it, is gone
    // once it has run.
    deuip_request both = submit;
    both.mask |= 0x80;
    both.client = 7;
    ASSERT_EQ(deuipset(toolkit, pane, &both), 0u);
    EXPECT_EQ(deucxwfind(ui, "deuiw", nullptr, 0), nullptr);
}

}  // namespace
