// The error stack: recording with arguments and their limits, signalling to protected
// regions, internal and fatal errors, reset, deletion and the queries.
#include "kg_test_host.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Reads argument a of error n, both counted from 1, with error 1 the newest. For a text, value is
// its length and p need not be terminated; for a number, value is the number itself. The # keeps
// the number 7 apart from the text "7".
std::string argument_text(kg_context *ctx, int n, int a)
{
    int is_text = -1;
    uint32_t value = 0;
    const char *p = nullptr;
    if (!kgegep(ctx, n, a, &is_text, &value, &p))
        return "<none>";
    return is_text ? std::string(p, value) : "#" + std::to_string(value);
}

// Runs body in a protected region; the code that unwound to it, 0 after a normal exit.
template <class Body>
int caught(kg_context *ctx, Body body)
{
    // The empty handler leaves the stack as it is, so a test can still query the error after the
    // region has ended.
    return kge_protected(ctx, body, [](int) {});
}

} // namespace

TEST(ErrorStack, KeepsTheOldest32AndStillUnwindsWithTheNewCode)
{
    kg_test_host host;
    kg_context *ctx = &host.ctx;
    for (int i = 1; i <= 32; ++i)
        kgerec1(ctx, nullptr, i, 0, i * 10);
    // This would be the 33rd entry. It finds no slot and is dropped, so position 1 still shows
    // error 32 with its argument 320, but the region is left with code 4711 all the same.
    int code = caught(ctx, [&] { kgesec0(ctx, nullptr, 4711); });
    EXPECT_EQ(code, 4711);
    EXPECT_EQ(ctx->error.count, 32);
    EXPECT_EQ(kgegec(ctx, 1), 32);
    EXPECT_EQ(kgegec(ctx, 32), 1);
    EXPECT_EQ(argument_text(ctx, 1, 1), "#320");
}

TEST(ErrorStack, ArgumentsAreCutOrDroppedWhenTheBufferRunsOut)
{
    // A stored argument takes 5 bytes of header and then its data, in a buffer of 2048. A filler
    // of 2048 - 5 - 105 bytes therefore leaves 105 free, which is a header and 100 bytes of text.
    struct Case {
        size_t filler;       // bytes of one text argument recorded first
        size_t text;         // length of the argument under test
        int want_count;
        // Compared with text below: when the two are equal everything fitted, and both the text
        // and the number after it must be there.
        size_t want_length;
    } cases[] = {
        {2048 - 5 - 105, 200, 1, 100},   // 105 free: cut to 100
        {2048 - 5 - 6, 200, 1, 1},       // 6 free: one byte stays
        {2048 - 5 - 5, 200, 0, 0},       // 5 free: no arguments at all
        {2048 - 5 - 3, 1, 0, 0},
        {100, 200, 1, 200},
    };
    for (const Case &c : cases) {
        kg_test_host host;
        kg_context *ctx = &host.ctx;
        std::string filler(c.filler, 'f');
        std::string text(c.text, 't');
        kgerec1(ctx, nullptr, 1, 1, static_cast<int>(filler.size()), filler.c_str());
        char *before = ctx->error.next_free;
        // The number 7 follows the text under test. In the cut cases the text uses up the buffer,
        // so the number has no room and the error ends up with no arguments.
        kgerec2(ctx, nullptr, 2, 1, static_cast<int>(text.size()), text.c_str(), 0, 7);
        SCOPED_TRACE(c.filler);
        if (c.want_count == 0) {
            EXPECT_EQ(kgegen(ctx, 1), 0);
            // An error that had to give up its arguments takes no buffer space, yet its code is
            // recorded.
            EXPECT_EQ(ctx->error.next_free, before);
            EXPECT_EQ(kgegec(ctx, 1), 2);
        } else {
            // A cut argument leaves no room for the next one, and then none of them stays,
            // unless everything fitted.
            if (c.want_length == c.text) {
                EXPECT_EQ(kgegen(ctx, 1), 2);
                EXPECT_EQ(argument_text(ctx, 1, 2), "#7");
            } else {
                EXPECT_EQ(kgegen(ctx, 1), 0);
            }
        }
    }
    // One cut argument on its own is kept cut.
    kg_test_host host;
    kg_context *ctx = &host.ctx;
    std::string filler(2048 - 5 - 105, 'f');
    std::string text(200, 't');
    kgerec1(ctx, nullptr, 1, 1, static_cast<int>(filler.size()), filler.c_str());
    kgerec1(ctx, nullptr, 2, 1, static_cast<int>(text.size()), text.c_str());
    EXPECT_EQ(kgegen(ctx, 1), 1);
    EXPECT_EQ(argument_text(ctx, 1, 1), std::string(100, 't'));
    // 5 + 1938 bytes of filler and 5 + 100 of the cut text fill the 2048 bytes exactly.
    EXPECT_EQ(ctx->error.next_free, ctx->error.end);
}

TEST(ErrorStack, NumbersAreStoredAsUnsignedDigits)
{
    kg_test_host host;
    kg_context *ctx = &host.ctx;
    // The call marks a number with 0, but the stored kind byte is 1. The value is kept as the
    // decimal digits of its unsigned form, so -1 becomes 4294967295.
    kgerec3(ctx, nullptr, 5, 0, -1, 0, 0, 0, static_cast<int32_t>(4294967295u));
    const char *data = ctx->error.entries[0].u.e.arguments;
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data[0], 1);
    uint32_t length;
    // The length follows a one-byte kind and is thus not aligned, hence the memcpy.
    std::memcpy(&length, data + 1, 4);
    EXPECT_EQ(std::string(data + 5, length), "4294967295");
    // The first argument takes 5 + 10 = 15 bytes, so the second starts at offset 15 and its digit
    // stands after another 5 bytes of header.
    EXPECT_EQ(std::string(data + 15 + 5, 1), "0");
    EXPECT_EQ(argument_text(ctx, 1, 1), "#4294967295");
    EXPECT_EQ(argument_text(ctx, 1, 3), "#4294967295");
    EXPECT_EQ(argument_text(ctx, 1, 4), "<none>");
}

TEST(ErrorStack, InternalErrorsFollowTheirEventsAndKinds)
{
    kg_test_host host;
    kg_context *ctx = &host.ctx;
    // Level 999 of event 30000 + n: nothing recorded, the call returns.
    host.set_event(30000 + 17123, 999);
    // There is no protected region here, and a signal without one ends the process. That the test
    // goes on shows that the event, 47123 for this error, suppressed the signal as well as the
    // record.
    kgesic0(ctx, nullptr, 17123);
    EXPECT_EQ(ctx->error.count, 0);
    EXPECT_EQ(host.dumps, 0);

    // Kind 3 records with the internal number first, dumps and returns.
    kgeasi(ctx, nullptr, 17200, 3, 1, 1, 3, "abc");
    EXPECT_EQ(kgegec(ctx, 1), 600);
    EXPECT_EQ(argument_text(ctx, 1, 1), "#17200");
    EXPECT_EQ(argument_text(ctx, 1, 2), "abc");
    EXPECT_EQ(host.dumps, 1);

    // Kind 2 unwinds with the internal code.
    EXPECT_EQ(caught(ctx, [&] { kgeasi(ctx, nullptr, 17201, 2, 0); }), 600);
    // Kind 4 only runs the event check.
    int before = ctx->error.count;
    kgeasi(ctx, nullptr, 17202, 4, 0);
    EXPECT_EQ(ctx->error.count, before);
}

TEST(ErrorStack, UnknownKindIsFatalWith17091)
{
    kg_test_host host;
    kg_context *ctx = &host.ctx;
    // The arguments after the number 17202 are the kind, 5, and the argument count. The unknown
    // kind leaves two errors: an internal 600 whose argument is 17091, not the caller's 17202, and
    // above it the fatal 603 that unwinds.
    int code = kge_protected(ctx, [&] { kgeasi(ctx, nullptr, 17202, 5, 0); }, [](int) {});
    EXPECT_EQ(code, 603);
    EXPECT_EQ(kgegec(ctx, 1), 603);
    EXPECT_EQ(kgegec(ctx, 2), 600);
    EXPECT_EQ(argument_text(ctx, 2, 1), "#17091");
    EXPECT_NE(host.printed.find("kgefec: fatal error 0\n"), std::string::npos);
}

TEST(ErrorStack, FatalErrorsSkipToAFrameThatCatchesThemOrTheOutermost)
{
    // With flags 0 the middle region is passed over like the inner one and the outermost handler
    // runs. With KGE_FRAME_CATCHES_FATAL the unwind ends in the middle, and the outer handler does
    // not run at all.
    for (uint8_t middle_flags : {uint8_t{0}, uint8_t{KGE_FRAME_CATCHES_FATAL}}) {
        kg_test_host host;
        kg_context *ctx = &host.ctx;
        std::string landed;
        kge_protected(ctx, [&] {
            kge_protected(ctx, [&] {
                kge_protected(ctx, [&] { kgefec(ctx, nullptr, 1234); }, [&](int) { landed += "inner"; });
            }, [&](int c) { landed += "middle" + std::to_string(c); }, middle_flags);
        }, [&](int c) { landed += "outer" + std::to_string(c); });
        EXPECT_EQ(landed, middle_flags ? "middle603" : "outer603");
        EXPECT_EQ(ctx->error.frame_depth, 0);
        // The fatal error lies on top of the one given to kgefec, so 1234 is found at position 2.
        EXPECT_EQ(kgegec(ctx, 2), 1234);
    }
}

TEST(ErrorStack, AnErrorInAHandlerGoesToTheNextOuterFrame)
{
    kg_test_host host;
    kg_context *ctx = &host.ctx;
    std::string path;
    kge_protected(ctx, [&] {
        kge_protected(ctx, [&] { kgesec0(ctx, nullptr, 1); }, [&](int c) {
            path += "inner" + std::to_string(c);
            // While a handler runs, a barrier marks where the stack stood when it was entered.
            EXPECT_NE(ctx->error.innermost_barrier, nullptr);
            // The handler's own region is no longer a target, so this goes to the outer one and
            // the line after the inner region is skipped.
            kgesec0(ctx, nullptr, 2);
        });
        path += "not reached";
    }, [&](int c) {
        path += " outer" + std::to_string(c);
        // Only the outer handler's own barrier is linked: the inner one went with the unwind.
        ASSERT_NE(ctx->error.innermost_barrier, nullptr);
        EXPECT_EQ(ctx->error.innermost_barrier->previous, nullptr);
    });
    EXPECT_EQ(path, "inner1 outer2");
    EXPECT_EQ(ctx->error.innermost_barrier, nullptr);
    // Unwinding through a handler removes nothing from the stack: both errors are still recorded.
    EXPECT_EQ(ctx->error.count, 2);
}

TEST(ErrorStack, UnwindingRunsTheDestructorsOfTheFramesItLeaves)
{
    kg_test_host host;
    kg_context *ctx = &host.ctx;
    std::string order;
    // Each guard adds its name when destroyed, so the string records the order in which the unwind
    // leaves the scopes.
    struct Guard {
        std::string &order;
        const char *name;
        ~Guard() { order += name; }
    };
    auto level2 = [&] {
        Guard g{order, "2"};
        kgesec0(ctx, nullptr, 77);
    };
    auto level1 = [&] {
        Guard g{order, "1"};
        level2();
        order += "not reached";
    };
    auto level0 = [&] {
        Guard g{order, "0"};
        level1();
    };
    int code = kge_protected(ctx, [&] {
        Guard body{order, "b"};
        level0();
    }, [&](int c) { order += "h" + std::to_string(c); });
    EXPECT_EQ(code, 77);
    // Innermost first: 2, 1, 0, then the body's own guard b. The handler comes last, after the
    // locals of the body are gone.
    EXPECT_EQ(order, "210bh77");
    // A catch clause on the way does not see the error.
    order.clear();
    code = kge_protected(ctx, [&] {
        try {
            kgesec0(ctx, nullptr, 78);
        } catch (const std::exception &) {
            order += "caught";
        }
    }, [&](int c) { order += "h" + std::to_string(c); });
    EXPECT_EQ(order, "h78");
}

TEST(ErrorStack, FrameOrderAndEmptyResignalAreInternalErrors)
{
    kg_test_host host;
    kg_context *ctx = &host.ctx;
    // A region whose body linked a frame and left it linked.
    kg_error_frame stray;
    // The inner region finds a frame other than its own and signals 17099, which the outer region
    // receives as 600.
    int code = caught(ctx, [&] { caught(ctx, [&] { kge_enter_frame(ctx, &stray); }); });
    EXPECT_EQ(code, 600);
    EXPECT_EQ(argument_text(ctx, 1, 1), "#17099");
    // The stray frame was not left in the regular way, so the depth is put back by hand before
    // more regions are opened.
    ctx->error.frame_depth = 0;

    // Without this the 17099 error would be there to signal again, and kgerse would not meet an
    // empty stack.
    kgeces(ctx);
    code = caught(ctx, [&] { kgerse(ctx); });
    EXPECT_EQ(code, 600);
    EXPECT_EQ(argument_text(ctx, 1, 1), "#17090");

    // Re-signalling passes the newest error's code outward.
    code = caught(ctx, [&] {
        kge_protected(ctx, [&] { kgesec0(ctx, nullptr, 3); }, [&](int) { kgerse(ctx); });
    });
    EXPECT_EQ(code, 3);
}

TEST(ErrorStack, RecordingBelowGoesUnderWhatTheHandlerAdded)
{
    kg_test_host host;
    kg_context *ctx = &host.ctx;
    kgerec1(ctx, nullptr, 10, 1, 3, "old");
    kge_protected(ctx, [&] { kgesec1(ctx, nullptr, 11, 1, 6, "caught"); }, [&](int) {
        kgerec2(ctx, nullptr, 12, 1, 5, "after", 0, 99);
        // kgerbc1 inserts 13 between the barrier and 12, though 12 was recorded first. The
        // arguments of 12 must remain readable after the insertion, which the checks of "after"
        // and 99 cover.
        kgerbc1(ctx, nullptr, 13, 1, 5, "below");
        // Newest first: 12, 13 (below), then the caught 11.
        EXPECT_EQ(kgegec(ctx, 1), 12);
        EXPECT_EQ(kgegec(ctx, 2), 13);
        EXPECT_EQ(kgegec(ctx, 3), 11);
        EXPECT_EQ(argument_text(ctx, 1, 1), "after");
        EXPECT_EQ(argument_text(ctx, 1, 2), "#99");
        EXPECT_EQ(argument_text(ctx, 2, 1), "below");
        EXPECT_EQ(argument_text(ctx, 3, 1), "caught");
        // On the handler's side of the barrier lie 12 and 13; the answer is 13, the one next to
        // the barrier.
        EXPECT_EQ(kgegbc(ctx), 13);
        // With a single barrier every error stays reachable.
        EXPECT_EQ(kgegec(ctx, 4), 10);
    });
    EXPECT_EQ(argument_text(ctx, 4, 1), "old");
}

TEST(ErrorStack, DeletingMovesNewerDataDown)
{
    kg_test_host host;
    kg_context *ctx = &host.ctx;
    kgerec1(ctx, nullptr, 1, 1, 3, "one");
    kgerec1(ctx, nullptr, 2, 1, 3, "two");
    kgerec1(ctx, nullptr, 3, 1, 5, "three");
    // Positions count from the newest, 1 to 3 here. Both 4 and 0 are out of range and change
    // nothing.
    kgedec(ctx, 4);
    EXPECT_EQ(ctx->error.count, 3);
    kgedec(ctx, 0);
    EXPECT_EQ(ctx->error.count, 3);
    // Removes the error with "two" from the middle. Its 8 bytes are closed up by moving "three"
    // down, so the buffer ends after 5 + 3 and 5 + 5 bytes, at 8 + 10.
    kgedec(ctx, 2);
    EXPECT_EQ(ctx->error.count, 2);
    EXPECT_EQ(kgegec(ctx, 1), 3);
    EXPECT_EQ(argument_text(ctx, 1, 1), "three");
    EXPECT_EQ(ctx->error.next_free, ctx->error.argument_buffer + 8 + 10);
    kgedec(ctx, 1);
    EXPECT_EQ(kgegec(ctx, 1), 1);
    EXPECT_EQ(ctx->error.next_free, ctx->error.argument_buffer + 8);
    kgedbc(ctx);
    EXPECT_EQ(ctx->error.count, 0);
    EXPECT_EQ(ctx->error.next_free, ctx->error.argument_buffer);
}

TEST(ErrorStack, ResetDropsTheCaughtErrorAndRefusesAMarkedOne)
{
    kg_test_host host;
    kg_context *ctx = &host.ctx;
    kgerec0(ctx, nullptr, 1);
    kge_protected(ctx, [&] { kgesec1(ctx, nullptr, 2, 1, 2, "xy"); }, [](int) {});
    // Both the caught error 2 and the older error 1 are gone after this.
    kgeres(ctx);
    EXPECT_EQ(ctx->error.count, 0);

    // The request is used up by the next recording: the field returns to 0 and that entry carries
    // the mark.
    ctx->error.mark_request = 0x80000000u;
    kgerec0(ctx, nullptr, 5);
    EXPECT_EQ(ctx->error.mark_request, 0u);
    EXPECT_TRUE(ctx->error.entries[0].flags & KGE_FLAG_MARKED);
    // The refusal is an internal error with 17092 and the code of the marked entry, 5. It is
    // recorded on top of that entry, and kgermsg below then clears both.
    int code = caught(ctx, [&] { kgeres(ctx); });
    EXPECT_EQ(code, 600);
    EXPECT_EQ(argument_text(ctx, 1, 1), "#17092");
    EXPECT_EQ(argument_text(ctx, 1, 2), "#5");
    kgermsg(ctx);
    EXPECT_EQ(ctx->error.count, 0);
}

TEST(ErrorStack, SystemErrorRecordsAndTheirTranslation)
{
    kg_test_host host;
    kg_context *ctx = &host.ctx;
    kg_system_error_record none{0, 0, 0}, record{27, 13, 0};
    // A record whose code is 0 means no error: kgecrs returns 0 and records nothing. For a real
    // one it records, returns 1 and does not unwind.
    EXPECT_EQ(kgecrs(ctx, nullptr, &none), 0);
    EXPECT_EQ(ctx->error.count, 0);
    EXPECT_EQ(kgecrs(ctx, nullptr, &record), 1);
    EXPECT_EQ(ctx->error.entries[0].kind, KGE_KIND_SYSTEM);
    EXPECT_EQ(ctx->error.entries[0].u.system.os_error, 13u);
    EXPECT_EQ(kgegen(ctx, 2), 0);
    EXPECT_EQ(kgegec(ctx, 1), 27);
    // Called outside any region, so it has to return for the empty record; with the real one below
    // it unwinds with the record's code 27.
    kgecss(ctx, nullptr, &none);
    EXPECT_EQ(caught(ctx, [&] { kgecss(ctx, nullptr, &record); }), 27);
}

TEST(ErrorStack, FrameQueriesAndBarrierChain)
{
    kg_test_host host;
    kg_context *ctx = &host.ctx;
    EXPECT_EQ(kgefrp(ctx), 0);
    kge_protected(ctx, [&] {
        // The checks after this line are reached just because kgespo returns inside a region.
        kgespo(ctx);
        EXPECT_EQ(kgefrp(ctx), 1);
        kgesec0(ctx, nullptr, 1);
    }, [&](int) {
        EXPECT_EQ(kgebav(ctx, ctx->error.innermost_barrier), 1);
        // A barrier that was not linked into the chain is told apart from the current one.
        kg_handler_barrier other{};
        EXPECT_EQ(kgebav(ctx, &other), 0);
    });
}

TEST(ErrorStackDeathTest, SignalWithoutAFramePrintsAndTerminates)
{
    // The statement runs in a child process, so the exit with status 3 does not end the test
    // program. The text is matched against what the child writes to its standard error.
    EXPECT_EXIT({
        kg_test_host host;
        kgesec0(&host.ctx, nullptr, 42);
    }, testing::ExitedWithCode(3), "terminated by the kernel");
}

TEST(ErrorStack, NestedDumpsStopAtEight)
{
    kg_test_host host;
    kg_context *ctx = &host.ctx;
    host.dump_raises = true;
    // A single recorded internal error leads to eight dumps, since each one raises again, and then
    // the call returns normally. The counter is back at 0 at the end, so a later error can dump
    // again.
    kgeric0(ctx, nullptr, 1);
    EXPECT_EQ(host.dumps, 8);
    EXPECT_NE(host.printed.find("\nkgeriv: reach the maximum nested dump count\n\n"), std::string::npos);
    EXPECT_EQ(ctx->error.nested_dump_count, 0);
}
