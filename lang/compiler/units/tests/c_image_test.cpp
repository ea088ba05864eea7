// The C image of a unit: what it says of a small unit, that gcc compiles it with every
// warning an error, and that the object, linked into this program, is a unit the engine
// loads through its built-in table exactly as it loads the same unit from its unit file.
#include "lurvick.h"
#include "quarro_session.h"
#include "run_command.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The record comes first so that one host_record pointer serves two readers: the engine casts it
// to pci_host_record, and read_source casts it to SourceHost.
struct SourceHost {
    pci_host_record record{};
    std::string text;
    size_t at = 0;
};

// The cast to uint8_t keeps a byte of 255 distinct from the -1 that marks the end. At the end the
// position stays, so further calls return -1 again.
int32_t read_source(runtime_session *s, void *)
{
    auto *h = static_cast<SourceHost *>(const_cast<void *>(s->host_record));
    return h->at < h->text.size() ? static_cast<uint8_t>(h->text[h->at++]) : -1;
}

// The bytes are copied into the vector and the engine's buffer is given back with pmpfre, so the
// result does not depend on the session living on.
std::vector<uint8_t> image_of(runtime_session *s, library_unit *u)
{
    uint8_t *data = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(pliget(s, u, 2, &data, &length), 0);
    std::vector<uint8_t> v(data, data + length);
    pmpfre(s, data, 0, 0);
    return v;
}

std::string cimage_of(runtime_session *s, library_unit *u, const char *table, int32_t flags, const std::string &file)
{
    FILE *f = std::fopen(file.c_str(), "w");
    EXPECT_EQ(plipcf(s, nullptr, u, f, table, flags), 0) << s->check;
    // Closing flushes the stdio buffer; reading the file back before this could give a truncated
    // text. The file itself stays in the folder for the caller to compile.
    std::fclose(f);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string include_dir() { return std::string(QUENDAL_SOURCE_DIR) + "/lang/compiler/units/cimage"; }

// The name record comes from the unit's own heap when the parse left none. It takes the name
// pointer as it is, so the text must outlive the unit; the callers pass literals.
library_unit *named_unit(runtime_session *s, int32_t slot, const char *name)
{
    library_unit *u = qro_unit(s, slot);
    if (!u->name)
        u->name = static_cast<name_record *>(hepgro(s, &u->heap, sizeof(name_record)));
    *u->name = {name, "DEFAULT_DATABASE", "", 0, 2, 0};
    u->state = UNIT_LOADED;
    u->kind = UNIT_SPEC;
    return u;
}

struct CImage : ::testing::Test {
    TestSession t{true};
    runtime_session *s = t.s;
    SourceHost host;
    TemporaryFolder folder;

    CImage()
    {
        t.host.ops.source_reader = read_source;
        s->host_record = &host;
    }

    // A package parsed by the compiler, given code, constants, entry points, a dependency with
    // a unit reference and an external call, as the code generator leaves a unit.
    library_unit *rich_unit()
    {
        host.text = "PACKAGE P IS\n  NOTE CONSTANT CHAR(30) := 'quote\" backslash\\ trigraph?\?= tab\t!';\n"
                    "  N NUMBER := 12.5;\n  PROCEDURE RUN(X IN NUMBER);\nEND;";
        host.at = 0;
        library_unit *u = pcisyn(s, nullptr, 0);
        EXPECT_NE(u, nullptr);
        if (!u)
            return nullptr;
        named_unit(s, u->slot, "P");
        int32_t lib = qro_guarded(s, 0, [&] { return scmalu(s); });
        named_unit(s, lib, "LIB");
        qro_guarded(s, 0, [&] {
            scmado(s, u->slot, u->slot);
            scmaux(s, u->slot, lib);
            scmacx(s, u->slot, lib, 3);
            // Static storage keeps these bytes valid after the lambda returns, while the unit's
            // parts are still being read.
            static uint8_t code[17] = {139, 0, 0, 0, 8, 0, 0, 0, 8, 0, 0, 140, 0, 1, 2, 3, 255};
            static uint8_t constants[5] = {1, 2, 3, 4, 5};
            part_init_flat(s, &u->code, code, sizeof code, 1);
            part_init_flat(s, &u->constants, constants, sizeof constants, 1);
            scmaep(s, u->slot, 0);
            // Offset 11 is the byte 140 in the code above, the start of a second run after the one
            // at offset 0. The load test looks for this entry at the code's address plus 11.
            scmaep(s, u->slot, 11);
            return 0;
        });
        return u;
    }
};

TEST_F(CImage, APartOfSeventeenBytesIsPaddedAndBrokenIntoLinesOfSixteen)
{
    int32_t slot = qro_guarded(s, 0, [&] { return scmalu(s); });
    library_unit *u = named_unit(s, slot, "BARE");
    static uint8_t code[17] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    qro_guarded(s, 0, [&] {
        part_init_flat(s, &u->code, code, sizeof code, 1);
        return 0;
    });
    std::string text = cimage_of(s, u, "BARE_UNIT", 5, folder.file("bare.c"));
    // Sixteen values fill the first line and the seventeenth opens the second, followed by three
    // zeros that bring 17 bytes up to 20, a multiple of four.
    EXPECT_NE(text.find("static CONST_DATA ub1 PGCB_ucp[] = {\n\n     /* length =         17 */ \n\n"
                        "\n1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,\n17,0,0,0,\n};"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("static CONST_DATA byte4 PGCV_dvn = 16904192;"), std::string::npos);
    EXPECT_NE(text.find("static CONST_DATA byte4 PGCV_cvn = 16908288;"), std::string::npos);
    // No constants, entries, references or calls: their rows in buf and len are empty.
    EXPECT_NE(text.find("static CONST_PTR_DATA ptr_t PGCV_buf[] = {\n\n(ptr_t)PGCB_don,\n(ptr_t)PGCB_ucp,\n"
                        "(ptr_t)0,\n(ptr_t)0,\n(ptr_t)0,\n(ptr_t)0,\n\n};"),
              std::string::npos)
        << text;
    // In the compiled image sizeof gives 20, padding included, so subtracting 3 restores the true
    // length of 17.
    EXPECT_NE(text.find("sizeof(PGCB_ucp) - 3,\n"), std::string::npos);
    EXPECT_NE(text.find("externdef CONST_PTR_DATA ptr_t BARE_UNIT[] = {\n\n(ptr_t)&PGCV_dvn,"), std::string::npos);
    std::string plain = cimage_of(s, u, "BARE_UNIT", 5 | PLIPCF_PLAIN, folder.file("plain.c"));
    EXPECT_EQ(plain.find("_PTR"), std::string::npos);
    FILE *f = std::fopen(folder.file("refused.c").c_str(), "w");
    // The table name is written into a C declaration, so text that is more than one identifier
    // must be refused with 1. The call is made directly because cimage_of expects 0.
    EXPECT_EQ(plipcf(s, nullptr, u, f, "X[] = {0}; int y", 5), 1);
    std::fclose(f);
    EXPECT_EQ(plipcf(s, nullptr, u, nullptr, "T", 5), 1);
}

// One unit is written as a C image and as a unit file, each is loaded in a session of its own, and
// both are turned back into image bytes. Equal bytes show that neither way loses or adds anything.
TEST_F(CImage, TheCompiledImageLoadsAsTheSameUnitAsItsUnitFile)
{
    library_unit *u = rich_unit();
    ASSERT_NE(u, nullptr);
    // Marks of the code generator on the tree, which the image must not carry.
    std::vector<uint32_t> marked;
    qro_guarded(s, 0, [&] {
        ptf_walk *walk = ptfcre(s);
        ptfbeg(s, u->root, walk, -1, 0, 0);
        for (uint32_t node = ptfnxt(s, u->root, walk); node; node = ptfnxt(s, node, walk))
            for (int32_t attribute : {static_cast<int32_t>(S_CANDIDATES), static_cast<int32_t>(C_FIXUP)})
                if (ptg_ot(s, node, attribute)) {
                    // A list cell's address is stored as the attribute, so the value is not zero
                    // and a later zero can only mean that it was cleared.
                    lis_cell *list = lisins(s, &u->symbols->cells, node, nullptr);
                    tre_set_list(s, node, reinterpret_cast<uintptr_t>(list), ptaa2b(attribute), attribute);
                    marked.push_back(node);
                }
        ptffre(s, walk);
        return 0;
    });
    // Without a marked node the loop over them below would check nothing and still pass.
    ASSERT_FALSE(marked.empty());
    std::string c_file = folder.file("p_image.c");
    std::string text = cimage_of(s, u, "P_IMAGE", 5 | PLIPCF_TREE, c_file);
    for (uint32_t node : marked)
        for (int32_t attribute : {static_cast<int32_t>(S_CANDIDATES), static_cast<int32_t>(C_FIXUP)})
            if (ptg_ot(s, node, attribute)) {
                // This reads the unit's own tree after plipcf has run, so the marks must be gone
                // from the tree itself. The reference image is taken only afterwards, from the
                // cleared tree.
                EXPECT_EQ(tregnl(s, node, ptaa2b(attribute)), 0u);
            }
    std::vector<uint8_t> original = image_of(s, u);
    ASSERT_FALSE(original.empty());

    // The unit file.
    pss_file_buffer out{original.data(), static_cast<uint32_t>(original.size()),
                        static_cast<uint32_t>(original.size())};
    ASSERT_EQ(psswrf(s, dllfopen(folder.file("P.qrx").c_str(), "wb"), &out), 0);
    pss_file_buffer in{};
    ASSERT_EQ(pssrdf(s, dllfopen(folder.file("P.qrx").c_str(), "rb"), &in), original.size());

    // The C image, decorated and plain, compiled with every warning an error.
    cimage_of(s, u, "P_IMAGE", 5 | PLIPCF_TREE | PLIPCF_PLAIN, folder.file("p_plain.c"));
    for (const char *file : {"p_image.c", "p_plain.c"}) {
        int status = -1;
        std::string log = run_command("gcc -std=c11 -c -Wall -Werror -I" + include_dir() + " -o " +
                                          folder.file(std::string(file) + ".o") + " " + folder.file(file) + " 2>&1",
                                      &status);
        ASSERT_EQ(status, 0) << log << text;
    }
    int status = -1;
    // The tables hold addresses of other parts, which the dynamic loader fills in when the object
    // is loaded; -fPIC makes the object fit for that.
    std::string log = run_command("gcc -shared -fPIC -Wall -Werror -I" + include_dir() + " -o " +
                                      folder.file("p_image.so") + " " + c_file + " 2>&1",
                                  &status);
    ASSERT_EQ(status, 0) << log;
    void *library = dlopen(folder.file("p_image.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    // The lookup works because the table is the one external name in the image, and it is the name
    // that was passed to cimage_of.
    auto *table = static_cast<const unit_descriptor *>(dlsym(library, "P_IMAGE"));
    ASSERT_NE(table, nullptr);

    {
    // The row points into the loaded library and the session points to the row. The row is
    // therefore declared before the session, and the enclosing block ends both before dlclose.
    qro_builtin_row row{"P", "DEFAULT_DATABASE", nullptr, 2, table};
    TestSession from_data{true};
    from_data.globals.builtin_rows = &row;
    from_data.globals.builtin_count = 1;
    library_unit *a = qro_guarded(from_data.s, static_cast<library_unit *>(nullptr), [&] {
        return plpgcl(from_data.s, "DEFAULT_DATABASE", "", "P", 2, 7);
    });
    ASSERT_NE(a, nullptr) << from_data.s->check;

    TestSession from_file{true};
    library_unit *b = plilob(from_file.s, nullptr, in.data, in.length, 0, 7);
    ASSERT_NE(b, nullptr) << from_file.s->check;

    std::vector<uint8_t> image_a = image_of(from_data.s, a), image_b = image_of(from_file.s, b);
    EXPECT_EQ(image_a, image_b);
    EXPECT_EQ(image_a, original);
    // The length is 17 and not 20: the padding of the C array has not become code.
    EXPECT_EQ(a->code.length, 17);
    // Entry 1 is the one added at offset 11; its address must lie in the code of the loaded unit,
    // not in that of the unit it was written from.
    EXPECT_EQ(a->entries[1]->address, a->code.data + 11);
    // The text with a quote, a backslash, a trigraph and a tab came through the C compiler whole.
    bool found = false;
    for (uint32_t i = 1; i < bpa_count(&a->tree[TREE_TEXTS]); ++i) {
        auto *t = static_cast<const char *>(bpa_get_ptr(&a->tree[TREE_TEXTS], i));
        found = found || (t && std::strstr(t, "quote\" backslash\\ trigraph?\?= tab\t!"));
    }
    EXPECT_TRUE(found);
    }
    // The buffer was filled through this session's host, so it goes back there, with its allocated
    // size and not the length read.
    t.host.ops.free(s, s->host, in.data, in.size, 0, 1);
    dlclose(library);
}

}  // namespace
