// The engine's services: named timers and their expiry in the form's WHEN-TIMER-EXPIRED,
// the alerts a form defines, the product-service table, and lock bytes over a memory
// segment holding a compound document that python3-olefile reads back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "iftm.h"
#include "ifkzqn.h"
#include "ifz.h"
#include "ifzmac.h"
#include "iwed.h"
#include "kolvane.h"
#include "mm_segment.h"
#include "ole_storage.h"
#include "forms/test_host.h"

namespace {

// Builds a one-block, one-item form, hangs it on a run and an engine context, and lets each test
// call the services directly, checking return codes, the message number in last_issued and what is
// left in the context. Timers go from creation through ittl_expire, which marks them expired, to
// iftm_process_expired or ifzent_run_form, which deals with them. The context, the run and the
// form are shared by a test's steps, so the tests that lend local records to them mostly take the
// pointers back before those locals end.
struct Services : ::testing::Test {
    forms_contexts f;
    pifgc c = nullptr;
    iffi_item item{"A", 0, nullptr};
    ifbk block{"ORDERS", 0, 0x100, &item, nullptr};
    iffm form{};
    void SetUp() override
    {
        ASSERT_TRUE(f.ready());
        c = f.engine;
        // -1 stands for "no message yet". Tests put it back before a call so that a number found
        // afterwards must come from that call.
        c->last_issued = -1;
        // The blocks of a form make a ring, so a lone block is its own successor.
        block.next = &block;
        form.blocks = &block;
        f.run.form = &form;
        f.run.block = &block;
        f.run.item = &item;
        f.run.form_identifier = 1;
        c->ifgc_cfm = &form;
        ASSERT_EQ(ifzmac_init_frames(c), 0);
    }
    void TearDown() override
    {
        // A test may have left another run current, so the fixture's run is put back before the
        // frames are popped. The registered bodies go last.
        c->current_run = &f.run;
        ifzmac_pop_all_frames(c);
        ifzmac_free_bodies(c);
    }
    // Turns the name into an id through the service, then walks the chain for the record with that
    // id. Returns null when the name is unknown. The result points into the list itself, so look
    // the timer up again after any step that may delete it.
    ittlt *find(const char *name)
    {
        int32_t id = 0;
        if (ittl_find_timer(iftm_timer_list(c), name, std::strlen(name), 1, &id)) return nullptr;
        for (ittlt *t = iftm_timer_list(c)->first; t; t = t->chain)
            if (t->id == id) return t;
        return nullptr;
    }
};

TEST_F(Services, TimerCreationRefusalsIssueTheirMessages)
{
    int32_t id = 0;
    // An interval of 0 is refused with message 184, and the refusal leaves no timer behind under
    // that name.
    EXPECT_EQ(iftm_create_timer(c, "T0", 2, 0, 'S', &id), ITTL_BAD_INTERVAL);
    EXPECT_EQ(c->last_issued, 184);
    EXPECT_EQ(find("T0"), nullptr);
    c->last_issued = -1;
    // 'R' and 'S' are accepted as modes further down, 'X' is not. The return code is the one the
    // message table holds for message 28. The name is not reserved by the failed call: T1 can
    // still be created next.
    EXPECT_EQ(iftm_create_timer(c, "t1", 2, 100, 'X', &id), ifzerm[28].result);
    EXPECT_EQ(c->last_issued, 28);
    EXPECT_EQ(iftm_create_timer(c, "T1", 2, 100, 'R', &id), 0);
    c->last_issued = -1;
    int32_t again = 0;
    // Names are compared without regard to case, so "t1" collides with the existing "T1". The
    // message text keeps the spelling the caller used.
    EXPECT_EQ(iftm_create_timer(c, "t1", 2, 50, 'S', &again), ITTL_NAME_USED);
    EXPECT_EQ(c->last_issued, 177);
    EXPECT_NE(std::string(c->display).find("t1"), std::string::npos) << c->display;
    EXPECT_EQ(iftm_create_timer(c, "A_NAME_LONGER_THAN_THIRTY_CHARS", 31, 5, 'S', &again), ITTL_NAME_TOO_LONG);
    EXPECT_EQ(c->last_issued, 182);
    c->last_issued = -1;
    // The third argument decides whether the interval is taken: with 1 the value -1 is checked and
    // refused, with 0 the interval is ignored and even 0 passes. The second call therefore changes
    // only the mode, and the timer made with 'R' ends as ITTL_ONCE.
    EXPECT_EQ(iftm_set_timer(c, id, 1, -1, 0, 0), ITTL_BAD_INTERVAL);
    EXPECT_EQ(c->last_issued, 184);
    EXPECT_EQ(iftm_set_timer(c, id, 0, 0, 1, 0), 0);
    EXPECT_EQ(find("T1")->options, ITTL_ONCE);
    c->last_issued = -1;
    EXPECT_EQ(iftm_delete_timer(c, id + 100), ITTL_NO_TIMER);
    EXPECT_EQ(c->last_issued, -1);  // an unknown timer is answered without a message
    EXPECT_EQ(iftm_delete_timer(c, id), 0);
    EXPECT_EQ(find("T1"), nullptr);
}

TEST_F(Services, AnExpiryRunsWhenTimerExpiredAndAOneShotGoesAway)
{
    std::vector<std::string> log;
    // Joins trigger code 108 to the body name "expired". The code behind that name is registered
    // separately, with the log as its data pointer, and logs the timer name that is current while
    // it runs.
    const ifzmac_trigger_entry triggers[] = {{108, 0, "expired"}};
    form.triggers = triggers, form.trigger_count = 1;
    ASSERT_EQ(ifzmac_register_body(
                  c, "expired",
                  [](pifgc context, ifmc *, void *data) {
                      const char *name = iftm_current_timer_name(context);
                      static_cast<std::vector<std::string> *>(data)->push_back(name ? name : "<none>");
                      return 0;
                  },
                  &log),
              0);
    int32_t tick = 0, once = 0;
    // The interval is long because the test does not wait for it: ittl_expire stands in for the
    // clock.
    ASSERT_EQ(iftm_create_timer(c, "TICK", 4, 600000, 'R', &tick), 0);
    ASSERT_EQ(iftm_create_timer(c, "ONCE", 4, 600000, 'S', &once), 0);
    ittl_list *list = iftm_timer_list(c);
    ASSERT_EQ(ittl_expire(list, find("TICK")), 0);
    EXPECT_EQ(c->pending_kind, 2);  // the expiry wakes the engine with nothing to hand on
    // The second expiry comes before the engine has dealt with the first. One run of the form must
    // then deliver both, in the order in which they expired.
    ASSERT_EQ(ittl_expire(list, find("ONCE")), 0);
    EXPECT_EQ(ifzent_run_form(c, 1, 1, nullptr), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"TICK", "ONCE"}));
    EXPECT_NE(find("TICK"), nullptr);
    EXPECT_EQ(find("ONCE"), nullptr);
    // Nothing may still hang on either list after the run, above all not ONCE, whose record has
    // been deleted.
    EXPECT_EQ(list->ring, nullptr);
    EXPECT_EQ(list->stack, nullptr);
    // A repeating timer keeps firing.
    ASSERT_EQ(ittl_expire(list, find("TICK")), 0);
    EXPECT_EQ(ifzent_run_form(c, 1, 1, nullptr), 0);
    // Two entries from the first run and one from this one: one expiry gives one firing.
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(Services, OneShotWithoutTriggerIsDeletedAndQueryModeSaysSo)
{
    int32_t id = 0;
    ASSERT_EQ(iftm_create_timer(c, "LONE", 4, 600000, 'S', &id), 0);
    ASSERT_EQ(ittl_expire(iftm_timer_list(c), find("LONE")), 0);
    int32_t handled = 0;
    // This form has no triggers, yet the expiry counts as handled and the one-shot timer is
    // deleted. A second call finds nothing waiting and answers ITTL_NONE_EXPIRED.
    EXPECT_EQ(iftm_process_expired(c, &form, &handled), 0);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(find("LONE"), nullptr);
    EXPECT_EQ(iftm_process_expired(c, &form, &handled), ITTL_NONE_EXPIRED);

    ASSERT_EQ(iftm_create_timer(c, "QUERY", 5, 600000, 'S', &id), 0);
    ASSERT_EQ(ittl_expire(iftm_timer_list(c), find("QUERY")), 0);
    // In query mode the expiry is still consumed and the call still returns 0, but message 89 is
    // issued with the trigger's name in it. The one-shot timer goes away here too.
    f.run.query_state = 1;
    EXPECT_EQ(iftm_process_expired(c, &form, &handled), 0);
    f.run.query_state = 0;
    EXPECT_EQ(c->last_issued, 89);
    EXPECT_NE(std::string(c->display).find("WHEN-TIMER-EXPIRED"), std::string::npos) << c->display;
    EXPECT_EQ(find("QUERY"), nullptr);
}

TEST_F(Services, AlertsAreFoundByNameIgnoringCaseAndById)
{
    // Both alerts carry id 7 on purpose, and the chain starts at ASK, so a lookup by id has two
    // candidates to choose from.
    iwed_alert second{nullptr, "STOP_ALERT", 10, 7, &form};
    iwed_alert first{&second, "ASK", 3, 7, &form};
    form.alerts = &first;
    iwed_alert *found = nullptr;
    EXPECT_EQ(iwed_find_alert_by_name(c, &form, "stop_alert", 10, &found), 0);
    EXPECT_EQ(found, &second);
    // The whole name must match: "STOP" is only the start of STOP_ALERT. A failed lookup also
    // clears the result, which still pointed at the alert found before.
    EXPECT_EQ(iwed_find_alert_by_name(c, &form, "STOP", 4, &found), 1);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(iwed_find_alert(c, &form, 7, &found), 0);
    EXPECT_EQ(found, &first);  // the first of that id in chain order
    EXPECT_EQ(iwed_find_alert(c, &form, 8, &found), 1);
}

TEST_F(Services, AlertRecordsFollowThePlatform)
{
    char runtime_label[] = "Later";
    iwed_alert a{nullptr, "A", 1, 1, &form};
    // Only the second and third buttons get labels, one from the stored definition and one from
    // the runtime labels, and the second is the default. Both label sources must count when the
    // buttons are worked out.
    a.flags = IWED_DEFAULT_2;
    a.labels[1] = {"No", 2};
    a.definition.runtime.labels[2] = runtime_label;
    struct row {
        int32_t platform;
        uint32_t mask;
        int32_t buttons, default_button;
    } rows[] = {{3, 0x10D | 0x20 | 0x40 | 0x3000, 2 | 4, 2}, {1, 0x10D | 0x20 | 0x40 | 0x3000, 4 | 2, 4}};
    for (const row &r : rows) {
        c->common->platform_kind = r.platform;
        ui_alert_attrs attrs;
        int32_t motif = 0;
        iwed_alert_attrs(c, &a, &attrs, &motif);
        EXPECT_EQ(attrs.mask, r.mask) << r.platform;
        EXPECT_EQ(attrs.buttons, r.buttons) << r.platform;
        EXPECT_EQ(attrs.default_button, r.default_button) << r.platform;
        EXPECT_EQ(attrs.icon, 3);
        // The third button's label sits in the "no" slot when the call reports Motif and in the
        // "cancel" slot otherwise.
        const ui_string &third = motif ? attrs.no_label : attrs.cancel_label;
        EXPECT_EQ(std::string(third.text, size_t(third.length)), "Later") << r.platform;
    }
    // Headless the host answers; on Motif the second and third answers change places.
    ifz_operator_answers.ask = [](pifgc, const char *, int32_t, void *) { return int32_t(9002); };
    // The loop above left platform 1 set, so the host's answer 9002 comes back as 9003. On
    // platform 3 the same answer passes through unchanged.
    EXPECT_EQ(iwed_show_alert(c, &a), 9003);
    c->common->platform_kind = 3;
    EXPECT_EQ(iwed_show_alert(c, &a), 9002);
    // The answer hook is global and outlives this test. Left in place, it would go on answering
    // alerts for tests that run later.
    ifz_operator_answers.ask = nullptr;
    c->common->platform_kind = 6;
}

TEST(ProductServices, TheTableNamesEachProductsService)
{
    struct row {
        // A separate value of -1 means the call did not write it: the unknown product 999 returns
        // status 1 and leaves the output as it was.
        int32_t product, batch, status, separate;
    } rows[] = {{300, 1, 0, 1}, {300, 0, 0, 1}, {100, 0, 0, 0}, {200, 0, 0, 1}, {400, 0, 0, 1}, {999, 0, 1, -1}};
    for (const row &r : rows) {
        int32_t separate = -1;
        EXPECT_EQ(iwed_product_service_name(r.product, r.batch, &separate), r.status) << r.product;
        EXPECT_EQ(separate, r.separate) << r.product;
    }
    int32_t w = 0, h = 0;
    iwed_default_screen_size(3, &w, &h);
    // Packs both sizes into one number for a single check: 600 * 1000 + 400 is 600400, a screen of
    // 600 by 400.
    EXPECT_EQ(w * 1000 + h, 600400);
    iwed_default_screen_size(6, &w, &h);
    EXPECT_EQ(w * 1000 + h, 640480);
    const char *suffix = nullptr;
    const char *device = std::getenv("MERROW_DEVICE");
    const char *term = std::getenv("TERM");
    // The values are copied before the environment is changed, because setenv and unsetenv may
    // invalidate the pointers getenv returned. Afterwards those pointers are only tested for null.
    const std::string saved_device = device ? device : "", saved_term = term ? term : "";
    setenv("MERROW_DEVICE", "", 1);
    unsetenv("TERM");
    EXPECT_EQ(iwed_platform_suffix(5, &suffix), 0);
    EXPECT_STREQ(suffix, "vt220");
    EXPECT_EQ(iwed_platform_suffix(9, &suffix), 1);
    if (device) setenv("MERROW_DEVICE", saved_device.c_str(), 1); else unsetenv("MERROW_DEVICE");
    // No else branch is needed: TERM was unset above, so a variable that was missing at the start
    // is already missing again.
    if (term) setenv("TERM", saved_term.c_str(), 1);
}

// A segment whose blocks cannot grow past what it was made with.
struct capped {
    // Largest size in bytes for one request. It is checked per call and not summed over the
    // blocks.
    uint32_t limit;
    static void *alloc(void *user, uint32_t n) { return n <= static_cast<capped *>(user)->limit ? std::malloc(n) : nullptr; }
    static void *grow(void *user, void *b, uint32_t n)
    {
        // A refusal leaves the old block allocated and unchanged, just as a failed realloc does,
        // so the segment keeps its data when it cannot grow.
        return n <= static_cast<capped *>(user)->limit ? std::realloc(b, n) : nullptr;
    }
    static void release(void *, void *b) { std::free(b); }
};

TEST_F(Services, LockBytesReadAndWriteAtTheEndOfTheSegment)
{
    // The limit equals the segment's size, so growing by a single byte already fails. The
    // segment's callbacks receive the address of cap, so cap has to live until the segment is
    // freed at the end of the test.
    capped cap{100};
    const mmmm_segment_parameters params{MMMM_BLOCK_CALLBACKS | MMMM_BLOCK_SIZE, capped::alloc, capped::grow,
                                         capped::release, nullptr, nullptr, &cap, MMMM_SINGLE_BLOCK};
    mmmm_segment *segment = mmmmsa(nullptr, 100, &params);
    ASSERT_NE(segment, nullptr);
    ILockBytes *bytes = nullptr;
    // A segment passed in is taken over rather than created. From here on the lock bytes own it,
    // and the test does not free it itself.
    ASSERT_EQ(iwed_segment_lockbytes(c->common, &bytes, &segment), 0);
    EXPECT_EQ(iwed_lockbytes_owner(c->common, bytes), segment);
    char buffer[10] = {};
    // Starts at a value no read here could give, so that the 0 after the failure proves the call
    // wrote it.
    uint32_t count = 99;
    // Bytes 95 to 104 would run past the end at 100. A read is all or nothing: it fails with count
    // 0 instead of giving the five bytes that exist. Starting at 90 it ends exactly at 100 and
    // succeeds.
    EXPECT_EQ(uint32_t(bytes->ReadAt(95, buffer, 10, &count)), OLE_E_FAIL);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(bytes->ReadAt(90, buffer, 10, &count), 0);
    EXPECT_EQ(count, 10u);
    // Shrinking is accepted but has no effect: Stat still reports 100 bytes.
    EXPECT_EQ(bytes->SetSize(0), 0);
    ole_statstg stat;
    bytes->Stat(&stat, 0);
    EXPECT_EQ(stat.size, 100u);
    EXPECT_EQ(stat.type, 3u);
    // The segment cannot grow: five bytes fit, and the write says it was not whole.
    count = 0;
    EXPECT_EQ(uint32_t(bytes->WriteAt(95, "0123456789", 10, &count)), uint32_t(OLE_STG_E_MEDIUMFULL));
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(bytes->ReadAt(95, buffer, 5, &count), 0);
    EXPECT_EQ(std::string(buffer, 5), "01234");
    // At offset 100 not one byte fits, so this is a plain failure with count 0 and not the
    // medium-full answer that a partly stored write gets.
    EXPECT_EQ(uint32_t(bytes->WriteAt(100, "x", 1, &count)), OLE_E_FAIL);
    EXPECT_EQ(count, 0u);
    void *other = nullptr;
    EXPECT_EQ(uint32_t(bytes->QueryInterface(IID_IStorage, &other)), OLE_E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(ic_release_com_pair(c->common, nullptr, bytes), 0);  // frees the segment with it
}

TEST_F(Services, ACompoundDocumentOnLockBytesOpensInOlefile)
{
    mmmm_segment *segment = nullptr;
    ILockBytes *bytes = nullptr;
    // With a null segment the call creates one and hands it back. It was not given the capped
    // callbacks, so it can grow as the document is written.
    ASSERT_EQ(iwed_segment_lockbytes(c->common, &bytes, &segment), 0);
    ASSERT_NE(segment, nullptr);
    IStorage *storage = nullptr;
    ASSERT_EQ(StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage), 0);
    // The sizes fall on either side of the format's usual 4096-byte limit: 5000 bytes get sectors
    // of their own, 7 bytes go into the mini stream. Both ways of storing a stream are thus read
    // back.
    const std::vector<std::pair<std::string, std::string>> streams = {{"Contents", std::string(5000, 'q')},
                                                                      {"Small", "seven b"}};
    for (const auto &[name, data] : streams) {
        IStream *stream = nullptr;
        ASSERT_EQ(storage->CreateStream(name.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &stream), 0);
        uint32_t written = 0;
        ASSERT_EQ(stream->Write(data.data(), uint32_t(data.size()), &written), 0);
        stream->Release();
    }
    // The image is taken from the lock bytes while the storage is still open, so the document's
    // changes must be committed to them first.
    ASSERT_EQ(storage->Commit(0), 0);
    ole_statstg stat;
    bytes->Stat(&stat, 0);
    std::string image(size_t(stat.size), '\0');
    uint32_t read = 0;
    ASSERT_EQ(bytes->ReadAt(0, image.data(), uint32_t(image.size()), &read), 0);
    forms_scratch scratch;
    // The unnamed stream is destroyed at the end of this statement, which closes and flushes the
    // file before python opens it. Binary mode keeps the bytes as they are.
    std::ofstream(scratch.path("doc.ole"), std::ios::binary) << image;
    // The line breaks inside the quoted script are real ones, since Python does not allow a for
    // statement after a semicolon on the same line. The path is passed as an argument and so needs
    // no quoting inside the script.
    const std::string listed = forms_shell("/usr/bin/python3 -c \"import olefile,sys\no=olefile.OleFileIO(sys.argv[1])\n"
                                           "for e in sorted(o.listdir()): print(e[0], len(o.openstream(e).read()))\" " +
                                           scratch.path("doc.ole"));
    EXPECT_EQ(listed, "Contents 5000\nSmall 7");
    EXPECT_EQ(ic_release_com_pair(c->common, storage, bytes), 0);
}

}  // namespace

#include "iftbf_exits.h"

namespace {

// The steps an exit put after the cursor: code and flags.
std::vector<std::pair<int32_t, uint32_t>> steps_after(ifmi *head)
{
    std::vector<std::pair<int32_t, uint32_t>> out;
    // Starts behind the head, which is not itself a queued step. The mask keeps just the two flag
    // bits that the expected rows use, 0x10000000 and 0x40000, so other bits cannot disturb the
    // comparison.
    for (ifmi *s = head->next; s; s = s->next) out.emplace_back(s->ifmi_ccd, s->ifmi_flg & 0x10040000u);
    return out;
}

TEST_F(Services, BuiltInExitsQueueTheirSteps)
{
    ifmc *frame = f.run.frames;
    ASSERT_NE(frame, nullptr);
    // One command with what it should leave behind. For instance noScreen puts 0x10000000 on the
    // -34 step of a host command, and NOFAIL puts 0x40000 on each step of the macro.
    struct row {
        std::string command;
        int32_t result, error;
        std::vector<std::pair<int32_t, uint32_t>> steps;
    } rows[] = {
        {"host 'ls -l' noScreen", 0, 0, {{-5, 0}, {-34, 0x10000000}}},
        {"host 'date'", 0, 0, {{-5, 0}, {-34, 0}}},
        {"copy 'A'||:B INTO global.X", 0, 0, {{-5, 0}, {-17, 0}, {-32, 0}}},
        {"copy 'A'", 1, 804, {{-5, 0}}},
        {"erase global.X extra", 1, 728, {}},
        {"erase", 1, 805, {}},
        {"exemacro NOFAIL nxtfld; prvfld;", 0, 0, {{1, 0x40000}, {2, 0x40000}}},
        {"ez-gorec LAST", 0, 0, {{-39, 0}}},
        {"ez-gorec MIDDLE", 2, 806, {}},
        {"ez-chkrec MIDDLE", 1, 802, {}},
    };
    for (const row &r : rows) {
        // Each row starts from an empty chain, a cleared error number and a cursor at the head.
        // Otherwise the steps or the error of the row before would be counted again.
        ifmi_free_chain(c, &frame->hifmi_head->next);
        f.run.error_number = 0;
        ifmi *cursor = frame->hifmi_head;
        int32_t result = -1;
        // The return value only says that the command was recognised; success or failure is in
        // result. "erase" alone returns 1 here and still ends with result 1 and error 805.
        ASSERT_EQ(iftbf_builtin_exit(c, r.command.c_str(), &cursor, &result), 1) << r.command;
        EXPECT_EQ(result, r.result) << r.command;
        EXPECT_EQ(f.run.error_number, r.error) << r.command;
        // Steps queued before an error stay in the chain: "copy 'A'" fails with 804 for want of a
        // target, but its -5 step is still there.
        EXPECT_EQ(steps_after(frame->hifmi_head), r.steps) << r.command;
    }
    ifmi_free_chain(c, &frame->hifmi_head->next);
    int32_t result = 0;
    ifmi *cursor = frame->hifmi_head;
    EXPECT_EQ(iftbf_builtin_exit(c, "copyall x", &cursor, &result), 0);  // the whole first word must match
}

TEST_F(Services, RecordExitsAnswerWhereTheCursorIs)
{
    ifbk_runtime runtime;
    ifrc_record first{}, second{};
    runtime.records = {&first, &second};
    // The answer depends on where current points within records: 0 means the cursor is on the
    // record asked for, 1 that it is not. With the second of two records current, FIRST gives 1
    // and LAST gives 0.
    runtime.current = &first;
    block.runtime = &runtime;
    ifmi *cursor = f.run.frames->hifmi_head;
    int32_t result = -1;
    iftbf_builtin_exit(c, "ez-chkrec FIRST", &cursor, &result);
    EXPECT_EQ(result, 0);
    runtime.current = &second;
    iftbf_builtin_exit(c, "ez-chkrec FIRST", &cursor, &result);
    EXPECT_EQ(result, 1);
    iftbf_builtin_exit(c, "ez-chkrec LAST", &cursor, &result);
    EXPECT_EQ(result, 0);
    // The runtime is a local of this test, so the fixture's block must let go of it before the
    // test returns.
    block.runtime = nullptr;
}

TEST_F(Services, HostRunsTheTextOnceThroughTheShell)
{
    forms_scratch scratch;
    const std::string out = scratch.path("out");
    // Quotes, a glob and doubled blanks reach the shell as typed: one reading, no second one.
    const std::string command = "printf '%s\\n' 'a  b' \"*\" '$(id)' > " + out;
    EXPECT_EQ(iftbf_host_command(c, nullptr, command.c_str(), 0, 0), 0);
    // A second reading by a shell would join the two blanks, expand the asterisk to file names and
    // run the command substitution. Unchanged text shows that none of this happened.
    EXPECT_EQ(forms_shell("cat " + out), "a  b\n*\n$(id)");
    // The exit status itself is not passed on: 3 becomes 1, both as the return value and in
    // host_status. Without a context the same failing command returns 0.
    EXPECT_EQ(iftbf_host_command(c, nullptr, "exit 3", 0, 0), 1);
    EXPECT_EQ(c->host_status, 1);
    EXPECT_EQ(iftbf_host_command(nullptr, nullptr, "exit 3", 0, 0), 0);
}

}  // namespace

#include "ickds.h"
#include "sif.h"

namespace {

TEST_F(Services, AnExitLibraryReachesTheFormThroughTheCInterface)
{
    iffi_item id{"ID", 0, nullptr}, note{"NOTE", 0, &id};
    // iffi_fdn is the item's place in the record's values: NOTE reads values[0] and ID reads
    // values[1]. The order of the item chain, NOTE before ID, is a separate matter.
    note.iffi_fdn = 0, id.iffi_fdn = 1;
    ifbk control{"CONTROL", 0, 0x100, &note, nullptr}, last{"LAST", 0, 0x100, nullptr, nullptr};
    // Two blocks closed into a ring, so the exit has a first and a last block to tell apart.
    control.next = &last, last.next = &control;
    ifbk_runtime runtime;
    ifrc_record row{};
    row.values.resize(2);
    // Fifteen characters, chosen to overflow a buffer of 10 and fit one of 20. The short read
    // gives "fifteen c", nine characters and room for the terminator, with status 1, while the
    // full length is still reported as 15.
    row.values[0] = {"fifteen chars!!", true};
    row.values[1] = {"42", true};
    runtime.records = {&row};
    runtime.current = &row;
    control.runtime = &runtime;
    form.blocks = &control;
    form.name = "ORDERS";
    f.run.block = &control;
    f.run.item = &note;
    ASSERT_EQ(itbt_bind_key(c, 0x71, 0, ITBT_FUNCTION, 93, "F2"), 0);
    ASSERT_EQ(itbt_bind_key(c, 0x72, 0, ITBT_FUNCTION, 8, "F3"), 0);
    // The library's path is in the environment for this one call and removed straight after it, so
    // later tests do not pick it up.
    setenv("MERROW45_USEREXITS", FORMS_TEST_EXITS, 1);
    EXPECT_EQ(ifsy_user_exit(c, "checks", nullptr, IFMC_INTERACTIVE), 0);
    unsetenv("MERROW45_USEREXITS");
    // The exit reports through a global variable: it gathers the answers of the calls it made into
    // one string, which the test compares as a whole.
    EXPECT_EQ(forms_global(c, "RESULT"),
              "get10=fifteen c/9/1 length=15 get20=15 key93=191 key8=3 last=LAST/next=/previous=CONTROL nobody=1 "
              "host=fifteen chars!!/0 put=0");
    // The exit's put also reached the record: the "42" that ID held must be gone, either marked
    // absent or left as empty text.
    EXPECT_FALSE(row.values[1].present && !row.values[1].text.empty()) << row.values[1].text;
    sif_unload_user_exits(c->common);
    itbt_free_bindings(c);
    // The control block, its runtime and the record are locals, so the form goes back to the
    // fixture's block before they end.
    control.runtime = nullptr;
    form.blocks = &block;
}

}  // namespace

#include "iftmnu_menus.h"

namespace {

TEST_F(Services, TheDefaultMenuFollowsEnterQueryMode)
{
    // A writable array that has to outlive the menu's use of it; the run's pointer to it is
    // cleared at the end of the test.
    char module[] = "default";
    f.run.menu_texts[0] = module;
    ASSERT_EQ(iftmnu_start_form_menu(c, &f.run, nullptr, 0, 1, 0), 1);
    EXPECT_EQ(c->menu_mode, IFTMNU_DEFAULT);
    ASSERT_NE(c->menu_bar, nullptr);
    EXPECT_EQ(c->menu_bar->count, 7);
    EXPECT_EQ(c->menu_bar->entries[6].code, 32769);
    EXPECT_STREQ(c->menu_bar->entries[5].label, "Query");
    EXPECT_EQ(c->menu_bar->entries[5].access_key, 'Q');
    const int32_t normal[] = {32, 36, 72, 71, 68, 67, 12, 13, 65, 64, 81, 76};
    // These entries are on in normal mode and off in query mode, while entry 1000 is the other way
    // round. Checking both directions catches an update that only ever switches entries off.
    for (int32_t code : normal) EXPECT_EQ(iftmnu_find_entry(c, code)->enabled, 1) << code;
    EXPECT_EQ(iftmnu_find_entry(c, 1000)->enabled, 0);
    f.run.query_state = 1;
    // Changing query_state does not touch the menu by itself. The entries follow only once this
    // update has run.
    iftmnu_update_default_entries(c, &f.run);
    for (int32_t code : normal) EXPECT_EQ(iftmnu_find_entry(c, code)->enabled, 0) << code;
    EXPECT_EQ(iftmnu_find_entry(c, 1000)->enabled, 1);
    f.run.query_state = 0;
    // Event recording names a command by its first entry's labels, and play finds it again.
    char menu[64], entry[64];
    ASSERT_EQ(iftmnu_menu_labels(c, 76, menu, sizeof menu, entry, sizeof entry), 0);
    EXPECT_STREQ(menu, "&Query");
    EXPECT_STREQ(entry, "&Enter");
    int32_t code = 0;
    // The menu label is found without regard to case: "&query" matches the "&Query" reported
    // above. An entry label the menu lacks gives 1.
    EXPECT_EQ(iftmnu_menu_command(c, &code, "&query", "E&xecute"), 0);
    EXPECT_EQ(code, 77);
    EXPECT_EQ(iftmnu_menu_command(c, &code, "&Query", "Nothing"), 1);
    EXPECT_EQ(iftmnu_menu_labels(c, 4242, menu, sizeof menu, entry, sizeof entry), 1);
    iftmnu_clear_menu(c);
    EXPECT_EQ(c->menu_bar, nullptr);
    f.run.menu_texts[0] = nullptr;
}

TEST_F(Services, FormModesTakeOnlyTheirValues)
{
    EXPECT_STREQ(iftmnu_cursor_mode(c, &f.run), "OPEN_AT_COMMIT");
    // One setter serves several modes, and the value alone selects which: 21 changes the cursor
    // mode, 19 the form switch.
    EXPECT_EQ(iftmnu_set_mode_property(c, &f.run, 21), 0);
    EXPECT_STREQ(iftmnu_cursor_mode(c, &f.run), "CLOSE_AT_COMMIT");
    c->last_issued = -1;
    // A value the form does not take issues message 28 and leaves the earlier mode in force.
    iftmnu_set_mode_property(c, &f.run, 22);
    EXPECT_EQ(c->last_issued, 28);
    EXPECT_STREQ(iftmnu_cursor_mode(c, &f.run), "CLOSE_AT_COMMIT");
    EXPECT_EQ(iftmnu_set_mode_property(c, &f.run, 19), 0);
    EXPECT_STREQ(iftmnu_form_switch(c, &f.run), "PROPERTY_OFF");
}

}  // namespace

#include "iftbf_status.h"
#include "ifkprg_scroll.h"

namespace {

TEST_F(Services, TheStatusLineShowsTheIndicatorBlocksRecords)
{
    ifbk_runtime runtime;
    ifrc_record rows[3]{};
    runtime.records = {&rows[0], &rows[1], &rows[2]};
    runtime.current = &rows[1];
    runtime.current_number = 2;
    runtime.fetched = 3;
    block.runtime = &runtime;
    f.run.start_block = &block;
    f.run.record_number = 2;
    ASSERT_EQ(iftbf_attach_console(c, &form), 0);
    struct row {
        int32_t platform;
        uint32_t persistent;
        // With three records fetched and the second current, platform 3 shows the position,
        // followed by the count only when persistent is 0. Platform 6 shows just the count, with
        // an asterisk when persistent is 0.
        std::string field0;
    } rows_[] = {{3, 0, "Record: 2/3"}, {3, 1, "Record: 2"}, {6, 1, "Count:  3"}, {6, 0, "Count: *3"}};
    for (const row &r : rows_) {
        c->common->platform_kind = r.platform;
        runtime.persistent = r.persistent;
        // A request only marks the field as pending; the update then draws it and clears the mark.
        // Without the request the new platform and persistent values need not show.
        iftbf_request_status_update(c, IFTBF_RECORD);
        iftbf_update_status_line(c);
        // The field is padded with blanks to its full width, so a shorter text wipes out a longer
        // one. "Record: 2/3" is 11 characters and gets 8 blanks to reach 19.
        const int32_t width = r.platform == 6 ? 13 : 19;
        EXPECT_EQ(std::string(c->status_line, size_t(width)), r.field0 + std::string(size_t(width) - r.field0.size(), ' '))
            << r.platform << " " << r.persistent;
        EXPECT_EQ(c->pending_display, 0u);
    }
    f.run.query_state = 1;
    iftbf_request_status_update(c, IFTBF_QUERY);
    iftbf_update_status_line(c);
    EXPECT_EQ(std::string(c->status_line + 34, 11), "Enter Query");
    f.run.query_state = 0;
    // Scroll bars: a block without records has maximum 0, visible size 1, position 0.
    ifkprg_scroll_bar bar{c, &block, nullptr, 1, 1, 1, 1};
    block.scroll_bar = &bar;
    block.window = {2, 2};
    iftbf_update_scroll_bars(c, &block);
    // The position counts from 0, so record 2 of 3 gives 1. The maximum is the number of records
    // and the visible size comes from the window of 2.
    EXPECT_EQ(std::vector<int32_t>({bar.minimum, bar.maximum, bar.visible, bar.position}), std::vector<int32_t>({0, 3, 2, 1}));
    runtime.records.clear();
    // The current record goes together with the list, so the runtime does not claim a position in
    // an empty block.
    runtime.current = nullptr;
    iftbf_update_scroll_bars(c, &block);
    EXPECT_EQ(std::vector<int32_t>({bar.minimum, bar.maximum, bar.visible, bar.position}), std::vector<int32_t>({0, 0, 1, 0}));
    EXPECT_EQ(iftbf_scroll_bar_off(c, &block), 1);  // no view headless
    // The bar, the runtime and its rows are locals of this test, so the block and the run drop
    // their pointers to them here.
    block.scroll_bar = nullptr;
    block.runtime = nullptr;
    f.run.start_block = nullptr;
    c->common->platform_kind = 6;
}

}  // namespace

namespace {

TEST(StoredRings, ReferencesOfARingBecomeAddressesInTheirPiece)
{
    // Two records of six words in piece 1 and a text after them; references are
    // (offset << 8) | piece.
    unsigned char piece[64] = {};
    // Stores a word with its lowest byte first, whatever the byte order of the machine running the
    // test.
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) piece[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    // The shift binds tighter than the or: ref(24) is 24 * 256 + 1, that is 0x1801.
    auto ref = [](uint32_t offset) { return offset << 8 | 1u; };
    // Word 0 of a record links to the next record and word 1 refers to the text. Six words are 24
    // bytes, so the second record starts at 24, and its link to offset 0 closes the ring. Words
    // left at 0 become null pointers.
    put(0, ref(24)), put(4, ref(48));
    put(24, ref(0)), put(28, ref(50));
    // References name their piece by its index in this array, so an empty piece 0 is needed to
    // make the data piece number 1.
    sif_piece pieces[2] = {{nullptr, 0}, {piece, sizeof piece}};
    sif_image image{nullptr, nullptr, sizeof piece, 0, 2, pieces};
    iftbf_ring_record records[4];
    // Starts at the record at offset 0, with records of 24 bytes and room for four of them. Only
    // two get filled.
    iftbf_ring ring{&image, ref(0), 24, records, 0, 4};
    ASSERT_EQ(iftbf_relocate_ring(nullptr, &ring), 0);
    ASSERT_EQ(ring.count, 2);
    EXPECT_EQ(records[0].references[0], piece + 24);
    EXPECT_EQ(records[0].references[1], piece + 48);
    EXPECT_EQ(records[0].references[2], nullptr);
    EXPECT_EQ(records[1].references[1], piece + 50);
    // A ring that comes back to its second record, and a reference past its piece.
    put(24, ref(24));
    // The walk would go round the second record and never meet its start again, so it has to be
    // refused instead of followed.
    EXPECT_EQ(iftbf_relocate_ring(nullptr, &ring), 31);
    // The link is mended first, so that the text reference alone is wrong: offset 200 in a piece
    // of 64 bytes.
    put(24, ref(0)), put(28, ref(200));
    EXPECT_EQ(iftbf_relocate_ring(nullptr, &ring), 31);
}

}  // namespace

#include <fstream>

#include "iq.h"

namespace {

TEST_F(Services, ATimerStatementOfThePlayFileFiresWhenTimerExpired)
{
    std::vector<std::string> log;
    const ifzmac_trigger_entry triggers[] = {{108, 0, "expired"}};
    form.triggers = triggers, form.trigger_count = 1;
    // The play statement names the form as well as the timer, so the form needs the name ORDERS.
    // The timer's name is matched without regard to case, "poll" finding POLL.
    form.name = "ORDERS";
    ASSERT_EQ(ifzmac_register_body(
                  c, "expired",
                  [](pifgc context, ifmc *, void *data) {
                      const char *name = iftm_current_timer_name(context);
                      static_cast<std::vector<std::string> *>(data)->push_back(name ? name : "<none>");
                      return 0;
                  },
                  &log),
              0);
    forms_scratch scratch;
    std::ofstream(scratch.path("timer.play")) << "TIMER ORDERS poll\n";
    // Play has to be on before the timer is created, because the check on toolkit below depends on
    // it.
    ASSERT_EQ(iq_open_recorder(c, nullptr, scratch.path("timer.play").c_str(), nullptr), IQ_OK);
    int32_t id = 0;
    ASSERT_EQ(iftm_create_timer(c, "POLL", 4, 1000, 'R', &id), 0);
    EXPECT_EQ(find("POLL")->toolkit, nullptr);  // no toolkit timer runs while play is on
    // Replaying the statement only makes the timer expire. The trigger runs in the form run that
    // follows.
    EXPECT_EQ(iqffi_replay_event(c), 0);
    EXPECT_EQ(ifzent_run_form(c, 1, 1, nullptr), 0);
    EXPECT_EQ(log, std::vector<std::string>{"POLL"});
    // The end of the play file ends play, and the timers start again.
    EXPECT_EQ(c->ifgc_flg & IFGC_PLAYING, 0u);
    // Without a toolkit there is no clock to start the timer on again.
    EXPECT_EQ(find("POLL")->toolkit, nullptr);
    iq_close_recorder(c);
    form.name = nullptr;
}

}  // namespace

#include "icrg.h"
#include "im.h"

namespace {

// The key-binding group's list of group 4 as the key list window hands it over: five rows
// whose fates differ where the cursor is (see the comments), under a frame whose key map
// lacks function 1.
struct KeyGroup {
    Services &t;
    // Stays null when the group could not be created. A constructor cannot use the ASSERT macros,
    // so each test checks this before going on.
    icrg_group *g = nullptr;
    int32_t map[IFZMAC_KEY_CODES];
    explicit KeyGroup(Services &test) : t(test)
    {
        hicgc common = t.c->common;
        if (icrg_create(common, "Showkeys4", 9, &g) != 0) return;
        const struct { const char *name; int32_t type, width, scale; } columns[] = {
            {"action", ICRG_CHAR, 30, 0}, {"binding", ICRG_CHAR, 30, 0}, {"code", ICRG_NUMBER, 30, 30},
            {"dflt", ICRG_CHAR, 1, 0}, {"tabnam", ICRG_CHAR, 30, 0}};
        for (const auto &col : columns)
            EXPECT_EQ(icrg_add_column(common, g, col.type, col.name, std::strlen(col.name), col.width, col.scale), 0);
        const char *rows[][5] = {
            {"Help", "F1", "1004", "T", "system"},      // function 30
            {"Next item", "Tab", "1", "T", ""},         // not offered by the frame's key map
            {"Key F1", "Shift-F1", "82", "T", ""},      // a function key without a trigger
            {"Orders", "Alt-O", "11001", "T", "menu"},  // a menu row, no menu module runs
            {"Exit", "F4", "1002", "T", "system"},      // function 32
        };
        // Rows of the group are numbered from 1, hence i + 1, and the values follow the order in
        // which the columns were added.
        for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(icrg_add_row_values(common, g, i + 1, 5, rows[i]), 0);
        // A copy is changed, so the default key map shared by other tests keeps function 1. That
        // entry is what hides row 2.
        std::copy(std::begin(ifzmac_default_key_map), std::end(ifzmac_default_key_map), map);
        map[1] = IFZMAC_NOT_AVAILABLE;
        t.c->current_run = &t.f.run;
        // The new frame brings its key map with it and becomes the place whose keys are asked for.
        // The run is made current first, so that the frame goes onto this one.
        EXPECT_NE(ifdff_push_frame(t.c, IFMC_INTERACTIVE, nullptr, map, 0), nullptr);
        t.c->menu_mode = IFTMNU_NONE;
    }
    ~KeyGroup()
    {
        if (g) icrg_delete(t.c->common, g);
    }
    // Collects the numbers of the rows that are currently listed, in ascending order, so a whole
    // filter result can be compared at once.
    std::vector<int32_t> listed() const
    {
        std::vector<int32_t> shown;
        for (int32_t row = 1; row <= 5; ++row)
            if (icrgl_row_listed(t.c->common, g, row)) shown.push_back(row);
        return shown;
    }
};

// Show_keys lists only what the operator can use here: functions the frame's key map does not
// offer, function keys without a trigger and menu rows without a running menu module are left
// out; the list is built again only when the place changed.
TEST_F(Services, TheKeyListShowsWhatCanBeUsedHere)
{
    KeyGroup k(*this);
    ASSERT_NE(k.g, nullptr);
    icrg_group *g = k.g;
    const auto listed = [&] { return k.listed(); };
    iftsf_keys_list_refresh(c, g);
    EXPECT_EQ(listed(), (std::vector<int32_t>{1, 5}));
    // Nothing changed: the list stays as it was built.
    icrgl_reset(c->common, g);
    iftsf_keys_list_refresh(c, g);
    // The reset lists all five rows. That they are still listed shows the refresh skipped its
    // work; a rebuild would have given 1 and 5 again.
    EXPECT_EQ(listed(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    // A menu module now runs: its row comes back.
    c->menu_mode = IFTMNU_MODULE;
    iftsf_keys_list_refresh(c, g);
    EXPECT_EQ(listed(), (std::vector<int32_t>{1, 4, 5}));
    c->menu_mode = IFTMNU_NONE;
}

// The menu's key list (SHOWKEYS, the key-list key in its windows) runs inside the form, so it
// lists what the form offers where its cursor is, menu rows included while the module runs;
// a menu without a form to ask leaves the group as the bindings gave it.
TEST_F(Services, TheMenuKeyListInsideAFormListsTheFormsKeys)
{
    KeyGroup k(*this);
    ASSERT_NE(k.g, nullptr);
    icrg_group *g = k.g;
    const auto listed = [&] { return k.listed(); };
    imgc menu{};
    // The link to the form's context is what gives the menu a form to ask. The second menu below
    // is zeroed and has none.
    menu.imgc_ifc = c;
    c->menu_mode = IFTMNU_MODULE;
    imad_filter_key_list(&menu, g);
    EXPECT_EQ(listed(), (std::vector<int32_t>{1, 4, 5}));
    c->menu_mode = IFTMNU_NONE;
    imad_filter_key_list(&menu, g);
    EXPECT_EQ(listed(), (std::vector<int32_t>{1, 5}));
    imgc alone{};
    // The earlier filter left only rows 1 and 5 listed. Without this reset the check could not
    // tell an untouched group from a filtered one.
    icrgl_reset(c->common, g);
    imad_filter_key_list(&alone, g);
    EXPECT_EQ(listed(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

}  // namespace
