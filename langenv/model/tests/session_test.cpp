// Sessions: creation with and without STANDARD, identifiers, modes, callbacks and the resume
// stack.
#include "ca_element.h"
#include "db.h"
#include "host_session.h"
#include "model_fixture.h"
#include "quarro_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Session, CreatesWithStandardAndMakesARootNamespace)
{
    ModelSession m;
    ASSERT_NE(m.session, nullptr) << std::hex << caxercode(m.context);
    depcx_request q{};
    // Bits in mask1 go together with DEPCX_MASK1_PRESENT in mask0, here and in the other requests
    // of these tests that use mask1.
    q.mask0 = DEPCX_MASK1_PRESENT | (1u << 27) | (1u << 20);
    q.mask1 = (1u << 1) | (1u << 3);
    ASSERT_EQ(depcxget(m.session, &q), 0u);
    EXPECT_NE(q.root_namespace, nullptr);
    EXPECT_EQ(q.current_namespace, q.root_namespace);
    EXPECT_STREQ(q.language_tag, "quarro12");
    EXPECT_EQ(q.encoding_options[0], 0x40000000u);
    EXPECT_EQ(q.encoding_options[1], 0u);
    // The tag was handed out as a block of the caller's, so it is freed here and not left to the
    // session.
    depcxtfree(m.context, 0, q.language_tag);
}

TEST(Session, CreateIsRefusedWithoutDescriptorsOrWithoutStandard)
{
    static const uint8_t image[1] = {0};
    // One descriptor has the right kind under another name, the other the right name with the
    // wrong kind: STANDARD has to match in both. The one-byte image will do, as creation is
    // expected to be refused over which units are listed.
    const depbu_descriptor other = {0xD, "DBMS_OUTPUT", 0, DEP_KIND_PACKAGE_SPEC, image, 0, 0, 0};
    const depbu_descriptor body = {0xD, "STANDARD", 0, DEP_KIND_PACKAGE_BODY, image, 0, 0, 0};
    struct Case {
        const char *what;
        uint32_t mask;
        const depbu_descriptor *table;
        uint32_t error;
    } cases[] = {
        {"no descriptors", 0, nullptr, DEPCX_ERR_NO_BUILTINS},
        {"no STANDARD", 0x4, &other, DEPCX_ERR_NO_STANDARD},
        {"STANDARD only as a body", 0x4, &body, DEPCX_ERR_NO_STANDARD},
    };
    for (const Case &c : cases) {
        // A bare context is used in place of ModelSession because creation must fail here, and the
        // reason is read from the context's stack after the null result.
        ca_context *context = caxcreate(nullptr);
        depcx_request r{};
        r.mask0 = c.mask;
        r.builtins = c.table;
        r.builtin_count = c.table ? 1 : 0;
        EXPECT_EQ(depcxcreate(context, &r), nullptr) << c.what;
        EXPECT_EQ(caxercode(context), c.error) << c.what;
        caxdestroy(context);  // the sanitizer's leak check shows a create that kept anything
    }
}

TEST(Session, IdentifiersStartAtTwoAndWrapAfterAThousand)
{
    ModelSession m;
    EXPECT_EQ(depcxidgen(m.session), 2);
    uint16_t last = 0;
    // The first call gave 2, so these 998 calls run from 3 to 1000. The next identifier is 1, a
    // value the first round skipped, and then 2 comes again: identifiers repeat in a long session.
    for (int i = 3; i <= 1000; ++i)
        last = depcxidgen(m.session);
    EXPECT_EQ(last, 1000);
    EXPECT_EQ(depcxidgen(m.session), 1);
    EXPECT_EQ(depcxidgen(m.session), 2);
}

TEST(Session, ModeSettings)
{
    ModelSession m;
    // The rows share one session and depend on their order. The first four are refused; then host
    // units go off, run-only goes on, and only after that can the attempt to leave run-only fail
    // with its own error.
    struct Case {
        const char *what;
        uint32_t mask1;
        uintptr_t value;
        uint32_t status;
    } cases[] = {
        {"run-only together with host units", (1u << 11) | (1u << 12), 0, DEPCX_ERR_MODES},
        {"host units together with flag 0x80", (1u << 12) | (1u << 15), 0, DEPCX_ERR_MODES},
        {"run-only value 2", 1u << 11, 2, DEPCX_ERR_MODE11},
        {"host-unit value 7", 1u << 12, 7, DEPCX_ERR_MODE12},
        {"host units off", 1u << 12, 1, 0},
        {"run-only on", 1u << 11, 0, 0},
        {"run-only cannot be left", 1u << 11, 1, DEPCX_ERR_RUN_ONLY},
    };
    for (const Case &c : cases) {
        depcx_request r{};
        r.mask0 = DEPCX_MASK1_PRESENT;
        r.mask1 = c.mask1;
        // One value serves whichever mode bit is set, and it reads inverted: 0 switches run-only
        // on, and 1 switches host units off.
        r.mode_value = c.value;
        EXPECT_EQ(depcxset(m.session, &r), c.status) << c.what;
    }
    depcx_request g{};
    g.mask0 = DEPCX_MASK1_PRESENT;
    g.mask1 = 1u << 11;
    ASSERT_EQ(depcxget(m.session, &g), 0u);
    EXPECT_EQ(g.mode_value, 0u);  // reports 1 only while run-only is off
    g.mask1 = 1u << 12;
    ASSERT_EQ(depcxget(m.session, &g), 0u);
    EXPECT_EQ(g.mode_value, 1u);
}

TEST(Session, ResumeWithNothingSuspendedGivesTwo)
{
    ModelSession m;
    // Resume signals the failure by returning 2 and pushing the error, whereas suspend returns the
    // error code itself; the stack is cleared between them.
    EXPECT_EQ(depcxrsume(m.session), 2u);
    EXPECT_EQ(caxercode(m.context), DEPCX_ERR_NO_EXECUTION);
    caxerclear(m.context);
    EXPECT_EQ(depcxsuspend(m.session, 0), DEPCX_ERR_NO_EXECUTION);
}

TEST(Session, RuntimeVersionLengthAloneAndTheConnectionEvents)
{
    ModelSession m;
    depcx_request q{};
    // With no buffer supplied, this bit yields the length alone and the text pointer stays null.
    q.mask0 = 1u << 9;
    ASSERT_EQ(depcxget(m.session, &q), 0u);
    EXPECT_GT(q.version_length, 0u);
    EXPECT_EQ(q.version_text, nullptr);

    std::vector<uint32_t> events;
    caob_attributes watch{};
    watch.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_CLIENT;
    // Every event bit is watched, so an unexpected event would show up in the final comparison
    // too.
    watch.event_mask = 0xFFFFFFFF;
    watch.callback = [](ca_context *, uintptr_t, uint32_t e, uintptr_t, uintptr_t client) -> uint32_t {
        reinterpret_cast<std::vector<uint32_t> *>(client)->push_back(e);
        return 0;
    };
    // The callback cannot capture, so it reaches the vector through the client value, cast back on
    // each event.
    watch.client = reinterpret_cast<uintptr_t>(&events);
    depcx_request o{};
    o.mask0 = 1u << 13;
    depcxget(m.session, &o);
    caobappend(m.context, o.observers, &watch);
    upi_logon_area connection{};  // a logon area that is not logged on
    depcx_request c{};
    c.mask0 = 1u << 10;
    c.connection = &connection;
    ASSERT_EQ(depcxset(m.session, &c), 0u);
    ASSERT_EQ(depcxset(m.session, &c), 0u);  // the same connection again changes nothing
    c.connection = nullptr;
    ASSERT_EQ(depcxset(m.session, &c), 0u);
    // Three set calls give two events: 0x200 when the connection is attached, nothing for the
    // repeat, and 0x400 when it is taken away.
    EXPECT_EQ(events, (std::vector<uint32_t>{0x200, 0x400}));
}

TEST(Session, ConfirmUsesTheHostCallbackAndItsAnswer)
{
    ModelSession m;
    depcx_request r{};
    r.mask0 = (1u << 18) | (1u << 19);
    static std::string asked;
    r.confirm = [](ca_context *, dep_session *, uintptr_t data, uint32_t message, int32_t count,
                   const char *const *arguments, int32_t *answer) -> uint32_t {
        // The message code and first argument are joined into one string to compare; the argument
        // is touched only when the count is not zero.
        asked = std::to_string(message) + ":" + (count ? arguments[0] : "");
        *answer = static_cast<int32_t>(data);
        return 0;
    };
    // The callback returns its data as the answer, so a 0 here proves that the data reached it:
    // the variable starts at -1, and a suppressed question would give 1.
    r.confirm_data = 0;
    ASSERT_EQ(depcxset(m.session, &r), 0u);
    const char *argument = "P1";
    int32_t answer = -1;
    EXPECT_EQ(depcxconfirm(m.context, m.session, DEPEP_ERR_CALL, 1, &argument, &answer), 0u);
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(asked, std::to_string(DEPEP_ERR_CALL) + ":P1");
}

TEST(Session, LibrarySearchPathFromTextWithEnvironmentReferences)
{
    setenv("ELVERASH_TEST_LIBS", "/srv/lib", 1);
    // In the first row the reference is replaced, the backslash turns into a slash and the
    // semicolon splits the text, giving "/srv/lib/forms" and ".". In the second the unset name
    // voids the whole text, so "y" is lost as well.
    struct Case {
        const char *text;
        std::vector<std::string> elements;
    } cases[] = {
        {"%ELVERASH_TEST_LIBS%\\forms;.", {"/srv/lib/forms", "."}},
        {"%ELVERASH_TEST_UNSET%/x;y", {""}},  // an unknown reference: one empty element
        {"", {""}},
    };
    for (const Case &k : cases) {
        depcx_request r{};
        r.mask0 = DEPCX_MASK1_PRESENT;
        r.mask1 = 1u << 10;
        // The path travels as an address in the mode value, selected by bit 10 of mask1, and is
        // given at creation; each row therefore makes its own session.
        r.mode_value = reinterpret_cast<uintptr_t>(k.text);
        ModelSession m(&r);
        ASSERT_NE(m.session, nullptr);
        depcx_request g{};
        g.mask0 = 1u << 15;
        ASSERT_EQ(depcxget(m.session, &g), 0u);
        std::vector<std::string> got;
        for (int32_t i = 0; i < calpnitems(m.context, g.search_path); ++i) {
            auto *e = reinterpret_cast<ca_element *>(calpitem(m.context, g.search_path, i));
            EXPECT_EQ(e->kind, CAELD_DIRECTORY);
            // An element without text counts as an empty string, which the expected lists rely on
            // for their single empty element.
            got.push_back(e->text ? e->text : "");
        }
        EXPECT_EQ(got, k.elements) << k.text;
    }
    unsetenv("ELVERASH_TEST_LIBS");
}

// STANDARD comes with a new session, compiled and analysed at build time: units compile to the
// same code against it as against STANDARD read from its source, and run alike; also in later
// sessions of the process, which take the records of STANDARD the process kept, and after a
// unit that fails its analysis.
TEST(Session, UnitsCompileAgainstTheBuiltStandardAsAgainstItsSource)
{
    // The first three are a procedure, a function and a procedure, compared by their code. The
    // last is a block and is also run: 7 / 0 raises ZERO_DIVIDE, the handler sets i to 7, and the
    // block completes.
    const char *const programs[] = {
        "PROCEDURE p IS\n x NUMBER := 1;\n s VARCHAR(20);\nBEGIN\n x := x + 1;\n s := TO_CHAR(x);\n"
        " IF s IS NULL OR LENGTH(s) <> 1 THEN RAISE VALUE_ERROR; END IF;\nEND;",
        "FUNCTION f(a NUMBER, b QRO_INTEGER) RETURN NUMBER IS\nBEGIN\n"
        " RETURN NVL(a, 0) * b + GREATEST(a, 2) - MOD(b, 3);\nEND;",
        "PROCEDURE q IS\n d DATE := TO_DATE('2026-12-19', 'YYYY-MM-DD');\n t VARCHAR(30);\nBEGIN\n"
        " t := UPPER(SUBSTR('abcdef', 2, 3)) || LOWER('ONE') || TO_CHAR(d, 'DD');\n"
        " IF t <> 'BCDone19' THEN RAISE PROGRAM_ERROR; END IF;\nEXCEPTION\n WHEN NO_DATA_FOUND THEN NULL;\n"
        " WHEN ZERO_DIVIDE OR VALUE_ERROR THEN RAISE;\nEND;",
        "DECLARE\n b BOOLEAN := TRUE;\n i QRO_INTEGER := 7;\nBEGIN\n IF NOT b OR i / 0 > 1 THEN NULL; END IF;\n"
        "EXCEPTION\n WHEN ZERO_DIVIDE THEN i := ABS(-i);\nEND;",
    };
    // Code of each program, and how its run ended (blocks only).
    auto compile_all = [&](bool from_source, bool failing_first = false) {
        HostSession h(nullptr);
        if (from_source) {
            // Clearing both the root and the units' STANDARD detaches the built one, so this
            // session reads STANDARD from source. It has to happen before the first unit is
            // compiled.
            plproo(h.session)->root = 0;
            h.session->units->standard = nullptr;
        }
        if (failing_first) {
            // This unit fails on purpose, by assigning a BOOLEAN to a NUMBER and calling an
            // unknown name; the programs compiled after it in the same session must not be
            // affected.
            dep_progunit *bad = h.unit("PROCEDURE bad IS\n n NUMBER;\nBEGIN\n n := TRUE;\n NO_SUCH(n);\nEND;");
            EXPECT_NE(deppucompile(h.context, bad), 0u);
        }
        std::vector<std::vector<uint8_t>> code;
        for (const char *text : programs) {
            dep_progunit *u = h.unit(text);
            EXPECT_EQ(deppucompile(h.context, u), 0u) << h.messages(u);
            uint32_t size = 0;
            // A null buffer makes the encoder return a new block and its size; the bytes are
            // copied into the vector before the block is freed.
            uint8_t *out = depepencode(h.context, u, nullptr, &size, 0x40000000u, 0);
            EXPECT_NE(out, nullptr) << h.stack();
            code.emplace_back(out, out + size);
            depcxtfree(h.context, 0, out);
        }
        const HostSession::Outcome o = h.run(programs[3]);
        // The run's outcome is appended as one more two-byte entry, so the loop below compares it
        // like code, and index 1 of the last entry is the final state.
        code.push_back({static_cast<uint8_t>(o.compiled), static_cast<uint8_t>(o.state)});
        return code;
    };
    const std::vector<std::vector<uint8_t>> built = compile_all(false), read = compile_all(true);
    const std::vector<std::vector<uint8_t>> again = compile_all(false, true);
    // Equal sizes are asserted first because the loop indexes all three lists by the length of
    // one.
    ASSERT_EQ(built.size(), read.size());
    ASSERT_EQ(again.size(), read.size());
    for (size_t i = 0; i < built.size(); ++i) {
        // Comparing inside EXPECT_TRUE keeps a failure report to the two sizes in place of a dump
        // of every byte.
        EXPECT_TRUE(built[i] == read[i]) << "program " << i << ": " << built[i].size() << " and " << read[i].size()
                                         << " bytes";
        EXPECT_TRUE(again[i] == read[i]) << "program " << i << " in a later session";
    }
    // Equality alone would also hold if the block failed the same way each time, so its completion
    // is checked separately.
    EXPECT_EQ(built.back()[1], DEPXC_COMPLETED);
}
