// The declaration formatter over the trees of compiled package specifications: each
// subprogram written back as one line, type names under STANDARD without their prefix, a
// damaged header shown as "???", and a destination too small for the text.
#include "../../model/tests/host_session.h"
#include "den.h"
#include "quarro_engine.h"
#include "tree/syntax_tree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The subprogram declarations of a compiled package specification, as the interpreter's
// DESCRIBE lists them: the visible declarations, then the private ones.
struct Package {
    HostSession &h;
    std::vector<uint32_t> decls;
    Package(HostSession &host, const std::string &source) : h(host)
    {
        dep_progunit *u = h.unit(source);
        EXPECT_EQ(deppucompile(h.context, u), 0u) << h.messages(u);
        deppu_request r{};
        r.mask1 = 0x10;
        EXPECT_EQ(deppuget(h.context, u, &r), 0u);
        if (!r.compiled || !r.compiled->root)
            return;
        uint32_t body = 0, spec = 0;
        uintptr_t lists[2] = {0, 0};
        EXPECT_EQ(dencubody(h.context, h.session, r.compiled->root, &body), 0u) << h.stack();
        EXPECT_EQ(denpdpkgspec(h.context, h.session, body, &spec), 0u) << h.stack();
        EXPECT_EQ(denpsdecls(h.context, h.session, spec, &lists[0], &lists[1]), 0u) << h.stack();
        for (uintptr_t list : lists)
            for (uintptr_t at = list; at; at = denlirest(h.session, at)) {
                const uint32_t decl = denlifirst(h.session, at);
                uint16_t kind = 0;
                if (denxxclass(h.context, h.session, decl, &kind) == 0 && kind == 140)
                    decls.push_back(decl);
            }
    }
    std::vector<std::string> lines(uint32_t size = 128)
    {
        std::vector<std::string> out;
        for (uint32_t decl : decls) {
            std::vector<char> text(size);
            EXPECT_EQ(denxxsprintf(h.context, h.session, text.data(), size, densdformat, decl), 0u) << h.stack();
            out.emplace_back(text.data());
        }
        return out;
    }
};

TEST(DeclarationFormatter, WritesEachSubprogramAsOneLine)
{
    HostSession h(nullptr);
    Package other(h, "PACKAGE other IS\n TYPE place IS RECORD (city CHAR(20));\n PROCEDURE go;\nEND;\n");
    ASSERT_EQ(other.lines(), std::vector<std::string>{"PROCEDURE GO;"});
    Package p(h, "PACKAGE shapes IS\n"
                 " PROCEDURE p (a IN NUMBER, b OUT CHAR);\n"
                 " FUNCTION f RETURN DATE;\n"
                 " PROCEDURE q;\n"
                 " FUNCTION g (d IN DATE, n IN OUT NUMBER) RETURN NUMBER;\n"
                 " PROCEDURE r (x IN other.place, y IN QRO_INTEGER);\n"
                 " total NUMBER;\n"
                 "END;\n");
    ASSERT_EQ(p.decls.size(), 5u);
    EXPECT_EQ(p.lines(), (std::vector<std::string>{
                             "PROCEDURE P (A IN NUMBER, B OUT CHAR);",
                             "FUNCTION F RETURN DATE;",
                             "PROCEDURE Q;",
                             "FUNCTION G (D IN DATE, N IN OUT NUMBER) RETURN NUMBER;",
                             "PROCEDURE R (X IN OTHER.PLACE, Y IN QRO_INTEGER);",
                         }));
    // A 16-byte destination keeps two bytes free: 14 characters and the NUL, and success.
    EXPECT_EQ(p.lines(16)[0], "PROCEDURE P (A");
    EXPECT_EQ(caxernerrors(h.context), 0) << h.stack();

    // A type of STANDARD goes by its own name, however the prefix is written.
    uintptr_t params = 0;
    uint32_t header = 0, type = 0, prefix = 0;
    ASSERT_EQ(densdheader(h.context, h.session, p.decls[4], &header), 0u);
    ASSERT_EQ(denrhparams(h.context, h.session, header, &params), 0u);
    ASSERT_EQ(denastypename(h.context, h.session, denlifirst(h.session, params), &type), 0u);
    ASSERT_EQ(dencnlhs(h.context, h.session, type, &prefix), 0u);
    tre_set_text_copy(h.session, prefix, "Standard", 11, 123);
    EXPECT_EQ(p.lines()[4], "PROCEDURE R (X IN PLACE, Y IN QRO_INTEGER);");
}

// The subprograms of TEXT_IO's specification as DESCRIBE lists them (defaults are not shown).
TEST(DeclarationFormatter, DescribesTheSubprogramsOfTextIo)
{
    HostSession h(nullptr);
    std::ifstream file(std::string(QUENDAL_SOURCE_DIR) + "/lang/stdpkg/text_io.qro");
    std::stringstream source;
    source << file.rdbuf();
    Package p(h, source.str());
    EXPECT_EQ(p.lines(), (std::vector<std::string>{
                             "FUNCTION FOPEN (SPEC IN VARCHAR2, FILEMODE IN VARCHAR2) RETURN FILE_TYPE;",
                             "FUNCTION IS_OPEN (FILE IN FILE_TYPE) RETURN BOOLEAN;",
                             "PROCEDURE FCLOSE (FILE IN OUT FILE_TYPE);",
                             "PROCEDURE GET_LINE (FILE IN FILE_TYPE, ITEM OUT VARCHAR2);",
                             "PROCEDURE PUT (FILE IN FILE_TYPE, ITEM IN VARCHAR2);",
                             "PROCEDURE PUT (ITEM IN VARCHAR2);",
                             "PROCEDURE PUT (FILE IN FILE_TYPE, ITEM IN NUMBER);",
                             "PROCEDURE PUT (ITEM IN NUMBER);",
                             "PROCEDURE PUT (FILE IN FILE_TYPE, ITEM IN DATE);",
                             "PROCEDURE PUT (ITEM IN DATE);",
                             "PROCEDURE NEW_LINE (FILE IN FILE_TYPE, N IN QRO_INTEGER);",
                             "PROCEDURE NEW_LINE (N IN QRO_INTEGER);",
                             "PROCEDURE PUT_LINE (FILE IN FILE_TYPE, ITEM IN VARCHAR2);",
                             "PROCEDURE PUT_LINE (ITEM IN VARCHAR2);",
                             // DESCRIBE's 128 bytes cut the longest one.
                             "PROCEDURE PUTF (FILE IN FILE_TYPE, FORMAT IN VARCHAR2, ARG1 IN VARCHAR2, ARG2 IN VARCHAR2, "
                             "ARG3 IN VARCHAR2, ARG4 IN VARCHAR2,",
                             "PROCEDURE PUTF (FORMAT IN VARCHAR2, ARG1 IN VARCHAR2, ARG2 IN VARCHAR2, ARG3 IN "
                             "VARCHAR2, ARG4 IN VARCHAR2, ARG5 IN VARCHAR2);",
                         }));
}

// Nodes of the wrong kind show as "???" where a construct stands; a null node is refused.
TEST(DeclarationFormatter, ShowsWhatItCannotReadAsQuestionMarks)
{
    HostSession h(nullptr);
    Package p(h, "PACKAGE shapes IS\n PROCEDURE p (a IN NUMBER);\n FUNCTION f RETURN DATE;\nEND;\n");
    ASSERT_EQ(p.decls.size(), 2u);
    uint32_t designator = 0, header = 0;
    ASSERT_EQ(densddesignator(h.context, h.session, p.decls[0], &designator), 0u);
    ASSERT_EQ(densdheader(h.context, h.session, p.decls[1], &header), 0u);
    // A header of another kind: the designator, "???" and no ";".
    tre_set_node(h.session, p.decls[1], designator, 2, 30);
    EXPECT_EQ(p.lines()[1], "FUNCTION F???");
    // A designator that is a header: "???" in its place, the rest as it stands.
    tre_set_node(h.session, p.decls[1], header, 1, 14);
    tre_set_node(h.session, p.decls[1], header, 2, 30);
    EXPECT_EQ(p.lines()[1], "??? RETURN DATE;");
    // The whole declaration of the wrong kind, and node handles of no unit.
    char text[64];
    for (uint32_t node : {designator, 0x7FFF0001u, (p.decls[0] & 0xFFFF0000u) | 0xFFFFu}) {
        EXPECT_EQ(denxxsprintf(h.context, h.session, text, sizeof text, densdformat, node), 0u) << node;
        EXPECT_STREQ(text, "???");
    }
    caxerclear(h.context);
    uint16_t kind = 0;
    EXPECT_EQ(denxxclass(h.context, h.session, 0, &kind), DENXX_ERR_NULL);
    EXPECT_EQ(denxxverify(h.context, h.session, designator, 140), DENXX_ERR_KIND);
    int32_t found = 0;
    EXPECT_EQ(denxx3verify(h.context, h.session, designator, 66, 119, 139, &found), 0u);
    EXPECT_EQ(found, 119);
    EXPECT_EQ(denxxsprintf(h.context, h.session, text, sizeof text, densdformat, 0), DENXX_ERR_NULL);
}

} // namespace
