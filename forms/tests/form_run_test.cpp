// A form at work: trigger lookup at item, block and form level, the queue of steps with
// native trigger bodies, keys from the headless window system's synthetic input, form runs
// that call, chain and open forms, and logon and sessions on a real PostgreSQL server.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <list>
#include <sstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "db.h"
#include "iffix.h"
#include "ifkprg_scroll.h"
#include "ifkupd_records.h"
#include "ifkzqn.h"
#include "ickds.h"
#include "ifdff.h"
#include "item_events.h"
#include "ifzmac.h"
#include "iftmnu_menus.h"
#include "postgres_hba.h"
#include "irm.h"
#include "kolvane.h"
#include "kolvane_controls.h"
#include "forms/module_writer.h"
#include "forms/test_host.h"
#include "ut_context.h"
#include "wait_until.h"
#include "win.h"

namespace {

// Native trigger bodies by name: each a function of the frame, logged as it runs.
struct host {
    // The destructor still works on this context, so it has to outlive the host. The tests get
    // that by making the host a local variable while the context belongs to the fixture.
    pifgc c;
    // Trigger bodies and navigation steps write into this one log, so its order is the real
    // interleaving of the two. The suspend test depends on that: it expects "body 0", "step 71",
    // "body 1" and so on.
    std::vector<std::string> log;
    // The registered callback looks its function up here by name on each call. The functions, and
    // whatever they capture by reference, have to live as long as the engine can run them.
    std::map<std::string, std::function<int32_t(ifmc *)>> bodies;

    explicit host(pifgc context) : c(context)
    {
        // The hook notes the step and reports success without moving any cursor, so a test using a
        // bare place sees which steps the engine handed out. The lambda captures nothing because
        // the context stores a plain function pointer, and the host comes back through
        // navigation_data.
        c->navigation_step = [](pifgc, ifmi *step, void *data) {
            static_cast<host *>(data)->log.push_back("step " + std::to_string(step->ifmi_ccd));
            return 0;
        };
        c->navigation_data = this;
    }
    ~host()
    {
        // Everything that leads back to this object is undone here: the bodies hold addresses of
        // entries in names, and the navigation hook holds the host itself. Key bindings go too, so
        // a loop that makes a host per round starts each round without the last one's keys.
        // Clearing form_loaded also drops the hook that Modules sets up.
        ifzmac_free_bodies(c);
        itbt_free_bindings(c);
        c->navigation_step = nullptr;
        c->form_loaded = nullptr;
    }
    // Makes a C++ function callable as a trigger body. The ASSERT inside returns from this helper
    // alone, so a failed registration marks the test as failed but lets it run on.
    void body(const std::string &name, std::function<int32_t(ifmc *)> fn)
    {
        bodies[name] = std::move(fn);
        ASSERT_EQ(ifzmac_register_body(
                      c, name.c_str(),
                      [](pifgc, ifmc *frame, void *data) {
                          // The data pointer is an entry of names, holding the host and the body's
                          // name. Those two are enough to find the function without the callback
                          // capturing anything.
                          auto *entry = static_cast<std::pair<host *, std::string> *>(data);
                          return entry->first->bodies[entry->second](frame);
                      },
                      &names.emplace_back(this, name)),
                  0);
    }
    // Queues a step with optional text and number arguments at the frame's head.
    static void queue(pifgc c, ifmc *frame, int32_t code, const char *text = nullptr, std::vector<int32_t> numbers = {})
    {
        // The walk to the tail makes queued steps run in the order of the calls; the DO_KEY test
        // queues three and expects them in that order. The frame must already have a head entry,
        // since the loop reads its next link at once.
        ifmi *cursor = frame->hifmi_head;
        while (cursor->next) cursor = cursor->next;
        ifma *args = text ? ifma_new_text_arg(c, text, std::strlen(text)) : nullptr;
        // at points to the link that the next argument goes into: the text's own next link, or the
        // list head when there is no text. With a text and {56, 502} the list becomes text, 56,
        // 502; with neither it stays null.
        ifma **at = args ? &args->ifma_nxt : &args;
        for (int32_t n : numbers) {
            *at = ifma_new_number_arg(c, n);
            at = &(*at)->ifma_nxt;
        }
        ASSERT_EQ(iftm_push_entry(c, &cursor, code, args), 0);
    }
    // A list, not a vector, because register_body keeps the address of each entry and a list does
    // not move its elements as it grows.
    std::list<std::pair<host *, std::string>> names;
};

// A block with two items and trigger lists at each level.
struct place {
    // In this place the items form an open chain, A to B and then null, unlike the closed rings
    // that walk builds further down.
    iffi_item second{"B", 0, nullptr};
    iffi_item first{"A", 0, &second};
    // Mark 0x100 is what lets a block be chosen or walked to. The block list test leaves out a
    // block without it, and also one that has 0x2 beside it.
    ifbk block{"EMP", 0, 0x100, &first, nullptr};
    iffm form{};
    // The block is its own next block, so a test that adds blocks relinks the ring. Because
    // members point at one another, a place must not be copied or moved.
    place() { block.next = &block; form.blocks = &block; }
};

// The base of all the fixtures here. It gives each test a ready engine context and a form run that
// belongs to the fixture, and the test fills that run in through start() or by hand.
struct FormRun : ::testing::Test {
    forms_contexts f;
    pifgc c = nullptr;
    void SetUp() override
    {
        ASSERT_TRUE(f.ready());
        c = f.engine;
        // -1 means that no message has been issued yet. Tests compare last_issued with it to show
        // that a call stayed silent, and set it again before each round of a loop.
        c->last_issued = -1;
    }
    void TearDown() override
    {
        // Several tests end with current_run null or on another run. The fixture's run is put back
        // first so that the frames popped next are those of that run; the loops in Walks use the
        // same two steps in the same order.
        c->current_run = &f.run;
        ifzmac_pop_all_frames(c);
    }
    // The fixture's run at a place, with its two starting frames.
    void start(place &p)
    {
        // The run keeps bare pointers into p and starts on item A. A test that calls start() again
        // pops the frames of the earlier start first, as the key map test does.
        f.run.form = &p.form;
        f.run.block = &p.block;
        f.run.item = &p.first;
        c->ifgc_cfm = &p.form;
        ASSERT_EQ(ifzmac_init_frames(c), 0);
    }
};

TEST_F(FormRun, TriggersAreFoundAtTheNearestLevel)
{
    place p;
    const ifzmac_trigger_entry item[] = {{28, 0, "item"}};
    // Kind 11 is here with flag 0x08 and on item B without it, so the query state alone decides
    // which is found: B's own trigger in state 0, the block's in state 1. Entries are in ascending
    // order of kind, which the module loader insists on for stored lists.
    const ifzmac_trigger_entry block[] = {{11, 0x08, "block enter"}, {28, 0, "block"}, {72, 0, "pq"}, {85, 0, "prq"}};
    const ifzmac_trigger_entry form[] = {{28, 0, "form"}, {101, 0, "wnii"}, {112, 0, "closed"}};
    const ifzmac_trigger_entry item_enter[] = {{11, 0, "item enter"}};
    p.first.triggers = item, p.first.trigger_count = 1;
    p.second.triggers = item_enter, p.second.trigger_count = 1;
    p.block.triggers = block, p.block.trigger_count = 4;
    p.form.triggers = form, p.form.trigger_count = 3;
    f.run.form = &p.form;
    struct row {
        int32_t kind, query_state;
        iffi_item *item;
        const char *found;
        // These two fields tell the level of the match. An item trigger sets both, a block trigger
        // sets the block alone, and a form trigger leaves both null.
        iffi_item *trigger_item;
        ifbk *trigger_block;
    } rows[] = {
        {28, 0, &p.first, "item", &p.first, &p.block},
        {28, 0, &p.second, "block", nullptr, &p.block},
        {28, 0, nullptr, "block", nullptr, &p.block},
        {101, 0, &p.first, "wnii", nullptr, nullptr},
        {72, 0, &p.first, "pq", nullptr, &p.block},
        {72, 1, &p.first, nullptr, nullptr, nullptr},   // never in query state
        {85, 1, &p.first, "prq", nullptr, &p.block},    // always
        {11, 1, &p.second, "block enter", nullptr, &p.block},  // only with the enter-query flag
        {11, 0, &p.second, "item enter", &p.second, &p.block},
    };
    for (const row &r : rows) {
        f.run.query_state = r.query_state;
        // The run is reused for every row, so both fields are cleared first. Otherwise the place
        // found by an earlier row could pass for this row's result.
        f.run.trigger_item = nullptr;
        f.run.trigger_block = nullptr;
        const ifzmac_trigger_entry *t = ifzmac_find_trigger(c, r.kind, &p.block, r.item);
        SCOPED_TRACE(std::to_string(r.kind) + " query " + std::to_string(r.query_state));
        EXPECT_STREQ(t ? t->body : nullptr, r.found);
        if (r.found) {
            EXPECT_EQ(f.run.trigger_item, r.trigger_item);
            EXPECT_EQ(f.run.trigger_block, r.trigger_block);
        }
    }
    f.run.query_state = 0;

    // While a form has just been opened only window triggers fire.
    host h(c);
    // The bodies add 1 and 10, so the total shows which of them ran: still 0 after kind 101, then
    // 10 after kind 112.
    int32_t ran = 0;
    h.body("wnii", [&](ifmc *) { return ++ran, 0; });
    h.body("closed", [&](ifmc *) { return ran += 10, 0; });
    start(p);
    f.run.flags |= 0x02000000;
    // A trigger that is held back also reports 0, the same as one that ran well. The counter is
    // what tells the two apart.
    EXPECT_EQ(ifzmac_fire_trigger(c, IFMC_INTERACTIVE, 101, &p.block, &p.first), 0);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(ifzmac_fire_trigger(c, IFMC_INTERACTIVE, 112, &p.block, &p.first), 0);
    EXPECT_EQ(ran, 10);
    f.run.flags &= ~0x02000000u;
}

TEST_F(FormRun, TriggerNamesGiveKinds)
{
    iffm form{};
    // User trigger names sit in fixed slots of 31 characters, and the form points at the first
    // slot. Slot n has the kind -(n + 1): CHECK_TOTAL in slot 0 is -1, RECALC in slot 1 is -2, and
    // -3 is past the count of two and so is named "unknown".
    char slots[2][31] = {"CHECK_TOTAL", "RECALC"};
    form.user_triggers = slots[0];
    form.user_trigger_count = 2;
    struct row {
        const char *name;
        int32_t status, kind;
    } rows[] = {
        {"KEY-STARTUP", 0, 100},     {"WHEN-VALIDATE-TEXT-ITEM", 0, 110}, {"key-next-item", 0, 28},
        {"When-Window-Resized", 0, 115}, {"key-startup", 1, 0},  // older names compare as plain text
        {"recalc", 0, -2},           {"CHECK_TOTAL", 0, -1},             {"NOSUCH", 1, 0},
    };
    for (const row &r : rows) {
        int32_t kind = 0;
        EXPECT_EQ(iffix_trigger_kind_by_name(c, &form, r.name, &kind), r.status) << r.name;
        if (r.status == 0) {
            EXPECT_EQ(kind, r.kind) << r.name;
        }
    }
    // Kind 100 answers to two names. KEY-STARTUP leads to it in the rows above, but the way back
    // from the number gives WHEN-NEW-FORM-INSTANCE.
    EXPECT_STREQ(iffm_trigger_name(c, &form, 100), "WHEN-NEW-FORM-INSTANCE");
    EXPECT_STREQ(iffm_trigger_name(c, &form, -3), "unknown");
    // The table is indexed directly by kind, so an entry's position has to equal its kind. The
    // null name at 120 ends it; a new kind needs its row at its own index, before that end mark.
    for (int32_t k = 0; k < 120; ++k) EXPECT_EQ(ifzmac_trigger_table[k].kind, k);
    EXPECT_EQ(ifzmac_trigger_table[120].name, nullptr);
}

TEST_F(FormRun, ABodyThatSuspendsResumesAfterItsSteps)
{
    place p;
    const ifzmac_trigger_entry form[] = {{28, 0x02, "two calls"}};
    p.form.triggers = form, p.form.trigger_count = 1;
    host h(c);
    h.body("two calls", [&](ifmc *frame) {
        h.log.push_back("body " + std::to_string(frame->resume));
        // resume is kept in the frame between calls and says where to go on. It is raised before
        // the step is queued, so the call after step 71 takes case 1, the one after step 72 takes
        // the default, and the body ends with 0.
        switch (frame->resume++) {
        case 0: host::queue(c, frame, 71); return IFZMAC_SUSPENDED;  // NEXT_BLOCK
        case 1: host::queue(c, frame, 72); return IFZMAC_SUSPENDED;  // PREVIOUS_BLOCK
        default: return 0;
        }
    });
    start(p);
    // A pending kind of 3 hands the run a key function directly, so no window system or key
    // binding is needed. Function 1 then fires the form's trigger of kind 28.
    c->pending_kind = 3;
    c->pending_code = 1;  // Next_item
    EXPECT_EQ(ifzent_run_form(c, 1, 1, nullptr), 0);
    EXPECT_EQ(h.log, (std::vector<std::string>{"body 0", "step 71", "body 1", "step 72", "body 2"}));
}

TEST_F(FormRun, KeyMapsAndFunctionKeys)
{
    place p;
    const ifzmac_trigger_entry form[] = {{7, 0, "down"}};
    p.form.triggers = form, p.form.trigger_count = 1;
    host h(c);
    h.body("down", [&](ifmc *) { return h.log.push_back("KEY-DOWN"), 0; });
    start(p);
    // The enter-query loop's frame reads with the restricted map: Down is not available.
    ifdff_push_frame(c, IFMC_INTERACTIVE, nullptr, ifzmac_restricted_key_map, 0);
    c->pending_kind = 3, c->pending_code = 7;
    EXPECT_EQ(ifzent_run_form(c, 1, 1, nullptr), 0);
    // The restricted map turns function 7 into -31, the code that ifkint_key_code also gives for
    // an unknown key name. So the step goes to the navigation hook and the form's trigger of kind
    // 7 stays unused.
    EXPECT_EQ(h.log, (std::vector<std::string>{"step -31"}));
    ifzmac_pop_all_frames(c);

    // With the default map the trigger runs.
    h.log.clear();
    start(p);
    c->pending_kind = 3, c->pending_code = 7;
    EXPECT_EQ(ifzent_run_form(c, 1, 1, nullptr), 0);
    EXPECT_EQ(h.log, (std::vector<std::string>{"KEY-DOWN"}));
    ifzmac_pop_all_frames(c);

    // F0 to F9 without triggers: message 17 naming the show-keys key, 3 with none bound.
    for (int32_t code : {82, 91}) {
        for (bool bound : {false, true}) {
            // Bindings outlive a round. Without this the unbound round for code 91 would still
            // find the Ctrl-F1 left by the bound round for code 82, and would issue 17 where 3 is
            // expected.
            itbt_free_bindings(c);
            if (bound) itbt_bind_key(c, 0x70, 0, ITBT_FUNCTION, 1003, "Ctrl-F1");
            start(p);
            c->last_issued = -1;
            c->pending_kind = 3, c->pending_code = code;
            EXPECT_EQ(ifzent_run_form(c, 1, 1, nullptr), 0);
            EXPECT_EQ(c->last_issued, bound ? 17 : 3) << code;
            if (bound) {
                // The label given at binding time is what the message shows, so the operator reads
                // the key's name and not its number.
                EXPECT_NE(std::string(c->display).find("Ctrl-F1"), std::string::npos) << c->display;
            }
            ifzmac_pop_all_frames(c);
        }
    }
}

TEST_F(FormRun, KeyFunctionNames)
{
    struct row {
        const char *name;
        int32_t code;
    } rows[] = {{"Next_item", 1}, {"next_item", 1}, {"EXIT_FORM", 32}, {"Commit_form", 36}, {"no_such_key", -31}};
    // Case does not matter in the lookup. An unknown name is reported through the code, as -31,
    // and the test takes no status from the call.
    for (const row &r : rows) {
        int32_t code = 0;
        ifkint_key_code(c, r.name, &code);
        EXPECT_EQ(code, r.code) << r.name;
    }
    char *name = nullptr;
    // Names and numbers are not inverse here: ifkint_key_name takes 27 for Next_item, while
    // ifkint_key_code gives 1 for the same name. The returned text belongs to the caller and goes
    // back through ifzmsg_free.
    ASSERT_EQ(ifkint_key_name(c, 27, &name), 0);
    EXPECT_STREQ(name, "Next_item");
    ifzmsg_free(c, name);
    EXPECT_EQ(ifkint_key_name(c, 5000, &name), 1);

    // DO_KEY runs the function's key trigger, or hands the function on.
    place p;
    const ifzmac_trigger_entry form[] = {{28, 0, "do key"}, {29, 0, "next block"}};
    p.form.triggers = form, p.form.trigger_count = 2;
    host h(c);
    h.body("do key", [&](ifmc *frame) {
        // The body is called again once its queued steps are done. The counter is then no longer
        // 0, so it ends without queueing the same three steps a second time.
        if (frame->resume++) return 0;
        // The three steps take different ways. next_block has a form trigger of kind 29, so that
        // body runs; previous_item has none and becomes step 2; nonsense is no function and
        // becomes step -31.
        host::queue(c, frame, -57, "next_block");
        host::queue(c, frame, -57, "previous_item");
        host::queue(c, frame, -57, "nonsense");
        return IFZMAC_SUSPENDED;
    });
    h.body("next block", [&](ifmc *) { return h.log.push_back("KEY-NXTBLK"), 0; });
    start(p);
    c->pending_kind = 3, c->pending_code = 1;
    EXPECT_EQ(ifzent_run_form(c, 1, 1, nullptr), 0);
    EXPECT_EQ(h.log, (std::vector<std::string>{"KEY-NXTBLK", "step 2", "step -31"}));
}

TEST_F(FormRun, NewFormOfAMissingModuleLeavesTheFormRunning)
{
    place p;
    const ifzmac_trigger_entry form[] = {{100, 0, "start"}};
    p.form.triggers = form, p.form.trigger_count = 1;
    host h(c);
    h.body("start", [&](ifmc *frame) {
        if (frame->resume++) return 0;
        // The step that opens the missing module is followed by an ordinary one. Seeing "step 71"
        // in the log shows that the failed step neither ended the form nor threw away the rest of
        // the queue.
        host::queue(c, frame, -12, "no_such_module", {56, 502});
        host::queue(c, frame, 71);
        return IFZMAC_SUSPENDED;
    });
    start(p);
    EXPECT_EQ(ifzent_run_form(c, 1, 1, nullptr), 0);
    EXPECT_EQ(c->last_issued, 14);
    EXPECT_EQ(h.log, (std::vector<std::string>{"step 71"}));
    // The failed change of form must not leave its module name behind, or the run would still look
    // as if it had a form to go on to.
    EXPECT_EQ(f.run.pending_name, nullptr);
}

TEST_F(FormRun, OnInsertRunsWithoutAConnection)
{
    place p;
    const ifzmac_trigger_entry block[] = {{51, 0, "on insert"}, {82, 0, "pre insert"}};
    p.block.triggers = block, p.block.trigger_count = 2;
    ifbk_runtime runtime;
    ifrc_record record;
    // One record waits to be inserted. The list holds a bare pointer to a local variable, so
    // nothing may delete it through the list.
    runtime.inserts = {&record};
    p.block.runtime = &runtime;
    host h(c);
    h.body("pre insert", [&](ifmc *) { return h.log.push_back("PRE-INSERT"), 0; });
    h.body("on insert", [&](ifmc *frame) { return h.log.push_back("ON-INSERT kind " + std::to_string(frame->kind)), 0; });
    start(p);
    ASSERT_FALSE(ifkzqn_connected(c));
    int32_t count = 0;
    // PRE-INSERT runs before ON-INSERT, and the record is counted although no database took part:
    // the ON-INSERT trigger does the work of the default insert.
    EXPECT_EQ(ifkint_insert_records(c, &p.block, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(h.log, (std::vector<std::string>{"PRE-INSERT", "ON-INSERT kind 1"}));
    // Without the trigger the default insert needs the connection.
    p.block.trigger_count = 0;
    EXPECT_EQ(ifkint_insert_records(c, &p.block, &count), 1);
    EXPECT_EQ(c->last_issued, 342);
}

TEST_F(FormRun, PostedCommandsAndPages)
{
    // A command number decides both the kind and the code of what becomes pending. 10050 turns
    // into function 110 of kind 3, as if a key had been read, while 11003 gives a pending kind of
    // 5.
    ASSERT_EQ(ifz_post_command(c, 10050), 0);
    EXPECT_EQ(c->pending_kind, 3);
    EXPECT_EQ(c->pending_code, 110);
    ASSERT_EQ(ifz_post_command(c, 11003), 0);
    EXPECT_EQ(c->pending_kind, 5);

    place p;
    const char *canvases[] = {"PAGE_1"};
    p.form.canvas_names = canvases;
    p.form.canvas_count = 1;
    start(p);
    // Pages are numbered from 1, so page 1 is canvas_names[0]. Page 9 lies past canvas_count,
    // which gives message 148 with the number in its text.
    EXPECT_EQ(ifz_page_show(c, 1), 0);
    EXPECT_EQ(c->last_issued, -1);
    EXPECT_EQ(ifz_page_show(c, 9), 1);
    EXPECT_EQ(c->last_issued, 148);
    EXPECT_NE(std::string(c->display).find('9'), std::string::npos) << c->display;

    // A command from another form's window is not handled; one from the form's own is.
    int own = 0, other = 0;
    // The addresses of these two ints are what counts: a window belongs to the form if its pointer
    // is in window_views.
    void *views[] = {&own};
    p.form.window_views = views;
    p.form.window_view_count = 1;
    ui_event event{};
    event.word[0] = 8205;
    event.word[2] = 77;
    // Any value but 3 would do here. The refused event has to leave it as it is and return 0,
    // while the accepted one sets 3 and takes word[2], here 77, as the function.
    c->pending_kind = 2;
    EXPECT_EQ(ifrg_dispatch_view_event(&other, &event, c), 0);
    EXPECT_EQ(c->pending_kind, 2);
    EXPECT_EQ(ifrg_dispatch_view_event(&own, &event, c), 1);
    EXPECT_EQ(c->pending_kind, 3);
    EXPECT_EQ(c->pending_code, 77);
}

// The page commands on canvases the module describes: scrolling stays inside the canvas,
// moving and resizing act on the canvas's window, a visual attribute is one of the form's or
// "normal" for the canvas's own.
TEST_F(FormRun, PageCommandsOnTheModulesCanvases)
{
    place p;
    forms_toolkit t(c);
    ASSERT_NE(t.view, nullptr);
    // PAGE_1 is 80 columns by 24 rows and lies on the form's window. PAGE_2 has neither a size nor
    // a window, which gives the two special cases tested below: free scrolling and a move that
    // does nothing.
    iffm_canvas canvases[] = {{"PAGE_1", 0, 80, 24, 1, 0, 1, 1, nullptr}, {"PAGE_2", 0x4000, 0, 0, 0, 0, 1, 1, nullptr}};
    const char *names[] = {"PAGE_1", "PAGE_2"};
    const char *attributes[] = {"HILITE"};
    void *views[] = {t.view};
    p.form.canvases = canvases, p.form.canvas_names = names, p.form.canvas_count = 2;
    p.form.visual_attributes = attributes, p.form.visual_attribute_count = 1;
    p.form.window_views = views, p.form.window_view_count = 1;
    start(p);
    EXPECT_EQ(ifz_page_show(c, 2), 0);
    EXPECT_EQ(canvases[1].shown, 1);
    EXPECT_EQ(ifz_page_hide(c, 2), 0);
    EXPECT_EQ(canvases[1].shown, 0);
    struct {
        // Rows and columns count from 1 up to the canvas size, so 24,80 is the last place allowed
        // and 25, 81 and 0 are each refused with 118. The accepted 3,7 comes after the refusals,
        // so the position checked afterwards is known to be its own.
        int32_t row, column, message;
    } scrolls[] = {{24, 80, -1}, {25, 1, 118}, {1, 81, 118}, {0, 5, 118}, {3, 7, -1}};
    for (const auto &k : scrolls) {
        c->last_issued = -1;
        EXPECT_EQ(ifz_page_scroll(c, 1, k.row, k.column), k.message < 0 ? 0 : 1) << k.row << "," << k.column;
        EXPECT_EQ(c->last_issued, k.message) << k.row << "," << k.column;
    }
    EXPECT_EQ(std::pair(canvases[0].top_row, canvases[0].left_column), std::pair(3, 7));
    EXPECT_EQ(ifz_page_scroll(c, 2, 500, 500), 0) << "a canvas without a size scrolls anywhere";

    // The move takes row and then column, both counted from 1, while the view has x and y from 0:
    // row 5 and column 11 become x 10 and y 4. The resize takes width before height and passes
    // them on unchanged.
    ASSERT_EQ(ifz_page_move(c, 1, 5, 11), 0);
    ASSERT_EQ(ifz_page_resize(c, 1, 120, 60), 0);
    ui_view_attrs got{};
    got.mask = 0x4 | 0x10;
    ASSERT_EQ(uivwg(t.context, t.view, &got), 0);
    EXPECT_EQ(std::vector<int>({got.x, got.y, got.width, got.height}), std::vector<int>({10, 4, 120, 60}));
    EXPECT_EQ(ifz_page_move(c, 2, 1, 1), 0) << "no window: nothing to move";

    EXPECT_EQ(ifz_page_attribute(c, 1, "hilite"), 0);
    // The lookup ignores case but the canvas keeps the form's own spelling. The name "normal" is
    // stored as a null attribute, so code reading the field must expect null.
    EXPECT_STREQ(canvases[0].attribute, "HILITE");
    EXPECT_EQ(ifz_page_attribute(c, 1, "Normal"), 0);
    EXPECT_EQ(canvases[0].attribute, nullptr);
    c->last_issued = -1;
    EXPECT_EQ(ifz_page_attribute(c, 1, "BLINK"), 1);
    EXPECT_EQ(c->last_issued, 102);
    EXPECT_EQ(ifz_page_move(c, 9, 1, 1), 1);
    EXPECT_EQ(c->last_issued, 148);
    ifztma_run_pending_events(c, &f.run.pending_events);
    // Cleared while t still exists, so the context goes into TearDown, which runs after t is
    // destroyed, without an application.
    c->common->application = nullptr;
}

TEST_F(FormRun, PendingBlocksAndColumnBuffers)
{
    place p;
    ifbk other{"DEPT", 0, 0x100, nullptr, &p.block};
    p.block.next = &other;
    start(p);
    // Listing DEPT again does not add it a second time; the reasons are collected in
    // pending_state. 0x8000 and 0x10000 together with the bit 0x20000 that listing sets make
    // 0x38000. EMP is listed last and becomes the head, so new blocks go in at the front.
    ifxc_list_block(c, &other, 0x8000);
    ifxc_list_block(c, &other, 0x10000);
    ifxc_list_block(c, &p.block, 0);
    EXPECT_EQ(p.form.pending_blocks, &p.block);
    EXPECT_EQ(other.pending_state, 0x38000u) << "listed once, with both reasons";
    ASSERT_EQ(ifzexe_sync_form(c, &p.form), 0);
    EXPECT_EQ(p.form.pending_blocks, nullptr);
    EXPECT_EQ(p.block.refreshed, 1);
    EXPECT_EQ(other.refreshed, 1);
    EXPECT_EQ(other.pending_state, 0u);
    // Nothing pending: nothing to do, unless all blocks are asked for.
    ASSERT_EQ(ifzexe_sync_form(c, &p.form), 0);
    EXPECT_EQ(p.block.refreshed, 1);
    // Flag 0x0002 asks for all blocks even with an empty pending list. Each block was refreshed
    // once before and once more now, which makes 4 in total, and the flag is used up by that one
    // sync.
    f.run.flags |= 0x0002;
    ASSERT_EQ(ifzexe_sync_form(c, &p.form), 0);
    EXPECT_EQ(p.block.refreshed + other.refreshed, 4);
    EXPECT_EQ(f.run.flags & 0x0002, 0u);

    ifrg_column_buffer *chain = ifrg_new_column_buffers(c, 3);
    ASSERT_NE(chain, nullptr);
    ASSERT_NE(chain->next->next, nullptr);
    EXPECT_EQ(chain->next->next->next, nullptr);
    struct row {
        int32_t datatype, kind;
    } rows[] = {{1, 1}, {6, 6}, {12, 9}};
    for (const row &r : rows) {
        // Writing the datatype into attribute 2 also decides attribute 6, the kind read back here.
        // Types 1 and 6 keep their number, while 12 becomes kind 9.
        ifrg_column_buffer_set(c, chain, 2, r.datatype);
        EXPECT_EQ(ifrg_column_buffer_get(c, chain, 6), r.kind);
    }
    ifrg_column_buffer_set(c, chain, 3, 40);
    EXPECT_EQ(ifrg_column_buffer_get(c, chain, 3), 40);
    ASSERT_EQ(ifrg_column_buffer_alloc(c, chain, 41), 0);
    EXPECT_NE(ifrg_column_buffer_value(c, chain), nullptr);
    // Freeing starts from the head, which stands for the whole chain of three.
    ifrg_free_column_buffers(c, chain);

    uint32_t failure = 0;
    c->records = irmini(c->common, &failure);
    ASSERT_NE(c->records, nullptr) << failure;
    // Release has to set the pointer to null as well, so that later code sees there is no record
    // manager.
    EXPECT_EQ(ifrg_release_record_manager(c), 0);
    EXPECT_EQ(c->records, nullptr);
}

TEST_F(FormRun, QuestionsTakeTheOperatorsAnswer)
{
    place p;
    ifbk_runtime runtime;
    p.block.runtime = &runtime;
    start(p);
    struct answers {
        int32_t button;
        std::string question;
        // Style 0 doubles as "not asked": a question that reaches the operator overwrites it, with
        // 1 for the save question and 4 for the last one below.
        int32_t style;
    } a{9001, "", 0};
    // The operator hooks are global, not part of the context. They are saved here and put back
    // before the test ends, so that other tests do not call into this one's dead local variables.
    ifz_operator saved = ifz_operator_answers;
    ifz_operator_answers.ask = [](pifgc, const char *question, int32_t style, void *data) {
        auto *a = static_cast<answers *>(data);
        a->question = question, a->style = style;
        return a->button;
    };
    ifz_operator_answers.data = &a;
    EXPECT_EQ(ifz_ask_save_changes(c, &p.block, 0), 0) << "no changes: not asked";
    EXPECT_EQ(a.style, 0);
    runtime.changed = 1;
    // The button is still 9001, which would count as 1 if the operator were asked. The 0 for
    // 0x100000 therefore comes from the flag, with a changed record in the block.
    EXPECT_EQ(ifz_ask_save_changes(c, &p.block, 0x100000), 0);
    EXPECT_EQ(ifz_ask_save_changes(c, &p.block, 0x80000), 1);
    // The three buttons give three results. The -1 of 9003 has to stay apart from 0, since 0 is
    // also what a block without changes returns.
    for (auto [button, answer] : {std::pair{9001, 1}, {9002, 0}, {9003, -1}}) {
        a.button = button;
        EXPECT_EQ(ifz_ask_save_changes(c, &p.block, 0), answer);
        EXPECT_EQ(a.style, 1);
    }
    ifz_operator_answers.enter_text = [](pifgc, const char *prompt, std::string *text, void *) {
        *text = std::string(prompt) + "\nsecond line";
        return int32_t(0);
    };
    char *text = nullptr;
    // The line break in the answer becomes a space and the length is returned: "first" has 5
    // characters, the space 1 and "second line" 11, together 17. The text is the caller's to free
    // with ifzmsg_free.
    EXPECT_EQ(ifz_enter_text(c, &text, "first"), 17u);
    EXPECT_STREQ(text, "first second line");
    ifzmsg_free(c, text);
    a.button = 9001;
    EXPECT_EQ(ifz_confirm_number(c, 4), 1);
    // A style of -1 asks for the default, which reaches the operator as 4.
    EXPECT_EQ(ifz_ask(c, "?", -1), 1);
    EXPECT_EQ(a.style, 4);

    // The block list holds the blocks that may be entered, in the ring's order.
    ifbk hidden{"HIDDEN", 0, 0x100 | 0x2, nullptr, nullptr}, control{"CONTROL", 0, 0, nullptr, nullptr},
        dept{"DEPT", 0, 0x100, nullptr, nullptr};
    p.block.next = &hidden;
    hidden.next = &control;
    control.next = &dept;
    dept.next = &p.block;
    struct listed {
        std::vector<std::string> rows;
        int32_t pick;
    } l{{}, 2};
    // The data pointer changes together with the hook that reads it, since choose casts it to
    // listed and ask casts it to answers. No question may be asked while it is set like this.
    ifz_operator_answers.data = &l;
    ifz_operator_answers.choose = [](pifgc, const char *title, const std::vector<std::string> &rows, void *data) {
        auto *l = static_cast<listed *>(data);
        EXPECT_STREQ(title, "Blocklist");
        l->rows = rows;
        return l->pick;
    };
    // The pick counts the rows shown, from 1, and not the blocks of the ring: pick 2 is DEPT,
    // although HIDDEN is the ring's second block. Pick 0 is a cancel and gives null.
    EXPECT_EQ(ifz_choose_block(c), &dept);
    EXPECT_EQ(l.rows, (std::vector<std::string>{"EMP", "DEPT"}));
    l.pick = 0;
    EXPECT_EQ(ifz_choose_block(c), nullptr) << "cancelled";
    ifz_operator_answers = saved;
    EXPECT_EQ(ifz_choose_block(c), nullptr) << "no list of values";
    // The added blocks are local and are destroyed before p, so EMP is made its own next block
    // again.
    p.block.next = &p.block;
}

TEST_F(FormRun, TheHintLineNamesTheKeysOfTheMode)
{
    place p;
    p.first.hint = "The employee's name";
    start(p);
    // The hints take their key names from these bindings: 77 runs the query, 75 is Enter, 1000
    // accepts and 1002 cancels. Function 1, Next_item, is left unbound on purpose so that the row
    // for kind 3 has to fall back.
    ASSERT_EQ(itbt_bind_key(c, 0x7A, 0, ITBT_FUNCTION, 77, "Ctrl+F11"), 0);
    ASSERT_EQ(itbt_bind_key(c, 0x79, 0, ITBT_FUNCTION, 1000, "F10"), 0);
    ASSERT_EQ(itbt_bind_key(c, 0x1B, 0, ITBT_FUNCTION, 1002, "Esc"), 0);
    ASSERT_EQ(itbt_bind_key(c, 0x76, 0, ITBT_FUNCTION, 75, "F7"), 0);
    const int32_t platform = c->common->platform_kind;
    struct row {
        int32_t kind, level, platform;
        uint32_t item_flags;
        const char *hint;
    } rows[] = {
        {2, 0, 6, 0, "Enter a query. Press Ctrl+F11 to run it, Esc to cancel."},
        // Next_item has no key here: the hint falls back to Enter's.
        {3, 0, 6, 0, "Enter a query. Press F7 to go on, Esc to cancel."},
        {4, 0, 6, 0, "Press F10 to accept, Esc to cancel."},
        {9, 0, 6, 0, ""},
        {0, 0, 6, 0, ""},
        {0, 0, 6, IFFI_AUTO_HINT, "The employee's name"},
        {1, 0, 6, 0, "The employee's name"},
        // A talkative message level leaves the query hint to the item.
        {2, 10, 6, IFFI_AUTO_HINT, "The employee's name"},
        {11, 0, 1, 0, ""},
    };
    for (const row &r : rows) {
        // Each row sets the message level, the platform kind and the item's flags anew, since all
        // three decide the text. The platform kind lies in the shared part of the context and is
        // put back after the loop.
        f.run.message_level = uint8_t(r.level);
        c->common->platform_kind = r.platform;
        p.first.iffi_flg = r.item_flags;
        ifmc_show_hint(c, r.kind);
        // The rows share one hint line, so an empty result has to clear what stood there: kind 9
        // follows a row that left the F10 text.
        EXPECT_STREQ(c->common->console.hint, r.hint) << "kind " << r.kind;
    }
    c->common->platform_kind = platform;
    f.run.message_level = 0;
    // A question shows its keys while it waits and gives the line back afterwards.
    ifz_operator saved = ifz_operator_answers;
    std::string during;
    ifz_operator_answers.data = &during;
    // The hint is copied inside the callback because that is the only moment it can be seen. When
    // ifz_ask returns, the line has already been given back and is empty.
    ifz_operator_answers.ask = [](pifgc c, const char *, int32_t, void *data) {
        *static_cast<std::string *>(data) = c->common->console.hint;
        return int32_t(9001);
    };
    EXPECT_EQ(ifz_ask(c, "?", 1), 1);
    ifz_operator_answers = saved;
    EXPECT_NE(during.find("between the answers"), std::string::npos) << during;
    EXPECT_STREQ(c->common->console.hint, "");
    itbt_free_bindings(c);
}

using toolkit = forms_toolkit;

TEST_F(FormRun, InsertModeAndBusyStateAreTheWindowSystems)
{
    toolkit t(c);
    ASSERT_NE(t.view, nullptr);
    // -1 is no mode, so the 0 or 1 checked in the loop must have been written by the call.
    int32_t mode = -1;
    for (int32_t expected : {0, 1, 0}) {
        ASSERT_EQ(itcn_insert_mode(c->common, &mode), 0);
        EXPECT_EQ(mode, expected);
        ui_ws_attrs attrs{};
        // The mask picks the attribute to read. Asking the toolkit directly shows that the
        // engine's answer and the window system's state are one and the same, not two copies that
        // could drift apart.
        attrs.mask = 0x80;
        ASSERT_EQ(uiwsg(t.context, &attrs), 0);
        EXPECT_EQ(attrs.flag80, expected);
        ifz_toggle_insert_mode(c);
    }
    // The loop reads 0, 1, 0 and toggles after each reading, which leaves insert mode on. This
    // fourth toggle turns it off again.
    ifz_toggle_insert_mode(c);
    ifz_sync_window_system(c);

    // The busy indication is the window system's, unless the form run keeps its own.
    const auto busy = [&] { return (uiwsga(t.context) & 0x20u) != 0; };
    c->current_run = &f.run;
    ASSERT_FALSE(busy());
    ifmc_show_working(c, "Working...");
    EXPECT_STREQ(c->common->console.message, "Working...");
    EXPECT_TRUE(busy());
    EXPECT_EQ(ifmc_clear_busy(c), 0);
    EXPECT_FALSE(busy());
    // With flag 0x100 the run keeps its own busy state. Showing the message then leaves the window
    // system's bit alone, and ifmc_clear_busy returns 1 instead of 0.
    f.run.flags |= 0x100;
    ifmc_show_working(c, nullptr);
    EXPECT_FALSE(busy());
    EXPECT_EQ(ifmc_clear_busy(c), 1);
    f.run.flags &= ~0x100u;
}

TEST_F(FormRun, KeysFromTheWindowSystem)
{
    place p;
    const ifzmac_trigger_entry form[] = {{28, 0, "next item"}, {115, 0, "resized"}};
    p.form.triggers = form, p.form.trigger_count = 2;
    host h(c);
    toolkit t(c);
    ASSERT_NE(t.view, nullptr);
    h.body("next item", [&](ifmc *) {
        h.log.push_back("KEY-NEXT-ITEM");
        // The window changes size while the trigger runs.
        ui_view_attrs size{};
        size.mask = 0x10;
        size.width = 300;
        size.height = 150;
        // The size change is made in the middle of a trigger, so its event arrives while the
        // engine is busy. The log shows the resize trigger running before the step of the next
        // key.
        uivws(t.context, t.view, &size);
        return 0;
    });
    h.body("resized", [&](ifmc *) { return h.log.push_back("WHEN-WINDOW-RESIZED"), 0; });
    itbt_bind_key(c, 0x79, 0, ITBT_FUNCTION, 1002, "F10");   // Exit
    // The binding's code 1000 is not the function number. It arrives at the navigation hook as
    // step 36, which is what ifkint_key_code gives for Commit_form.
    itbt_bind_key(c, 0x78, 0, ITBT_FUNCTION, 1000, "F9");    // Commit_form
    itbt_bind_key(c, 9, 0, ITBT_FUNCTION, 1, "Tab");         // Next_item
    // P is passed on instead of being bound to a function, so it must leave no line in the log
    // between F9 and Exit.
    itbt_bind_key(c, 'P', 0, ITBT_PASS_ON, 0, "P");
    start(p);
    // All keys are put in before the run starts, and the run then reads them in this order. That
    // makes the test independent of timing.
    toolkit::key(9);
    toolkit::key(0x78);
    toolkit::key('P');
    toolkit::key(0x79);
    toolkit::key(0x78);  // after Exit: never read
    EXPECT_EQ(ifzent_run_form(c, 1, 1, nullptr), 0);
    // The first resize is the view's first layout; the second the trigger's, before F9 is read.
    EXPECT_EQ(h.log,
              (std::vector<std::string>{"WHEN-WINDOW-RESIZED", "KEY-NEXT-ITEM", "WHEN-WINDOW-RESIZED", "step 36"}));
    c->common->application = nullptr;
}

// A block whose definition asks for a scroll bar gets one on its window when the form's blocks
// are made, and loses it with them. A scroll where the mouse may not take the cursor rings the
// bell and the bar jumps back.
TEST_F(FormRun, BlockScrollBarsAndRefusedScrolls)
{
    place p;
    ifbk other{"DEPT", 0, 0x100, nullptr, nullptr};
    p.block.next = &other, other.next = &p.block;
    toolkit t(c);
    ASSERT_NE(t.view, nullptr);
    ifbk_scroll_bar_definition definition{1, 180, 0, 16, 100, 0, 0};
    void *windows[] = {t.view};
    p.form.window_views = windows, p.form.window_view_count = 1;
    p.block.scroll_bar_definition = &definition;
    // Six visible lines set the bar's numbers: it goes from 1 to 6 with 6 visible, and a page
    // moves by (24 - 4) / 5 + 1 = 5.
    p.block.window.count = 6;
    c->ifgc_cfm = &p.form;
    ASSERT_EQ(ifkupd_create_block_records(c, p.form.blocks, 1), 0);
    ifkprg_scroll_bar *bar = p.block.scroll_bar;
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(other.scroll_bar, nullptr) << "no definition, no bar";
    // Creating the bar also marks its definition with 0x400000, so the definition is written to
    // and cannot be constant.
    EXPECT_TRUE(definition.flags & 0x400000);
    EXPECT_EQ(std::vector<int32_t>({bar->minimum, bar->maximum, bar->visible, bar->position}),
              std::vector<int32_t>({1, 6, 6, 0}));
    auto *view = static_cast<ui_view *>(bar->view);
    ASSERT_NE(view, nullptr);
    ui_scrollbar_attrs got{};
    got.mask = UISBA_PAGEINCREMENT;
    ASSERT_EQ(uisbg(t.context, view, &got), 0);
    EXPECT_EQ(got.pageincrement, 5) << "a page of six lines moves by (6 * 4 - 4) / 5 + 1";

    // Clicks the bar's lower arrow and returns where the thumb ends up. The bar is 100 high, so y
    // 95 is inside that arrow. The press and the release are only queued, and the loop has to run
    // before the thumb value is read.
    const auto click_down_arrow = [&] {
        auto *bar_window = static_cast<win_window *>(ui0mgvh(t.context, view));
        win_mouse_input(bar_window, WIN_LBUTTONDOWN, 5, 95);
        win_mouse_input(bar_window, WIN_LBUTTONUP, 5, 95);
        int quit = 0;
        uiwsrnb(t.context, &quit);
        got.mask = UISBA_THUMBVALUE;
        uisbg(t.context, view, &got);
        return got.thumbvalue;
    };
    // Limits 1 and 2 refuse even in the cursor's own block, 3 refuses when the cursor is in
    // another block, and 0 lets the click go anywhere. Query state refuses even with limit 0.
    struct {
        int32_t limit;
        ifbk *current;
        int32_t query;
        bool refused;
    } cases[] = {
        {1, &p.block, 0, true}, {2, &p.block, 0, true}, {3, &other, 0, true},
        {0, &p.block, 1, true}, {3, &p.block, 0, false}, {0, &other, 0, false},
    };
    // An accepted scroll queues its command and, unless a modal question is up, asks the loop to
    // hand back to the engine; with the modal mark this harness's one loop runs every click.
    c->common->icgc_flg |= 0x20;
    for (const auto &k : cases) {
        f.run.mouse_limit = k.limit, f.run.block = k.current, f.run.query_state = k.query;
        c->scroll_block = nullptr;
        // The bell counter runs on through all cases, so the difference is compared: one ring for
        // a refusal, none for an accepted scroll.
        const int32_t bells = c->common->console.bells;
        const int16_t at = click_down_arrow();
        EXPECT_EQ(c->common->console.bells - bells, k.refused ? 1 : 0) << k.limit;
        EXPECT_EQ(at == 0, k.refused) << "the bar jumps back when refused, limit " << k.limit;
        EXPECT_EQ(c->scroll_block, k.refused ? nullptr : &p.block);
        ui_scrollbar_attrs back{};
        // An accepted scroll leaves the thumb moved. It is set back to 0 here, or the next case
        // could not tell a jump back from a scroll that was accepted.
        back.mask = UISBA_THUMBVALUE;
        uisbs(t.context, view, &back);
    }
    c->common->icgc_flg &= ~0x20u;
    ifztma_run_pending_events(c, &f.run.pending_events);  // the window's own layout events
    // The bar's view lies on t's window, so the records and the bar are released while t still
    // exists.
    ifkupd_release_block_records(c, p.form.blocks);
    EXPECT_EQ(p.block.scroll_bar, nullptr);
    c->common->application = nullptr;
}

// Two blocks to walk: EMP with items A and B, DEPT with item C, each keeping its records; every
// trigger of the walk is one native body that logs its kind name and the place it ran at.
struct walk {
    // The items are closed into rings in the constructor: A and B lead to each other, C to itself,
    // and EMP and DEPT to each other. So "next" has a target from every item and block.
    iffi_item b{"B", 0, nullptr};
    iffi_item a{"A", 0, &b};
    iffi_item c{"C", 0, nullptr};
    ifbk_runtime emp_rt, dept_rt;
    ifbk dept{"DEPT", 0, 0x100, &c, nullptr};
    ifbk emp{"EMP", 0, 0x100, &a, &dept};
    iffm form{};
    // Each entry holds a bare pointer to a name in kNames. That map is static, so the pointers
    // stay good as long as any form uses them.
    std::vector<ifzmac_trigger_entry> triggers;
    // A map walks its keys in ascending order, so the trigger list built from it comes out sorted
    // by kind without a separate step.
    static inline const std::map<int32_t, std::string> kNames = {
        {62, "POST-BLOCK"}, {67, "POST-FORM"}, {73, "POST-RECORD"}, {75, "POST-TEXT-ITEM"}, {77, "PRE-BLOCK"},
        {81, "PRE-FORM"}, {86, "PRE-RECORD"}, {88, "PRE-TEXT-ITEM"}, {99, "WHEN-NEW-BLOCK-INSTANCE"},
        {101, "WHEN-NEW-ITEM-INSTANCE"}, {102, "WHEN-CREATE-RECORD"}, {103, "WHEN-NEW-RECORD-INSTANCE"},
        {105, "WHEN-REMOVE-RECORD"}};
    walk()
    {
        b.next = &a, c.next = &c, dept.next = &emp;
        emp.runtime = &emp_rt, dept.runtime = &dept_rt;
        form.blocks = &emp;
        for (const auto &[kind, name] : kNames) triggers.push_back({kind, 0, name.c_str()});
        form.triggers = triggers.data(), form.trigger_count = int32_t(triggers.size());
    }
    ~walk()
    {
        // The engine creates records during a walk, and the walk owns those still in the lists at
        // the end. A test that lists local records has to empty the list first, as the record
        // status test does.
        for (ifbk_runtime *rt : {&emp_rt, &dept_rt})
            for (ifrc_record *r : rt->records) delete r;
    }
    // Registers every body: each logs "KIND BLOCK.ITEM" and fails with what fail gives it.
    void bodies(host &h, pifgc c, std::function<int32_t(const std::string &)> fail = nullptr)
    {
        for (const auto &[kind, name] : kNames) {
            // A structured binding cannot be captured by a lambda in C++17, and the body needs its
            // own copy of the name anyway.
            const std::string n = name;
            h.body(n, [&h, c, n, fail](ifmc *frame) {
                ifxc *run = c->current_run;
                // The place is read at the moment the body runs. Before any block is entered there
                // is none, giving "PRE-FORM"; between items there is the block alone, as in
                // "PRE-BLOCK EMP"; inside an item it is "EMP.A".
                std::string at = run->block ? run->block->name : "";
                if (run->item) at += std::string(".") + run->item->name;
                h.log.push_back(n + (at.empty() ? "" : " " + at));
                // A failing body fails its trigger as FORM_TRIGGER_FAILURE would.
                if (fail) frame->status = fail(h.log.back());
                return 0;
            });
        }
    }
};

// Windows virtual key codes: F1 is 0x70 and the others follow in order, so F9 and F10 are the 0x78
// and 0x79 used as plain numbers.
constexpr uint32_t kF2 = 0x71, kF3 = 0x72, kF4 = 0x73, kF5 = 0x74;

struct Walks : FormRun {
    // Queues the keys, runs the form to its end and checks the run's status. scope is the
    // validation unit, from 1 for the item up to 4 for the form. The callers end their key lists
    // with F10, bound to Exit, and read the host's log afterwards.
    void run_keys(walk &w, host &h, const std::vector<uint32_t> &keys, int32_t scope = 1, int32_t expected = 0)
    {
        toolkit t(c);
        ASSERT_NE(t.view, nullptr);
        itbt_bind_key(c, 9, 0, ITBT_FUNCTION, 1, "Tab");          // Next_item
        itbt_bind_key(c, kF3, 0, ITBT_FUNCTION, 2, "F3");         // Previous_item
        itbt_bind_key(c, kF2, 0, ITBT_FUNCTION, 71, "F2");        // Next_block
        itbt_bind_key(c, kF4, 0, ITBT_FUNCTION, 67, "F4");        // Next_record
        itbt_bind_key(c, kF5, 0, ITBT_FUNCTION, 68, "F5");        // Previous_record
        itbt_bind_key(c, 0x79, 0, ITBT_FUNCTION, 1002, "F10");    // Exit
        f.run.form = &w.form;
        f.run.validation_unit = scope;
        c->ifgc_cfm = &w.form;
        ASSERT_EQ(ifzmac_init_frames(c), 0);
        (void)h;
        for (uint32_t k : keys) toolkit::key(k);
        EXPECT_EQ(ifzent_run_form(c, 1, 1, nullptr), expected);
        c->common->application = nullptr;
    }
};

TEST_F(Walks, KeysWalkTheFormWithEachLevelsTriggersInOrder)
{
    walk w;
    host h(c);
    w.bodies(h, c);
    // Two Tabs go from A to B and back to A, F2 goes to DEPT and F10 leaves. Entering works from
    // the outside in, block, record, item, with the WHEN-NEW triggers after all of them; leaving
    // works from the inside out, item, record, block, form.
    run_keys(w, h, {9, 9, kF2, 0x79});
    EXPECT_EQ(h.log, (std::vector<std::string>{
                         "PRE-FORM", "WHEN-CREATE-RECORD EMP", "PRE-BLOCK EMP", "PRE-RECORD EMP",
                         "PRE-TEXT-ITEM EMP.A", "WHEN-NEW-BLOCK-INSTANCE EMP.A", "WHEN-NEW-RECORD-INSTANCE EMP.A",
                         "WHEN-NEW-ITEM-INSTANCE EMP.A",
                         // Within the record only the item is new.
                         "POST-TEXT-ITEM EMP.A", "PRE-TEXT-ITEM EMP.B", "WHEN-NEW-ITEM-INSTANCE EMP.B",
                         // The last item's next is the first one of the same record.
                         "POST-TEXT-ITEM EMP.B", "PRE-TEXT-ITEM EMP.A", "WHEN-NEW-ITEM-INSTANCE EMP.A",
                         "POST-TEXT-ITEM EMP.A", "POST-RECORD EMP", "POST-BLOCK EMP",
                         "WHEN-CREATE-RECORD DEPT", "PRE-BLOCK DEPT", "PRE-RECORD DEPT", "PRE-TEXT-ITEM DEPT.C",
                         "WHEN-NEW-BLOCK-INSTANCE DEPT.C", "WHEN-NEW-RECORD-INSTANCE DEPT.C",
                         "WHEN-NEW-ITEM-INSTANCE DEPT.C",
                         "POST-TEXT-ITEM DEPT.C", "POST-RECORD DEPT", "POST-BLOCK DEPT", "POST-FORM"}));
}

TEST_F(Walks, TheValidationUnitDecidesWhichLevelsFireTheirTriggers)
{
    struct scope_case {
        int32_t unit;
        // The 4 counts A, B and A in EMP and C in DEPT; each 2 counts one record or block of EMP
        // and one of DEPT. Every higher unit silences the next level from the bottom, until unit 4
        // leaves the form's own triggers and the WHEN-NEW ones.
        int32_t pre_text_item, pre_record, pre_block;
    };
    // The keys enter three items (A, B, A) in one record of each block.
    for (const scope_case &k : {scope_case{1, 4, 2, 2}, scope_case{2, 0, 2, 2}, scope_case{3, 0, 0, 2},
                                scope_case{4, 0, 0, 0}}) {
        SCOPED_TRACE(k.unit);
        walk w;
        host h(c);
        w.bodies(h, c);
        run_keys(w, h, {9, 9, kF2, 0x79}, k.unit);
        const auto count = [&](const std::string &prefix) {
            // The blank after the prefix makes the whole kind name match, so a name that merely
            // begins with another one is not counted.
            return std::count_if(h.log.begin(), h.log.end(),
                                 [&](const std::string &line) { return line.rfind(prefix + " ", 0) == 0; });
        };
        EXPECT_EQ(count("PRE-TEXT-ITEM"), k.pre_text_item);
        EXPECT_EQ(count("POST-TEXT-ITEM"), k.pre_text_item);
        EXPECT_EQ(count("PRE-RECORD"), k.pre_record);
        EXPECT_EQ(count("POST-RECORD"), k.pre_record);
        EXPECT_EQ(count("PRE-BLOCK"), k.pre_block);
        EXPECT_EQ(count("POST-BLOCK"), k.pre_block);
        EXPECT_EQ(count("WHEN-NEW-BLOCK-INSTANCE"), 2);
        EXPECT_EQ(h.log.front(), "PRE-FORM");
        EXPECT_EQ(h.log.back(), "POST-FORM");
        // The run and its frames point into w, which dies at the end of this round. They are
        // popped while w still exists, and the run is wiped so that the next round begins outside
        // any block.
        c->current_run = &f.run;
        ifzmac_pop_all_frames(c);
        f.run = ifxc{};
    }
}

TEST_F(Walks, APreFormFailureEndsTheRunWithoutPostForm)
{
    walk w;
    host h(c);
    w.bodies(h, c, [](const std::string &at) { return at == "PRE-FORM" ? 1 : 0; });
    // The keys are queued but must have no effect: the run ends with status 1 before a cursor
    // exists that could move.
    run_keys(w, h, {9, 0x79}, 1, 1);
    EXPECT_EQ(h.log, (std::vector<std::string>{"PRE-FORM"}));
}

// A PRE-FORM that fails ends the first form's run at once: no block is entered and POST-FORM
// does not fire.
TEST_F(Walks, AFailingPreFormEndsTheRunWithoutPostForm)
{
    walk w;
    host h(c);
    w.bodies(h, c, [&](const std::string &at) { return at == "PRE-FORM" ? 1 : 0; });
    toolkit t(c);
    ASSERT_NE(t.view, nullptr);
    f.run.form = &w.form;
    f.run.validation_unit = 1;
    c->ifgc_cfm = &w.form;
    ASSERT_EQ(ifzmac_init_frames(c), 0);
    // No key has been queued here, not even Exit, so the run has to come to its end through the
    // failure itself.
    EXPECT_NE(ifzent_run_form(c, 1, 1, nullptr), 0);
    c->common->application = nullptr;
    EXPECT_EQ(h.log, (std::vector<std::string>{"PRE-FORM"}));
}

TEST_F(Walks, AFailingPostRecordKeepsTheCursorAtTheRecordsStartingItem)
{
    walk w;
    host h(c);
    int32_t refusals = 1;
    // The counter drops only on a line that matches, because the comparison stands before it. The
    // first POST-RECORD EMP sees 1 and fails; the next sees 0 and passes.
    w.bodies(h, c, [&](const std::string &at) { return at == "POST-RECORD EMP" && refusals-- > 0 ? 1 : 0; });
    run_keys(w, h, {9, kF2, kF2, 0x79});
    // The first Next_block stays in EMP, back at B where the cursor last entered an item; the
    // second leaves, and the record's POST-RECORD that succeeded is not fired again.
    const std::vector<std::string> expected_head{
        "PRE-FORM", "WHEN-CREATE-RECORD EMP", "PRE-BLOCK EMP", "PRE-RECORD EMP", "PRE-TEXT-ITEM EMP.A",
        "WHEN-NEW-BLOCK-INSTANCE EMP.A", "WHEN-NEW-RECORD-INSTANCE EMP.A", "WHEN-NEW-ITEM-INSTANCE EMP.A",
        "POST-TEXT-ITEM EMP.A", "PRE-TEXT-ITEM EMP.B", "WHEN-NEW-ITEM-INSTANCE EMP.B", "POST-TEXT-ITEM EMP.B",
        "POST-RECORD EMP", "PRE-TEXT-ITEM EMP.B", "WHEN-NEW-ITEM-INSTANCE EMP.B", "POST-TEXT-ITEM EMP.B",
        "POST-RECORD EMP", "POST-BLOCK EMP", "WHEN-CREATE-RECORD DEPT"};
    // Checked first because the next line takes that many entries from the log by iterator and
    // would run past the end of a shorter one.
    ASSERT_GE(h.log.size(), expected_head.size());
    EXPECT_EQ(std::vector<std::string>(h.log.begin(), h.log.begin() + long(expected_head.size())), expected_head);
    EXPECT_EQ(h.log.back(), "POST-FORM");
}

TEST_F(Walks, NextRecordCreatesARecordAndPreviousRecordRemovesAnUntouchedOne)
{
    walk w;
    host h(c);
    // The operator types into the first record.
    w.bodies(h, c, [&](const std::string &at) {
        // Marks only the block's first record as changed. While there is a second record the size
        // is 2, so that one stays untouched, which is what makes the second Next_record refuse and
        // the first Previous_record remove it.
        if (at == "WHEN-NEW-RECORD-INSTANCE EMP.A" && w.emp_rt.records.size() == 1) w.emp_rt.current->flags |= IFRC_CHANGED;
        return 0;
    });
    // Validation unit 2 keeps the item triggers quiet, so what is left in the log is about
    // records.
    run_keys(w, h, {kF4, kF4, kF5, kF5, 0x79}, 2);
    // The second Next_record is refused from the untouched new record (message 31); the first
    // Previous_record removes it, the second has no record before the first.
    const auto count = [&](const std::string &line) { return std::count(h.log.begin(), h.log.end(), line); };
    // The block's first record is made outside all items, the one Next_record makes from item A.
    EXPECT_EQ(count("WHEN-CREATE-RECORD EMP"), 1);
    EXPECT_EQ(count("WHEN-CREATE-RECORD EMP.A"), 1);
    EXPECT_EQ(count("WHEN-REMOVE-RECORD EMP"), 1);
    // The three entries are the first record, the new one, and the first again after the new one
    // is removed. The refused keys at either end add none.
    EXPECT_EQ(count("WHEN-NEW-RECORD-INSTANCE EMP.A"), 3);
    EXPECT_EQ(count("PRE-RECORD EMP"), 3);
    EXPECT_EQ(w.emp_rt.records.size(), 1u);
}

TEST_F(Walks, ARecoveryPlaceInAnotherRecordAbortsTheForm)
{
    walk w;
    host h(c);
    // The first record is typed into; the second refuses its item and then its leaving, so the
    // way back to item A of the first record would pass through a refused POST-RECORD.
    w.bodies(h, c, [&](const std::string &at) {
        const auto &records = w.emp_rt.records;
        if (at == "WHEN-NEW-RECORD-INSTANCE EMP.A") w.emp_rt.current->flags |= IFRC_CHANGED;
        // True while the cursor is in the block's second record. The same two triggers succeed in
        // the first record, so the walk gets far enough to have a place to go back to.
        const bool second = records.size() == 2 && w.emp_rt.current == records[1];
        return second && (at == "PRE-TEXT-ITEM EMP.A" || at == "POST-RECORD EMP") ? 1 : 0;
    });
    // F4 makes the second record, its item refuses entry, and the way back is refused by
    // POST-RECORD. That ends the run with 2003, before F10 is read and without POST-FORM.
    run_keys(w, h, {kF4, 0x79}, 1, 2003);
    EXPECT_STREQ(c->message_buffer, "Form aborted: can't get back to starting place");
    EXPECT_EQ(std::count(h.log.begin(), h.log.end(), "POST-FORM"), 0);
    EXPECT_EQ(h.log.back(), "POST-RECORD EMP");
}

TEST_F(Walks, NextItemOnTheLastItemFollowsTheBlocksNavigationStyle)
{
    struct style_case {
        int32_t style;
        uint32_t dept_marks;
        const char *expected;   // a line the walk logs, or none
        const char *absent;     // a line it must not log
        int32_t message;        // the message issued last, or -1
    };
    // The first Tab goes from A to B in every case, and the second one leaves the last item. It
    // then goes back to A, makes a new record, enters DEPT, or stays where it is with message 309,
    // since DEPT without mark 0x100 cannot be walked to.
    for (const style_case &k : {
             style_case{IFBK_SAME_RECORD, 0x100, "WHEN-NEW-ITEM-INSTANCE EMP.A", "PRE-BLOCK DEPT", -1},
             style_case{IFBK_CHANGE_RECORD, 0x100, "WHEN-CREATE-RECORD EMP.B", "PRE-BLOCK DEPT", -1},
             style_case{IFBK_CHANGE_BLOCK, 0x100, "PRE-BLOCK DEPT", "WHEN-CREATE-RECORD EMP.B", -1},
             // A block that is its own next block keeps the cursor.
             style_case{IFBK_CHANGE_BLOCK, 0, nullptr, "POST-TEXT-ITEM EMP.B", 309},
         }) {
        SCOPED_TRACE(k.style);
        walk w;
        w.emp.navigation_style = k.style;
        w.dept.marks = k.dept_marks;
        host h(c);
        w.bodies(h, c, [&](const std::string &at) {
            // The record has to count as changed, because Next_record from an untouched new record
            // is refused and the change-record style would then create nothing.
            if (at == "WHEN-NEW-RECORD-INSTANCE EMP.A") w.emp_rt.current->flags |= IFRC_CHANGED;
            return 0;
        });
        c->last_issued = -1;
        run_keys(w, h, {9, 9, 0x79}, 1);
        // The second Tab's line comes after the first item was left twice.
        const auto first_b = std::find(h.log.begin(), h.log.end(), "PRE-TEXT-ITEM EMP.B");
        ASSERT_NE(first_b, h.log.end());
        // Keeps what lies between the entry into B and the last four lines. Those four are what
        // Exit adds, item, record, block and form; the POST-TEXT-ITEM EMP.B among them would
        // otherwise count as the second Tab leaving B.
        const std::vector<std::string> rest(first_b + 1, h.log.end() - 4);
        if (k.expected) {
            EXPECT_NE(std::find(rest.begin(), rest.end(), k.expected), rest.end());
        }
        EXPECT_EQ(std::find(rest.begin(), rest.end(), k.absent), rest.end());
        if (k.message >= 0) {
            EXPECT_EQ(c->last_issued, k.message);
        }
        c->current_run = &f.run;
        ifzmac_pop_all_frames(c);
        f.run = ifxc{};
    }
}

TEST_F(Walks, RecordStatusFollowsWhatIsDoneToTheRecord)
{
    walk w;
    f.run.form = &w.form;
    c->current_run = &f.run;
    ifrc_record fresh, queried;
    // A record from the database stays QUERY even with IFRC_CHANGED set. It becomes CHANGED
    // further down, when the status is set and the record goes onto the update list.
    queried.flags = IFRC_CHANGED | IFRC_FROM_DATABASE;
    w.emp_rt.records = {&fresh, &queried};
    // Asks for the status by block name, and 3 is the length given for "emp, dept". So only "emp"
    // is read, and it finds EMP although the case differs.
    const auto status = [&](int32_t number) {
        char text[16] = "";
        size_t length = 0;
        // The record built-ins name the block by a text and its length.
        EXPECT_EQ(ifdff_get_record_value(c, "emp, dept", 3, number, 1, text, sizeof text, &length), 0);
        EXPECT_EQ(length, std::strlen(text));
        return std::string(text);
    };
    EXPECT_EQ(status(1), "NEW");
    EXPECT_EQ(status(2), "QUERY");
    // A fetched row, and one a commit has just written, are QUERY records too.
    queried.flags = IFRC_FROM_DATABASE;
    EXPECT_EQ(status(2), "QUERY");
    queried.flags = IFRC_CHANGED | IFRC_FROM_DATABASE;
    // An untouched record cannot become CHANGED (742) and stays NEW; a queried one cannot
    // become INSERT.
    struct refusal {
        int32_t number, code;
        const char *stays;
    };
    for (const refusal &k : {refusal{1, IFDFF_CHANGED, "NEW"}, refusal{2, IFDFF_INSERT, "QUERY"}}) {
        c->last_issued = -1;
        // A refused change returns 2010 and issues 187, and it has to leave the status as it was;
        // the row's last field checks that.
        EXPECT_EQ(ifdff_set_record_property(c, "EMP", k.number, IFDFF_STATUS, k.code), 2010);
        EXPECT_EQ(c->last_issued, 187);
        EXPECT_EQ(status(k.number), k.stays);
    }
    // CHANGED and back to QUERY leaves the count and the update list as they were.
    ASSERT_EQ(ifdff_put_record_value(c, 2, "EMPTY", 3, 1, IFDFF_CHANGED), 0);
    EXPECT_EQ(status(2), "CHANGED");
    EXPECT_EQ(w.emp_rt.changed, 1);
    EXPECT_EQ(w.emp_rt.updates.size(), 1u);
    ASSERT_EQ(ifdff_set_record_property(c, "EMP", 2, IFDFF_STATUS, IFDFF_QUERY), 0);
    EXPECT_EQ(status(2), "QUERY");
    EXPECT_EQ(w.emp_rt.changed, 0);
    EXPECT_TRUE(w.emp_rt.updates.empty());
    // Setting INSERT is more than a label: it puts the record on the block's insert list, in the
    // same way as CHANGED put the other one on the update list.
    ASSERT_EQ(ifdff_set_record_property(c, "EMP", 1, IFDFF_STATUS, IFDFF_INSERT), 0);
    EXPECT_EQ(status(1), "INSERT");
    EXPECT_EQ(w.emp_rt.inserts, std::vector<ifrc_record *>{&fresh});
    // Records outside the block, other properties and statuses, and names.
    for (int32_t number : {0, 3}) {
        char text[16];
        // Starts at 7 so that the 0 checked below shows that a failed call resets the length, and
        // does not leave the caller with an old one.
        size_t length = 7;
        c->last_issued = -1;
        EXPECT_NE(ifdff_get_record_property(c, "EMP", number, IFDFF_STATUS, text, sizeof text, &length), 0);
        EXPECT_EQ(c->last_issued, 119);
        EXPECT_EQ(length, 0u);
    }
    char text[16];
    size_t length = 0;
    EXPECT_NE(ifdff_get_record_property(c, "EMP", 1, 2, text, sizeof text, &length), 0);
    EXPECT_EQ(c->last_issued, 195);
    EXPECT_NE(ifdff_get_record_property(c, "NONE", 1, IFDFF_STATUS, text, sizeof text, &length), 0);
    EXPECT_EQ(c->last_issued, 54);
    EXPECT_EQ(ifdff_set_record_property(c, "EMP", 1, IFDFF_STATUS, 9), 2010);
    EXPECT_EQ(c->last_issued, 438);
    EXPECT_EQ(ifdff_status_code("CHANGED"), IFDFF_CHANGED);
    // Status names are matched with their case, unlike block names. An unknown name gives 2009,
    // and an unknown number an empty name.
    EXPECT_EQ(ifdff_status_code("changed"), 2009);
    EXPECT_STREQ(ifdff_status_name(5), "");
    // These records are local variables, and the walk's destructor deletes whatever is still in
    // the list.
    w.emp_rt.records.clear();
}

// Form runs from module files.
struct Modules : FormRun {
    forms_scratch scratch;
    // Trigger lists by form name, for forms whose module file stores none. A loaded form points
    // straight into these vectors, so a list must not be changed while its form is open.
    std::map<std::string, std::vector<ifzmac_trigger_entry>> triggers;
    // Writes a module file named after the form into the scratch directory and returns its path,
    // which is the name the form is then opened with.
    std::string module(const std::string &name, std::vector<form_trigger_list_desc> lists = {})
    {
        form_desc desc;
        desc.name = name;
        desc.trigger_lists = std::move(lists);
        return module_writer().form(desc).write(scratch.path(name + ".fmx"));
    }
    void SetUp() override
    {
        // Runs first because it sets c, which the next lines write to.
        FormRun::SetUp();
        // The block layer's part: the loaded form gets its triggers by its name.
        c->form_loaded = [](pifgc, iffm *form, void *data) {
            auto &all = *static_cast<std::map<std::string, std::vector<ifzmac_trigger_entry>> *>(data);
            // operator[] makes an empty list for a name it does not know, so a form without
            // triggers loads with a count of 0 and not with an error.
            auto &list = all[form->name];
            form->triggers = list.data();
            form->trigger_count = int32_t(list.size());
            return 0;
        };
        c->form_loaded_data = &triggers;
    }
};

TEST_F(Modules, CallsAndNewFormChains)
{
    host h(c);
    // The triggers come from the modules' stored lists.
    c->form_loaded = nullptr;
    const std::string a = module("A", {{"", "", {{100, 0x02, "a start"}}}});
    const std::string b = module("B", {{"", "", {{100, 0x02, "b start"}}}});
    const std::string d = module("D", {{"", "", {{100, 0x02, "d start"}}}});
    h.body("a start", [&](ifmc *frame) {
        h.log.push_back("A");
        // Kept so that the body can check, after the call, that it is back in its own run. The
        // call returns only when B, and D which takes B's place, have ended.
        ifxc *self = c->current_run;
        ifzexe_call_form(c, b.c_str(), 0, 1, 1, nullptr);
        h.log.push_back(c->current_run == self ? "A again" : "lost");
        // Step 32 is Exit_form. It ends the form before the body could be called a second time,
        // which is why each form's line is in the log once.
        host::queue(c, frame, 32);
        return frame->resume++ ? 0 : IFZMAC_SUSPENDED;
    });
    h.body("b start", [&](ifmc *frame) {
        h.log.push_back("B");
        // Step -12 puts D in B's place. So D has A as its parent, not B, and keeps the call mode
        // that B was started in; its end leads back into A.
        host::queue(c, frame, -12, d.c_str(), {56, 502});
        return frame->resume++ ? 0 : IFZMAC_SUSPENDED;
    });
    h.body("d start", [&](ifmc *frame) {
        ifxc *run = c->current_run;
        h.log.push_back(std::string("D called by ") + (run->parent && run->parent->form ? run->parent->form->name : "none"));
        h.log.push_back((run->flags & 0x00200000) ? "call mode" : "no call mode");
        host::queue(c, frame, 32);
        return frame->resume++ ? 0 : IFZMAC_SUSPENDED;
    });
    // With no current run, A starts as a top-level form with no caller above it. Afterwards the
    // open forms and the current run must both be empty again.
    c->current_run = nullptr;
    EXPECT_EQ(ifzexe_run_form(c, a.c_str(), 0, 1, nullptr, nullptr), 0) << c->display;
    EXPECT_EQ(h.log, (std::vector<std::string>{"A", "B", "D called by A", "call mode", "A again"}));
    EXPECT_EQ(c->ifgc_open_forms, nullptr);
    EXPECT_EQ(c->current_run, nullptr);
}

TEST_F(Modules, StoredTriggerListsAtEachLevel)
{
    // Flag 0x10 on the item's trigger makes it run first and the block's after it. Flag 0x20 on
    // the block's trigger makes the form's run before it. For item A that gives the order item,
    // form, block.
    const std::vector<form_trigger_list_desc> lists = {
        {"", "", {{-1, 0, "named"}, {28, 0, "form next"}, {100, 0x02, "start"}}},
        {"EMP", "", {{28, 0x20, "block next"}, {85, 0, "pre query"}}},
        {"EMP", "A", {{28, 0x10, "item next"}}},
    };
    form_desc desc;
    desc.name = "STORED";
    desc.user_triggers = {"CHECK_TOTAL"};
    desc.trigger_lists = lists;
    const std::string path = module_writer().form(desc).write(scratch.path("stored.fmx"));
    // The block layer builds the block the lists name.
    static place *built = nullptr;
    place p;
    // The hook is a plain function pointer and cannot capture p, so the place reaches it through
    // this static pointer.
    built = &p;
    c->form_loaded = [](pifgc, iffm *form, void *) {
        form->blocks = &built->block;
        return 0;
    };
    ifxc run{};
    iffm *form = nullptr;
    c->current_run = &run;
    // Loading, starting and then setting run.form is the order used here; the lookups below need
    // the run to know its form.
    ASSERT_EQ(iffix_load_form(c, &form, nullptr, path.c_str(), &run), 0);
    ASSERT_EQ(ifzexe_start_form(c, form, nullptr, 1), 0);
    run.form = form;
    ASSERT_EQ(form->trigger_count, 3);
    EXPECT_EQ(form->triggers[0].kind, -1);
    EXPECT_STREQ(form->triggers[2].body, "start");
    EXPECT_EQ(form->triggers[2].definition_flags, 0x02u);
    // Item A finds its own trigger, item B has none and falls back to the block's, and the named
    // trigger -1 exists at form level alone.
    const ifzmac_trigger_entry *t = ifzmac_find_trigger(c, 28, &p.block, &p.first);
    EXPECT_STREQ(t ? t->body : nullptr, "item next");
    t = ifzmac_find_trigger(c, 28, &p.block, &p.second);
    EXPECT_STREQ(t ? t->body : nullptr, "block next");
    t = ifzmac_find_trigger(c, -1, &p.block, &p.second);
    EXPECT_STREQ(t ? t->body : nullptr, "named");

    // An item trigger of the after style runs the block's after it, which (before style)
    // first runs the form's.
    host h(c);
    for (const char *name : {"item next", "block next", "form next"})
        h.body(name, [&h, name](ifmc *) { return h.log.push_back(name), 0; });
    run.block = &p.block;
    run.item = &p.first;
    ASSERT_EQ(ifzmac_init_frames(c), 0);
    c->pending_kind = 3, c->pending_code = 1;
    EXPECT_EQ(ifzent_run_form(c, 1, 1, nullptr), 0);
    EXPECT_EQ(h.log, (std::vector<std::string>{"item next", "form next", "block next"}));
    // The frames go first, while the form whose triggers they ran still exists.
    ifzmac_pop_all_frames(c);
    iffix_close_form(c, form);

    // Lists that are not sorted, name a kind that does not exist or reach outside the file are
    // refused as wrong files.
    const std::vector<std::vector<form_trigger_list_desc>> damaged = {
        {{"", "", {{28, 0, "x"}, {11, 0, "y"}}}},
        {{"", "", {{200, 0, "x"}}}},
        {{"", "", {{-2, 0, "x"}}}},
        {{"", "A", {{28, 0, "x"}}}},
    };
    // In order: 11 after 28 breaks the sorting; 200 is past the last kind, 119; -2 needs a second
    // named trigger and the form has one; and an item is named without a block. All four have to
    // give 31.
    for (const auto &bad : damaged) {
        desc.trigger_lists = bad;
        ifxc again{};
        form = nullptr;
        EXPECT_EQ(iffix_load_form(c, &form, nullptr, module_writer().form(desc).write(scratch.path("bad.fmx")).c_str(),
                                  &again),
                  31);
    }
    module_writer big;
    desc.trigger_lists = lists;
    big.form(desc);
    // The last holder takes up the final 28 bytes of the piece and its count lies 20 bytes in, so
    // the word 8 bytes before the end is overwritten. The count is then far larger than the file,
    // and the loader has to notice that before it reads the entries.
    big.put_word(1, big.pieces[1].size() - 28 + 20, 0x7fffffff);  // the last holder's count
    ifxc again{};
    EXPECT_EQ(iffix_load_form(c, &form, nullptr, big.write(scratch.path("count.fmx")).c_str(), &again), 31);
    // The run used above is local, so the context is given the fixture's run again before this one
    // disappears.
    c->current_run = &f.run;
}

TEST_F(Modules, LeavingAndQueryOnlyPassBetweenCallerAndCalled)
{
    host h(c);
    // One-letter names are the last texts of their pieces.
    const std::string a = module("A"), b = module("B");
    triggers["A"] = {{100, 0, "a start"}};
    triggers["B"] = {{100, 0, "b start"}};
    h.body("a start", [&](ifmc *) {
        ifzexe_call_form(c, b.c_str(), 0, 1, 1, nullptr);
        return 0;
    });
    h.body("b start", [&](ifmc *frame) {
        // The flag 0x1000 was given for A alone. Seeing it in B shows that a called form cannot do
        // more than its caller.
        h.log.push_back((c->current_run->flags & 0x1000) ? "query only" : "may change");
        c->current_run->flags |= 0x0200;  // asks its caller to leave
        host::queue(c, frame, 32);
        return frame->resume++ ? 0 : IFZMAC_SUSPENDED;
    });
    c->current_run = nullptr;
    // A key is already waiting before the run starts. B's request makes A leave at once, so the
    // key has to be still there, unread, at the end.
    c->pending_kind = 3, c->pending_code = 1;
    EXPECT_EQ(ifzexe_run_form(c, a.c_str(), 0x1000, 1, nullptr, nullptr), 0);
    EXPECT_EQ(h.log, (std::vector<std::string>{"query only"}));
    EXPECT_EQ(c->pending_kind, 3) << "A left without reading the next key";
    EXPECT_EQ(c->leave_flag, 1) << "at the top level the leave flag comes out";

    // 0x1000, 0x0800 and 0x0400 are the bits compared. The first two pass to the child as they
    // are, the parent's 0x0200 turns into 0x0400 with or without 0x0400 beside it, and 0x0100 is
    // not handed down.
    struct row {
        uint32_t parent, child;
    } rows[] = {{0x0600, 0x0400}, {0x0200, 0x0400}, {0x1000, 0x1000}, {0x0800, 0x0800}, {0x0100, 0}};
    for (const row &r : rows) {
        ifxc parent{};
        ifkint_session session{};
        parent.session_in_use = &session;
        parent.flags = r.parent;
        ifxc *child = ifzexe_new_context(c, 0, 0, &parent, nullptr);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->flags & 0x1c00, r.child) << std::hex << r.parent;
        // Freeing a context leaves its parent in the pointer, so a caller can go on with the run
        // above.
        ifzexe_free_context(c, nullptr, &child);
        EXPECT_EQ(child, &parent);
    }
}

// The "call" and "callqry" commands of a trigger: the called form runs query-only only from
// "callqry", and a form name given by reference is the reference's value.
TEST_F(Modules, CallqryAlwaysCallsQueryOnlyAndCallNever)
{
    host h(c);
    const std::string a = module("A"), b = module("B");
    triggers["A"] = {{100, 0, "a start"}};
    triggers["B"] = {{100, 0, "b start"}};
    int32_t code = -21;
    std::string name = b;
    h.body("a start", [&](ifmc *frame) {
        if (frame->resume++) return 0;
        // code and name are captured by reference, so each round below changes what is queued
        // without registering the body again.
        host::queue(c, frame, code, name.c_str(), {1, 1});
        return IFZMAC_SUSPENDED;
    });
    h.body("b start", [&](ifmc *frame) {
        if (frame->resume++) return 0;
        h.log.push_back((c->current_run->flags & 0x1000) ? "query only" : "may change");
        host::queue(c, frame, 32);
        return IFZMAC_SUSPENDED;
    });
    struct row {
        int32_t code;
        const char *log;
    } rows[] = {{-21, "query only"}, {-9, "may change"}, {-74, "may change"}};
    for (const row &r : rows) {
        h.log.clear();
        code = r.code;
        c->current_run = nullptr;
        EXPECT_EQ(ifzexe_run_form(c, a.c_str(), 0, 1, nullptr, nullptr), 0) << c->display;
        EXPECT_EQ(h.log, (std::vector<std::string>{r.log})) << r.code;
    }
    // The global holds the path of B, and 4 is the length of its name. The call step has to
    // replace ":GLOBAL.NEXT" by that value, since there is no module of that name.
    ickds_set_global(c, "NEXT", 4, b.c_str(), b.size());
    name = ":GLOBAL.NEXT";
    code = -9;
    h.log.clear();
    c->current_run = nullptr;
    EXPECT_EQ(ifzexe_run_form(c, a.c_str(), 0, 1, nullptr, nullptr), 0) << c->display;
    EXPECT_EQ(h.log, (std::vector<std::string>{"may change"}));
}

// A called form shows its own menu (DO_REPLACE) or goes on with its caller's (NO_REPLACE); on
// return the caller's menu is back, or, after NO_REPLACE, the caller keeps what the called form
// showed last, a menu it replaced too. The top-level form's menus stop when it ends.
TEST_F(Modules, ACalledFormsMenuGivesWayToItsCallersOnReturn)
{
    host h(c);
    const auto menu_module = [&](const std::string &name, const std::string &menu) {
        form_desc desc;
        desc.name = name;
        desc.menu_module = menu;
        return module_writer().form(desc).write(scratch.path(name + ".fmx"));
    };
    const std::string a = menu_module("A", "default"), b = menu_module("B", "");
    triggers["A"] = {{100, 0, "a start"}};
    triggers["B"] = {{100, 0, "b start"}};
    struct row {
        int32_t replace;       // the call's menu switch
        bool b_replaces;       // B replaces its menu by none
        int32_t in_b, after;   // the menu mode in B and in A after the call
    } rows[] = {
        {1, false, IFTMNU_NONE, IFTMNU_DEFAULT},
        {0, false, IFTMNU_DEFAULT, IFTMNU_DEFAULT},
        {1, true, IFTMNU_NONE, IFTMNU_DEFAULT},
        {0, true, IFTMNU_NONE, IFTMNU_NONE},
    };
    const row *r = nullptr;
    std::string in_b_texts, a_texts;
    int32_t in_b = -1, after = -1;
    const iftmnu_menu *bar_after = nullptr;
    h.body("a start", [&](ifmc *) {
        ifzexe_call_form(c, b.c_str(), 0, 1, r->replace, nullptr);
        // The menu state is copied here, inside A after the call. When ifzexe_run_form returns,
        // the top-level form's menu has already ended and the mode is IFTMNU_NONE in every row.
        after = c->menu_mode;
        bar_after = c->menu_bar;
        a_texts = c->current_run->menu_texts[0] ? c->current_run->menu_texts[0] : "(none)";
        return 0;
    });
    h.body("b start", [&](ifmc *frame) {
        if (r->b_replaces) ifz_replace_form_menu(c, "", "", "", 0, 0);
        in_b = c->menu_mode;
        in_b_texts = c->current_run->menu_texts[0] ? c->current_run->menu_texts[0] : "(none)";
        host::queue(c, frame, 32);
        return frame->resume++ ? 0 : IFZMAC_SUSPENDED;
    });
    // In the last row B goes on with A's default menu, replaces it by none, and A keeps none. In
    // the row before it B had a menu of its own, so replacing that one does not touch A's.
    for (const row &k : rows) {
        r = &k;
        c->current_run = nullptr;
        EXPECT_EQ(ifzexe_run_form(c, a.c_str(), 0, 1, nullptr, nullptr), 0) << c->display;
        EXPECT_EQ(in_b, k.in_b) << k.replace << k.b_replaces;
        // B's own menu name is empty and so is the one it replaces it with. "default" appears in B
        // in one case: it goes on with A's menu and leaves it alone.
        EXPECT_EQ(in_b_texts, k.replace || k.b_replaces ? "" : "default") << k.replace << k.b_replaces;
        EXPECT_EQ(after, k.after) << k.replace << k.b_replaces;
        EXPECT_EQ(bar_after, k.after == IFTMNU_DEFAULT ? c->default_menu : nullptr);
        EXPECT_EQ(a_texts, k.after == IFTMNU_DEFAULT ? "default" : "") << k.replace << k.b_replaces;
        EXPECT_EQ(c->menu_mode, IFTMNU_NONE) << "the top-level form's menu ends with it";
    }
}

// The first form logs on with the command line's user; the forms "NEW_FORM" chains after it run
// on that connection, and the run logs off when the last of them ends.
TEST_F(Modules, ANewFormChainKeepsTheConnectionTheFirstFormLoggedOnWith)
{
    host h(c);
    // The database is a file in the scratch directory, so this test needs no server.
    const std::string db = scratch.path("chain.db");
    ASSERT_EQ(icgc_set_connect_strings(c->common, ("scott/tiger@" + db).c_str(), nullptr), IC_OK);
    const std::string a = module("A"), b = module("B");
    triggers["A"] = {{100, 0, "a start"}};
    triggers["B"] = {{100, 0, "b start"}};
    // The connection is looked at inside the bodies, because the run has logged off by the time it
    // returns.
    h.body("a start", [&](ifmc *frame) {
        h.log.push_back(ifkzqn_connected(c) ? "A connected" : "A not connected");
        host::queue(c, frame, -12, b.c_str(), {56, 502});
        return frame->resume++ ? 0 : IFZMAC_SUSPENDED;
    });
    h.body("b start", [&](ifmc *frame) {
        h.log.push_back(ifkzqn_connected(c) ? "B connected" : "B not connected");
        host::queue(c, frame, 32);
        return frame->resume++ ? 0 : IFZMAC_SUSPENDED;
    });
    c->current_run = nullptr;
    EXPECT_EQ(ifzexe_run_form(c, a.c_str(), 0, 1, nullptr, nullptr), 0) << c->display;
    EXPECT_EQ(h.log, (std::vector<std::string>{"A connected", "B connected"}));
    EXPECT_FALSE(ifkzqn_connected(c)) << "logged off with the last form";
    // The connect string lies in the shared part of the context, so it is emptied for whatever
    // runs next.
    icgc_set_connect_strings(c->common, "", nullptr);
}

// Forms opened beside each other keep their own menus: going over to one shows its menu again,
// and closing one shows the menu of the form the run goes on with.
TEST_F(Modules, GoingOverToAnOpenFormBringsItsMenuBack)
{
    host h(c);
    const auto menu_module = [&](const std::string &name, const std::string &menu) {
        form_desc desc;
        desc.name = name;
        desc.menu_module = menu;
        return module_writer().form(desc).write(scratch.path(name + ".fmx"));
    };
    const std::string a = menu_module("A", "default"), b = menu_module("B", "");
    place p;
    start(p);
    ifkint_session session{};
    // The opened forms get their session from this run. The session is a local variable, so both
    // pointers are cleared at the end, before TearDown works on the run.
    f.run.session = f.run.session_in_use = &session;
    // Unlike a call, opening returns at once with the new form as the current run, so the test can
    // pick up its context from there.
    ASSERT_EQ(ifzexe_open_form(c, a.c_str(), 0, 1, 1, &f.run, nullptr), 0) << c->display;
    ifxc *first = c->current_run;
    EXPECT_EQ(c->menu_mode, IFTMNU_DEFAULT);
    ASSERT_EQ(ifzexe_open_form(c, b.c_str(), 0, 1, 1, first, nullptr), 0) << c->display;
    ifxc *second = c->current_run;
    EXPECT_EQ(c->menu_mode, IFTMNU_NONE);
    ifzexe_switch_form(c, second, first);
    EXPECT_EQ(c->current_run, first);
    EXPECT_EQ(c->menu_mode, IFTMNU_DEFAULT);
    EXPECT_EQ(c->menu_bar, c->default_menu);
    ifzexe_switch_form(c, first, second);
    EXPECT_EQ(c->menu_mode, IFTMNU_NONE);
    EXPECT_EQ(c->menu_bar, nullptr);
    // The request names the form and its run, then the run to go on with. Closing the second form
    // has to bring back the first one's menu, just as switching did.
    ifzexe_close_request request{c, second->form, second, first, 1};
    ifzexe_close_form(&request);
    EXPECT_EQ(c->current_run, first);
    EXPECT_EQ(c->menu_mode, IFTMNU_DEFAULT);
    ifzexe_close_request last{c, first->form, first, &f.run, 1};
    ifzexe_close_form(&last);
    EXPECT_EQ(c->current_run, &f.run);
    ifzmac_pop_all_frames(c);
    f.run.session = f.run.session_in_use = nullptr;
}

TEST_F(Modules, OpenFormsShareCursorsAndTakeOver)
{
    ifkint_session one{}, two{};
    two.identity = 2;
    ifxc top{};
    top.session_in_use = &one;
    top.session = &one;
    // The two contexts form a chain, third under second under top, all on one session. Flag
    // 0x01000000 opens them beside each other instead of as calls.
    ifxc *second = ifzexe_new_context(c, 0x01000000, 0, &top, nullptr);
    ifxc *third = ifzexe_new_context(c, 0x01000000, 0, second, nullptr);
    ASSERT_TRUE(second && third);
    int marker = 0;
    // An address is enough to make the list count as used. Number 89 belongs to list 2 and 87 to
    // list 0. A search from third goes up to top for 89, but stays with its own empty list for 87,
    // which no form has filled.
    top.cursor_lists[2] = &marker;
    EXPECT_EQ(ifxc_find_shared_exec(c, third, 89), &top.cursor_lists[2]);
    EXPECT_EQ(ifxc_find_shared_exec(c, second, 89), &top.cursor_lists[2]);
    EXPECT_EQ(ifxc_find_shared_exec(c, third, 87), &third->cursor_lists[0]);
    third->session_in_use = &two;
    // On another session the parent's cursors are of no use, so the form falls back to its own
    // list although top still has one.
    EXPECT_EQ(ifxc_find_shared_exec(c, third, 89), &third->cursor_lists[2]);

    // The takeover form is the nearest earlier one that may take over.
    top.form_identifier = 1, second->form_identifier = 2, third->form_identifier = 3;
    // The list is built from its end, so that each entry can point to the next; n1 is the head.
    ifpfd n3{nullptr, third, 3}, n2{&n3, second, 2}, n1{&n2, &top, 1};
    second->flags |= 0x00400000;
    // With flag 0x00400000 the second form is passed over, so the third one's successor is n1;
    // without the flag it is n2. The first form has none before it and goes round to n3.
    EXPECT_EQ(ifpfu_next_form(c, &n1, 3), &n1);
    second->flags &= ~0x00400000u;
    EXPECT_EQ(ifpfu_next_form(c, &n1, 3), &n2);
    EXPECT_EQ(ifpfu_next_form(c, &n1, 1), &n3) << "the first takes the last that may";
    // Forms on one session share its values; a form on another session is alone.
    c->ifgc_open_forms = &n1;
    third->session_in_use = third->session;
    EXPECT_EQ(ifpfu_session_shared(c, &top), 1);
    EXPECT_EQ(ifpfu_session_alone(c, &n1, &top), 0);
    third->session_in_use = &two;
    EXPECT_EQ(ifpfu_session_alone(c, &n1, third), 1);
    one.part = 7;
    // The second form now uses its own session object, so the 7 can get there only by being
    // copied. The third one is on another session and must not be marked as sharing.
    second->session_in_use = second->session;
    ifpfu_clear_session_marks(c, &n1);
    ifpfu_share_session(c, &top, &one, &n1);
    EXPECT_EQ(second->session->part, 7);
    EXPECT_TRUE(second->flags & 0x20000000);
    EXPECT_FALSE(third->flags & 0x20000000);
    // The list entries are local variables, so the context has to let go of them before the test
    // ends.
    c->ifgc_open_forms = nullptr;
    ifpfd alone{nullptr, &top, 1};
    EXPECT_EQ(ifpfu_next_form(c, &alone, 1), &alone);
    c->ifgc_open_forms = &alone;
    EXPECT_EQ(ifpfu_has_next_form(c, &top), 0);
    c->ifgc_open_forms = nullptr;
    EXPECT_EQ(ifpfu_forms_related(c, &top, &top), 1);
    // A form normally counts as related to itself. This flag, the one that also keeps it from
    // taking over, ends even that.
    top.flags |= 0x00400000;
    EXPECT_EQ(ifpfu_forms_related(c, &top, &top), 0);
    // The child goes first, since freeing it hands back its parent, which therefore has to exist
    // still.
    ifzexe_free_context(c, nullptr, &third);
    ifzexe_free_context(c, nullptr, &second);
}

// ---- logon and sessions on the PostgreSQL server

std::string psql(const std::string &query)
{
    // The variable must be set, because a std::string cannot be built from null. SetUp skips the
    // test before its first query otherwise, and TearDown asks nothing while database is empty.
    const char *pg = std::getenv("QUENDAL_PG");
    // The query stands between double quotes in a shell command, so double quotes inside it have
    // to arrive with a backslash. -At prints the bare value. Error text is dropped, so a failed
    // query looks like an empty result, and callers that depend on one check for the value they
    // expect.
    const std::string command = "psql \"" + std::string(pg) + "\" -Atc \"" + query + "\" 2>/dev/null";
    std::string out;
    if (FILE *p = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        ::pclose(p);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

struct Server : Modules {
    // The process id keeps test runs that share a server from using each other's role.
    std::string role = "forms_run_" + std::to_string(getpid());
    const std::string secret = "Tr1cky-Pw";
    std::string database;
    void SetUp() override
    {
        Modules::SetUp();
        const char *pg = std::getenv("QUENDAL_PG");
        if (!pg) GTEST_SKIP() << "QUENDAL_PG names no PostgreSQL server";
        // The role logs on itself: the server's own user word is left out.
        std::istringstream words{std::string(pg)};
        // The words of the server string are joined again without the user. For example "host=/tmp
        // user=me dbname=test" becomes "pg:host=/tmp dbname=test", once the last blank is taken
        // off below.
        database = "pg:";
        for (std::string w; words >> w;)
            if (w.rfind("user=", 0) != 0) database += w + " ";
        database.pop_back();
        // A run that was cut short may have left the role behind, and creating it would then fail
        // without a message.
        psql("drop role if exists " + role);
        psql("create role " + role + " login password '" + secret + "'");
        // The throwaway cluster trusts its local users: roles of this group must give their
        // password, and connections are logged.
        psql("create role forms_password_login nologin");
        psql("grant forms_password_login to " + role);
        put_postgres_hba_lines(psql("show hba_file"), "local all +forms_password_login scram-sha-256\n"
                                                      "host all +forms_password_login all scram-sha-256\n");
        psql("alter system set log_connections = on");
        psql("select pg_reload_conf()");
        // The server reloads its settings and its pg_hba.conf in one step after the call has
        // returned: a new session seeing the setting is let in by the new lines too.
        ASSERT_TRUE(wait_until([&] { return psql("show log_connections") == "on"; }))
            << "the server did not reload its settings";
        log_file = psql("show data_directory") + "/../server.log";
        std::ifstream log(log_file, std::ios::ate);
        // Opening at the end makes tellg the current size, so lines from before the test are not
        // counted. -1 means the log cannot be read; server_log then gives an empty text and the
        // log checks are passed over.
        log_start = log ? std::streamoff(log.tellg()) : -1;
    }
    // What the server logged since the test began.
    std::string server_log()
    {
        std::ifstream log(log_file);
        if (!log || log_start < 0) return {};
        log.seekg(log_start);
        std::stringstream text;
        text << log.rdbuf();
        return text.str();
    }
    static size_t count(const std::string &text, const std::string &what)
    {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    std::string log_file;
    std::streamoff log_start = -1;
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp. An empty database string shows that no server
        // was named, and then there is no role to drop.
        if (!database.empty()) psql("drop role if exists " + role);
        Modules::TearDown();
    }
    // The count comes back as text, so it is compared with "1" and not with a number.
    std::string backends() { return psql("select count(*) from pg_stat_activity where usename = '" + role + "'"); }
};

// User names and passwords reach the server in the case they were given, on every kind of
// database: a role whose name and password mix cases logs on, and the password in other
// letters does not.
TEST_F(Server, AMixedCaseUserAndPasswordLogOnAsGiven)
{
    const std::string mixed = "Forms_Mixed" + std::to_string(getpid());
    // Without quotes PostgreSQL folds a name to lower case, so the mixed-case role has to be
    // quoted. The backslashes carry the quotes through the shell.
    psql("drop role if exists \\\"" + mixed + "\\\"");
    psql("create role \\\"" + mixed + "\\\" login password '" + secret + "' in role forms_password_login");
    // Makes sure that the role exists in exactly this spelling; otherwise the refused logon below
    // would prove nothing.
    ASSERT_EQ(psql("select count(*) from pg_roles where rolname = '" + mixed + "'"), "1");
    for (const auto &[password, connects] : {std::pair{secret, true}, {std::string("tr1cky-pw"), false}}) {
        ASSERT_EQ(icgc_set_connect_strings(c->common, (mixed + "/" + password + "@" + database).c_str(), nullptr), IC_OK);
        ifkint_session session{};
        char error[81] = {};
        EXPECT_EQ(ifkint_logon(c, error, 0, 1, &session) == 0, connects) << password << ": " << error;
        if (connects) {
            // Logging out works on the run's session, so the run is given it first. Both pointers
            // are cleared afterwards, because the session ends with this round.
            f.run.session = f.run.session_in_use = &session;
            EXPECT_EQ(psql("select count(*) from pg_stat_activity where usename = '" + mixed + "'"), "1");
            EXPECT_EQ(ifkint_logout(c), 0);
            f.run.session = f.run.session_in_use = nullptr;
        }
        // A refused logon can still leave a connection area behind. It is freed here, but only if
        // this session owns it.
        if (!connects && session.area && session.owned) icgc_free(c->common, session.area);
    }
    icgc_set_connect_strings(c->common, nullptr, nullptr);
    psql("drop role if exists \\\"" + mixed + "\\\"");
}

TEST_F(Server, FormsOpenedBesideOthersOnTheirOwnOrASharedSession)
{
    ASSERT_EQ(icgc_set_connect_strings(c->common, (role + "/" + secret + "@" + database).c_str(), nullptr), IC_OK);
    ifkint_session session{};
    char error[81] = {};
    ASSERT_EQ(ifkint_logon(c, error, 0, 1, &session), 0) << error;
    f.run.session = f.run.session_in_use = &session;
    EXPECT_EQ(backends(), "1");
    host h(c);
    const std::string other = module("OTHER");
    std::vector<std::string> counts;
    // With 0x10000000 the opened form logs on for itself, so the server sees 2 sessions while it
    // is open and 1 after it closes. Without the flag it shares the session and the count stays at
    // 1.
    for (int32_t own : {1, 0}) {
        place p;
        start(p);
        ASSERT_EQ(ifzexe_open_form(c, other.c_str(), own ? 0x10000000 : 0, 1, 1, &f.run, nullptr), 0);
        ifxc *opened = c->current_run;
        EXPECT_NE(opened, &f.run);
        counts.push_back(backends());
        ifzexe_close_request request{c, opened->form, opened, &f.run, 1};
        ifzexe_close_form(&request);
        EXPECT_EQ(c->current_run, &f.run);
        // Closing a form with its own session must also bring back the caller's connection as the
        // current one.
        EXPECT_EQ(c->common->connection, session.area);
        counts.push_back(backends());
        ifzmac_pop_all_frames(c);
    }
    EXPECT_EQ(counts, (std::vector<std::string>{"2", "1", "1", "1"}));
    // These still point into the place of the last round, which no longer exists, so they are
    // cleared before the run is used for logging out.
    f.run.form = nullptr, f.run.block = nullptr, f.run.item = nullptr;
    EXPECT_EQ(ifkint_logout(c), 0);
    EXPECT_EQ(backends(), "0");
}

TEST_F(Server, LogonRetriesThroughTheDialog)
{
    struct script {
        std::vector<std::string> answers;  // passwords, "cancel" for a cancel
        size_t asked = 0;
        std::string user;
    };
    const auto dialog = [](pifgc, char *user, size_t user_size, char *password, size_t password_size, void *data) {
        auto *s = static_cast<script *>(data);
        // A cancel and a script that has run out both give 34. The comma raises asked first, so a
        // cancelled dialog counts as asked, too.
        if (s->asked >= s->answers.size() || s->answers[s->asked] == "cancel") return ++s->asked, int32_t(34);
        std::snprintf(user, user_size, "%s", s->user.c_str());
        std::snprintf(password, password_size, "%s", s->answers[s->asked++].c_str());
        return int32_t(0);
    };
    struct row {
        std::vector<std::string> answers;
        int32_t connected;
        size_t asked;
        bool names_database;  // the dialog's user text is "user@database"
    } rows[] = {
        {{"wrong", secret}, 1, 2, false},
        {{"cancel", secret}, 0, 1, false},
        {{"wrong1", "wrong2", "wrong3", secret}, 0, 3, false},
        {{secret}, 1, 1, true},
    };
    // The password on the command line is wrong in every row, so the dialog has to come up. The
    // third row stops after three answers, although the fourth would have been right, and the last
    // row takes the database from the user text.
    for (const row &r : rows) {
        script s{r.answers, 0, r.names_database ? role + "@" + database : role};
        c->logon_dialog = dialog;
        c->logon_dialog_data = &s;
        ASSERT_EQ(icgc_set_connect_strings(c->common, (role + "/bad-on-the-line@" + database).c_str(), nullptr), IC_OK);
        place p;
        start(p);
        // Set to a failure beforehand, so that the 0 checked after a good logon shows that the
        // logon cleared it.
        f.run.frames->status = 1;
        ifkint_session session{};
        char error[81] = {};
        const int32_t status = ifkint_logon(c, error, 0, 0, &session);
        EXPECT_EQ(status == 0, r.connected == 1) << status;
        EXPECT_EQ(s.asked, r.asked);
        if (r.connected) {
            EXPECT_EQ(f.run.frames->status, 0);
            EXPECT_EQ(backends(), "1");
            EXPECT_EQ(ifkint_logout(c), 0);
        } else {
            EXPECT_EQ(status, r.asked == 1 ? 34 : status);
            EXPECT_NE(status, 0);
            // A failed round leaves nothing to log out from, so the flag is cleared by hand for
            // the next row.
            icgc_clear_flags(c->common, ICGC_CONNECTED);
        }
        // No password shows in a message, the message buffer or the error kept.
        for (const std::string &text : {std::string(c->display), std::string(c->message_buffer),
                                        std::string(c->last_error), std::string(c->common->console.message)})
            for (const std::string &password : {std::string("bad-on-the-line"), std::string("wrong"), secret})
                EXPECT_EQ(text.find(password), std::string::npos) << text;
        // The server saw the line's attempt and one for each answer the dialog gave. Its log
        // collector writes each attempt's lines after the attempt: the log is read once they
        // are all there.
        const size_t tries = 1 + (r.connected ? r.asked : r.asked == 1 ? 0 : r.asked);
        const std::string failed = "password authentication failed for user \"" + role + "\"",
                          authorized = "connection authorized: user=" + role + " ";
        std::string log;
        wait_until([&] {
            log = server_log();
            return log_start < 0 ||
                   (count(log, failed) >= tries - r.connected && count(log, authorized) >= size_t(r.connected));
        });
        if (!log.empty()) {
            EXPECT_EQ(count(log, failed), tries - r.connected);
            EXPECT_EQ(count(log, authorized), size_t(r.connected));
            for (const std::string &password : {std::string("bad-on-the-line"), std::string("wrong1"), secret})
                EXPECT_EQ(log.find(password), std::string::npos);
        }
        // Moves the start past what was read, so the next row counts its own attempts alone.
        log_start += std::streamoff(log.size());
        c->logon_dialog = nullptr;
        ifzmac_pop_all_frames(c);
        if (session.area && session.owned) icgc_free(c->common, session.area);
    }
}

}  // namespace

// A click that an item view hands the engine as a "mouse" step, while the engine waits for the
// operator, moves the cursor to that item and record once the toolkit's loop hands back.
TEST_F(Walks, AQueuedMouseStepMovesTheCursorToTheClickedItem)
{
    walk w;
    host h(c);
    w.bodies(h, c);
    toolkit t(c);
    ASSERT_NE(t.view, nullptr);
    itbt_bind_key(c, 0x79, 0, ITBT_FUNCTION, 1002, "F10");  // Exit
    f.run.form = &w.form;
    f.run.validation_unit = 1;
    c->ifgc_cfm = &w.form;
    ASSERT_EQ(ifzmac_init_frames(c), 0);
    // The view stands for an item's view: its click asks for EMP.B in record 1.
    static walk *clicked;
    // The view's user data is already taken by the context and the callback cannot capture, so the
    // walk is reached through a static pointer.
    clicked = &w;
    ui_view_attrs a{};
    a.mask = 0x1;
    a.user_data = c;
    a.callback = [](ut_context *tk, ui_event *e, void *data) {
        auto *engine = static_cast<pifgc>(data);
        // Event 32800 is the one this test makes up. Everything else goes on to the engine's own
        // callback, or the F10 below would have no effect.
        if (e->word[0] == 32800) {
            iw_mouse_navigate(engine, &clicked->b, 1, nullptr, 1);
            return 1;
        }
        return ifrg_view_event_callback(tk, e, data);
    };
    ASSERT_EQ(uivws(t.context, t.view, &a), 0);
    ui_event click{};
    click.word[0] = 32800;
    click.word[1] = reinterpret_cast<uintptr_t>(t.view);
    // The length covers the two words that are filled in, the event code and the view.
    ASSERT_EQ(uieqvwd(t.context, t.view, &click, 2 * sizeof(uintptr_t)), 0);
    // Queued behind the click, so the cursor has moved to B before the form is left.
    toolkit::key(0x79);
    EXPECT_EQ(ifzent_run_form(c, 1, 1, nullptr), 0);
    c->common->application = nullptr;
    const auto at = [&](const std::string &line) { return std::find(h.log.begin(), h.log.end(), line) != h.log.end(); };
    EXPECT_TRUE(at("PRE-TEXT-ITEM EMP.B")) << ::testing::PrintToString(h.log);
    EXPECT_TRUE(at("WHEN-NEW-ITEM-INSTANCE EMP.B")) << ::testing::PrintToString(h.log);
    // The navigation hook would have logged the step if it had been handed out, so its absence
    // shows that the engine moved the cursor on its own.
    EXPECT_FALSE(at("step -55")) << "the engine carries the step out itself";
}
