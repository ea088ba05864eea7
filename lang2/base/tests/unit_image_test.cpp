// Unit images: a unit built node by node is written, read back into a fresh unit and
// written again byte for byte; what was read answers the accessors as the original did;
// every cut and a table of corruptions end in 56301 or 56317, never a fault.
#include "engine_fixture.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

struct UnitImage : EngineFixture {
    pl_library_unit *other = nullptr;
    pl_library_unit *unit = nullptr;
    uint32_t root = 0, decl = 0, use = 0, seq = 0, number = 0, foreign = 0;

    // A package with one variable, a use of it, a use of another unit's variable, a large
    // number, a sequence and a symbol table of two regions.
    void build()
    {
        other = new_unit("OTHER", 9);
        other->owner = const_cast<char *>("SCOTT");
        foreign = node(other, DI_VAR);
        unit = new_unit("PKG", 11);
        unit->owner = const_cast<char *>("SCOTT");
        root = node(unit, D_COMP_U);
        seq = node(unit, DS_ID);
        decl = node(unit, DI_VAR);
        use = node(unit, D_USED_O);
        number = node(unit, D_NUMERI);
        const uint32_t remote_use = node(unit, D_USED_O);
        ASSERT_EQ(raised([&] {
                      auto *cells = static_cast<lis_cell_store *>(ectx.list_cells);
                      pip_store_ls(&ectx, &pl_diana, seq, AS_LIST,
                                   lis_new_value_cell(&ectx, cells, decl, lis_new_value_cell(&ectx, cells, use, nullptr)));
                      pip_store_tx(&ectx, &pl_diana, decl, L_SYMREP, "COUNTER");
                      pip_store_tx(&ectx, &pl_diana, use, L_SYMREP, "COUNTER");
                      pip_store_nd(&ectx, &pl_diana, use, S_DEFN, decl);
                      pip_store_nd(&ectx, &pl_diana, remote_use, S_DEFN, foreign);
                      pip_store_u4(&ectx, &pl_diana, number, S_VALUE, 123456789);
                      pip_store_tx(&ectx, &pl_diana, number, L_NUMREP, "123456789");
                      phd_set_line(&ectx, use, 3);
                      phd_set_column(&ectx, use, 9);
                      std::memcpy(pkdlrf(&ectx, unit, PK_SET_DIANA, PL_UDP)->data, &root, 4);
                      hsh_table *t = hsh_new_table(&ectx, unit, 7, 4);
                      const int32_t outer = hsh_grow_tables(&ectx, t, 0);
                      const int32_t inner = hsh_grow_tables(&ectx, t, outer);
                      hsh_put_symbol(&ectx, "COUNTER", decl, outer, 0, t);
                      hsh_put_symbol(&ectx, "PKG", root, outer, 0, t);
                      hsh_put_symbol(&ectx, "INNER", use, inner, 0, t);
                  }),
                  0);
        // A text holding bytes a text file would not: NUL-free, but every other value.
        std::string odd;
        for (int c = 1; c < 256; ++c)
            odd += static_cast<char>(c);
        ASSERT_EQ(raised([&] { pip_store_tx(&ectx, &pl_diana, remote_use, L_SYMREP, odd.c_str()); }), 0);
    }
    std::vector<unsigned char> write(pl_library_unit *u)
    {
        std::vector<unsigned char> bytes;
        EXPECT_EQ(raised([&] {
                      bam_buffer out;
                      bamini(&ectx, LIS_CALL_HEAP, &out);
                      pkwbf(&ectx, &out, u, 1u << PK_SET_DIANA);
                      bytes.assign(out.start, out.cursor);
                  }),
                  0);
        return bytes;
    }
    // Reads the bytes into a new unit; the internal error (0: read).
    int32_t read(const std::vector<unsigned char> &bytes, pl_library_unit **out = nullptr)
    {
        pl_library_unit *saved = ectx.unit;
        pl_library_unit *u = nullptr;
        const int32_t error = internal([&] {
            u = pkalu(&ectx, nullptr);
            pk_image_reader in{bytes.data(), bytes.data() + bytes.size()};
            pkrbf(&ectx, &in, pk_image_block, u, 1u << PK_SET_DIANA, 0);
        });
        ectx.unit = saved;
        if (out)
            *out = u;
        return error;
    }
};

TEST_F(UnitImage, WrittenUnitReadsBackByteForByte)
{
    build();
    const std::vector<unsigned char> first = write(unit);
    ASSERT_GT(first.size(), 100u);
    pl_library_unit *copy = nullptr;
    ASSERT_EQ(read(first, &copy), 0);
    EXPECT_EQ(write(copy), first);
    EXPECT_STREQ(copy->name, "PKG");
    EXPECT_STREQ(copy->owner, "SCOTT");
    EXPECT_EQ(copy->kind, 11);
    ASSERT_EQ(copy->dependency_count, 1);
    EXPECT_EQ(copy->dependencies[0], other) << "the dependency is found by name";

    const uint32_t base = static_cast<uint32_t>(slot(copy)) << 16;
    auto same = [&](uint32_t id) { return base | (id & 0xFFFF); };
    EXPECT_EQ(pl_udp(&ectx, copy), same(root));
    EXPECT_EQ(pl_udp(&ectx, unit), root);
    EXPECT_EQ(trekin(&ectx, same(decl)), static_cast<uint32_t>(DI_VAR));
    EXPECT_STREQ(ptg_tx(&ectx, &pl_diana, same(use), L_SYMREP), "COUNTER");
    EXPECT_EQ(ptg_nd(&ectx, &pl_diana, same(use), S_DEFN), same(decl));
    EXPECT_EQ(ptg_nd(&ectx, &pl_diana, same(use) + 2, S_DEFN), foreign) << "across units, through the dependency";
    EXPECT_EQ(ptg_u4(&ectx, &pl_diana, same(number), S_VALUE), 123456789u);
    EXPECT_EQ(phdgln(&ectx, same(use)), 3);
    EXPECT_EQ(phdgco(&ectx, same(use)), 9);
    EXPECT_EQ(ptgsln(&ectx, same(seq)), 2);
    EXPECT_EQ(ptgend(&ectx, &pl_diana, same(seq), 1), same(use));
    EXPECT_TRUE(phd_trees_equal(&ectx, &pl_diana, seq, same(seq), 0, 1));
    const hsh_table *t = *static_cast<hsh_table *const *>(pkdlrf(&ectx, copy, PK_SET_DIANA, PL_SHSH)->data);
    ASSERT_NE(t, nullptr);
    lis_cell *found = nullptr;
    ASSERT_EQ(raised([&] { found = hsh_find_name(&ectx, "INNER", t, 2, 2, nullptr); }), 0);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->value, same(use));
    EXPECT_EQ(hsh_decode_unit_ids(&ectx, copy), same(root));
}

// A built-in unit comes from the host's package table: the image its row points at is read
// into the unit the library cache asked for, and nothing is loaded for a unit the table lacks.
TEST_F(UnitImage, ABuiltInUnitIsLoadedFromTheHostsPackageTable)
{
    build();
    const std::vector<unsigned char> bytes = write(unit);
    const pk_builtin_image image{bytes.data(), static_cast<uint32_t>(bytes.size())};
    psi_external_procedure rows[1] = {{"PKG", 0, "SCOTT", 11, const_cast<pk_builtin_image *>(&image), {0, 0}}};
    reg.externals2 = rows;
    reg.external_count2 = 1;
    ASSERT_EQ(psiinp(&host.ctx, &reg), 1);
    const auto fresh = [&](const char *name) {
        pl_library_unit *u = nullptr;
        EXPECT_EQ(raised([&] { u = pkalu(&ectx, nullptr); }), 0);
        u->name = const_cast<char *>(name);
        u->owner = const_cast<char *>("SCOTT");
        return u;
    };
    pl_library_unit *loaded = fresh("PKG");
    int32_t answer = -1;
    ASSERT_EQ(internal([&] { answer = pkgcl(&ectx, loaded, 11, 0); }), 0);
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(write(loaded), bytes);
    // The specification of the same name, or another name, is not in the table.
    ASSERT_EQ(internal([&] { answer = pkgcl(&ectx, fresh("PKG"), 9, 0); }), 0);
    EXPECT_EQ(answer, 0);
    ASSERT_EQ(internal([&] { answer = pkgcl(&ectx, fresh("OTHER"), 11, 0); }), 0);
    EXPECT_EQ(answer, 0);
}

TEST_F(UnitImage, EveryCutEndsInAnInternalError)
{
    build();
    const std::vector<unsigned char> image = write(unit);
    for (size_t n = 0; n < image.size(); ++n) {
        const std::vector<unsigned char> cut(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(n));
        const int32_t error = read(cut);
        EXPECT_TRUE(error == 56301 || error == 56317) << "cut at " << n << ": " << error;
    }
    std::vector<unsigned char> longer = image;
    longer.push_back(0);
    EXPECT_EQ(read(longer), 56301);
}

TEST_F(UnitImage, CorruptPartsAreRefused)
{
    build();
    const std::vector<unsigned char> image = write(unit);
    // Offsets found from the image itself: the first set's block and the parts in it.
    size_t at = 2 + 2 + 1 + 1 + 4;
    auto skip_string = [&] {
        const size_t n = (size_t{image[at]} << 8) | image[at + 1];
        at += 2 + (n == 0xFFFF ? 0 : n);
    };
    skip_string();
    skip_string();
    skip_string();
    const size_t deps = (size_t{image[at]} << 8) | image[at + 1];
    at += 2;
    for (size_t i = 0; i < 2 * deps; ++i)
        skip_string();
    const size_t set_start = at + 1 + 1 + 4;   // count of sets, set number, block length
    auto u32_at = [&](size_t p) {
        return (uint32_t{image[p]} << 24) | (uint32_t{image[p + 1]} << 16) | (uint32_t{image[p + 2]} << 8) | image[p + 3];
    };
    const size_t nts = set_start;                       // PL_NTS count, then its elements
    const size_t at1 = nts + 4 + 2 * u32_at(nts);       // PL_AT1 count
    const size_t att = at1 + 4 + 4 * u32_at(at1);       // PL_ATT count
    struct {
        const char *what;
        size_t offset;
        unsigned char value;
        int32_t error;
    } cases[] = {
        {"marker", 0, 0x00, 56317},
        {"tree version", 6, 0x99, 56317},
        {"a node's kind past the table", at1 + 4 + 4 * 1, 0xFF, 56317},
        {"a node's attributes past PL_ATT", at1 + 4 + 4 * 1 + 1, 0xFF, 56317},
        {"PL_NTS count beyond the input", nts, 0x7F, 56301},
        {"PL_ATT count beyond the input", att, 0x10, 56301},
        {"set number", set_start - 5, 7, 56317},
    };
    for (const auto &c : cases) {
        std::vector<unsigned char> bad = image;
        ASSERT_LT(c.offset, bad.size()) << c.what;
        bad[c.offset] = c.value;
        EXPECT_EQ(read(bad), c.error) << c.what;
    }
}

} // namespace

// A symbol chain stored with a lower region ahead of a higher one (the compiler never writes
// one so) is read back in region order: a look-up in the inner region still finds the inner
// declaration, and one in the outer region the outer.
TEST_F(UnitImage, AChainStoredOutOfRegionOrderFindsEachRegionsDeclaration)
{
    unit = new_unit("PKG", 11);
    root = node(unit, D_COMP_U);
    const uint32_t outer_decl = node(unit, DI_VAR), inner_decl = node(unit, DI_VAR);
    int32_t outer = 0, inner = 0;
    ASSERT_EQ(raised([&] {
                  std::memcpy(pkdlrf(&ectx, unit, PK_SET_DIANA, PL_UDP)->data, &root, 4);
                  hsh_table *t = hsh_new_table(&ectx, unit, 1, 4);
                  outer = hsh_grow_tables(&ectx, t, 0);
                  inner = hsh_grow_tables(&ectx, t, outer);
                  hsh_put_symbol(&ectx, "A", outer_decl, outer, 0, t);
                  hsh_put_symbol(&ectx, "A", inner_decl, inner, 0, t);
              }),
              0);
    std::vector<unsigned char> image = write(unit);
    // The one bucket's chain: its length 2, then the inner entry and the outer one, six bytes each.
    const auto entry = [](uint32_t region, uint32_t decl) {
        return std::vector<unsigned char>{0, 0, 0, static_cast<unsigned char>(region),
                                          static_cast<unsigned char>((decl >> 8) & 0xFF), static_cast<unsigned char>(decl & 0xFF)};
    };
    std::vector<unsigned char> inner_entry = entry(static_cast<uint32_t>(inner), inner_decl),
                               outer_entry = entry(static_cast<uint32_t>(outer), outer_decl);
    size_t at = image.size();
    for (size_t p = 0; p + 14 <= image.size(); ++p)
        if (image[p] == 0 && image[p + 1] == 2 && image[p + 4] == 0 && image[p + 5] == inner_entry[3] &&
            image[p + 10] == 0 && image[p + 11] == outer_entry[3] && image[p + 6] == inner_entry[4] &&
            image[p + 7] == inner_entry[5] && image[p + 12] == outer_entry[4] && image[p + 13] == outer_entry[5])
            at = p + 2;
    ASSERT_LT(at, image.size()) << "the chain is in the image";
    std::swap_ranges(image.begin() + static_cast<long>(at), image.begin() + static_cast<long>(at + 6),
                     image.begin() + static_cast<long>(at + 6));
    pl_library_unit *copy = nullptr;
    ASSERT_EQ(read(image, &copy), 0);
    const uint32_t base = static_cast<uint32_t>(slot(copy)) << 16;
    const hsh_table *t = *static_cast<hsh_table *const *>(pkdlrf(&ectx, copy, PK_SET_DIANA, PL_SHSH)->data);
    ASSERT_NE(t, nullptr);
    for (const auto &[region, decl] : {std::pair{inner, inner_decl}, std::pair{outer, outer_decl}}) {
        lis_cell *found = nullptr;
        ASSERT_EQ(raised([&] { found = hsh_find_name(&ectx, "A", t, 0, region, nullptr); }), 0);
        ASSERT_NE(found, nullptr) << "region " << region;
        EXPECT_EQ(found->value, base | (decl & 0xFFFF)) << "region " << region;
        EXPECT_EQ(found->next, nullptr) << "region " << region;
    }
}
