// Built-in units: descriptors laid out the way a data library holds them (page tables over
// pages, images of the symbol table, lists and numbers) are built here from a unit image of
// a unit made in another session, then loaded through the built-in unit table.
#include "quarro_session.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Images hold numbers high byte first: bytes 0, 0, 1, 2 read as 258.
uint32_t rd32(const uint8_t *p) { return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
uint32_t rd16(const uint8_t *p) { return static_cast<uint32_t>(p[0]) << 8 | p[1]; }

// A unit descriptor and the storage it points into.
struct Descriptor {
    uint32_t tree_version = QRO_TREE_VERSION, code_version = QRO_CODE_VERSION, unused = 0, kind = 0, spec = 0;
    uint32_t root = 0;
    std::vector<name_record> deps;
    std::vector<uint8_t> image;
    std::vector<entry_record> entry_storage;
    std::vector<entry_record *> entries;
    std::vector<std::string> texts;
    std::vector<const char *> text_pointers;
    std::vector<std::vector<uint8_t *>> tables;
    const void *parts[BUILTIN_PARTS] = {};
    size_t sizes[BUILTIN_PARTS] = {};
    unit_descriptor d{};

    void page_table(int index, const uint8_t *data, uint32_t length)
    {
        // One pointer is kept for each 256 bytes: a length of 600 gives pages at 0, 256 and 512,
        // while the size stays 600. The inner vector's storage stays put when tables grows, so the
        // address in parts remains good.
        tables.emplace_back();
        for (uint32_t at = 0; at < length; at += 256)
            tables.back().push_back(const_cast<uint8_t *>(data) + at);
        parts[index] = tables.back().empty() ? nullptr : tables.back().data();
        sizes[index] = length;
    }
};

// Skips one symbol table image and returns its length.
size_t table_length(const uint8_t *p)
{
    // Follows the layout hsh_write_image produces: 5 bytes of counts, 2 a scope for parents, then
    // for each bucket a 2-byte count and 8 bytes an entry. With 3 empty buckets, 1 scope and no
    // parent that is 5 + 2 + 6 + 1 = 14 bytes.
    const uint8_t *start = p;
    uint32_t buckets = rd32(p);
    uint32_t scopes = p[4];
    p += 5 + 2 * scopes;
    for (uint32_t i = 0; i < buckets; ++i)
        p += 2 + 8 * rd16(p);
    uint8_t code = *p++;
    // A nested parent table stands before this table's scope map, so it is skipped first.
    if (code == 1)
        p += table_length(p);
    if (code)
        p += 2 * scopes;
    return static_cast<size_t>(p - start);
}

// Turns a unit into a descriptor by writing its image and pointing the parts into a private copy.
// The code part points at the unit's own bytes, so the session that made the unit must outlive the
// descriptor.
std::unique_ptr<Descriptor> describe(runtime_session *s, library_unit *u)
{
    auto out = std::make_unique<Descriptor>();
    Descriptor &d = *out;
    uint8_t *data = nullptr;
    uint32_t length = 0;
    pliget(s, u, 2, &data, &length);
    d.image.assign(data, data + length);
    pmpfre(s, data, 0, 0);
    const uint8_t *img = d.image.data();
    d.kind = static_cast<uint32_t>(u->kind);
    d.root = u->root & 0xFFFF;
    // Dependency 0 is taken to be the unit itself, so callers with dependencies add the unit to
    // its own list first.
    for (int32_t k = 0; k < u->dep_count; ++k)
        d.deps.push_back(k == 0 ? *u->name : *qro_unit(s, u->deps[k])->name);
    d.parts[BUILTIN_DEPS] = d.deps.data();
    d.sizes[BUILTIN_DEPS] = static_cast<uint32_t>(d.deps.size() * sizeof(name_record));
    d.parts[BUILTIN_CODE] = u->code.data;
    d.sizes[BUILTIN_CODE] = static_cast<uint32_t>(u->code.length);
    for (int32_t i = 0; i < u->entry_count; ++i)
        d.entry_storage.push_back(*u->entries[i]);
    // Addresses are taken after entry_storage is complete, because a push_back could move the
    // records.
    for (auto &e : d.entry_storage)
        d.entries.push_back(&e);
    d.parts[BUILTIN_ENTRIES] = d.entries.data();
    d.sizes[BUILTIN_ENTRIES] = static_cast<uint32_t>(d.entries.size() * sizeof(entry_record));

    d.d = {&d.tree_version, &d.code_version, &d.unused, &d.kind, &d.spec, &d.root, d.parts, d.sizes};
    // A unit without a tree has just dependencies, code and entries; its other parts stay null
    // with size 0.
    if (!u->root)
        return out;
    // Two stored offsets are followed: the value at 33 leads to a second value, and the table
    // begins 21 bytes past the place that one gives.
    const uint8_t *p = img + rd32(img + rd32(img + 33)) + 4 + 1 + 16;  // the tree part's table
    size_t n = table_length(p);
    d.parts[BUILTIN_SYMBOLS] = p;
    d.sizes[BUILTIN_SYMBOLS] = static_cast<uint32_t>(n);
    p += n + 2;
    // Each block starts at a multiple of 4 from the image start, so offset 10 moves up to 12. Its
    // length comes first and its data 8 bytes in. p ends behind the block, so the calls must
    // follow the image's order.
    auto block = [&](int index) {
        while ((p - img) % 4)
            ++p;
        uint32_t bytes = rd32(p);
        d.page_table(index, p + 8, bytes);
        p += 8 + bytes;
    };
    for (int index : {BUILTIN_KINDS, BUILTIN_BASES, BUILTIN_COLUMNS, BUILTIN_LINES})
        block(index);
    d.parts[BUILTIN_LISTS] = p;
    d.sizes[BUILTIN_LISTS] = rd16(p);
    p += rd16(p);
    const uint8_t *texts = p;
    uint32_t count = rd16(texts + 2);
    // Sized once before any c_str() is taken, since a string that moved could leave its pointer
    // stale.
    d.texts.resize(count);
    const uint8_t *t = texts + 4;
    // Text numbers start at 1, so a count of 3 means two stored texts, and index 0 gets a null
    // pointer below.
    for (uint32_t i = 1; i < count; ++i) {
        d.texts[i].assign(reinterpret_cast<const char *>(t) + 2, rd16(t));
        t += 2 + rd16(t);
    }
    d.text_pointers.push_back(nullptr);
    for (uint32_t i = 1; i < count; ++i)
        d.text_pointers.push_back(d.texts[i].c_str());
    // The paged data here is the array of pointers, so the length is counted in pointer bytes, not
    // characters.
    d.page_table(BUILTIN_TEXTS, reinterpret_cast<const uint8_t *>(d.text_pointers.data()),
                 static_cast<uint32_t>(d.text_pointers.size() * sizeof(char *)));
    p += rd16(p);
    d.parts[BUILTIN_NUMBERS] = p;
    d.sizes[BUILTIN_NUMBERS] = rd16(p);
    p += rd16(p);
    block(BUILTIN_VALUES);
    while ((p - img) % 4)
        ++p;
    d.parts[BUILTIN_REFS] = p + 8;
    d.sizes[BUILTIN_REFS] = rd32(p);
    p += 8 + rd32(p);
    block(BUILTIN_LARGE);
    return out;
}

// The names are kept in a record on the unit's own heap. The unit is marked loaded without any
// tree; tests add that themselves when they need it.
library_unit *make_unit(runtime_session *s, const char *name, int32_t type)
{
    library_unit *u = qro_unit(s, qro_guarded(s, 0, [&] { return scmalu(s); }));
    u->name = static_cast<name_record *>(hepgro(s, &u->heap, sizeof(name_record)));
    *u->name = {name, "DEFAULT_DATABASE", "", 0, static_cast<uint8_t>(type), 0};
    u->state = UNIT_LOADED;
    plpaia(s, plpslf(s), u);
    return u;
}

// maker is declared ahead of s, which is read from it, and lives through the test, as the
// descriptors point into its units.
struct Builtins : ::testing::Test {
    TestSession maker;
    runtime_session *s = maker.s;
    uint32_t char_type = 0, number_type = 0;
    std::unique_ptr<Descriptor> standard;

    // A small STANDARD specification: CHAR, NUMBER and DATE declared at scope 1.
    void SetUp() override
    {
        library_unit *u = make_unit(s, "STANDARD", 1);
        u->kind = UNIT_SPEC;
        scmado(s, u->slot, u->slot);
        TreeBuilder b(s, u->slot);
        uint32_t root = b.node(28);
        b.set_node(root, 1, b.unit_body(109, "STANDARD"));
        symbol_table *table = hshnew(s, u->slot, 11, 1);
        // The table's first scope gets number 1, which is the scope the hshput calls below use.
        hshaly(s, table, 0);
        for (const char *name : {"CHAR", "NUMBER", "DATE"}) {
            uint32_t decl = b.text_node(32, name);
            uint32_t type = b.node(174);
            // Attribute 1 of the declaration is what hshgot returns, so the type nodes are
            // remembered for comparison. With 11 buckets, CHAR falls in bucket 2, NUMBER in 6 and
            // DATE in 7.
            b.set_node(decl, 1, type);
            hshput(s, name, decl, 1, 0, table);
            if (std::string(name) == "CHAR")
                char_type = type;
            else if (std::string(name) == "NUMBER")
                number_type = type;
        }
        u->symbols = table;
        b.set_root(root);
        standard = describe(s, u);
    }
};

TEST_F(Builtins, StandardLoadsIntoSlotOneAtSetUp)
{
    qro_builtin_row row{"STANDARD", "DEFAULT_DATABASE", nullptr, 2, &standard->d};
    TestSession session(true, 10036, &row, 1);
    runtime_session *s2 = session.s;
    library_unit *root = plproo(s2);
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->name->name, "STANDARD");
    EXPECT_EQ(root->root, 1u << 16 | standard->root);
    EXPECT_EQ(session.units.standard, root->symbols);
    ASSERT_NE(plpslf(s2), nullptr);
    EXPECT_EQ(plpslf(s2)->slot, 2);
    // Node numbers survive loading while the slot becomes 1, so the expected value joins slot 1 to
    // the low 16 bits of the maker's node.
    EXPECT_EQ(qro_guarded(s2, 0u, [&] { return hshgot(s2, 68); }), 1u << 16 | (number_type & 0xFFFF));
    EXPECT_EQ(qro_guarded(s2, 0u, [&] { return hshgot(s2, 2); }), 1u << 16 | (number_type & 0xFFFF));
    EXPECT_EQ(qro_guarded(s2, 0u, [&] { return hshgot(s2, 1); }), 1u << 16 | (char_type & 0xFFFF));
    EXPECT_STREQ(tregnt(s2, qro_guarded(s2, 0u, [&] { return treiod(s2, tregnn(s2, root->root, 1)); }), 11), "STANDARD");
}

TEST_F(Builtins, RowsMatchByNameTypeAndInterfaceLevel)
{
    qro_builtin_row rows[] = {{"STANDARD", "DEFAULT_DATABASE", nullptr, 2, &standard->d},
                              {"STANDARD", "DEFAULT_DATABASE", nullptr, 3, &standard->d}};
    TestSession session(false, 10036, rows, 2);
    // Type 1 is served by the row of type 2, and type 3 by its own row, at index 1.
    EXPECT_EQ(plp_builtin_row(session.s, "DEFAULT_DATABASE", "", "STANDARD", 1), 0);
    EXPECT_EQ(plp_builtin_row(session.s, "DEFAULT_DATABASE", "", "STANDARD", 3), 1);
    EXPECT_EQ(plp_builtin_row(session.s, "OTHER", "", "STANDARD", 2), -1);
    // The same rows under the lower level 10021 give no match, which shows that the level takes
    // part in the choice.
    TestSession old(false, 10021, rows, 2);
    EXPECT_EQ(plp_builtin_row(old.s, "DEFAULT_DATABASE", "", "STANDARD", 2), -1);
}

TEST_F(Builtins, OldDescriptorsFailTheirVersionChecks)
{
    // One below the minimum is enough to raise the check, and the descriptor picks it up through
    // its stored address.
    standard->code_version = QRO_MIN_CODE_VERSION - 1;
    qro_builtin_row row{"STANDARD", "DEFAULT_DATABASE", nullptr, 2, &standard->d};
    TestSession session(false, 10036, &row, 1);
    EXPECT_EQ(check_of(session.s, [&] { plpgcl(session.s, "DEFAULT_DATABASE", "", "STANDARD", 2, 4); }), 55709);
    EXPECT_TRUE(session.host.saw("ABORTING: .EXD file has old CODE format."));
}

TEST_F(Builtins, ABodyResolvesItsLoadedDependencies)
{
    library_unit *a = make_unit(s, "A", 3);
    library_unit *body = make_unit(s, "PKG", 3);
    body->kind = UNIT_BODY;
    scmado(s, body->slot, body->slot);
    scmado(s, body->slot, a->slot);
    TreeBuilder b(s, body->slot);
    uint32_t root = b.node(28);
    b.set_node(root, 1, b.unit_body(139, "MAIN"));
    uint32_t agg = b.node(5);
    // One foreign and one own reference in the same list show that each element gets the slot it
    // needs. A has no nodes 4 or 6; just the slot half of such a reference has to change.
    b.set_list(agg, 4, {static_cast<uint32_t>(a->slot) << 16 | 4, root});
    uint32_t far = b.node(19);
    b.set_node(far, 2, static_cast<uint32_t>(a->slot) << 16 | 6);
    static const uint8_t number[] = {3, 0xC2, 0x02, 0x03};
    bpa_append_ptr(s, &body->numbers, number);
    body->symbols = hshnew(s, body->slot, 3, 1);
    hshaly(s, body->symbols, 0);
    b.set_root(root);
    auto descriptor = describe(s, body);

    qro_builtin_row row{"PKG", "DEFAULT_DATABASE", nullptr, 3, &descriptor->d};
    TestSession session(true, 10036, &row, 1);
    runtime_session *s2 = session.s;
    // FILLER takes a slot ahead of A, so A's slot follows this session's order and not the
    // maker's.
    make_unit(s2, "FILLER", 4);
    library_unit *a2 = make_unit(s2, "A", 3);
    // Counted after A exists, so a growth of one stands for PKG alone.
    int32_t count = session.units.count;
    library_unit *u = qro_guarded(s2, static_cast<library_unit *>(nullptr),
                                  [&] { return plpgcl(s2, "DEFAULT_DATABASE", "", "PKG", 3, 7); });
    ASSERT_NE(u, nullptr) << s2->check;
    EXPECT_EQ(session.units.count, count + 1);  // no placeholder was made for A
    EXPECT_EQ(u->deps[1], a2->slot);
    uint32_t own = static_cast<uint32_t>(u->slot) << 16;
    EXPECT_EQ(tregnn(s2, own | (far & 0xFFFF), 2), static_cast<uint32_t>(a2->slot) << 16 | 6);
    auto *list = reinterpret_cast<lis_cell *>(tregnl(s2, own | (agg & 0xFFFF), 4));
    ASSERT_EQ(lisnum(s2, list), 2);
    EXPECT_EQ(list->element, static_cast<uint32_t>(a2->slot) << 16 | 4);
    EXPECT_EQ(list->next->element, own | (root & 0xFFFF));
    // The first number appended has index 1, and finding its last byte shows that the whole value
    // came through.
    EXPECT_EQ(static_cast<const uint8_t *>(bpa_get_ptr(&u->numbers, 1))[3], 3);
    EXPECT_EQ(u->code.data, nullptr);
    EXPECT_EQ(u->parent, plpslf(s2));
}

}  // namespace

namespace {

TEST_F(Builtins, WritingADependentLeavesTheDescriptorUntouched)
{
    // LIB has no tree, so its descriptor ends after the entries, yet it still loads and can be
    // depended on.
    library_unit *lib = make_unit(s, "LIB", 2);
    lib->kind = UNIT_SPEC;
    scmado(s, lib->slot, lib->slot);
    auto descriptor = describe(s, lib);
    descriptor->kind = UNIT_SPEC;
    qro_builtin_row row{"LIB", "DEFAULT_DATABASE", nullptr, 2, &descriptor->d};
    TestSession session(true, 10036, &row, 1);
    runtime_session *s2 = session.s;
    library_unit *loaded = qro_guarded(s2, static_cast<library_unit *>(nullptr),
                                       [&] { return plpgcl(s2, "DEFAULT_DATABASE", "", "LIB", 2, 5); });
    ASSERT_NE(loaded, nullptr);
    library_unit *user = make_unit(s2, "USER", 3);
    // USER itself goes in first, keeping position 0 for the unit; LIB follows as position 1.
    scmado(s2, user->slot, user->slot);
    scmado(s2, user->slot, loaded->slot);
    uint8_t *bytes = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(pliget(s2, user, 0, &bytes, &length), 0);
    pmpfre(s2, bytes, 0, 0);
    // The dependency is written as a body request and its in-memory record follows; the
    // descriptor the host handed over keeps its own record as it was.
    EXPECT_EQ(loaded->name->name_type, 3);
    EXPECT_EQ(descriptor->deps[0].name_type, 2);
}

}  // namespace
