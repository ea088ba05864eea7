// The unit table, unit building, growable arrays and unit lookup.
#include "quarro_session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Units : ::testing::Test {
    TestSession t;
    runtime_session *s = t.s;

    library_unit *named(const char *name, int32_t type, int32_t kind, library_unit *parent = nullptr)
    {
        library_unit *u = qro_unit(s, qro_guarded(s, 0, [&] { return scmalu(s); }));
        u->name = static_cast<name_record *>(hepgro(s, &u->heap, sizeof(name_record)));
        *u->name = {name, "DEFAULT_DATABASE", "", 0, static_cast<uint8_t>(type), 0};
        plpaia(s, parent ? parent : plislf(s), u);
        u->kind = kind;
        u->state = UNIT_LOADED;
        return u;
    }
};

TEST_F(Units, FreedSlotsAreReusedAndTheTableGrowsByTen)
{
    EXPECT_EQ(s->units->count, 3);  // STANDARD and the session unit
    std::vector<int32_t> slots;
    while (s->units->count < 10)
        slots.push_back(qro_guarded(s, 0, [&] { return scmalu(s); }));
    EXPECT_EQ(s->units->capacity, 10);
    int32_t grown = qro_guarded(s, 0, [&] { return scmalu(s); });
    EXPECT_EQ(grown, 10);
    EXPECT_EQ(s->units->capacity, 20);
    EXPECT_EQ(s->units->count, 11);
    while (s->units->count < 13)
        qro_guarded(s, 0, [&] { return scmalu(s); });
    library_unit *five = qro_unit(s, 5);
    five->use_count = 9;
    plpfre(s, five);
    EXPECT_EQ(five->state, UNIT_FREE);
    EXPECT_EQ(qro_guarded(s, 0, [&] { return scmalu(s); }), 5);
    EXPECT_EQ(qro_unit(s, 5), five);
    EXPECT_EQ(five->use_count, 0);
    EXPECT_EQ(five->state, UNIT_BUILDING);
}

TEST_F(Units, SessionUnitNeedsMoreThanTwoSlots)
{
    TestSession bare(false);
    bare.host.loader = nullptr;
    qro_guarded(bare.s, 0, [&] { return qroins(bare.s); });
    EXPECT_EQ(bare.units.count, 2);
    EXPECT_EQ(plpslf(bare.s), nullptr);
    library_unit *root = plproo(bare.s);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->name->name, "STANDARD");
    EXPECT_EQ(root->name->name_type, 1);
    EXPECT_EQ(root->kind, UNIT_NAMESPACE);

    uint32_t version = 0, second = 7;
    EXPECT_STREQ(qrover(nullptr, &version, &second), "Quarro V1.2.5.0.0 - Production");
    EXPECT_EQ(version, 0x01205000u);
    EXPECT_EQ(second, 0u);
    EXPECT_STREQ(qrover(nullptr, nullptr, nullptr), "Quarro V1.2.5.0.0 - Production");
    EXPECT_EQ(check_of(s, [&] { NOREGISTER(s, 0); }), 50508);
    EXPECT_EQ(check_of(s, [&] { NOREGISTER(s, 1); }), 0);
}

TEST_F(Units, AttachingEntersStoredUnitsInTheNameSpace)
{
    library_unit *session = plislf(s);
    library_unit *p = named("PROC", 0, 0);
    EXPECT_EQ(plpaia(s, session, p), p);  // already attached: unchanged
    EXPECT_EQ(plpaia(s, nullptr, p), nullptr);

    library_unit *q = qro_unit(s, qro_guarded(s, 0, [&] { return scmalu(s); }));
    q->name = static_cast<name_record *>(hepgro(s, &q->heap, sizeof(name_record)));
    *q->name = {"Q", "DEFAULT_DATABASE", "", 0, 2, 0};
    TreeBuilder b(s, q->slot);
    hsh_default(s, q);
    hshaly(s, q->symbols, 0);
    uint32_t decl = b.text_node(164, "Q");
    hshput(s, "Q", decl, 1, 0, q->symbols);
    plpaia(s, session, q);
    hsh_entry *e = session->symbols->buckets[hshhsh(s, "Q", 20)];
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->node, decl);
    EXPECT_EQ(e->scope, 0);
    EXPECT_EQ(e->ordinal, 3);  // P and Q named under the session unit, plus one

    library_unit *spec = named("SPEC", 2, UNIT_SPEC);
    hsh_default(s, spec);
    plp_detach(s, session, q);
    plpaia(s, spec, q);
    EXPECT_EQ(spec->symbols->buckets[hshhsh(s, "Q", 20)], nullptr);
}

TEST_F(Units, BuildingTablesGrowByFive)
{
    library_unit *u = named("B", 3, UNIT_BODY);
    int32_t slot = u->slot;
    scmidb(s, slot);
    EXPECT_EQ(bpa_count(&u->tree[TREE_VALUES]), 3u);
    for (int part : {TREE_KINDS, TREE_BASES, TREE_COLUMNS, TREE_LINES, TREE_LISTS, TREE_LARGE, TREE_REFS, TREE_TEXTS})
        EXPECT_EQ(bpa_count(&u->tree[part]), 1u) << part;
    EXPECT_EQ(bpa_count(&u->numbers), 1u);

    EXPECT_EQ(scmado(s, slot, slot), 0);
    EXPECT_EQ(scmado(s, slot, slot), 0);
    for (int i = 0; i < 5; ++i)
        scmaep(s, slot, static_cast<uint32_t>(10 * i));
    EXPECT_EQ(u->entry_capacity, 5);
    EXPECT_EQ(scmaep(s, slot, 99), 5);
    EXPECT_EQ(u->entry_capacity, 10);
    EXPECT_EQ(scm_find_entry(s, slot, 30), 3);
    EXPECT_EQ(scmuep(s, slot, 3, 31), 31u);
    EXPECT_EQ(check_of(s, [&] { scm_find_entry(s, slot, 30); }), 50507);
    EXPECT_EQ(check_of(s, [&] { scmuep(s, slot, 6, 1); }), 50510);
    EXPECT_EQ(scmaux(s, slot, 1), 0);
    EXPECT_EQ(u->dep_count, 2);
    EXPECT_EQ(u->deps[1], 1);
    EXPECT_EQ(u->unit_refs[0], 1);
    EXPECT_EQ(scmacx(s, slot, 1, 7), 0);
    EXPECT_EQ(scmacx(s, slot, 1, 7), 0);
    EXPECT_EQ(check_of(s, [&] { scmacx(s, slot, 2, 7); }), 50501);
    EXPECT_EQ(check_of(s, [&] { scmado(s, 99, 1); }), 50502);
    EXPECT_EQ(check_of(s, [&] { scmado(s, slot, 99); }), 50503);
}

TEST_F(Units, AttributeRunsAreRecycledBestFit)
{
    library_unit *u = named("A", 3, UNIT_BODY);
    scmidb(s, u->slot);
    paged_part *v = &u->tree[TREE_VALUES];
    bpagro(s, v, 37);  // 40 elements
    EXPECT_EQ(bpafa2(s, v, 3), 40u);
    EXPECT_EQ(bpa_count(v), 43u);
    EXPECT_EQ(bpafa2(s, v, 0), 1u);

    bpagro(s, v, 30);
    bpafr2(s, v, 10, 5);
    EXPECT_EQ(bpafa2(s, v, 5), 10u);
    EXPECT_EQ(bpa_get16(v, 1), 0u);
    EXPECT_EQ(bpa_get16(v, 2), 0u);
    bpafr2(s, v, 10, 5);
    uint32_t end = bpa_count(v);
    EXPECT_EQ(bpafa2(s, v, 6), end);

    // Runs of 4 (at 30) and 7 (at 20), the 7-run first in the list.
    paged_part *w = &named("W", 3, UNIT_BODY)->tree[TREE_VALUES];
    scmidb(s, plpcpr(s, plislf(s), "W")->slot);
    bpagro(s, w, 60);
    bpafr2(s, w, 30, 4);
    bpafr2(s, w, 20, 7);
    EXPECT_EQ(bpafa2(s, w, 2), 32u);  // splits the 4-run, the smallest above 3
    EXPECT_EQ(bpafa2(s, w, 3), 24u);  // the 4-run (now 2) is too small: splits the 7-run

    uint32_t last = bpa_count(w) - 2;
    EXPECT_EQ(bparl2(s, w, last, 2, 5), last);  // the last run grows in place
    bpa_set16(s, w, 40, 0xBEEF);
    bpa_set16(s, w, 41, 0xCAFE);
    uint32_t moved = bparl2(s, w, 40, 2, 4);
    EXPECT_NE(moved, 40u);
    EXPECT_EQ(bpa_get16(w, moved), 0xBEEFu);
    EXPECT_EQ(bpa_get16(w, moved + 1), 0xCAFEu);
    EXPECT_EQ((bpa_get16(w, 1) & 0xFF) << 16 | bpa_get16(w, 2), 40u);  // the old run is free

    paged_part *refs = &u->tree[TREE_REFS];
    for (int i = 1; i < 10; ++i)
        bpain4(s, refs, 0);
    EXPECT_EQ(bpain4(s, refs, 5), 10u);
    paged_part *texts = &u->tree[TREE_TEXTS];
    uint32_t a = bpa_intern_text(s, texts, "ONE");
    EXPECT_EQ(bpa_intern_text(s, texts, "TWO"), a + 1);
    EXPECT_EQ(bpa_intern_text(s, texts, "ONE"), a);
}

// Interning answers what a search from entry 1 would: the first entry equal to the text, also
// after entries were appended or the part made anew behind the interning's back.
TEST_F(Units, InterningFindsTheFirstEqualEntryWhoeverAppendedIt)
{
    library_unit *u = qro_unit(s, qro_guarded(s, 0, [&] { return scmalu(s); }));
    scmidb(s, u->slot);
    paged_part *texts = &u->tree[TREE_TEXTS];
    auto first_equal = [&](const char *text) {
        for (uint32_t i = 1; i < bpa_count(texts); ++i) {
            auto *t = static_cast<const char *>(bpa_get_ptr(texts, i));
            if (t && std::strcmp(t, text) == 0)
                return i;
        }
        return 0u;
    };
    // Enough distinct texts to grow the index several times, each interned twice.
    std::vector<std::string> words;
    for (int i = 0; i < 700; ++i)
        words.push_back("W" + std::to_string(i * 7919 % 1000));
    for (int round = 0; round < 2; ++round)
        for (const std::string &w : words) {
            uint32_t got = bpa_intern_text(s, texts, w.c_str());
            ASSERT_EQ(got, first_equal(w.c_str())) << w;
            ASSERT_NE(got, 0u);
        }
    // Appended by someone else: a duplicate stays behind the first, a null is skipped, and a new
    // text is found where it was put.
    uint32_t w5 = bpa_intern_text(s, texts, "W5");
    bpa_append_ptr(s, texts, "W5");
    bpa_append_ptr(s, texts, nullptr);
    uint32_t extra = bpa_append_ptr(s, texts, "EXTRA");
    EXPECT_EQ(bpa_intern_text(s, texts, "W5"), w5);
    EXPECT_EQ(bpa_intern_text(s, texts, "EXTRA"), extra);
    uint32_t lower = bpa_intern_text(s, texts, "w5");  // letter case counts
    EXPECT_EQ(lower, bpa_count(texts) - 1);
    // Made anew, the part interns from scratch.
    bpanew(s, texts, &u->heap, QRO_PTR);
    bpagro(s, texts, 1);
    EXPECT_EQ(bpa_intern_text(s, texts, "W5"), 1u);
    EXPECT_EQ(bpa_intern_text(s, texts, "EXTRA"), 2u);
    EXPECT_EQ(bpa_intern_text(s, texts, "W5"), 1u);
}

TEST_F(Units, SearchesPreferByNameType)
{
    library_unit *spec = named("PKG", 2, UNIT_SPEC);
    library_unit *body = named("PKG", 3, UNIT_BODY);
    library_unit *only_body = named("LONE", 3, UNIT_BODY);
    auto find = [&](const char *name, int32_t type) {
        name_record r{name, "DEFAULT_DATABASE", "", 0, static_cast<uint8_t>(type), 0};
        return plpslu(s, &r, 0, nullptr, nullptr);
    };
    EXPECT_EQ(find("LONE", 2), only_body->slot);  // a specification asked, only a body there
    EXPECT_EQ(find("PKG", 0), body->slot);
    EXPECT_EQ(find("PKG", 5), spec->slot);
    EXPECT_EQ(find("PKG", 3), body->slot);
    EXPECT_EQ(find("NONE", 0), 0);

    library_unit *owner = named("SCOTT", 0, UNIT_NAMESPACE);
    library_unit *table = named("EMP", 4, UNIT_SCHEMA, owner);
    named("EMP", 4, UNIT_SCHEMA);
    name_record scoped{"EMP", "DEFAULT_DATABASE", "SCOTT", 0, 4, 0};
    EXPECT_EQ(plpslu(s, &scoped, 0, nullptr, nullptr), table->slot);
    name_record nobody{"DEPT", "DEFAULT_DATABASE", "SCOTT", 0, 4, 0};
    EXPECT_EQ(plpslu(s, &nobody, 0, nullptr, nullptr), 0);
}

TEST_F(Units, TrappedCallsReportThroughTheStatusWords)
{
    library_unit *session = plislf(s);
    ASSERT_NE(plicre(s, session, "DUP"), nullptr);
    EXPECT_EQ(plicre(s, session, "DUP"), nullptr);
    EXPECT_EQ(pli_error_number(s), 666);
    EXPECT_EQ(pligrc(s), 0);
    EXPECT_EQ(plilod(s, session, "NOWHERE", 0, 7), nullptr);
    EXPECT_EQ(pli_error_number(s), 666);
    EXPECT_EQ(pliipr(s, nullptr), false);
    EXPECT_EQ(pli_check_number(s), 54701);
    EXPECT_EQ(pligrc(s), 1);
    EXPECT_STREQ(plinam(s, plpcpr(s, session, "DUP")), "DUP");
    EXPECT_EQ(plinam(s, nullptr), nullptr);
    EXPECT_EQ(pli_check_number(s), 54702);
}

TEST_F(Units, SpecificationWithoutBodyOrEntriesIsRefused)
{
    library_unit *spec = named("LONELY", 2, UNIT_SPEC);
    TreeBuilder b(s, spec->slot);
    spec->root = b.node(28);
    name_record r{"LONELY", "DEFAULT_DATABASE", "", 0, 2, 0};
    EXPECT_EQ(qro_guarded(s, -1, [&] { return plpglu(s, &r, 8, nullptr); }), 0);
    EXPECT_EQ(t.host.messages.back().number, 900);
    EXPECT_EQ(t.host.messages.back().text, "Body of package LONELY could not be found");
    scmaep(s, spec->slot, 0);
    EXPECT_EQ(qro_guarded(s, -1, [&] { return plpglu(s, &r, 8, nullptr); }), spec->slot);
}

TEST_F(Units, StandardExtensionsAreCountedFromTheFirstRegistered)
{
    EXPECT_EQ(pliase(s, 0x10005), 0);
    EXPECT_EQ(pliase(s, 0x10006), 0);
    EXPECT_EQ(pliase(s, 0x10005), 0);
    EXPECT_EQ(qro_guarded(s, 0u, [&] { return plpgse(s, 1); }), 0x10005u);
    EXPECT_EQ(qro_guarded(s, 0u, [&] { return plpgse(s, 2); }), 0x10006u);
    EXPECT_EQ(qro_guarded(s, 0u, [&] { return plpgse(s, 3); }), 0u);
    EXPECT_EQ(check_of(s, [&] { plpgse(s, 0); }), 1002);
}

}  // namespace

namespace {

TEST_F(Units, FreeingABodyTakesItsEntryPointsFromItsSpecification)
{
    library_unit *spec = named("SHARED", 2, UNIT_SPEC);
    library_unit *body = named("SHARED", 3, UNIT_BODY);
    scmaep(s, body->slot, 8);
    plpmsb(s, spec);
    ASSERT_EQ(spec->body_slot, body->slot);
    ASSERT_EQ(spec->entries, body->entries);
    EXPECT_EQ(plifre(s, body), 0);
    // The body's heap is gone: the specification must not keep pointing into it.
    EXPECT_EQ(spec->entries, nullptr);
    EXPECT_EQ(spec->entry_count, 0);
    EXPECT_EQ(spec->body_slot, 0);
}

TEST_F(Units, EntryNumbersAreFoundInBothPartsOfAPackage)
{
    library_unit *spec = named("API", 2, UNIT_SPEC);
    TreeBuilder b(s, spec->slot);
    auto entry = [&](const char *name, uint32_t number) {
        uint32_t sub = b.text_node(66, name);
        b.set_value(sub, 0, number);
        uint32_t decl = b.node(140);
        b.set_node(decl, 1, sub);
        return decl;
    };
    // D_COMP_UNIT > D_PACKAGE_DECL > D_PACKAGE_SPEC > DS_DECL (visible, private) > declarations.
    uint32_t root = b.node(28);
    uint32_t package = b.unit_body(109, "API");
    uint32_t parts = b.node(111);
    uint32_t visible = b.node(37), hidden = b.node(37);
    b.set_list(visible, 4, {entry("RUN", 3), entry("STOP", 4)});
    b.set_list(hidden, 4, {entry("RUN", 9)});
    b.set_node(parts, 0, visible);
    b.set_node(parts, 1, hidden);
    b.set_node(package, 0, parts);
    b.set_node(root, 1, package);
    b.set_root(root);
    EXPECT_EQ(pliuep(s, spec, "RUN", 0), 3);
    EXPECT_EQ(pliuep(s, spec, "RUN", 3), 9);  // the next overload, in the private part
    EXPECT_EQ(pliuep(s, spec, "RUN", 9), 0);
    EXPECT_EQ(pliuep(s, spec, "STOP", 0), 4);
    EXPECT_FALSE(pliiex(s, spec));
    library_unit *bare = named("BARE", 3, UNIT_BODY);
    EXPECT_EQ(pliuep(s, bare, "RUN", 0), -1);

    EXPECT_EQ(pliplu(s, nullptr, nullptr, spec), 0);
    ASSERT_EQ(t.host.stored.size(), 1u);
    EXPECT_EQ(t.host.stored[0].rfind("2:API:", 0), 0u);
    EXPECT_EQ(pliplu(s, nullptr, nullptr, bare), 1);
}

}  // namespace

namespace {

TEST_F(Units, ParametersAndDescriptionsComeFromTheRoot)
{
    library_unit *proc = named("P", 3, UNIT_BODY);
    TreeBuilder b(s, proc->slot);
    uint32_t root = b.node(28);
    uint32_t body = b.node(139);
    uint32_t sub = b.text_node(66, "P");
    uint32_t spec = b.node(139);
    uint32_t params = b.node(5);
    b.set_list(params, 4, {b.text_node(32, "X")});
    b.set_node(spec, 1, params);
    b.set_node(sub, 4, spec);
    b.set_node(body, 1, sub);
    b.set_node(root, 1, body);
    b.set_root(root);
    EXPECT_TRUE(pliipr(s, proc));
    EXPECT_TRUE(pliiex(s, proc));
    b.set_list(params, 4, {});
    EXPECT_FALSE(pliipr(s, proc));
    int32_t executable = -1, parameters = -1;
    const char *name = nullptr;
    EXPECT_STREQ(qro_guarded(s, static_cast<const char *>(nullptr),
                             [&] { return plp_describe(s, proc->slot, &executable, &parameters, &name); }),
                 "P");
    EXPECT_EQ(executable, 1);
    EXPECT_EQ(plp_child_count(s, plislf(s)), 1);
    EXPECT_EQ(plp_child(s, plislf(s), 1), proc);
    EXPECT_EQ(plp_child(s, plislf(s), 2), nullptr);
}

}  // namespace
