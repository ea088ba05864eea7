// The debugger over compiled units: breakpoints planted into a running context, stepping,
// source lines, backtraces, snapshots and their text, and values read and assigned by name,
// all from the debugger callback while the run stands at an event; and a scripted session
// whose transcript equals a reviewed one.
#include "debug_internal.h"
#include "debugger.h"
#include "front.h"
#include "mcode.h"

#include "core.h"

#include "../../base/tests/engine_fixture.h"

#include <cstdarg>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A file that cannot be opened gives an empty string and no error here, so a wrong path shows up
// later, as a failed compile of the standard package or as a transcript compared with nothing.
std::string read_file(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The printf-style sink handed to the engine's printing calls. The data pointer must be a
// std::string, and text is appended, so several calls build one listing. Each call adds at most
// 2047 characters, because vsnprintf cuts the rest.
void collect(void *data, const char *format, ...)
{
    char line[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    *static_cast<std::string *>(data) += line;
}

// The unit every test debugs: a loop calling a procedure, a function, variables of each
// translated type. Lines as numbered here.
const char *const program =
    "declare\n"                                      //  1
    "  n number := 3;\n"                             //  2
    "  total number(8,2) := 0;\n"                    //  3
    "  flag boolean;\n"                              //  4
    "  name varchar2(30) := 'start';\n"              //  5
    "  k binary_integer := 0;\n"                     //  6
    "  procedure bump(x in number, y in out number) is\n"   //  7
    "  begin\n"                                      //  8
    "    y := y + x;\n"                              //  9
    "  end;\n"                                       // 10
    "  function twice(v in number) return number is\n"      // 11
    "  begin\n"                                      // 12
    "    return v * 2;\n"                            // 13
    "  end;\n"                                       // 14
    "begin\n"                                        // 15
    "  for i in 1..n loop\n"                         // 16
    "    bump(i, total);\n"                          // 17
    "  end loop;\n"                                  // 18
    "  k := 3;\n"                                    // 19
    "  total := twice(total);\n"                     // 20
    "  name := 'done';\n"                            // 21
    "  :result := total;\n"                          // 22
    "end;\n";                                        // 23

// The fixture turns debugger events into a list of steps. A test compiles a unit, fills the script
// with lambdas and calls run; the engine then calls event at each stop, and event runs the next
// step while the context is still alive. The lambdas mostly capture the test's locals by
// reference, so those must outlive the run.
struct Debugger : EngineFixture {
    pl_library_unit *standard = nullptr;
    pl_library_unit *unit = nullptr;
    // What each event does, in turn; the events beyond the script only continue.
    std::vector<std::function<void(pei_context *, uint32_t)>> script;
    // Index of the next step, and so also the number of steps already run. Events beyond the
    // script leave it unchanged. A test that runs twice must set it back to 0 together with the
    // script.
    size_t next = 0;
    std::string transcript;
    // The callbacks are plain function pointers and receive no fixture pointer, so they reach the
    // running test through this static. SetUp points it at the current fixture before any unit
    // runs.
    static Debugger *current;

    static intptr_t event(psi_engine_context *, uint32_t, ...);
    static intptr_t store_bind(psi_engine_context *, uint32_t, ...);
    // Text of the last bind the run stored, or "null"; filled by store_bind.
    std::string result;

    // The base fixture is set up first because the steps below use its engine context and callback
    // table. The standard package is compiled before any test's unit. A failed assertion here ends
    // SetUp, and the test body is then not run.
    void SetUp() override
    {
        EngineFixture::SetUp();
        hepcac(&ectx, 0);
        standard = new_unit("STANDARD", 9);
        standard->owner = const_cast<char *>("SYS");
        const std::string text = read_file(std::string(PH2_STDPKG_DIR) + "/standard.qro");
        ASSERT_EQ(pcicmp(&ectx, standard, text.data(), static_cast<uint32_t>(text.size())), 0);
        current = this;
        callbacks[24] = event;
        callbacks[42] = store_bind;
    }
    // Compiles the text and leaves the unit as a host would hold it, with its source attached, so
    // that source lines can be shown. Failures are recorded with EXPECT, so a unit is returned
    // even after a failed compile.
    pl_library_unit *compile(const char *name, const std::string &source, bool debug = true)
    {
        // Set on every call, both ways, so that a unit compiled without debug information does not
        // pass that setting on to the next one.
        ectx.session->debug_flags = debug ? 1 : 0;
        pl_library_unit *u = new_unit(name, 0);
        u->owner = const_cast<char *>("SCOTT");
        EXPECT_EQ(pcicmp(&ectx, u, source.data(), static_cast<uint32_t>(source.size())), 0);
        EXPECT_NE(pmc_part(&ectx, u, PMC_PART_CODE), nullptr);
        // The host keeps a unit's source in its source part: a 32-bit length, then the text.
        EXPECT_EQ(raised([&] {
                      // The mask selects the source set alone. This comes ahead of the allocation,
                      // which takes its memory from that set's heap.
                      pkamh2(&ectx, u, 1u << PK_SET_SOURCE, 0, 0);
                      const uint32_t n = static_cast<uint32_t>(source.size());
                      auto *bytes = static_cast<uint8_t *>(
                          kghalp(ectx.kctx, u->sets[PK_SET_SOURCE].heap, n + 4, 1, nullptr, "test source"));
                      // The length is in the machine's own byte order and does not count itself: a
                      // source of 10 bytes makes a part of 14. The text therefore starts at byte
                      // 4, which the wrapped-unit test relies on.
                      std::memcpy(bytes, &n, 4);
                      std::memcpy(bytes + 4, source.data(), n);
                      pl_part_ref *part = pkdlrf(&ectx, u, PK_SET_SOURCE, 0);
                      part->data = bytes;
                      part->size = n + 4;
                  }),
                  0);
        return u;
    }
    // Runs the block from start to end on a fresh context; all script steps happen inside the
    // peicnt call. The status is saved first, so peidcs follows both a finished run and one ended
    // by an error. 99 is this helper's own mark for a context that could not be made.
    uint32_t run(pl_library_unit *u)
    {
        // Entry 2: the host variable frame, which calls the block.
        pei_context *ictx = peicrc(&ectx, u, nullptr, nullptr, 2, PEI_KIND_INDEPENDENT, 0);
        EXPECT_NE(ictx, nullptr);
        if (!ictx)
            return 99;
        const uint32_t status = peicnt(&ectx, ictx);
        peidcs(&ectx, ictx);
        return status;
    }
    // Gives the value's text, or "status N" when the read did not succeed, so one string
    // comparison covers both outcomes: a NULL boolean reads as "status 32". The null format with
    // length 0 asks for the default number text.
    std::string get(pei_context *ictx, const std::string &name, uint32_t frame = 0, int32_t *status = nullptr)
    {
        char buffer[200] = "?";
        const int32_t r = pbvgetscalar(ictx, name.data(), static_cast<uint32_t>(name.size()), buffer, sizeof buffer,
                                       frame, nullptr, 0);
        if (status)
            *status = r;
        return r == PBV_OK ? std::string(buffer) : "status " + std::to_string(r);
    }
    // The byte a running context executes at a code offset.
    static uint8_t byte_at(pei_context *ictx, uint32_t offset)
    {
        // Each page of code has a 24-byte table entry, with the page's place in context memory at
        // byte 0 and its first code offset at byte 8. For an entry with base 4000 and start 512,
        // code offset 520 is read at 4000 + 520 - 512 = 4008.
        const uint8_t *e = pmc_at(ictx, ictx->memory.page_table + 24 * (offset / PMC_PAGE_SIZE), 16);
        uint32_t base, start;
        std::memcpy(&base, e, 4);
        std::memcpy(&start, e + 8, 4);
        return *pmc_at(ictx, base + offset - start, 1);
    }
    uint32_t line(pei_context *ictx)
    {
        uintptr_t request[8] = {8};
        pbbget(ictx, request);
        return static_cast<uint32_t>(request[4]);
    }
};

Debugger *Debugger::current = nullptr;

// The host's store of a bind (slot 42: bind number, bytes, length, indicator): the number
// the run leaves in :result, as text.
intptr_t Debugger::store_bind(psi_engine_context *, uint32_t handle, ...)
{
    va_list ap;
    va_start(ap, handle);
    // The bind number is not needed, but it has to be taken off the list for the next va_arg to
    // reach the data pointer.
    va_arg(ap, uint32_t);
    const uint8_t *data = va_arg(ap, const uint8_t *);
    const uint32_t length = va_arg(ap, uint32_t);
    const int16_t *indicator = va_arg(ap, const int16_t *);
    va_end(ap);
    char text[100];
    // The digits are placed at the end of the 100-byte buffer and their count is returned, so the
    // text starts at 100 - n. For 12 the count is 2 and the text is bytes 98 and 99. A nonzero
    // indicator skips the conversion and gives "null".
    const int n = *indicator ? 0 : core_number_to_text(data, length, text);
    current->result = n > 0 ? std::string(text + 100 - n, static_cast<size_t>(n)) : "null";
    return 0;
}

// The step index moves on before the step runs, so each step is used once. A step that returns is
// expected to have called pbbfset itself to say how the run goes on; without a step, flags 0
// simply continue.
intptr_t Debugger::event(psi_engine_context *, uint32_t handle, ...)
{
    va_list ap;
    va_start(ap, handle);
    pei_context *ictx = va_arg(ap, pei_context *);
    const uint32_t number = va_arg(ap, uint32_t);
    va_end(ap);
    Debugger *d = current;
    if (d->next < d->script.size())
        d->script[d->next++](ictx, number);
    else
        pbbfset(ictx, 0);
    return 0;
}

} // namespace


// Covers numbering, growth, bad numbers, deletion and disabling in a single stop. Slot 0 is not a
// breakpoint, so a capacity of 5 holds numbers 1 to 4, and the fifth breakpoint takes the capacity
// to 10, which holds 1 to 9.
TEST_F(Debugger, TheFirstFourBreakpointsTakeOneToFourAndTheFifthGrowsTheTable)
{
    unit = compile("U", program);
    std::string listing;
    uint32_t offsets[6] = {};
    script.push_back([&](pei_context *ictx, uint32_t) {
        uint32_t n = 0, capacity = 0;
        for (uint32_t want = 1; want <= 4; ++want) {
            EXPECT_EQ(pbbline(&ectx, unit, want == 4 ? 13 : 9, &n), PBB_OK);
            EXPECT_EQ(n, want);
            pbb_table(&ectx, &capacity);
            EXPECT_EQ(capacity, 5u);
        }
        EXPECT_EQ(pbbline(&ectx, unit, 17, &n), PBB_OK);
        EXPECT_EQ(n, 5u);
        // Taken after the fifth breakpoint, so these entries belong to the grown table. Entry 0
        // carries the capacity in its offset field, hence the 10 checked below.
        const pbb_entry *t = pbb_table(&ectx, &capacity);
        EXPECT_EQ(capacity, 10u);
        EXPECT_EQ(t[0].offset, 10u);
        // Offsets depend on the generated code, so they are copied out now, before the slots are
        // freed, and put into the expected listing after the run.
        for (int b = 1; b <= 5; ++b)
            offsets[b] = t[b].offset;
        // A line without code takes no slot; a number equal to the capacity is no breakpoint.
        EXPECT_EQ(pbbline(&ectx, unit, 8, &n), PBB_NO_CODE);
        EXPECT_EQ(n, 0u);
        EXPECT_EQ(pbbdelete(&ectx, 10), PBB_BAD_NUMBER);
        EXPECT_EQ(pbbdelete(&ectx, 0), PBB_BAD_NUMBER);
        // Slot 7 lies inside the table but was never taken, so it gets a different status from 0
        // and 10, which are not breakpoint numbers at all.
        EXPECT_EQ(pbbdelete(&ectx, 7), PBB_FREE_SLOT);
        EXPECT_EQ(pbbdelete(&ectx, 2), PBB_OK);
        EXPECT_EQ(pbbdisable(&ectx, 4), PBB_OK);
        // Disabling a breakpoint that is already disabled succeeds again and changes nothing in
        // the listing.
        EXPECT_EQ(pbbdisable(&ectx, 4), PBB_OK);
        pfrpbs(&ectx, collect, &listing);
        // Number 2 is already free, so its status is ignored along with the others.
        for (uint32_t b = 1; b <= 5; ++b)
            pbbdelete(&ectx, b);
        pbbfset(ictx, 0);
    });
    EXPECT_EQ(run(unit), PEI_FINISHED);
    auto at = [&](int b) { return std::to_string(offsets[b]); };
    // Deleting number 2 does not renumber the rest: its line reads "unused" while 3 to 5 keep
    // their places. The listing ends at 9, one below the capacity.
    EXPECT_EQ(listing, " 1.  U,  Line  9  [offset " + at(1) + "] \n"
                       " 2.  unused\n"
                       " 3.  U,  Line  9  [offset " + at(3) + "] \n"
                       " 4.  U,  Line 13  [offset " + at(4) + "] Disabled.  \n"
                       " 5.  U,  Line 17  [offset " + at(5) + "] \n"
                       " 6.  unused\n 7.  unused\n 8.  unused\n 9.  unused\n");
    // Every breakpoint was deleted before it was reached: the run met no other event.
    EXPECT_EQ(next, 1u);
}

// Both breakpoints stand on the same code byte, so the byte may be restored only when no enabled
// breakpoint needs it any longer. The test follows that byte in the running context through
// disable, disable and enable.
TEST_F(Debugger, TwoBreakpointsOnOneLineKeepTheByteUntilBothAreDisabled)
{
    unit = compile("U", program);
    std::vector<uint32_t> lines;
    script.push_back([&](pei_context *ictx, uint32_t) {
        uint32_t a = 0, b = 0;
        ASSERT_EQ(pbbline(&ectx, unit, 19, &a), PBB_OK);
        ASSERT_EQ(pbbline(&ectx, unit, 19, &b), PBB_OK);
        // The first argument after the context only receives the capacity; the breakpoint number
        // held in a is overwritten, which is harmless because the calls below use the literal
        // numbers 1 and 2.
        const uint32_t offset = pbb_table(&ectx, &a)[1].offset;
        // While a breakpoint is planted the context holds the breakpoint code at this offset, so
        // the instruction's own byte has to be asked for separately.
        const uint8_t original = static_cast<uint8_t>(pbb_original_byte(ictx, offset));
        EXPECT_NE(original, PMC_BREAKPOINT);
        EXPECT_EQ(byte_at(ictx, offset), PMC_BREAKPOINT);
        EXPECT_EQ(pbbdisable(&ectx, 1), PBB_OK);
        EXPECT_EQ(byte_at(ictx, offset), PMC_BREAKPOINT);
        EXPECT_EQ(pbbdisable(&ectx, 2), PBB_OK);
        EXPECT_EQ(byte_at(ictx, offset), original);
        // Enabling just one of the two is enough to plant the byte again, and number 1 stays
        // disabled. That is why the next event must report number 2.
        EXPECT_EQ(pbbenable(&ectx, 2), PBB_OK);
        EXPECT_EQ(byte_at(ictx, offset), PMC_BREAKPOINT);
        pbbfset(ictx, 0);
    });
    // The enabled one stops the run once, at its line.
    script.push_back([&](pei_context *ictx, uint32_t event) {
        EXPECT_EQ(event, uint32_t{PBB_EVENT_BREAKPOINT});
        // Bit 4 asks for the breakpoint number, returned in element 3, and bit 8 for the line,
        // returned in element 4.
        uintptr_t request[8] = {4 | 8};
        EXPECT_EQ(pbbget(ictx, request), 0);
        EXPECT_EQ(request[3], 2u);
        lines.push_back(static_cast<uint32_t>(request[4]));
        pbbfset(ictx, 0);
    });
    EXPECT_EQ(run(unit), PEI_FINISHED);
    EXPECT_EQ(lines, std::vector<uint32_t>{19});
    EXPECT_EQ(next, 2u);
}

// A unit name of 100 characters goes into separately allocated storage in the table entry. The
// test checks both the size of that storage and that the listing prints the name uncut.
TEST_F(Debugger, AHundredCharacterUnitNameIsKeptWhole)
{
    const std::string name(100, 'L');
    unit = compile(name.c_str(), program);
    std::string listing;
    script.push_back([&](pei_context *ictx, uint32_t) {
        uint32_t n = 0;
        ASSERT_EQ(pbbline(&ectx, unit, 9, &n), PBB_OK);
        const pbb_entry &e = pbb_table(&ectx, &n)[1];
        ASSERT_NE(e.long_name, nullptr);
        EXPECT_EQ(e.long_capacity, 100u + 5 + 30);   // name, owner "SCOTT", and room to spare
        pfrpbs(&ectx, collect, &listing);
        pbbdelete(&ectx, 1);
        pbbfset(ictx, 0);
    });
    EXPECT_EQ(run(unit), PEI_FINISHED);
    // The prefix " 1.  " takes 5 characters, the name 100 and the comma 1, which makes the 106
    // compared.
    EXPECT_EQ(listing.substr(0, 106), " 1.  " + name + ",");
}

TEST_F(Debugger, ValuesReadAndAssignedByName)
{
    unit = compile("U", program);
    script.push_back([&](pei_context *ictx, uint32_t) {
        uint32_t n = 0;
        ASSERT_EQ(pbbline(&ectx, unit, 19, &n), PBB_OK);
        pbbfset(ictx, 0);
    });
    script.push_back([&](pei_context *ictx, uint32_t) {
        int32_t status = 0;
        // A NULL BOOLEAN is status 32 and no text.
        EXPECT_EQ(get(ictx, "flag", 0, &status), "status 32");
        // A refused assignment must leave the variable as it was, which the read after it
        // confirms. The last argument is the length of the statement, without a terminator.
        EXPECT_EQ(pbvset(ictx, 0, "flag := maybe;", 14), PBV_BAD_VALUE);
        EXPECT_EQ(get(ictx, "flag"), "status 32");
        // Names match without regard to case: the assignment uses FLAG and the read uses flag.
        EXPECT_EQ(pbvset(ictx, 0, "FLAG := true;", 13), PBV_OK);
        EXPECT_EQ(get(ictx, "flag"), "TRUE");
        // A name of 36 characters is refused with a status of its own, different from the 3 given
        // for a short name that does not exist.
        EXPECT_EQ(get(ictx, std::string(36, 'x')), "status 33");
        EXPECT_EQ(get(ictx, "nothing"), "status 3");
        EXPECT_EQ(get(ictx, "total"), "6");
        EXPECT_EQ(get(ictx, "name"), "start");
        EXPECT_EQ(get(ictx, "k.f"), "status 17");
        // A doubled quote inside the literal stands for one quote, so the value stored is it's.
        EXPECT_EQ(pbvset(ictx, 0, "name := 'it''s';", 16), PBV_OK);
        EXPECT_EQ(get(ictx, "name"), "it's");
        // One character more than VARCHAR2(30) holds; the declared length is enforced on
        // assignment from the debugger too.
        const std::string too_long = "name := '" + std::string(31, 'a') + "';";
        EXPECT_EQ(pbvset(ictx, 0, too_long.data(), static_cast<uint32_t>(too_long.size())), PBV_BAD_VALUE);
        EXPECT_EQ(pbvset(ictx, 0, "total := -1.5;", 14), PBV_OK);
        EXPECT_EQ(get(ictx, "total"), "-1.5");
        // Text that is not a well-formed literal is a parse failure, kept apart from
        // PBV_BAD_VALUE, where the variable cannot take what was written.
        EXPECT_EQ(pbvset(ictx, 0, "total := 12x;", 13), PBV_NO_PARSE);
        EXPECT_EQ(pbvset(ictx, 0, "k := NULL;", 10), PBV_OK);
        EXPECT_EQ(get(ictx, "k"), "status 32");
        EXPECT_EQ(pbvset(ictx, 0, "k := 41;", 8), PBV_OK);
        EXPECT_EQ(pbvset(ictx, 9, "k := 1;", 7), PBV_NO_FRAME);
        EXPECT_EQ(pbvset(ictx, 2, "k := 1;", 7), PBV_OK);
        char formatted[40];
        // The seven-character format pads -1.5 to four integer digits and two decimals, with the
        // sign in front: -0001.50.
        EXPECT_EQ(pbvgetscalar(ictx, "total", 5, formatted, sizeof formatted, 0, "0999.99", 7), PBV_OK);
        EXPECT_STREQ(formatted, "-0001.50");
        pbbdelete(&ectx, 1);
        pbbfset(ictx, 0);
    });
    EXPECT_EQ(run(unit), PEI_FINISHED);
    EXPECT_EQ(next, 2u);
}

// Types the generator does not translate yet reach the value access through a debug tree of
// their own over cells of the running context.
TEST_F(Debugger, RawTextsAndIndexTableElementsThroughTheirDebugTypes)
{
    // The unit is only a host for the run. The first half passes a hand-made tree straight to the
    // value access; the second half writes the tree into the unit's debug part, so that access by
    // name finds the added variable.
    unit = compile("U", program);
    script.push_back([&](pei_context *ictx, uint32_t) {
        pdt_debug_tree tree;
        ASSERT_TRUE(pbv::load_tree(&ectx, unit, tree));
        // Describes a RAW of at most 2 bytes: a variable-length type node whose actual type is RAW
        // and whose maximum length is a separate value node.
        const uint32_t raw = tree.make(HT_VARB), actual = tree.make(HT_RAW), two = tree.make(HV_VAL);
        tree.at(raw)->numbers[H_ACTDTY] = actual;
        tree.at(raw)->numbers[H_MAXLEN] = two;
        tree.at(two)->numbers[H_VALUE] = 2;
        const uint32_t cell = pmc_reserve(ictx, 8);
        ASSERT_NE(cell, 0u);
        uint8_t *c = pmc_at(ictx, cell, 8);
        // The cell holds two zero bytes for not null, a 16-bit length of 2, then the data bytes 1
        // and 171, which is hexadecimal ab. The text comes out as 1ab because the leading zero of
        // 01 is dropped.
        const uint8_t value[6] = {0, 0, 2, 0, 1, 171};
        std::memcpy(c, value, 6);
        char text[16];
        EXPECT_EQ(pbv::scalar(ictx, tree, raw, cell, nullptr, text, sizeof text), PBV_OK);
        EXPECT_STREQ(text, "1ab");
        pbv_assignment a;
        a.kind = pbv_assignment::string;
        // An odd number of digits is filled from the left: abc is read as 0a bc, so the cell gets
        // length 2 and the bytes 10 and 188.
        a.value = "abc";
        EXPECT_EQ(pbv::scalar(ictx, tree, raw, cell, &a, text, sizeof text), PBV_OK);
        EXPECT_EQ(c[2], 2);
        EXPECT_EQ(c[4], 10);
        EXPECT_EQ(c[5], 188);
        // Five digits need three bytes, one more than the declared two. The next value fails for
        // another reason, as x and y are not hexadecimal digits.
        a.value = "abcde";
        EXPECT_EQ(pbv::scalar(ictx, tree, raw, cell, &a, text, sizeof text), PBV_BAD_VALUE);
        a.value = "xy";
        EXPECT_EQ(pbv::scalar(ictx, tree, raw, cell, &a, text, sizeof text), PBV_BAD_VALUE);
        // An index table T of integers among the block's objects: t(-5) made for an
        // assignment goes again when the assignment fails.
        const uint32_t table = pmc_reserve(ictx, 28);
        ASSERT_EQ(pfritc(ictx, 0, table, 8, 0), 0u);
        const uint32_t indexed = tree.make(HT_INDEXED), element = tree.make(HT_INT), object = tree.make(HI_OBJ),
                       back = tree.make(HI_BACK);
        tree.at(indexed)->numbers[H_VALUES] = element;
        // Marks the elements as NOT NULL, which is what makes the assignment of NULL to t(-5) fail
        // below.
        tree.at(element)->numbers[H_NOTNULL] = 1;
        tree.at(object)->texts[H_SYMREP] = "T";
        tree.at(object)->numbers[H_TYPEINFO] = indexed;
        tree.at(object)->numbers[H_BACKINFO] = back;
        pbv::frame f = pbv::frames(ictx, false)[0];
        // A variable's place is recorded relative to its frame pointer, so the separately reserved
        // table is described by its distance from it. With a frame pointer of 1000 and the table
        // at 5000 the offset is 4000.
        tree.at(back)->numbers[H_OFFSET] = static_cast<uint32_t>(table - f.fp);
        // Finds the entry whose code the frame is standing in. The object has to join that entry's
        // list to be visible as a variable of the frame.
        const uint32_t entry = pbv::entry_at(tree, f.offset);
        ASSERT_NE(entry, 0u);
        tree.at(entry)->lists[HS_OBJS].push_back(object);
        const std::vector<uint8_t> bytes = pdt_debug_tree_write(tree);
        pl_part_ref *part = pkdlrf(&ectx, unit, PK_SET_MPCODE, PMC_PART_DEBUG);
        std::vector<uint8_t> saved(static_cast<uint8_t *>(part->data), static_cast<uint8_t *>(part->data) + part->size);
        // The part is pointed at a local vector for the length of this step. The old pointer and
        // size must be put back before the step ends, or the unit would keep a pointer to freed
        // memory.
        void *old = part->data;
        part->data = const_cast<uint8_t *>(bytes.data());
        part->size = static_cast<uint32_t>(bytes.size());
        std::string shown;
        peibpstack_info(ictx, collect, &shown);
        EXPECT_NE(shown.find(" T: Indexed table: <no elements>\n"), std::string::npos) << shown;
        EXPECT_EQ(pbvset(ictx, 0, "t(-5) := NULL;", 14), PBV_NOT_NULL);
        EXPECT_EQ(pmc_itab_count(ictx, table), 0);
        EXPECT_EQ(pbvset(ictx, 0, "t(-5) := 7;", 11), PBV_OK);
        EXPECT_EQ(pmc_itab_count(ictx, table), 1);
        EXPECT_EQ(get(ictx, "t(-5)"), "7");
        // Reading an index that has no element and asking for a field of the table both give
        // status 3, the same as an unknown name.
        EXPECT_EQ(get(ictx, "t(4)"), "status 3");
        EXPECT_EQ(get(ictx, "t.x"), "status 3");
        part->data = old;
        part->size = static_cast<uint32_t>(saved.size());
        pfritd(ictx, table);
        pbbfset(ictx, 0);
    });
    EXPECT_EQ(run(unit), PEI_FINISHED);
}

// Two runs in one test: a long listing cut at the engine's own limit, then a backtrace through a
// unit whose source is marked as wrapped.
TEST_F(Debugger, SourceLinesStopAtAThousandBytesAndWrappedFramesHideTheirSource)
{
    std::string source = "declare\n  k binary_integer := 0;\nbegin\n";
    // Sixty lines of about 60 bytes come to well over 3000 bytes, so the listing cannot fit the
    // limit and some lines must be left over.
    for (int i = 0; i < 60; ++i)
        source += "  k := k + 1;  -- a line long enough to fill the listing fast\n";
    source += "  :result := k;\nend;\n";
    unit = compile("U", source);
    script.push_back([&](pei_context *ictx, uint32_t) {
        char text[6000];
        uint32_t left = 0, last = 0;
        // Both the 5000 asked for and the 6000-byte buffer exceed the limit, so the cut at 1000
        // comes from the call itself. The lower bound of 900 shows that it fills the space nearly
        // to the end.
        EXPECT_EQ(pbb_source_lines(ictx, 1, 0, 100, 1, 5000, text, sizeof text, &left, &last), PBB_OK);
        EXPECT_LE(std::strlen(text), 1000u);
        EXPECT_GT(std::strlen(text), 900u);
        EXPECT_GT(left, 1u);
        EXPECT_EQ(std::string(text).substr(0, 13), "   1. declare");
        pbbfset(ictx, 0);
    });
    EXPECT_EQ(run(unit), PEI_FINISHED);

    // A wrapped unit's source opens with a control byte: its frames show no source.
    pl_library_unit *wrapped = compile("W", program);
    pl_part_ref *src = pkdlrf(&ectx, wrapped, PK_SET_SOURCE, 0);
    ASSERT_NE(src, nullptr);
    ASSERT_NE(src->data, nullptr);
    // Byte 4 is the first byte of text after the 32-bit length. It is changed only after the
    // compile, which needs the readable source.
    static_cast<uint8_t *>(src->data)[4] = 1;
    std::string trace;
    // The second run uses the same fixture, so the step index goes back to 0 along with the
    // emptied script; otherwise its first event would skip the first new step.
    next = 0;
    script.clear();
    script.push_back([&](pei_context *ictx, uint32_t) {
        uint32_t n = 0;
        ASSERT_EQ(pbbline(&ectx, wrapped, 9, &n), PBB_OK);
        pbbfset(ictx, 0);
    });
    script.push_back([&](pei_context *ictx, uint32_t) {
        char text[1001];
        pbb_backtrace(ictx, text, sizeof text);
        trace = text;
        pbbdelete(&ectx, 1);
        pbbfset(ictx, 0);
    });
    EXPECT_EQ(run(wrapped), PEI_FINISHED);
    // The host variable frame that calls the block has no line at all.
    EXPECT_EQ(trace, "[shrink-wrapped frame]\n[shrink-wrapped frame]\n<line-number and source not available>\n");
}

// The scripted session: a breakpoint, run to it, step over and into, backtrace, print, assign
// and continue; every answer the engine gives goes into the transcript.
TEST_F(Debugger, AScriptedSessionGivesTheReviewedTranscript)
{
    unit = compile("U", program);
    auto say = [&](const std::string &s) { transcript += s; };
    auto where = [&](pei_context *ictx, uint32_t event) {
        say("event " + std::to_string(event) + " at line " + std::to_string(line(ictx)) + "\n");
    };
    auto source = [&](pei_context *ictx) {
        char text[1001];
        uint32_t left = 0, last = 0;
        pbb_source_lines(ictx, 0, 0, 1, 1, 1000, text, sizeof text, &left, &last);
        say(text);
    };
    // Filled at the last stop and used after the run has ended, so they live outside the steps.
    std::string snapshot_text, printed_here;
    script = {
        [&](pei_context *ictx, uint32_t event) {
            where(ictx, event);
            uint32_t n = 0;
            const int32_t status = pbbline(&ectx, unit, 17, &n);
            say("break 17: " + std::to_string(status) + " number " + std::to_string(n) + "\n");
            pfrpbs(&ectx, collect, &transcript);
            pbbfset(ictx, 0);
        },
        [&](pei_context *ictx, uint32_t event) {
            where(ictx, event);
            source(ictx);
            say("i = " + get(ictx, "i") + ", total = " + get(ictx, "total") + "\n");
            say("step over\n");
            // Flag 4 alone steps without entering bump, so the next stop shows the total after the
            // first call: 0 + 1 = 1.
            pbbfset(ictx, 0x4);
        },
        [&](pei_context *ictx, uint32_t event) {
            where(ictx, event);
            say("total = " + get(ictx, "total") + "\n");
            say("continue\n");
            pbbfset(ictx, 0);
        },
        [&](pei_context *ictx, uint32_t event) {
            where(ictx, event);
            say("i = " + get(ictx, "i") + "\nstep into\n");
            // Stepping into needs both flags. This is the second pass, so the stop inside bump has
            // x = 2 and y = 1.
            pbbfset(ictx, 0x4 | PBB_STEP_INTO);
        },
        [&](pei_context *ictx, uint32_t event) {
            where(ictx, event);
            char text[1001];
            pbb_backtrace(ictx, text, sizeof text);
            say("backtrace:\n" + std::string(text));
            say("x = " + get(ictx, "x") + ", y = " + get(ictx, "y") + ", outer total = " + get(ictx, "total", 2) +
                "\n");
            peibpstack_info(ictx, collect, &printed_here);
            say(printed_here);
            uint32_t length = 0;
            char snap[32768];
            pbb_snapshot_text(ictx, 0, 0, snap, sizeof snap, &length);
            snapshot_text.assign(snap, length);
            say("assign y := 100: " + std::to_string(pbvset(ictx, 0, "y := 100;", 9)) + "\n");
            say("delete 1: " + std::to_string(pbbdelete(&ectx, 1)) + "\ncontinue\n");
            pbbfset(ictx, 0);
        },
    };
    EXPECT_EQ(run(unit), PEI_FINISHED);
    say("run ended after " + std::to_string(next) + " events, result " + result + "\n");
    const std::string golden = read_file(std::string(ISTROND_DEBUG_TESTS) + "/debugger_transcript.txt");
    // On a mismatch the whole transcript is printed, which makes it possible to compare it with
    // the stored file.
    EXPECT_EQ(transcript, golden) << transcript;

    // The snapshot as text, read by a debugger in another process, prints what it printed here.
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    // The child receives the snapshot only as text, after the run that produced it has ended, so
    // what it prints has to come from that text and not from a live context.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipe_ends[0]);
        std::string there;
        const int32_t r = pbb_print_snapshot_text(&ectx, snapshot_text.data(), static_cast<uint32_t>(snapshot_text.size()), collect, &there);
        // The status goes first on a line of its own, so the parent checks it in the same
        // comparison as the printed text.
        there = std::to_string(r) + "\n" + there;
        (void)!write(pipe_ends[1], there.data(), there.size());
        close(pipe_ends[1]);
        // Leaves without running exit handlers or the fixture's cleanup, which belong to the
        // parent's test run.
        _exit(0);
    }
    // The parent must close its copy of the writing end, or the read loop below would never see
    // the end of the data and would wait forever.
    close(pipe_ends[1]);
    std::string there;
    char buffer[4096];
    // The pipe is emptied before waitpid. Waiting first could hang both processes if the child's
    // output were larger than the pipe can hold.
    for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        there.append(buffer, static_cast<size_t>(n));
    close(pipe_ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(there, "0\n(Asking KGL for procedure/package SCOTT.U...)\n" + printed_here);
    std::string unreadable;
    // The first number can be read but zz cannot, so the call returns its unreadable status and
    // also prints a message through the sink.
    EXPECT_EQ(pbb_print_snapshot_text(&ectx, "1 zz", 4, collect, &unreadable), PBV_UNREADABLE);
    EXPECT_EQ(unreadable, "\n<<<------ Couldnt read ICD parameter  ----->>>\n");
}

TEST_F(Debugger, TheGeneratorLeavesDebugObjectsOnlyInDebugInformationMode)
{
    // The same source without debug information: the unit still has code, but no debug part, so
    // there is no tree to load.
    pl_library_unit *plain = compile("P", program, false);
    EXPECT_EQ(pmc_part(&ectx, plain, PMC_PART_DEBUG), nullptr);
    pdt_debug_tree tree;
    EXPECT_FALSE(pbv::load_tree(&ectx, plain, tree));

    unit = compile("U", program);
    ASSERT_TRUE(pbv::load_tree(&ectx, unit, tree));
    EXPECT_EQ(tree.text(1, H_SYMREP), "U");
    std::vector<std::string> entries;
    uint32_t block = 0, function = 0;
    // Node 1 is the unit itself, and its entry list leads to every block and subprogram. The two
    // nodes needed later are picked out by name, and 0 would mean not found.
    for (uint32_t e : tree.list(1, HS_ENTRIES)) {
        entries.push_back(tree.text(e, H_SYMREP));
        if (tree.text(e, H_SYMREP) == "<anonymous>")
            block = e;
        if (tree.text(e, H_SYMREP) == "twice")
            function = e;
    }
    EXPECT_EQ(entries, (std::vector<std::string>{"PKG INIT", "<host variable frame>", "<anonymous>", "bump", "twice"}));
    // NAME VARCHAR2(30): an HT_VARB whose actual type is VARCHAR2 and whose length is 30;
    // the locals are numbered from 0 in their order.
    std::vector<std::string> names;
    uint32_t name = 0;
    for (uint32_t o : tree.list(block, HS_OBJS)) {
        names.push_back(tree.text(o, H_SYMREP));
        // The name has just been added, so size - 1 is this object's position counted from 0.
        EXPECT_EQ(tree.number(o, H_INDEX), static_cast<int64_t>(names.size() - 1));
        if (tree.text(o, H_SYMREP) == "NAME")
            name = o;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"N", "TOTAL", "FLAG", "NAME", "K", "I"}));
    const uint32_t type = static_cast<uint32_t>(tree.number(name, H_TYPEINFO));
    EXPECT_EQ(tree.kind(type), HT_VARB);
    EXPECT_EQ(tree.kind(static_cast<uint32_t>(tree.number(type, H_ACTDTY))), HT_VARCHAR2);
    const uint32_t length = static_cast<uint32_t>(tree.number(type, H_MAXLEN));
    EXPECT_EQ(tree.kind(length), HV_VAL);
    EXPECT_EQ(tree.number(length, H_VALUE), 30);
    // A function's parameters from 1, its result unnamed and marked as the result.
    const std::vector<uint32_t> formals = tree.list(function, HS_HDIN);
    ASSERT_EQ(formals.size(), 2u);
    EXPECT_EQ(tree.text(formals[0], H_SYMREP), "V");
    EXPECT_EQ(tree.number(formals[0], H_INDEX), 1);
    EXPECT_EQ(tree.text(formals[1], H_SYMREP), "");
    // Only the low byte carries the mark compared here, so the higher flag bits are masked off.
    EXPECT_EQ(tree.number(formals[1], H_FLAGS) & 0xff, PDT_RESULT_FLAGS);
    std::string shown;
    script.push_back([&](pei_context *ictx, uint32_t) {
        uint32_t n = 0;
        ASSERT_EQ(pbbline(&ectx, unit, 13, &n), PBB_OK);
        pbbfset(ictx, 0);
    });
    script.push_back([&](pei_context *ictx, uint32_t) {
        peibpstack_info(ictx, collect, &shown);
        pbbdelete(&ectx, 1);
        pbbfset(ictx, 0);
    });
    EXPECT_EQ(run(unit), PEI_FINISHED);
    EXPECT_EQ(shown.substr(0, shown.find("U.<anonymous>")),
              "U.twice  [Depth 3.  Lexical depth 1.]\n V: number 6\n ReturnValue: number unknown\n");
}

namespace {

// Slots in the context's memory for a built-in call: integer and text argument cells, and
// the slots the results go into.
struct Slots {
    pei_context *ictx;
    uint32_t *slots;
    // Reserves one 32-bit slot per argument in context memory and clears them all. A slot holds
    // the address of a cell, so 0 means that no cell has been given.
    Slots(pei_context *c, uint16_t n) : ictx(c)
    {
        const uint32_t at = pmc_reserve(ictx, 4u * n);
        slots = reinterpret_cast<uint32_t *>(pmc_at(ictx, at, 4u * n));
        std::memset(slots, 0, 4u * n);
    }
    // An integer cell is 8 bytes: a zeroed first half, which marks it as not null, and the value
    // in the second.
    void integer(uint32_t i, int32_t v)
    {
        const uint32_t cell = pmc_reserve(ictx, 8);
        uint8_t *p = pmc_at(ictx, cell, 8);
        std::memset(p, 0, 8);
        std::memcpy(p + 4, &v, 4);
        slots[i] = cell;
    }
    // The same layout as the RAW cell in the test above: two zero bytes, a 16-bit length, then the
    // text without a terminator. The text must therefore be shorter than 65536 bytes.
    void text(uint32_t i, const std::string &t)
    {
        const uint32_t cell = pmc_reserve(ictx, 4 + static_cast<uint32_t>(t.size()));
        uint8_t *p = pmc_at(ictx, cell, 4 + static_cast<uint32_t>(t.size()));
        const uint16_t l = static_cast<uint16_t>(t.size());
        std::memset(p, 0, 2);
        std::memcpy(p + 2, &l, 2);
        std::memcpy(p + 4, t.data(), t.size());
        slots[i] = cell;
    }
    // Returns -999 when the slot yields no integer, a value that none of the tests expects as a
    // result.
    int32_t integer_at(uint32_t i) const
    {
        int32_t v = 0;
        return pegisc(ictx, slots[i], &v) == 0 ? v : -999;
    }
    std::string text_at(uint32_t i) const
    {
        const uint8_t *b = nullptr;
        uint32_t l = 0;
        return pegich(ictx, slots[i], &b, &l) == 0 ? std::string(reinterpret_cast<const char *>(b), l) : "null";
    }
};

} // namespace

TEST_F(Debugger, ThePackageBuiltInsReadTheirSlotsAndWriteTheirResults)
{
    unit = compile("U", program);
    script.push_back([&](pei_context *ictx, uint32_t) {
        // Slots carry 32-bit integers, so units and contexts are passed as handles instead of
        // pointers.
        const int32_t u = static_cast<int32_t>(pbb_handle(&ectx, unit));
        const int32_t me = static_cast<int32_t>(pbb_handle(&ectx, ictx));
        Slots set(ictx, 4);
        set.integer(0, u);
        set.integer(1, 19);
        pbbbl(ictx, 4, set.slots);
        EXPECT_EQ(set.integer_at(2), 1);
        EXPECT_EQ(set.integer_at(3), PBB_OK);
        Slots listing(ictx, 1);
        pbbpbs(ictx, 1, listing.slots);
        EXPECT_EQ(listing.text_at(0).substr(0, 19), " 1.  U,  Line 19  [");
        // A unit handle of 0 is reported in the status slot and does not raise an error. A wrong
        // number of slots, tried next, is an internal error with a number for the built-in
        // concerned.
        Slots bad(ictx, 4);
        bad.integer(0, 0);
        bad.integer(1, 19);
        pbbbl(ictx, 4, bad.slots);
        EXPECT_EQ(bad.integer_at(3), PBB_NULL_ARGUMENT);
        EXPECT_EQ(internal([&] { pbbbl(ictx, 3, bad.slots); }), 80122);
        EXPECT_EQ(internal([&] { pbbcd(ictx, 0, bad.slots); }), 80101);
        Slots unit_by_name(ictx, 5);
        unit_by_name.integer(0, 1);
        unit_by_name.text(1, "U");
        unit_by_name.text(2, "SCOTT");
        pbbhs(ictx, 5, unit_by_name.slots);
        EXPECT_EQ(unit_by_name.integer_at(4), u);
        Slots flags(ictx, 3);
        flags.integer(0, me);
        flags.integer(1, 0);
        pbbspf(ictx, 3, flags.slots);
        EXPECT_EQ(flags.integer_at(2), PBB_FLAGS_SET);
        pbbfset(ictx, 0);
    });
    script.push_back([&](pei_context *ictx, uint32_t) {
        const int32_t me = static_cast<int32_t>(pbb_handle(&ectx, ictx));
        Slots where(ictx, 10);
        where.integer(0, me);
        where.integer(1, 2 | 4 | 8);
        // The mask in slot 1 asks for depth, breakpoint number and line, returned in slots 2, 3
        // and 4. Unit name and owner come back in slots 6 and 7, and the status in slot 9.
        pbbgln(ictx, 10, where.slots);
        EXPECT_EQ(where.integer_at(2), 2);   // the block, and the host variable frame that called it
        EXPECT_EQ(where.integer_at(3), 1);
        EXPECT_EQ(where.integer_at(4), 19);
        EXPECT_EQ(where.text_at(6), "U");
        EXPECT_EQ(where.text_at(7), "SCOTT");
        EXPECT_EQ(where.integer_at(9), 0);
        // This local hides the fixture's get for the rest of the step. Its slots are context,
        // name, value returned, frame, an unset one and the status.
        Slots get(ictx, 6);
        get.integer(0, me);
        get.text(1, "total");
        get.integer(3, 0);
        pbb_get_scalar(ictx, 6, get.slots);
        EXPECT_EQ(get.integer_at(5), PBV_OK);
        EXPECT_EQ(get.text_at(2), "6");
        Slots assign(ictx, 4);
        assign.integer(0, me);
        assign.integer(1, 0);
        assign.text(2, "total := 1;");
        pbb_set_value(ictx, 4, assign.slots);
        EXPECT_EQ(assign.integer_at(3), PBV_OK);
        Slots snap(ictx, 10);
        snap.integer(0, me);
        snap.integer(1, 0);
        snap.integer(2, 0);
        snap.integer(6, 1);
        pbbgtf(ictx, 10, snap.slots);
        EXPECT_EQ(snap.integer_at(9), PBV_OK);
        EXPECT_EQ(snap.integer_at(8), 1);
        EXPECT_EQ(snap.text_at(7).substr(0, 4), "1 2 ");
        pbbdelete(&ectx, 1);
        pbbfset(ictx, 0);
    });
    EXPECT_EQ(run(unit), PEI_FINISHED);
    EXPECT_EQ(next, 2u);
}

// The first check shows that the context is on the list during the event, so finding the list
// empty after the run means that it was taken off on the error path.
TEST_F(Debugger, ARunEndedByAnErrorLeavesTheDebuggedList)
{
    unit = compile("U", program);
    script.push_back([&](pei_context *, uint32_t) {
        EXPECT_NE(ectx.process->debugged_contexts, nullptr);
        // Control leaves the step here through the raised error, so this step sets no flags for
        // continuing.
        pppjmp(&ectx, 79001, 0, 0);
    });
    EXPECT_NE(run(unit), PEI_FINISHED);
    EXPECT_EQ(ectx.process->debugged_contexts, nullptr);
}
