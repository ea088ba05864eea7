// Unit images: the byte layout, a write-read-write round trip that relocates node ids
// between sessions, the version and part checks, and damaged images of every length.
#include "quarro_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

namespace {

uint32_t be32_at(const std::vector<uint8_t> &v, size_t at)
{
    return static_cast<uint32_t>(v[at]) << 24 | static_cast<uint32_t>(v[at + 1]) << 16 |
           static_cast<uint32_t>(v[at + 2]) << 8 | v[at + 3];
}
uint32_t be16_at(const std::vector<uint8_t> &v, size_t at) { return static_cast<uint32_t>(v[at]) << 8 | v[at + 1]; }

library_unit *make_unit(runtime_session *s, const char *name, int32_t type)
{
    library_unit *u = qro_unit(s, qro_guarded(s, 0, [&] { return scmalu(s); }));
    u->name = static_cast<name_record *>(hepgro(s, &u->heap, sizeof(name_record)));
    *u->name = {name, "DEFAULT_DATABASE", "", 0, static_cast<uint8_t>(type), 0};
    u->state = UNIT_LOADED;
    plpaia(s, plpslf(s), u);
    return u;
}

struct Sample {
    library_unit *u;
    uint32_t far_a, far_b, local, list_node, big;
};

// A body that depends on A (a body) and B (a schema object), with node references, lists,
// texts, numbers, large values, a symbol table, code and entry points.
Sample build_sample(runtime_session *s, library_unit *a, library_unit *b)
{
    library_unit *u = make_unit(s, "PKG", 3);
    u->kind = UNIT_BODY;
    u->identifier = 0x11223344;
    int32_t slot = u->slot;
    scmado(s, slot, slot);
    scmaux(s, slot, a->slot);
    scmado(s, slot, b->slot);
    scmacx(s, slot, a->slot, 3);
    static const uint8_t code[] = {0x10, 0x20, 0x30, 0x40, 0x50};
    auto *bytes = static_cast<uint8_t *>(hepnew(s, &u->heap, sizeof code, 1));
    std::memcpy(bytes, code, sizeof code);
    u->code = {bytes, bytes, sizeof code, sizeof code, 0};
    scmaep(s, slot, 0);
    scmaep(s, slot, 4);

    TreeBuilder t(s, slot);
    uint32_t root = t.node(28);
    uint32_t main_decl = t.unit_body(139, "MAIN");
    t.set_node(root, 1, main_decl);
    uint32_t x = t.text_node(157, "X");
    uint32_t far_a = static_cast<uint32_t>(a->slot) << 16 | 9;
    uint32_t far_b = static_cast<uint32_t>(b->slot) << 16 | 2;
    uint32_t cond = t.node(19);
    t.set_node(cond, 1, x);
    t.set_node(cond, 2, far_a);
    uint32_t agg = t.node(5);
    t.set_list(agg, 4, {x, far_b, far_a});
    t.set_value(cond, 3, 0x12345678);
    bpain4(s, &u->tree[TREE_REFS], 0xFFFF0003);
    static const uint8_t number[] = {2, 0xC1, 0x02};
    bpa_append_ptr(s, &u->numbers, number);
    symbol_table *table = hshnew(s, slot, 7, 2);
    hshaly(s, table, 0);
    hshaly(s, table, 1);
    hshput(s, "X", x, 2, 5, table);
    hshput(s, "MAIN", tregnn(s, main_decl, 1), 1, 1, table);
    hshput(s, "AFAR", far_a, 1, 2, table);
    u->symbols = table;
    t.set_root(root);
    return {u, far_a, far_b, x, agg, cond};
}

std::vector<uint8_t> image_of(runtime_session *s, library_unit *u, int32_t w = 2)
{
    uint8_t *data = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(pliget(s, u, w, &data, &length), 0);
    std::vector<uint8_t> out(data, data + length);
    pmpfre(s, data, 0, 0);
    return out;
}

struct Images : ::testing::Test {
    TestSession first;
    runtime_session *s = first.s;
    library_unit *a = make_unit(s, "A", 3);
    library_unit *b = make_unit(s, "B", 4);
    Sample sample = build_sample(s, a, b);
};

TEST_F(Images, HeaderAndDependencyPartAreLaidOutBigEndian)
{
    std::vector<uint8_t> img = image_of(s, sample.u);
    EXPECT_EQ(be32_at(img, 0), img.size());
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(be16_at(img, 4 + 2 * i), 0xABCDu);
    EXPECT_EQ(be16_at(img, 18), 5u);
    EXPECT_EQ(be32_at(img, 20), 0x0101F000u);
    EXPECT_EQ(be32_at(img, 24), 0x01020000u);
    EXPECT_EQ(img[28], 0);
    EXPECT_EQ(be32_at(img, 29), 0x11223344u);
    uint32_t dep_end = be32_at(img, 33);
    size_t at = 37;
    EXPECT_EQ(be16_at(img, at), 3u);
    at += 2;
    const char *names[] = {"PKG", "A", "B"};
    const uint8_t types[] = {3, 3, 4};
    for (int k = 0; k < 3; ++k) {
        uint32_t n = be16_at(img, at);
        EXPECT_EQ(std::string(img.begin() + static_cast<long>(at) + 2, img.begin() + static_cast<long>(at + 2 + n)), names[k]);
        at += 2 + n;
        n = be16_at(img, at);
        EXPECT_EQ(std::string(img.begin() + static_cast<long>(at) + 2, img.begin() + static_cast<long>(at + 2 + n)), "DEFAULT_DATABASE");
        at += 2 + n;
        EXPECT_EQ(be16_at(img, at), 0u);  // empty owner
        at += 2;
        EXPECT_EQ(img[at], types[k]);
        at += 1;
        EXPECT_EQ(be32_at(img, at), k == 0 ? 0u : 0u);
        at += 4;
    }
    EXPECT_EQ(be16_at(img, at), 0u);  // the specification is the unit itself
    at += 2;
    EXPECT_EQ(dep_end, at);
    uint32_t code_end = be32_at(img, at);
    at += 4;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(be16_at(img, at + 2 * static_cast<size_t>(i)), 0xABCDu);
    at += 16;
    while (at % 4)
        EXPECT_EQ(img[at++], 0);
    EXPECT_EQ(be32_at(img, at), 5u);  // code block length
    EXPECT_EQ(be32_at(img, at + 4), 0u);
    EXPECT_EQ(img[at + 8], 0x10);
    EXPECT_GT(code_end, at);
    EXPECT_LT(code_end, img.size());  // the tree part follows
}

TEST_F(Images, WriteThenReadKeepsNodeIdsAcrossSessions)
{
    std::vector<uint8_t> img = image_of(s, sample.u);
    // Writing must not turn the unit's own references into dependency positions.
    EXPECT_EQ(tregnn(s, sample.big, 2), sample.far_a);

    TestSession second;
    runtime_session *s2 = second.s;
    make_unit(s2, "FILLER", 4);
    library_unit *b2 = make_unit(s2, "B", 4);
    library_unit *a2 = make_unit(s2, "A", 3);
    ASSERT_NE(a2->slot, a->slot);
    library_unit *u2 = plilob(s2, plpslf(s2), img.data(), static_cast<uint32_t>(img.size()), 0, 7);
    ASSERT_NE(u2, nullptr) << pli_check_number(s2);
    EXPECT_EQ(u2->identifier, 0x11223344u);
    EXPECT_EQ(u2->dep_count, 3);
    EXPECT_EQ(u2->deps[1], a2->slot);
    EXPECT_EQ(u2->deps[2], b2->slot);
    EXPECT_EQ(u2->name->level, 154);  // program-level code of the declaration at slot 1

    uint32_t own = static_cast<uint32_t>(u2->slot) << 16;
    uint32_t cond = own | (sample.big & 0xFFFF);
    EXPECT_EQ(tregnn(s2, cond, 1), own | (sample.local & 0xFFFF));
    EXPECT_EQ(tregnn(s2, cond, 2), static_cast<uint32_t>(a2->slot) << 16 | 9);
    EXPECT_EQ(tregdk(s2, cond), 0x12345678u);
    auto *list = reinterpret_cast<lis_cell *>(tregnl(s2, own | (sample.list_node & 0xFFFF), 4));
    ASSERT_EQ(lisnum(s2, list), 3);
    EXPECT_EQ(list->element, own | (sample.local & 0xFFFF));
    EXPECT_EQ(list->next->element, static_cast<uint32_t>(b2->slot) << 16 | 2);
    EXPECT_EQ(list->next->next->element, static_cast<uint32_t>(a2->slot) << 16 | 9);
    EXPECT_EQ(bpa_get32(&u2->tree[TREE_REFS], 2), 0xFFFF0003u);  // left as it was
    auto *number = static_cast<const uint8_t *>(bpa_get_ptr(&u2->numbers, 1));
    EXPECT_EQ(number[0], 2);
    EXPECT_EQ(number[2], 2);
    ASSERT_EQ(u2->entry_count, 2);
    EXPECT_EQ(u2->entries[1]->offset, 4u);
    EXPECT_EQ(u2->entries[1]->address, u2->code.data + 4);
    EXPECT_EQ(u2->externals[0]->position, 1u);
    EXPECT_EQ(u2->externals[0]->entry, 3u);
    ASSERT_NE(u2->symbols, nullptr);
    hsh_entry *far = hshgbk(s2, "MAIN", u2->symbols, 1, 1, nullptr);
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->ordinal, 1);
    hsh_entry *afar = hsh_find_ordinal(s2, u2->symbols, 2);
    EXPECT_EQ(afar->node, static_cast<uint32_t>(a2->slot) << 16 | 9);

    // Written again from the other session, the image is the same byte for byte.
    EXPECT_EQ(image_of(s2, u2), img);
}

TEST_F(Images, VersionsArePassedAtTheirMinimumAndCheckedOnlyWhenAsked)
{
    std::vector<uint8_t> img = image_of(s, sample.u);
    auto load = [&](std::vector<uint8_t> bytes, int32_t flags) {
        TestSession other;
        make_unit(other.s, "A", 3);
        make_unit(other.s, "B", 4);
        int32_t count = other.units.count;
        library_unit *u = plilob(other.s, plpslf(other.s), bytes.data(), static_cast<uint32_t>(bytes.size()), 0, flags);
        int32_t check = u ? 0 : pli_check_number(other.s);
        if (!u) {
            // The slot taken for the failed load is free again.
            library_unit *last = other.units.slots[count];
            EXPECT_TRUE(!last || last->state == UNIT_FREE);
        }
        std::string note = other.host.messages.empty() ? "" : other.host.messages.front().text;
        return std::make_pair(check, note);
    };
    auto with = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> v = img;
        v[at] = static_cast<uint8_t>(value >> 24);
        v[at + 1] = static_cast<uint8_t>(value >> 16);
        v[at + 2] = static_cast<uint8_t>(value >> 8);
        v[at + 3] = static_cast<uint8_t>(value);
        return v;
    };
    EXPECT_EQ(load(with(24, 0x0101D000), 7).first, 0);
    auto old_code = load(with(24, 0x0101CFFF), 7);
    EXPECT_EQ(old_code.first, 55709);
    EXPECT_EQ(old_code.second, "ABORTING: .EXD file has old CODE format.");
    EXPECT_EQ(load(with(24, 0x0101CFFF), 3).first, 0);
    auto old_tree = load(with(20, 0x0101EFFF), 7);
    EXPECT_EQ(old_tree.first, 55708);
    EXPECT_EQ(old_tree.second, "ABORTING: .EXD file has old DIANA format.");
    EXPECT_EQ(load(with(20, 0x0101EFFF), 5).first, 0);
    std::vector<uint8_t> bad = img;
    bad[28] = 1;
    EXPECT_EQ(load(bad, 7).first, 55704);
    std::vector<uint8_t> marker = img;
    size_t tree_at = be32_at(img, be32_at(img, 33)) + 4 + 1;
    marker[tree_at] = 0xAC;
    EXPECT_EQ(load(marker, 7).first, 55801);
    EXPECT_EQ(load(with(33, 0), 7).first, 55706);
}

TEST_F(Images, WithoutTheTreeTheImageEndsAtItsCodePart)
{
    std::vector<uint8_t> img = image_of(s, sample.u, 0);
    uint32_t dep_end = be32_at(img, 33);
    EXPECT_EQ(be32_at(img, dep_end), img.size());
    TestSession other;
    library_unit *u = plilob(other.s, plpslf(other.s), img.data(), static_cast<uint32_t>(img.size()), 0, 7);
    EXPECT_EQ(u, nullptr);
    EXPECT_EQ(pli_check_number(other.s), 55710);
    // Code only: the dependency part is skipped through its end offset.
    u = plilob(other.s, plpslf(other.s), img.data(), static_cast<uint32_t>(img.size()), 0, 4);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->dep_count, 0);
    EXPECT_EQ(u->entry_count, 2);
}

TEST_F(Images, AnUnresolvedDependencyIsWrittenAsAnEmptySchemaEntry)
{
    sample.u->deps[2] = 0;
    sample.u->slot_map = nullptr;
    std::vector<uint8_t> img = image_of(s, sample.u, 0);
    // Entries: PKG, A, then three empty strings, type 4, identifier 0.
    size_t at = 39;
    for (int k = 0; k < 2; ++k) {
        for (int i = 0; i < 3; ++i)
            at += 2 + be16_at(img, at);
        at += 5;
    }
    EXPECT_EQ(be16_at(img, at), 0u);
    EXPECT_EQ(be16_at(img, at + 2), 0u);
    EXPECT_EQ(be16_at(img, at + 4), 0u);
    EXPECT_EQ(img[at + 6], 4);
    EXPECT_EQ(be32_at(img, at + 7), 0u);
}

TEST_F(Images, EveryTruncationAndCorruptionEndsInACheck)
{
    std::vector<uint8_t> img = image_of(s, sample.u);
    const std::set<int32_t> allowed = {55701, 55703, 55704, 55706, 55707, 55708, 55709, 55710, 55801,
                                       QRO_CHECK_DAMAGED_IMAGE, 801, 1508, 1509};
    TestSession other;
    make_unit(other.s, "A", 3);
    make_unit(other.s, "B", 4);
    auto try_load = [&](const std::vector<uint8_t> &bytes, size_t length) {
        library_unit *u = plilob(other.s, plpslf(other.s), bytes.data(), static_cast<uint32_t>(length), 0, 7);
        if (u) {
            plifre(other.s, u);
            return;
        }
        EXPECT_TRUE(allowed.count(pli_check_number(other.s))) << pli_check_number(other.s) << " at " << length;
    };
    for (size_t length = 0; length < img.size(); ++length) {
        std::vector<uint8_t> cut(img.begin(), img.begin() + static_cast<long>(length));
        try_load(cut, length);
    }
    std::srand(7);
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> bent = img;
        for (int i = 0; i < 3; ++i)
            bent[static_cast<size_t>(std::rand()) % bent.size()] = static_cast<uint8_t>(std::rand());
        try_load(bent, bent.size());
    }
    if (const char *dir = std::getenv("QUENDAL_ENGINE_SEEDS")) {
        std::ofstream(std::string(dir) + "/sample_image", std::ios::binary)
            .write("\x07", 1)
            .write(reinterpret_cast<const char *>(img.data()), static_cast<std::streamsize>(img.size()));
    }
}

}  // namespace

namespace {

TEST_F(Images, APlaceholderIsLoadedThroughTheHostIntoItsOwnSlot)
{
    std::vector<uint8_t> pkg = image_of(s, sample.u);
    a->kind = UNIT_BODY;
    scmado(s, a->slot, a->slot);
    scmaep(s, a->slot, 0);
    std::vector<uint8_t> a_image = image_of(s, a, 0);

    TestSession second;
    runtime_session *s2 = second.s;
    make_unit(s2, "B", 4);
    library_unit *u2 = plilob(s2, plpslf(s2), pkg.data(), static_cast<uint32_t>(pkg.size()), 0, 7);
    ASSERT_NE(u2, nullptr);
    library_unit *placeholder = qro_unit(s2, u2->deps[1]);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->state, UNIT_PLACEHOLDER);
    EXPECT_EQ(placeholder->kind, UNIT_BODY);

    int calls = 0;
    second.host.loader = [&](runtime_session *, qro_image_reader *r, const char *name, int32_t type,
                             library_unit **) -> int32_t {
        ++calls;
        EXPECT_STREQ(name, "A");
        EXPECT_EQ(type, 3);
        r->begin = r->cursor = a_image.data();
        r->end = a_image.data() + a_image.size();
        return 0;
    };
    name_record request{"A", "DEFAULT_DATABASE", "", 0, 3, 0};
    int32_t slot = qro_guarded(s2, -1, [&] { return plpglu(s2, &request, 5, nullptr); });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(slot, placeholder->slot);
    EXPECT_EQ(placeholder->state, UNIT_LOADED);
    EXPECT_EQ(placeholder->entry_count, 1);
    EXPECT_EQ(placeholder->use_count, 1);

    // A host may also put the unit in the table itself and answer with its slot.
    second.host.loader = [&](runtime_session *s3, qro_image_reader *, const char *name, int32_t,
                             library_unit **) -> int32_t {
        library_unit *made = plicre(s3, nullptr, name);
        return made ? made->slot : -1;
    };
    name_record other{"OTHER", "DEFAULT_DATABASE", "", 0, 2, 0};
    int32_t given = qro_guarded(s2, -1, [&] { return plpglu(s2, &other, 5, nullptr); });
    ASSERT_GT(given, 0);
    EXPECT_EQ(qro_unit(s2, given)->parent, plpslf(s2));
    EXPECT_EQ(qro_unit(s2, given)->kind, UNIT_SPEC);
}

}  // namespace

namespace {

TEST_F(Images, AWriterThatMeetsACheckStopsWithStatusTwo)
{
    symbol_table *other = hshnew(s, sample.u->slot, 3, 1);
    sample.u->symbols->parent = other;  // a parent table without a scope map
    uint8_t *data = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(pliget(s, sample.u, 2, &data, &length), 2);
    EXPECT_EQ(pligrc(s), 2);
    EXPECT_EQ(pli_check_number(s), 55601);
    EXPECT_TRUE(first.host.saw("Quarro EXITED"));
    EXPECT_GT(length, 0u);
    pmpfre(s, data, 0, 0);

    sample.u->symbols->parent = nullptr;
    for (int i = 0; i < 300; ++i)
        hshaly(s, sample.u->symbols, 0);
    EXPECT_EQ(pliget(s, sample.u, 2, &data, &length), 2);  // 302 scopes do not fit one byte
    EXPECT_TRUE(first.host.saw("Quarro Error - Program Too Large"));
    pmpfre(s, data, 0, 0);
}

}  // namespace
