// The engine's set-up and tear-down over the kernel's test host: what psiini leaves in an
// engine context, the host's option letters and capability answers, the unit table, the
// registration rules of psiinp, and the answers of tear-down.
#include "istrond.h"

#include "kg_test_host.h"
#include "langsupport.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The two arrays run in parallel, one entry per size class. The 4 here, the 4 passed to kghini and
// the 4 in KGH_HEAP_SIZE(4) have to agree, since the heap storage is sized from that count.
const uint32_t sizes[4] = {0, 64, 256, 1024};
const uint32_t kinds[4] = {KGH_KIND_FREEABLE, KGH_KIND_FREEABLE, KGH_KIND_FREEABLE, KGH_KIND_FREEABLE};

// What the test host's callbacks answer: option letters for slot 0, capability answers for
// slot 15 (query code -> answer).
struct HostAnswers {
    std::string letters = "";
    uint32_t capability[6] = {};
    int capability_calls = 0;
};
// The callbacks are plain functions with no argument for test data, so they reach the running
// fixture's answers through this pointer. SetUp() points it at a fixture member, so it must not be
// read once that fixture is gone.
HostAnswers *answers;

intptr_t options_slot(psi_engine_context *, uint32_t, ...)
{
    // The pointer leads into the string's own buffer, so assigning letters again makes an earlier
    // answer stale.
    return reinterpret_cast<intptr_t>(answers->letters.c_str());
}

intptr_t capability_slot(psi_engine_context *, uint32_t handle, ...)
{
    va_list ap;
    va_start(ap, handle);
    // The code travels as an unnamed argument and must be read with the type the caller passed.
    // Codes from 6 up are answered 0 instead of reading past the array.
    const uint32_t code = va_arg(ap, uint32_t);
    va_end(ap);
    ++answers->capability_calls;
    return code < 6 ? answers->capability[code] : 0;
}

// SetUp() prepares the kernel side only: heaps, language environment and the registration. The
// engine itself starts when a test calls set_up(), which leaves a test room to fill callback slots
// or change reg first.
struct Engine : ::testing::Test {
    kg_test_host host;
    // Raw bytes, aligned as kg_heap because kghini builds the heap in place here. The storage must
    // therefore outlive psitrs and psitru in TearDown().
    alignas(kg_heap) unsigned char instance_storage[KGH_HEAP_SIZE(4)];
    alignas(kg_heap) unsigned char session_storage[KGH_HEAP_SIZE(4)];
    psi_kernel_instance kinst{};
    psi_kernel_session ksess{};
    // The size of an ls_env is known only at run time, so it gets plain bytes instead of a member.
    // The pointer frees those bytes but knows nothing of the ls_env, which ls_env_end has to close
    // first.
    std::unique_ptr<unsigned char[]> env_storage{new unsigned char[ls_env_size() + 16]};
    ls_env *env = nullptr;
    HostAnswers host_answers;
    psi_host_callback callbacks[PSI_HOST_SLOTS] = {};
    psi_registration reg{};

    void SetUp() override
    {
        answers = &host_answers;
        // Must come before the kghini calls, which take ctx.top_heap as the parent of both heaps.
        host.make_top();
        kinst.heap = reinterpret_cast<kg_heap *>(instance_storage);
        ksess.heap = reinterpret_cast<kg_heap *>(session_storage);
        kghini(&host.ctx, kinst.heap, 4096, host.ctx.top_heap, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, 4,
               sizes, kinds, 0, "kernel instance");
        kghini(&host.ctx, ksess.heap, 4096, host.ctx.top_heap, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, KGH_ROUTINE_NONE, 4,
               sizes, kinds, 0, "kernel session");
        env = reinterpret_cast<ls_env *>(env_storage.get());
        ASSERT_EQ(ls_env_init(env, "AMERICAN_AMERICA.US7ASCII"), 0);
        reg.version = 2;
        // The record holds the table's address, and a process record points at the same array
        // after psiinp. This is why tests compare proc->callbacks with callbacks itself.
        reg.callbacks = callbacks;
    }
    void TearDown() override
    {
        // The reverse of the set-up order: process, session, instance, and the language
        // environment last. The answers go unchecked because this also runs after tests that never
        // set the engine up, that have torn it down already, or that expect a failing tear-down.
        psitrp(&host.ctx);
        psitru(&host.ctx, &ksess);
        psitrs(&host.ctx, &kinst);
        ls_env_end(env);
    }
    // Instance, session and process set-up as the source wrapper does it.
    void set_up()
    {
        // psiinp comes last, after the instance and session exist. A fatal assertion in this
        // helper returns from the helper alone; the calling test goes on with its next statement.
        ASSERT_EQ(psiins(&kinst, &host.ctx, env), 1);
        ASSERT_EQ(psiinu(&ksess, &host.ctx), 1);
        ASSERT_EQ(psiinp(&host.ctx, &reg), 1);
    }
};

TEST_F(Engine, InstanceAndSessionRecordsHoldTheirDefaults)
{
    set_up();
    auto *inst = static_cast<psi_instance_record *>(kinst.engine);
    auto *sess = static_cast<psi_session_record *>(ksess.engine);
    ASSERT_NE(inst, nullptr);
    ASSERT_NE(sess, nullptr);
    EXPECT_STREQ(inst->message_prefix, "QRO");
    ASSERT_NE(inst->default_language, nullptr);
    char name[32];
    // The language is held as a handle, so its name has to be looked up through env. AMERICAN is
    // the first part of the AMERICAN_AMERICA.US7ASCII string given to ls_env_init.
    ls_language_name(inst->default_language, name, sizeof name, env);
    EXPECT_STREQ(name, "AMERICAN");
    EXPECT_EQ(inst->type_cache, nullptr);
    EXPECT_EQ(sess->setup_mark, 1u);
    EXPECT_EQ(sess->concat_char, '|');
    EXPECT_EQ(sess->link_char, '@');
    EXPECT_NE(sess->heap, nullptr);
    EXPECT_NE(sess->heap2, nullptr);
    EXPECT_NE(sess->date_area, nullptr);
    EXPECT_NE(sess->label_area, nullptr);
    psiiac(&ksess, '+', '#');
    EXPECT_EQ(sess->concat_char, '+');
    EXPECT_EQ(sess->link_char, '#');
    // The two words differ, so storing them in swapped order would be noticed.
    const uint32_t date[2] = {0x01020304, 0x05060708};
    EXPECT_EQ(psiifd(&kinst, date), 1);
    EXPECT_EQ(inst->fixed_date[0], date[0]);
    EXPECT_EQ(inst->fixed_date[1], date[1]);
}

TEST_F(Engine, SetUpThatTheHeapRefusesAnswersZeroAndClearsTheError)
{
    // Both calls must catch the heap's error themselves: no kernel frame is opened here, and an
    // error count of 0 shows that nothing is left behind for the caller.
    host.refuse_extents = 1000000;
    EXPECT_EQ(psiins(&kinst, &host.ctx, env), 0);
    EXPECT_EQ(host.ctx.error.count, 0);
    EXPECT_EQ(psiinu(&ksess, &host.ctx), 0);
    EXPECT_EQ(host.ctx.error.count, 0);
    // Lets the host hand out extents again before TearDown() uses the same kernel context.
    host.refuse_extents = 0;
}

TEST_F(Engine, PsiiniClearsWhatItDoesNotSet)
{
    set_up();
    psi_engine_context ectx;
    // Fills the context with a non-zero pattern, so a byte that psiini leaves untouched differs
    // from zero in the comparison at the end.
    std::memset(&ectx, 0xA5, sizeof ectx);
    ls_handle lang{};
    // The distinct numbers show where each argument lands: 77 becomes host_option_word and 5
    // becomes host_handle.
    ASSERT_EQ(psiini(&ectx, &host.ctx, 77, 5, &lang, env), 1);
    EXPECT_EQ(ectx.kctx, &host.ctx);
    EXPECT_EQ(ectx.host_handle, 5u);
    EXPECT_EQ(ectx.host_option_word, 77u);
    EXPECT_EQ(ectx.language, &lang);
    EXPECT_EQ(ectx.language_env, env);
    EXPECT_EQ(ectx.process, psi_slots(&host.ctx)->process);
    EXPECT_EQ(ectx.session, ksess.engine);
    EXPECT_EQ(ectx.instance, kinst.engine);
    EXPECT_EQ(ectx.session_heap, ectx.session->heap);
    EXPECT_EQ(ectx.instance_heap, ectx.instance->heap);
    // Every field not named above is zero.
    psi_engine_context expect{};
    // Copies the fields checked above into a zeroed context. A field that psiini newly starts to
    // set needs a line here and a check above, or the byte comparison fails.
    expect.kctx = ectx.kctx;
    expect.host_handle = ectx.host_handle;
    expect.host_option_word = ectx.host_option_word;
    expect.language = ectx.language;
    expect.language_env = ectx.language_env;
    expect.process = ectx.process;
    expect.session = ectx.session;
    expect.instance = ectx.instance;
    expect.session_heap = ectx.session_heap;
    expect.instance_heap = ectx.instance_heap;
    EXPECT_EQ(std::memcmp(&expect, &ectx, sizeof ectx), 0);
}

TEST_F(Engine, OptionLettersAndCapabilities)
{
    // Each row gives the host's answers, then the expected session values. Flag 0x8 is there even
    // without a capability callback. In the third row codes 1 and 3 answer 1 and 7, and the flags
    // become 0x8 + 0x1 + 0x4 = 0xD, so 7 counts as a plain yes. In the fourth, the 42 answered for
    // code 5 comes back as capability_value.
    struct Case {
        const char *letters;
        bool with_capability;
        uint32_t answers[6];
        uint32_t option_p, flags, value;
    } cases[] = {
        {"", false, {}, 0, 0x8, 0},
        {"PS", false, {}, 1, 0x8, 0},
        {"ZS", true, {0, 1, 0, 7, 0, 0}, 0, 0x8 | 0x1 | 0x4, 0},
        {"P", true, {0, 1, 1, 1, 0, 42}, 1, 0x1F, 42},
    };
    for (const Case &c : cases) {
        // Each row needs a fresh session, as the options and flags are kept in the session record.
        // On the first pass there is nothing to release yet.
        psitrp(&host.ctx);
        psitru(&host.ctx, &ksess);
        psitrs(&host.ctx, &kinst);
        // Letters, answers and slots must be in place before set_up() and psiini run, because the
        // expected values come from them.
        host_answers.letters = c.letters;
        std::memcpy(host_answers.capability, c.answers, sizeof c.answers);
        callbacks[0] = options_slot;
        callbacks[15] = c.with_capability ? capability_slot : nullptr;
        set_up();
        psi_engine_context ectx;
        ASSERT_EQ(psiini(&ectx, &host.ctx, 0, 0, nullptr, env), 1) << c.letters;
        EXPECT_EQ(ectx.session->option_p, c.option_p) << c.letters;
        EXPECT_EQ(ectx.session->capability_flags, c.flags) << c.letters;
        EXPECT_EQ(ectx.session->capability_value, c.value) << c.letters;
    }
}

} // namespace

namespace {

TEST_F(Engine, UnitTableSlotsAndGrowth)
{
    set_up();
    psi_engine_context ectx;
    ASSERT_EQ(psiini(&ectx, &host.ctx, 0, 0, nullptr, env), 1);
    psi_session_record *s = ectx.session;
    // The first psiini has already put a null entry in slot 0, so real units are numbered from 1
    // and 0 can stand for no unit.
    EXPECT_EQ(s->unit_count, 1u);
    EXPECT_EQ(s->units[0], nullptr);
    EXPECT_EQ(s->unit_capacity, 20u);
    pl_library_unit *units[20];
    // Made-up addresses 0x1000, 0x1010 and so on. The test relies on trel2d using them as keys and
    // not reading through them.
    for (int i = 0; i < 20; ++i)
        units[i] = reinterpret_cast<pl_library_unit *>(0x1000 + 16 * i);
    // trel2d answers the slot of the unit. Asking twice for the same unit gives slot 1 both times
    // and adds no second entry.
    EXPECT_EQ(trel2d(&ectx, units[0]), 1);
    EXPECT_EQ(trel2d(&ectx, units[0]), 1);
    for (int i = 1; i < 19; ++i)
        EXPECT_EQ(trel2d(&ectx, units[i]), i + 1);
    // Slot 0 and 19 units fill the 20 places exactly, so the table has not grown yet.
    EXPECT_EQ(s->unit_capacity, 20u);
    // The twentieth unit needs slot 20, one past the last place, and the capacity goes from 20 to
    // 30.
    EXPECT_EQ(trel2d(&ectx, units[19]), 20);
    EXPECT_EQ(s->unit_capacity, 30u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(trel2d(&ectx, units[i]), i + 1) << "slots keep their units after growth";
    // A further engine context of the session finds the no-unit entry in slot 0.
    psi_engine_context second;
    ASSERT_EQ(psiini(&second, &host.ctx, 0, 0, nullptr, env), 1);
    // The count stays at 21, the null entry plus 20 units; a second null entry would have made it
    // 22.
    EXPECT_EQ(s->unit_count, 21u);
}

TEST_F(Engine, RegistrationVersions)
{
    psi_interface_routine interfaces[2] = {};
    psi_external_procedure externals[3] = {};
    psi_interface_routine other[1] = {};
    // Instance and session are set up by hand instead of through set_up(), because the first
    // registration here has to be the version 0 one.
    ASSERT_EQ(psiins(&kinst, &host.ctx, env), 1);
    ASSERT_EQ(psiinu(&ksess, &host.ctx), 1);

    psi_registration v0{};
    // Version 0 creates the process record but leaves its tables empty. The later version 2 call
    // fills in that same record.
    EXPECT_EQ(psiinp(&host.ctx, &v0), 1);
    auto *proc = static_cast<psi_process_record *>(psi_slots(&host.ctx)->process);
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(proc->callbacks, nullptr);
    EXPECT_EQ(proc->interfaces1, nullptr);

    psi_engine_context ectx;
    ASSERT_EQ(psiini(&ectx, &host.ctx, 0, 9, nullptr, env), 1);
    // Without a callback table ppiicc answers 1 and leaves handle 9 in place. At the end of the
    // test, with a table registered, the same call answers 0 and the handle becomes 10.
    EXPECT_EQ(ppiicc(&ectx, 10), 1) << "no host callback table yet";
    EXPECT_EQ(ectx.host_handle, 9u);

    psi_registration v3{};
    v3.version = 3;
    EXPECT_EQ(psiinp(&host.ctx, &v3), 0);

    reg.interfaces1 = interfaces;
    reg.interface_count1 = 2;
    reg.interfaces2 = interfaces;
    reg.interface_count2 = 2;
    reg.externals2 = externals;
    reg.external_count2 = 3;
    EXPECT_EQ(psiinp(&host.ctx, &reg), 1);
    EXPECT_EQ(psi_slots(&host.ctx)->process, proc) << "one process record per kernel context";
    EXPECT_EQ(proc->callbacks, callbacks);
    EXPECT_EQ(proc->interface_count1, 2u);
    EXPECT_EQ(proc->external_count2, 3u);
    EXPECT_EQ(psiinp(&host.ctx, &reg), 1) << "the same tables again";

    psi_registration differ = reg;
    // Two things differ from the registered tables here, and the callbacks check below shows that
    // a refusal does not take over part of the new registration.
    differ.interfaces2 = other;
    psi_host_callback other_callbacks[PSI_HOST_SLOTS] = {};
    differ.callbacks = other_callbacks;
    EXPECT_EQ(psiinp(&host.ctx, &differ), 0);
    EXPECT_EQ(proc->callbacks, callbacks) << "a refused registration keeps the host table";
    // Starts again from the accepted registration so that the count is the sole difference: the
    // same externals address with 2 entries in place of 3 is refused.
    differ = reg;
    differ.external_count2 = 2;
    EXPECT_EQ(psiinp(&host.ctx, &differ), 0);

    ASSERT_EQ(psiini(&ectx, &host.ctx, 0, 9, nullptr, env), 1);
    EXPECT_EQ(ppiicc(&ectx, 10), 0);
    EXPECT_EQ(ectx.host_handle, 10u);
}

// The host object must stay the first member: the release routine gets a pointer to it and casts
// that back to the whole ReleaseCount.
struct ReleaseCount {
    psi_host_object object;
    int released = 0;
};
void release_host_object(psi_host_object *self)
{
    ++reinterpret_cast<ReleaseCount *>(self)->released;
}
// A host object points at a table of routines, and psitrp reaches the release routine through this
// one entry.
void (*const release_routines[1])(psi_host_object *) = {release_host_object};

TEST_F(Engine, TearDownReleasesEveryHeap)
{
    set_up();
    psi_engine_context ectx;
    ASSERT_EQ(psiini(&ectx, &host.ctx, 0, 0, nullptr, env), 1);
    auto *proc = static_cast<psi_process_record *>(psi_slots(&host.ctx)->process);
    // The object lives on the test's stack and is gone when TearDown() calls psitrp again.
    // Tear-down therefore has to clear proc->host_object as well as release it once.
    ReleaseCount owner{{release_routines}};
    proc->host_object = &owner.object;
    // Never freed, so the session heap is still in use when psitru runs. psitru then prints the
    // chunk's comment, yet still answers 1.
    kghalf(&host.ctx, ectx.session_heap, 100, 0, nullptr, "left by a run");
    EXPECT_EQ(psitrp(&host.ctx), 1);
    EXPECT_EQ(owner.released, 1);
    // The process record stays readable after its heap is released. The same holds below for the
    // session and instance records.
    EXPECT_EQ(proc->host_object, nullptr);
    EXPECT_EQ(proc->heap, nullptr);
    EXPECT_EQ(psitru(&host.ctx, &ksess), 1);
    EXPECT_NE(host.printed.find("left by a run"), std::string::npos) << "a session heap still in use is dumped";
    EXPECT_EQ(psitrs(&host.ctx, &kinst), 1);
    auto *sess = static_cast<psi_session_record *>(ksess.engine);
    EXPECT_EQ(sess->heap, nullptr);
    EXPECT_EQ(sess->heap2, nullptr);
    EXPECT_EQ(static_cast<psi_instance_record *>(kinst.engine)->heap, nullptr);
    EXPECT_EQ(psitrp(&host.ctx), 1) << "nothing left to release";
}

TEST_F(Engine, FrameLeftOnASharedStack)
{
    set_up();
    auto *proc = static_cast<psi_process_record *>(psi_slots(&host.ctx)->process);
    kg_context *ctx = &host.ctx;
    // Builds both stacks by hand from the process heap, with top 20 bytes into a 256-byte segment
    // as the position of an empty stack. Descriptors and segments go away with that heap, so
    // psitrp must also null the two pointers.
    for (psi_stack_descriptor **stack : {&proc->sp_stack, &proc->tp_stack}) {
        *stack = static_cast<psi_stack_descriptor *>(kghalf(ctx, proc->heap, sizeof(psi_stack_descriptor), 1, nullptr, "stack"));
        (*stack)->first_segment = static_cast<unsigned char *>(kghalf(ctx, proc->heap, 256, 1, nullptr, "segment"));
        (*stack)->top = (*stack)->first_segment + 20;
    }
    // Moves top from 20 to 60 on this stack while the other stays at 20; one stack with a leftover
    // frame is enough for psitrp to answer 0.
    proc->sp_stack->top += 40; // a frame nobody popped
    // The frame depth and innermost frame are noted first, because the failing psitrp must leave
    // the kernel's frame chain as it found it.
    const int frames_before = host.ctx.error.frame_depth;
    kg_error_frame *innermost = host.ctx.error.innermost_frame;
    EXPECT_EQ(psitrp(ctx), 0);
    EXPECT_EQ(host.ctx.error.innermost_frame, innermost);
    EXPECT_EQ(proc->heap, nullptr) << "the process heap is released all the same";
    EXPECT_EQ(proc->sp_stack, nullptr);
    EXPECT_EQ(proc->tp_stack, nullptr);
    EXPECT_EQ(host.ctx.error.frame_depth, frames_before) << "no kernel frame is left linked";
}

} // namespace

namespace {

struct Reported {
    uint32_t handle;
    int32_t number, kind, line, column;
    std::string text;
};
// Set by Messages::SetUp() to the fixture's own list, for the same reason as answers above.
std::vector<Reported> *reported;

intptr_t message_slot(psi_engine_context *, uint32_t handle, ...)
{
    va_list ap;
    va_start(ap, handle);
    Reported r{handle, 0, 0, 0, 0, {}};
    // The arguments must be read in the order and with the types the engine passes them: number,
    // kind, line, column, text. The text is copied into a string, so the record does not depend on
    // the caller's buffer.
    r.number = va_arg(ap, int32_t);
    r.kind = va_arg(ap, int32_t);
    r.line = va_arg(ap, int32_t);
    r.column = va_arg(ap, int32_t);
    r.text = va_arg(ap, const char *);
    va_end(ap);
    reported->push_back(r);
    return 0;
}

struct Messages : Engine {
    std::vector<Reported> messages;
    psi_engine_context ectx{};
    void SetUp() override
    {
        // The base set-up comes first because it fills reg; slot 1 must then be filled before any
        // message is sent. Handle 7 is what the tests expect to see in reported messages.
        Engine::SetUp();
        reported = &messages;
        callbacks[1] = message_slot;
        set_up();
        ASSERT_EQ(psiini(&ectx, &host.ctx, 0, 7, nullptr, env), 1);
    }
    // Runs the body in a kernel frame; the kernel error that ended it, or 0.
    template <class Body>
    int raised(Body body)
    {
        // The handler is empty because the return value already carries the error code. A body
        // that ends normally gives 0.
        int code = kge_protected(&host.ctx, body, [&](int) {});
        // Runs after the code has been taken, since tests call raised() repeatedly on one kernel
        // context and judge each call by its own error.
        kgeres(&host.ctx);
        return code;
    }
};

TEST_F(Messages, InternalErrorsReportAndUnwind)
{
    struct Case {
        int flag;
        int32_t message;
    } cases[] = {{0, 801}, {1, 707}};
    for (const Case &c : cases) {
        messages.clear();
        // The first round leaves 6544 here; without the reset, the second round's check would pass
        // even if pppjmp wrote nothing.
        ectx.pending_error = 0;
        EXPECT_EQ(raised([&] { pppjmp(&ectx, 20123, 0x00010005, c.flag); }), 6544);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].number, c.message);
        EXPECT_EQ(messages[0].kind, 1);
        EXPECT_EQ(messages[0].handle, 7u);
        EXPECT_EQ(messages[0].line, 0);
        EXPECT_EQ(messages[0].column, 0);
        EXPECT_NE(messages[0].text.find("[20123]"), std::string::npos) << messages[0].text;
        EXPECT_EQ(ectx.internal_error, 20123);
        EXPECT_EQ(ectx.pending_error, 6544);
    }
    // The pending error is written only while it is 0.
    ectx.pending_error = 1;
    raised([&] { pppjmp(&ectx, 1, 0, 0); });
    EXPECT_EQ(ectx.pending_error, 1);

    messages.clear();
    ectx.raise_suppressed = 1;
    // With raise_suppressed set, pppjmp returns normally and sends no message. psi_clear_status
    // then lifts the suppression, which the ph2_require_ptr checks need in order to raise.
    EXPECT_EQ(raised([&] { pppjmp(&ectx, 20124, 0, 0); }), 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(psi_clear_status(&ectx), &ectx);
    EXPECT_EQ(ectx.raise_suppressed, 0);
    EXPECT_EQ(raised([&] { ph2_require_ptr(&ectx, &ectx); }), 0);
    EXPECT_EQ(raised([&] { ph2_require_ptr(&ectx, nullptr); }), 6544);
    EXPECT_EQ(ectx.internal_error, 50508);
}

TEST_F(Messages, MessageArgumentsLengthAndSeverity)
{
    // Negative positions are reported as 0: line -4 and column -1 both arrive as 0. The positive 3
    // and 4 in the next call pass unchanged.
    EXPECT_EQ(raised([&] { pcmmsg(&ectx, 201, 0, -4, -1, 9, "X", nullptr, nullptr, nullptr); }), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Identifier 'X' must be declared");
    EXPECT_EQ(messages[0].kind, 2);
    EXPECT_EQ(messages[0].line, 0);
    EXPECT_EQ(messages[0].column, 0);
    messages.clear();
    pcmsg2(&ectx, 0, 1, 3, 4, 1, "plain text");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "plain text");
    EXPECT_EQ(messages[0].line, 3);
    EXPECT_EQ(messages[0].column, 4);

    // 500 bytes pass, 501 are internal error 50301.
    const std::string text500(500 - std::strlen("Identifier '' must be declared"), 'a');
    messages.clear();
    // The fixed words of message 201 take 30 bytes, so a name of 470 letters makes exactly 500;
    // one more letter makes 501.
    EXPECT_EQ(raised([&] { pcmmsg(&ectx, 201, 1, 1, 1, 0, text500.c_str(), nullptr, nullptr, nullptr); }), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text.size(), 500u);
    const std::string text501 = text500 + "a";
    messages.clear();
    EXPECT_EQ(raised([&] { pcmmsg(&ectx, 201, 1, 1, 1, 0, text501.c_str(), nullptr, nullptr, nullptr); }), 6544);
    EXPECT_EQ(ectx.internal_error, 50301);
    // The one message is the internal error's own 801; the overlong text itself is not sent.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].number, 801);

    // Messages 213 and 906 go without the host handle.
    messages.clear();
    pcmmsg(&ectx, 906, 1, 0, 0, 0, "a", nullptr, nullptr, nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].handle, 0u);

    // Severity decides the outcome: -1 and 1 leave the compilation standing, 2 marks it failed and
    // returns, 3 marks it failed and also raises 6540.
    struct Case {
        int32_t severity;
        int failed;
        int code;
    } cases[] = {{-1, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 6540}};
    for (const Case &c : cases) {
        // Cleared for each row, or the mark left by severity 2 would hide a missing one for
        // severity 3.
        ectx.compile_failed = 0;
        EXPECT_EQ(raised([&] { pcm_error_at_node(&ectx, 201, c.severity, 0, "Y", nullptr, nullptr, nullptr); }),
                  c.code)
            << c.severity;
        EXPECT_EQ(ectx.compile_failed, c.failed) << c.severity;
    }

    // Standards notes only with option P.
    messages.clear();
    pcm_note_at_node(&ectx, 201, 0, "Z");
    EXPECT_TRUE(messages.empty());
    // Set directly in the session record, as this fixture registers no option callback and the
    // option starts at 0.
    ectx.session->option_p = 1;
    pcm_note_at_node(&ectx, 201, 0, "Z");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].kind, 2);
}

} // namespace
