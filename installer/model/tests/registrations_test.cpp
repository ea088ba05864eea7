// Registrations against real registration files: rows read and linked, written back aligned
// and read again; the flags, the dependency order, the installation mode and sameness.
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
    if (yvvlir(context, value))
        yvrdds(context, value);
    else
        yvvlds(context, value);
}
void destroy_name(yvmmctx *context, void *name) { yvsgds(context, name); }

class Registrations : public ::testing::Test {
protected:
    void SetUp() override
    {
        context = yvmmst();
        atoms = yvstmk(context, 7);
        mode = yvnmmk(context, 0);
    }
    void TearDown() override
    {
        for (auto &file : files) {
            yvlxds(context, file.lexer);
            yvnsds(context, file.space, destroy_name, destroy);
        }
        yvnmds(context, mode);
        yvamds(context, atoms);
        yvmmds(context);
    }

    struct File {
        yvnsspace *space;
        yvlxlexer *lexer;
    };

    std::string read(const std::string &name)
    {
        std::ifstream in(folder.file(name + ".rgs"), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The file's registrations in file order (the reader binds them by name as well).
    std::vector<void *> load(const std::string &name, const std::string &text, int32_t *result = nullptr)
    {
        std::ofstream(folder.file(name + ".rgs"), std::ios::binary) << text;
        File file{yvnsmk(context, nullptr, 57), nullptr};
        file.lexer = yvlxmk(context, atoms, nullptr, file.space, 0, 1, folder.str().c_str(), "", name.c_str(), "rgs");
        EXPECT_NE(file.lexer, nullptr);
        files.push_back(file);
        int32_t status = yvpsre(context, file.lexer, mode);
        if (result)
            *result = status;
        else
            EXPECT_EQ(status, 1);
        std::vector<void *> in_order;
        yvnsrs(context, file.space);
        while (void *entry = yvnsyd(context, file.space, 1))
            if (yvvlir(context, entry))
                in_order.push_back(entry);
        std::sort(in_order.begin(), in_order.end(),
                  [&](void *a, void *b) { return *yvnmrd(context, yvrdgid(context, a)) < *yvnmrd(context, yvrdgid(context, b)); });
        return in_order;
    }

    // The registration file's frame: an empty line, then one aligned row per registration.
    std::string save(const std::string &name, const std::vector<void *> &rows)
    {
        uint16_t widths[YVRD_COLUMNS] = {}, own[YVRD_COLUMNS];
        for (void *registration : rows) {
            yvrdwl(context, registration, own, 1);
            for (int column = 0; column < YVRD_COLUMNS; ++column)
                widths[column] = std::max(widths[column], own[column]);
        }
        yvflstream *stream = nullptr;
        EXPECT_EQ(yvflow(&stream, folder.str().c_str(), "", name.c_str(), "rgs"), 0);
        EXPECT_EQ(yvflpn(stream), 0);
        for (void *registration : rows) {
            EXPECT_EQ(yvrdwr(context, stream, registration, widths, 1), 0);
            EXPECT_EQ(yvflpn(stream), 0);
        }
        EXPECT_EQ(yvflcl(stream), 0);
        return read(name);
    }

    std::string text(void *string) { return string ? yvsgrd(context, string) : "<none>"; }

    std::vector<std::string> dependencies(void *registration)
    {
        std::vector<std::string> names;
        for (void *at = yvrdge(context, registration); !yvlsmt(context, at); at = yvlscd(context, at))
            names.push_back(text(yvrdgn(context, yvlsca(context, at))));
        return names;
    }

    std::vector<std::string> columns(void *r)
    {
        char date[32];
        yvdaup(context, yvrdgd(context, r), date, 0);
        std::string deps;
        for (const std::string &name : dependencies(r))
            deps += name + ",";
        return {std::to_string(*yvnmrd(context, yvrdgid(context, r))), text(yvrdgn(context, r)),
                text(yvrdgp(context, r)), text(yvrdgf(context, r)), text(yvrdgv(context, r)),
                text(yvrdgi(context, r)), std::to_string(*yvnmrd(context, yvrdgz(context, r))), date, deps,
                text(yvrdgc(context, r)), std::to_string(yvupgv(yvrdgu(context, r))),
                std::to_string(yvupgt(yvrdgu(context, r)))};
    }

    TemporaryFolder folder;
    yvmmctx *context = nullptr;
    yvsytable *atoms = nullptr;
    void *mode = nullptr;
    std::vector<File> files;
};

const char kFile[] = "\n"
                     " 1 base root \"base.ins\" \"1.0\" \"Base\" 100 \"01/02/26 03:04:05 PM\" [] \"\" true\n"
                     "2 tools base \"t.ins\" \"2.0\" \"Tools\" 20 \"12/31/25 11:59:59 AM\" [base,hid,x] \"c\" true\n"
                     " 3 hid root \"h.ins\" \"1\" \"Hid\" 1 \"01/01/26 12:00:00 AM\" [tools] \"\" false true\n";

TEST_F(Registrations, FileReadsLinksAndWritesBackAlignedRows)
{
    std::vector<void *> first = load("first", kFile);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(dependencies(first[1]), (std::vector<std::string>{"base", "hid"}));  // x is not registered
    EXPECT_EQ(yvupgv(yvrdgu(context, first[1])), 1u);                             // one flag: visible
    EXPECT_EQ(yvupgv(yvrdgu(context, first[2])), 0u);
    EXPECT_EQ(yvupgt(yvrdgu(context, first[2])), 1u);
    std::string saved = save("second", first);
    EXPECT_EQ(saved, "\n"
                     "1 base  root \"base.ins\" \"1.0\" \"Base\"  100 \"01/02/26 03:04:05 PM\" []         \"\"        true \n"
                     "2 tools base \"t.ins\"    \"2.0\" \"Tools\"  20 \"12/31/25 11:59:59 AM\" [base,hid] \"c\"       true \n"
                     "3 hid   root \"h.ins\"    \"1\"   \"Hid\"     1 \"01/01/26 12:00:00 AM\" [tools]    \"\"  false true \n");
    std::vector<void *> second = load("second", saved);
    ASSERT_EQ(second.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(columns(first[i]), columns(second[i]));
    EXPECT_EQ(save("third", second), saved);
}

TEST_F(Registrations, AllVisibleRowsKeepTheSingleFlagColumn)
{
    std::vector<void *> read = load("visible", std::string(kFile).substr(0, std::string(kFile).rfind(" 3 hid")));
    ASSERT_EQ(read.size(), 2u);
    std::string saved = save("out", read);
    EXPECT_NE(saved.find("[base]"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("false"), std::string::npos) << saved;
    EXPECT_EQ(saved.substr(saved.size() - 10), "\"c\" true \n");
}

TEST_F(Registrations, RowsThatDoNotMatchStopTheFile)
{
    const char *rows[] = {
        " 4 bad root \"b\" \"1\" \"B\" \"10\" \"01/01/26 12:00:00 AM\" [] \"\" true\n",  // size as text
        " 4 bad root \"b\" \"1\" \"B\" 10 \"yesterday\" [] \"\" true\n",                 // no date
        " 4 bad root \"b\" \"1\" \"B\" 10 \"01/01/26 12:00:00 AM\" [a b] \"\" true\n",   // no comma
        " 4 bad root \"b\" \"1\" \"B\" 10 \"01/01/26 12:00:00 AM\" [] \"\" \"true\"\n",  // flag as text
    };
    int n = 0;
    for (const char *row : rows) {
        int32_t status = 1;
        std::vector<void *> read = load("bad" + std::to_string(n++), std::string(kFile) + row, &status);
        EXPECT_EQ(status, 0) << row;
        EXPECT_EQ(read.size(), 3u) << row;
    }
}

TEST_F(Registrations, ModeNumbersGiveTheInstallationMode)
{
    struct Case {
        uint32_t number;
        int32_t mode;  // -1 for none
    } cases[] = {{0, 0}, {1, 0}, {2, 2}, {3, -1}, {4, 1}, {5, -1}};
    for (const Case &c : cases) {
        yvnmds(context, mode);
        mode = yvnmmk(context, c.number);
        std::vector<void *> read = load("mode" + std::to_string(c.number), kFile);
        ASSERT_EQ(read.size(), 3u);
        void *installation = yvrdgim(context, read[0]);
        EXPECT_EQ(installation ? int32_t(*yvnmrd(context, installation)) : -1, c.mode) << c.number;
    }
}

TEST_F(Registrations, SamenessAndLabelOrder)
{
    std::vector<void *> a = load("a", kFile);
    std::string other = kFile;
    other.replace(other.find(" 1 base"), 7, " 1 BASE");
    std::vector<void *> b = load("b", other);
    ASSERT_EQ(a.size(), 3u);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(yvrdsm(context, a[0], b[0]), 1);
    EXPECT_EQ(yvrdsm(context, a[0], a[1]), 0);
    EXPECT_EQ(yvrdsm(context, a[0], nullptr), 0);
    EXPECT_EQ(yvrdle(context, a[0], a[1]), 1);  // "Base" before "Tools"
    EXPECT_EQ(yvrdle(context, a[0], a[0]), 0);
    EXPECT_EQ(yvrdgr(context, a[1], a[0]), 1);
    yvnsspace *space = yvnsmk(context, nullptr, 57);
    void *copy = yvrdcp(context, space, a[1]);
    EXPECT_EQ(yvrdgu(context, copy), nullptr);
    EXPECT_EQ(yvrdsm(context, copy, a[1]), 1);
    EXPECT_EQ(dependencies(copy), dependencies(a[1]));
    yvrdds(context, copy);
    yvnsds(context, space, destroy_name, destroy);
}

TEST_F(Registrations, SettersChangeWhatIsWrittenBack)
{
    std::vector<void *> read = load("set", kFile);
    ASSERT_EQ(read.size(), 3u);
    void *hid = read[2];
    EXPECT_EQ(yvrdgvs(context, hid), yvvlmb(context, 0));
    EXPECT_EQ(yvrdgst(context, hid), yvvlmb(context, 1));
    EXPECT_EQ(yvrdgvs(context, nullptr), nullptr);
    // The setters leave the old values to the caller.
    struct Field {
        void *(*get)(yvmmctx *, void *);
        void (*set)(yvmmctx *, void *, void *);
        void *value;
        bool number;
    } fields[] = {
        {yvrdgf, yvrdsf, yvsgmk(context, "hid2.ins"), false}, {yvrdgv, yvrdsv, yvsgmk(context, "1.5"), false},
        {yvrdgi, yvrdsb, yvsgmk(context, "Hidden"), false},   {yvrdgc, yvrdsc, yvsgmk(context, "note"), false},
        {yvrdgz, yvrdss, yvnmmk(context, 77), true},           {yvrdgid, yvrdsid, yvnmmk(context, 9), true},
    };
    for (Field &f : fields) {
        void *old = f.get(context, hid);
        f.set(context, hid, f.value);
        EXPECT_EQ(f.get(context, hid), f.value);
        f.number ? yvnmds(context, old) : yvsgds(context, old);
    }
    yvrdsvs(context, hid, yvvlmb(context, 1));
    yvrdsst(context, hid, yvvlmb(context, 0));
    EXPECT_EQ(yvrdgvs(context, hid), yvvlmb(context, 1));
    EXPECT_EQ(yvrdgst(context, hid), yvvlmb(context, 0));
    void *old_mode = yvrdgim(context, hid);
    void *new_mode = yvnmmk(context, 2);
    yvrdsmd(context, hid, new_mode);
    EXPECT_EQ(yvrdgim(context, hid), new_mode);
    yvnmds(context, old_mode);

    std::string saved = save("set_out", read);
    EXPECT_NE(saved.find("9 hid   root \"hid2.ins\" \"1.5\" \"Hidden\"  77"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"note\" false \n"), std::string::npos) << saved;
    std::vector<void *> again = load("set_out", saved);
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(columns(again[2]), columns(hid));
}

}  // namespace
