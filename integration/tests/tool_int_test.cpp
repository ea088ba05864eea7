// TOOL_INT from Quarro: units that declare the package's interface functions and call them in
// a session of the language environment, with the exceptions they raise and what the host's
// run-product function receives.
#include <gtest/gtest.h>

#include <string>

#include "ca_context.h"
#include "dep.h"
#include "tool_int.h"

namespace {

const uint8_t standard_image[4] = {1, 2, 3, 4};
const depbu_descriptor standard = {0x1 | 0x4 | 0x8, "STANDARD", 0, DEP_KIND_PACKAGE_SPEC, standard_image, 0, 0, 0};

struct Ran {
    int calls = 0;
    int product = 0, communication = 0, execution = 0, location = 0;
    std::string document, display;
    int parameters = -1;
} ran;

int32_t run_product(uintptr_t, uint8_t product, const char *document, uint32_t document_length, nnpm_list *list,
                    uint8_t communication, uint8_t execution, uint8_t location, const char *display,
                    uint32_t display_length) {
    ++ran.calls;
    ran.product = product;
    ran.communication = communication;
    ran.execution = execution;
    ran.location = location;
    ran.document = document ? std::string(document, document_length) : "<null>";
    ran.display = display ? std::string(display, display_length) : "<null>";
    ran.parameters = list ? nnpmlp(list)->count : -1;
    return 0;
}

// The package's interface functions as the body binds them: codes 20 * 512 + 1 to + 8.
const char *declarations =
    " PROCEDURE nntpcpl(name VARCHAR2, id OUT QRO_INTEGER); PRAGMA INTERFACE (C, nntpcpl, 10241);\n"
    " PROCEDURE nntpdpl(id NUMBER); PRAGMA INTERFACE (C, nntpdpl, 10243);\n"
    " PROCEDURE nntpapm(id NUMBER, k VARCHAR2, m NUMBER, t NUMBER, v VARCHAR2);"
    " PRAGMA INTERFACE (C, nntpapm, 10244);\n"
    " PROCEDURE nntpgpm(id NUMBER, k VARCHAR2, t OUT QRO_INTEGER, v OUT VARCHAR2);"
    " PRAGMA INTERFACE (C, nntpgpm, 10245);\n"
    " PROCEDURE nntpdpm(id NUMBER, k VARCHAR2); PRAGMA INTERFACE (C, nntpdpm, 10247);\n"
    " PROCEDURE nntprpr(p NUMBER, d VARCHAR2, id NUMBER, c NUMBER, e NUMBER, l NUMBER, s VARCHAR2);"
    " PRAGMA INTERFACE (C, nntprpr, 10248);\n";

class ToolInt : public testing::Test {
protected:
    void SetUp() override {
        context_ = caxcreate(nullptr);
        depcx_request request{};
        request.mask0 |= 0x4;
        request.builtins = &standard;
        request.builtin_count = 1;
        session_ = depcccreate(context_, &request);
        ASSERT_NE(session_, nullptr);
        record_ = nntpini(context_, 0, &run_product, session_);
        ASSERT_NE(record_, nullptr) << stack();
        ran = Ran{};
    }
    void TearDown() override {
        EXPECT_EQ(nntpsdn(record_), 0u);
        depcxdestroy(session_);
        caxdestroy(context_);
    }
    // Runs `body` inside a unit with the declarations; the exception that ended it (0 none).
    int32_t run(const std::string &body, const std::string &variables = "", bool declare = true) {
        std::string source = "PROCEDURE main IS\n" + std::string(declare ? declarations : "") + variables + "BEGIN\n" + body +
                             "\nEND;\n";
        deppu_request r{};
        r.mask1 = 0x1;
        r.main_text = const_cast<char *>(source.c_str());
        r.main_length = static_cast<uint32_t>(source.size());
        dep_progunit *unit = deppucreate(context_, session_, &r);
        EXPECT_EQ(deppucompile(context_, unit), 0u) << source << stack();
        dep_execution *e = depxccreate(context_, session_, nullptr);
        EXPECT_EQ(depxcinit(context_, e, unit), 0u);
        depxcrun(context_, e);
        depxc_request got{};
        got.mask = 0x2;
        depxcget(context_, e, &got);
        depxcdestroy(context_, e);
        return got.exception;
    }
    // The common area's error stack, one entry a line: what a refused compile left.
    std::string stack() {
        std::string text;
        for (int32_t i = 0; i < caxernerrors(context_); ++i) {
            ca_error_entry *e = caxerget(context_, i);
            text += std::to_string(e->code);
            for (int32_t k = 0; k < e->nparams; ++k) text += std::string(" ") + e->params[k];
            text += "\n";
        }
        return text;
    }
    ca_context *context_ = nullptr;
    dep_session *session_ = nullptr;
    nntp_record *record_ = nullptr;
};

TEST_F(ToolInt, RunProductChecksProductAndModesBeforeTheHostRunsIt) {
    // MERROW (1) in BATCH (1) is refused; TARVEX (2) in BATCH runs; product 7 is no product.
    EXPECT_EQ(run("nntprpr(1, 'report.rdf', NULL, 1, 1, 1, NULL);"), NNTP_INVALID_EXECUTION_MODE);
    EXPECT_EQ(run("nntprpr(7, 'report.rdf', NULL, 1, 2, 1, NULL);"), NNTP_INVALID_PRODUCT);
    EXPECT_EQ(run("nntprpr(2, 'report.rdf', NULL, 3, 2, 1, NULL);"), NNTP_INVALID_COMMUNICATION_MODE);
    EXPECT_EQ(run("nntprpr(2, 'report.rdf', NULL, 1, 2, 5, NULL);"), NNTP_INVALID_LOCATION);
    EXPECT_EQ(ran.calls, 0);
    EXPECT_EQ(run("nntprpr(2, 'report.rdf', NULL, 1, 1, 1, 'screen');"), 0);
    EXPECT_EQ(ran.calls, 1);
    EXPECT_EQ(ran.product, 2);
    EXPECT_EQ(ran.document, "report.rdf");
    EXPECT_EQ(ran.display, "screen");
    EXPECT_EQ(ran.parameters, -1);
    // Without a document any location will do.
    EXPECT_EQ(run("nntprpr(3, NULL, NULL, 2, 2, 9, NULL);"), 0);
    EXPECT_EQ(ran.document, "<null>");
}

TEST_F(ToolInt, ListsMadeInQuarroReachTheHostAndDuplicatesRaise) {
    EXPECT_EQ(run("nntpcpl('params', id);\n"
                  "nntpapm(id, 'userid', 0, NULL, NULL);\n"
                  "nntpapm(id, 'q', 3, 6, 'query1');\n"
                  "nntpgpm(id, 'q', t, v);\n"
                  "IF t <> 6 OR v <> 'query1' THEN RAISE VALUE_ERROR; END IF;\n"
                  "nntpgpm(id, 'userid', t, v);\n"
                  "IF t <> 1 OR v IS NOT NULL THEN RAISE VALUE_ERROR; END IF;\n"
                  "nntprpr(2, 'r', id, 1, 2, 1, NULL);",
                  " id QRO_INTEGER; t QRO_INTEGER; v VARCHAR2(255);\n"),
              0);
    EXPECT_EQ(ran.parameters, 2);
    EXPECT_EQ(run("nntpcpl('params', id);", " id QRO_INTEGER;\n"), NNTP_DUPLICATE_PARAMETER_LIST_NAME);
    // The number the failed call took is not handed out again: the next list gets 2.
    EXPECT_EQ(run("nntpcpl('other', id); IF id <> 2 THEN RAISE VALUE_ERROR; END IF;", " id QRO_INTEGER;\n"), 0);
    EXPECT_EQ(run("nntpapm(0, 'q', 1, 3, 'x');"), NNTP_INVALID_PARAMETER_TYPE);
    EXPECT_EQ(run("nntpapm(0, 'q', 3, 6, 'again');"), NNTP_DUPLICATE_PARAMETER_KEY);
    EXPECT_EQ(run("nntpapm(NULL, 'q', 0, NULL, NULL);"), NNTP_INVALID_PARAMETER_LIST_HANDLE);
    EXPECT_EQ(run("nntpdpm(0, 'missing');"), NNTP_INVALID_PARAMETER_KEY);
    EXPECT_EQ(run("nntpdpl(0); nntpdpl(0);"), NNTP_INVALID_PARAMETER_LIST_HANDLE);
    EXPECT_EQ(run("nntpcpl(NULL, id);", " id QRO_INTEGER;\n"), NNTP_INVALID_PARAMETER_LIST_NAME);
}

// The package itself, compiled into the session by nntpini: a unit uses its constants, types,
// subprograms and exceptions by name and declares nothing.
TEST_F(ToolInt, UnitsCallThePackageByNameAndGetAttributesWhole) {
    const std::string variables =
        " l TOOL_INT.PARAMLIST; f TOOL_INT.PARAMLIST; a TOOL_INT.PARAM_ATTR; b TOOL_INT.PARAM_ATTR;\n";
    EXPECT_EQ(run("IF NOT TOOL_INT.ISNULL(TOOL_INT.NULL_PARAMETER_LIST) THEN RAISE VALUE_ERROR; END IF;\n"
                  "IF TOOL_INT.ALL_PARAMA <> 3 OR TOOL_INT.UNKNOWN50 <> 54 OR TOOL_INT.SABRIN21 <> 6 THEN\n"
                  "  RAISE VALUE_ERROR;\n"
                  "END IF;\n"
                  "l := TOOL_INT.CREATE_PARAMETER_LIST('params');\n"
                  "IF TOOL_INT.ISNULL(l) THEN RAISE VALUE_ERROR; END IF;\n"
                  "a.MASK := TOOL_INT.ALL_PARAMA; a.PARAMTYPE := TOOL_INT.DATA_PARAMETER; a.VALUE := 'query1';\n"
                  "TOOL_INT.ADD_PARAMETER(l, 'q', a);\n"
                  "a.MASK := TOOL_INT.NONE_PARAMA;\n"
                  "TOOL_INT.ADD_PARAMETER(l, 'userid', a);\n"
                  "TOOL_INT.GET_PARAMETER_ATTR(l, 'q', b);\n"
                  "IF b.MASK <> TOOL_INT.ALL_PARAMA OR b.PARAMTYPE <> TOOL_INT.DATA_PARAMETER OR b.VALUE <> 'query1' THEN\n"
                  "  RAISE VALUE_ERROR;\n"
                  "END IF;\n"
                  "a.MASK := TOOL_INT.VALUE_PARAMA; a.VALUE := 'query2';\n"
                  "TOOL_INT.SET_PARAMETER_ATTR(l, 'q', a);\n"
                  "TOOL_INT.GET_PARAMETER_ATTR(l, 'q', b);\n"
                  "IF b.PARAMTYPE <> 6 OR b.VALUE <> 'query2' THEN RAISE VALUE_ERROR; END IF;\n"
                  "TOOL_INT.GET_PARAMETER_ATTR(l, 'userid', b);\n"
                  "IF b.PARAMTYPE <> TOOL_INT.TEXT_PARAMETER OR b.VALUE IS NOT NULL THEN RAISE VALUE_ERROR; END IF;\n"
                  "f := TOOL_INT.GET_PARAMETER_LIST('params');\n"
                  "IF f.ID <> l.ID THEN RAISE VALUE_ERROR; END IF;\n"
                  "f := TOOL_INT.GET_PARAMETER_LIST('none');\n"
                  "IF NOT TOOL_INT.ISNULL(f) THEN RAISE VALUE_ERROR; END IF;\n"
                  "TOOL_INT.RUN_PRODUCT(TOOL_INT.TARVEX, 'r', TOOL_INT.SYNCHRONOUS, TOOL_INT.BATCH, TOOL_INT.FILESYSTEM,"
                  " l, 'screen');\n"
                  "TOOL_INT.DELETE_PARAMETER(l, 'userid');\n"
                  "TOOL_INT.RUN_PRODUCT(TOOL_INT.TARVEX, 'r', TOOL_INT.ASYNCHRONOUS, TOOL_INT.RUNTIME, TOOL_INT.DB, l,"
                  " NULL);\n"
                  "TOOL_INT.DESTROY_PARAMETER_LIST(l);",
                  variables, false),
              0);
    EXPECT_EQ(ran.calls, 2);
    EXPECT_EQ(ran.product, 2);
    EXPECT_EQ(ran.communication, 2);
    EXPECT_EQ(ran.execution, 2);
    EXPECT_EQ(ran.location, 2);
    EXPECT_EQ(ran.parameters, 1);
    EXPECT_EQ(ran.display, "<null>");
    // MERROW in BATCH, product 7, a list name taken twice, a key taken twice, a type that is
    // neither text nor data; the list name caught by its exception's name.
    EXPECT_EQ(run("TOOL_INT.RUN_PRODUCT(TOOL_INT.MERROW, 'f', TOOL_INT.SYNCHRONOUS, TOOL_INT.BATCH,"
                  " TOOL_INT.FILESYSTEM, TOOL_INT.NULL_PARAMETER_LIST, NULL);",
                  "", false),
              NNTP_INVALID_EXECUTION_MODE);
    EXPECT_EQ(run("TOOL_INT.RUN_PRODUCT(7, 'f', TOOL_INT.SYNCHRONOUS, TOOL_INT.RUNTIME, TOOL_INT.FILESYSTEM,"
                  " TOOL_INT.NULL_PARAMETER_LIST, NULL);",
                  "", false),
              NNTP_INVALID_PRODUCT);
    EXPECT_EQ(run("l := TOOL_INT.CREATE_PARAMETER_LIST('twice'); l := TOOL_INT.CREATE_PARAMETER_LIST('twice');",
                  variables, false),
              NNTP_DUPLICATE_PARAMETER_LIST_NAME);
    EXPECT_EQ(run("l := TOOL_INT.GET_PARAMETER_LIST('twice'); a.MASK := TOOL_INT.NONE_PARAMA;\n"
                  "TOOL_INT.ADD_PARAMETER(l, 'k', a); TOOL_INT.ADD_PARAMETER(l, 'k', a);",
                  variables, false),
              NNTP_DUPLICATE_PARAMETER_KEY);
    EXPECT_EQ(run("l := TOOL_INT.GET_PARAMETER_LIST('twice');\n"
                  "a.MASK := TOOL_INT.PARAMTYPE_PARAMA; a.PARAMTYPE := 7;\n"
                  "TOOL_INT.ADD_PARAMETER(l, 'x', a);",
                  variables, false),
              NNTP_INVALID_PARAMETER_TYPE);
    EXPECT_EQ(run("l := TOOL_INT.CREATE_PARAMETER_LIST('twice');\n"
                  "EXCEPTION WHEN TOOL_INT.DUPLICATE_PARAMETER_LIST_NAME THEN NULL;",
                  variables, false),
              0);
    EXPECT_EQ(ran.calls, 2);
}

}  // namespace
