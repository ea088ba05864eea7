// Products against real product files: rows read by the product-row reader, written back as the
// product table and read again; the comparisons, the cell formats and the malformed rows.
#include "pendrax_model.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

void destroy(yvmmctx *context, void *value)
{
    if (yvvlip(context, value))
        yvpdds(context, value);
    else
        yvvlds(context, value);
}
void destroy_name(yvmmctx *context, void *name) { yvsgds(context, name); }

class Products : public ::testing::Test {
protected:
    void SetUp() override
    {
        context = yvmmst();
        atoms = yvstmk(context, 7);
        variables = yvnsmk(context, nullptr, 57);
    }
    void TearDown() override
    {
        for (void *product : products)
            yvpdds(context, product);
        for (yvlxlexer *lexer : lexers)
            yvlxds(context, lexer);
        yvnsds(context, variables, destroy_name, destroy);
        yvamds(context, atoms);
        yvmmds(context);
    }

    std::string read(const std::string &name)
    {
        std::ifstream in(folder.file(name), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Every product row of the file, until the end or the first row the reader refuses.
    std::vector<void *> load(const std::string &name, const std::string &text, int expanding = 1)
    {
        std::ofstream(folder.file(name + ".prd"), std::ios::binary) << text;
        yvlxlexer *lexer = yvlxmk(context, atoms, nullptr, variables, 0, expanding, folder.str().c_str(), "",
                                  name.c_str(), "prd");
        EXPECT_NE(lexer, nullptr);
        lexers.push_back(lexer);
        std::vector<void *> read;
        while (void *product = yvpspd(context, lexer))
            read.push_back(product);
        products.insert(products.end(), read.begin(), read.end());
        return read;
    }

    // The product file's frame: the widest cell of each column, the title line, one row each.
    std::string save(const std::string &name, const std::vector<void *> &rows, uint32_t flags = 1)
    {
        uint16_t widths[YVPD_COLUMNS], own[YVPD_COLUMNS];
        yvpdcl(context, widths);
        for (void *product : rows) {
            yvpdwl(context, product, own, flags, 0);
            for (int column = 0; column < YVPD_COLUMNS; ++column)
                widths[column] = std::max(widths[column], own[column]);
        }
        yvflstream *stream = nullptr;
        EXPECT_EQ(yvflow(&stream, folder.str().c_str(), "", name.c_str(), "prd"), 0);
        EXPECT_EQ(yvpdcw(context, stream, widths), 0);
        EXPECT_EQ(yvflpn(stream), 0);
        for (void *product : rows) {
            EXPECT_EQ(yvpdwr(context, stream, product, widths, flags, 0), 0);
            EXPECT_EQ(yvflpn(stream), 0);
        }
        EXPECT_EQ(yvflcl(stream), 0);
        return read(name + ".prd");
    }

    std::string text(void *string) { return string ? yvsgrd(context, string) : "<none>"; }
    uint32_t number(void *value) { return value ? *yvnmrd(context, value) : 0xFFFFFFFFu; }

    // The thirteen columns of a product as texts, to compare two readings of one file.
    std::vector<std::string> columns(void *product)
    {
        return {std::to_string(number(yvpdid(context, product))), text(yvpdgn(context, product)),
                text(yvpdgp(context, product)), text(yvpdgf(context, product)), text(yvpdgv(context, product)),
                text(yvpdgi(context, product)), text(yvpdgl(context, product)),
                std::to_string(number(yvpdgz(context, product))), std::to_string(yvpdgvs(context, product)),
                std::to_string(yvpdgsl(context, product)), std::to_string(yvpdgst(context, product)),
                text(yvpdgc(context, product)),
                yvpdgx(context, product) ? text(yvspfgv(context, yvpdgx(context, product))) : "<none>"};
    }

    void *make(const char *name, uint32_t id, const char *label, bool volume = true)
    {
        void *product = yvpdmk(context, yvvrmk(context, variables, name), yvnmmk(context, id),
                               yvvrmk(context, variables, "root"), yvsgmk(context, "p.ins"), yvsgmk(context, "1.0"),
                               yvsgmk(context, label), yvsgmk(context, "c:/quendal/bin \t\n"), yvnmmk(context, 10), 1,
                               0, 1, yvsgmk(context, "text"),
                               volume ? yvspmk(context, yvsgmk(context, "DISK1")) : nullptr);
        products.push_back(product);
        return product;
    }

    TemporaryFolder folder;
    yvmmctx *context = nullptr;
    yvsytable *atoms = nullptr;
    yvnsspace *variables = nullptr;
    std::vector<void *> products;
    std::vector<yvlxlexer *> lexers;
};

const char kFile[] =
    "#### Product Parent Filename Version Interface Label Location Size Visible? Selected? Open? Description Volume\n"
    " 1 ui    root \"ui.ins\" \"3.2\" \"Interface\" \"c:\\\\q\" 300 true  false false \"Tools of %V%\" \"DISK1\"\n"
    "12 alpha ui   \"a.ins\"  \"1.0\" \"Alpha\"     \"\"      12  false true  true  \"\"         \"\"\n";

TEST_F(Products, LoadSaveLoadKeepsEveryColumnAndTheBytes)
{
    yvnsbn(context, variables, yvvrmk(context, variables, "V"), yvsgmk(context, "mine"));
    std::vector<void *> first = load("first", kFile);
    ASSERT_EQ(first.size(), 2u);
    std::vector<std::string> expected = {"1",  "ui",    "root", "ui.ins", "3.2", "Interface", "c:\\\\q",
                                         "300", "1",    "0",    "0",      "Tools of mine", "DISK1"};
    EXPECT_EQ(columns(first[0]), expected);
    std::string saved = save("second", first);
    EXPECT_EQ(saved.rfind("####", 0), 0u) << saved;
    std::vector<void *> second = load("second", saved);
    ASSERT_EQ(second.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(columns(first[i]), columns(second[i]));
    EXPECT_EQ(save("third", second), saved);
}

TEST_F(Products, TableIsAlignedAndQuoted)
{
    void *product = make("p", 7, "Seven", false);
    std::string saved = save("table", {product}, 3);
    EXPECT_EQ(saved,
              "#### Product Parent Filename Version Interface Label Location         Size Visible? Selected? Open? "
              "Description Volume\n"
              "  07 p       root   \"p.ins\"  \"1.0\"   \"Seven\"         \"c:\\quendal\\bin\"   10 true     false     "
              "true  \"text\"            \n");
    uint16_t widths[YVPD_COLUMNS];
    yvpdwl(context, product, widths, 1, 0);
    EXPECT_EQ(widths[12], 0);
    EXPECT_EQ(widths[0], 1);
    yvpdwl(context, product, widths, 1, 1);
    EXPECT_EQ(widths[6], 2);
}

TEST_F(Products, MalformedRowEndsTheReadingAndKeepsTheRowsBefore)
{
    const char kLater[] = "14 later root \"l\" \"1\" \"L\" \"\" 1 true true true \"\" \"\"\n";
    struct Case {
        const char *row;
    } cases[] = {
        {" 3 bad root \"x\" \"1\" \"y\" \"z\" \"10\" true true true \"\" \"\"\n"},  // size as a text
        {" 3 bad root \"x\" \"1\" \"y\" \"z\" 10 yes true true \"\" \"\"\n"},       // flag not true/false
        {" 3 bad root \"x\" \"1\" \"y\" \"z\" 10 true true true \"\"\n"},           // no volume
        {"bad 3 root \"x\" \"1\" \"y\" \"z\" 10 true true true \"\" \"\"\n"},       // name first
    };
    int n = 0;
    for (const Case &c : cases) {
        std::vector<void *> read = load("bad" + std::to_string(n++), std::string(kFile) + c.row + kLater);
        EXPECT_EQ(read.size(), 2u) << c.row;
    }
}

TEST_F(Products, FlagTextsAreInstantiatedBeforeTheyAreRead)
{
    yvnsbn(context, variables, yvvrmk(context, variables, "V"), yvsgmk(context, "TRUE"));
    yvnsbn(context, variables, yvvrmk(context, variables, "W"), yvsgmk(context, "maybe"));
    const char row[] = " 1 p root \"p\" \"1\" \"P\" \"\" 1 \"%V%\" \"False\" \"%V%\" \"\" \"\"\n";
    for (int expanding = 0; expanding < 2; ++expanding) {
        std::vector<void *> read = load("flags" + std::to_string(expanding), row, expanding);
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(yvpdgvs(context, read[0]), 1u);
        EXPECT_EQ(yvpdgsl(context, read[0]), 0u);
        EXPECT_EQ(yvpdgst(context, read[0]), 1u);
    }
    EXPECT_TRUE(load("other", " 1 p root \"p\" \"1\" \"P\" \"\" 1 \"%W%\" true true \"\" \"\"\n").empty());
}

TEST_F(Products, SameProductAndLabelOrder)
{
    void *a = make("Tools", 4, "beta");
    void *b = make("tools", 4, "Alpha");
    void *c = make("tools", 5, "alpha");
    EXPECT_EQ(yvpdsm(context, a, b), 1);
    EXPECT_EQ(yvpdsm(context, a, c), 0);
    EXPECT_EQ(yvpdsm(context, a, nullptr), 0);
    EXPECT_EQ(yvpdle(context, b, a), 1);
    EXPECT_EQ(yvpdle(context, a, b), 0);
    EXPECT_EQ(yvpdle(context, b, c), 0);  // equal labels apart from case
    EXPECT_EQ(yvpdle(context, a, a), 0);
    EXPECT_EQ(yvpdgr(context, a, b), 1);
    EXPECT_EQ(text(yvpdgl(context, a)), "c:\\quendal\\bin");
}

TEST_F(Products, CopyHasNoSelectionAndOwnsItsFields)
{
    void *original = make("p", 3, "P");
    yvnsspace *other = yvnsmk(context, nullptr, 57);
    void *copy = yvpdcp(context, other, original);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(yvpdgu(context, copy), nullptr);
    EXPECT_EQ(yvpdsm(context, original, copy), 1);
    EXPECT_NE(yvpdgf(context, copy), yvpdgf(context, original));
    yvpdsv(context, copy, yvsgmk(context, "2.0"));
    EXPECT_EQ(text(yvpdgv(context, original)), "1.0");
    EXPECT_EQ(text(yvspfgv(context, yvpdgx(context, copy))), "DISK1");
    yvpdds(context, copy);
    yvnsds(context, other, destroy_name, destroy);
}

}  // namespace

namespace {

TEST_F(Products, SelectionTreeSortsEachLevelByLabelAndLeavesVersionsOut)
{
    void *beta = make("beta", 1, "Beta"), *alpha = make("alpha", 2, "alpha"), *version = make("toolsINSTVER", 3, "V");
    void *sub2 = make("sub2", 4, "Zeta"), *sub1 = make("sub1", 5, "Eta"), *hidden = make("hidden", 6, "Hidden");
    for (void *child : {sub2, sub1})
        yvpdsp(context, child, yvvrmk(context, variables, "alpha"));
    yvpdsvs(context, hidden, 0);
    // Bound, the products belong to the namespace.
    for (void *product : {beta, alpha, version, sub2, sub1, hidden})
        yvnsbn(context, variables, yvpdgn(context, product), yvvlmp(context, product));
    products.clear();
    yvinsession session{};
    session.context = context;
    auto labels = [&](void *first) {
        std::vector<std::string> seen;
        for (void *at = first; at; at = yvupgs(at))
            seen.push_back(yvsgrd(context, yvpdgi(context, yvupgo(at))));
        return seen;
    };
    void *head = yvuppl(&session, variables, 0);
    EXPECT_EQ(labels(head), (std::vector<std::string>{"alpha", "Beta"})) << "case ignored; hidden and instver left out";
    EXPECT_EQ(labels(yvupgc(head)), (std::vector<std::string>{"Eta", "Zeta"}));
    EXPECT_EQ(labels(yvuppl(&session, variables, 1)), (std::vector<std::string>{"alpha", "Beta", "Hidden"}));
}

}  // namespace
