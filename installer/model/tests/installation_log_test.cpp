// The installation log: the marker lines of a logging period, the product tables in their
// brief and detailed blocks, and the indentation of trace lines, read back from the file.
#include "pendrax_model.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

void destroy_name(yvmmctx *context, void *name) { yvsgds(context, name); }
void destroy_value(yvmmctx *context, void *value)
{
    if (yvvlip(context, value))
        yvpdds(context, value);
    else if (yvvlir(context, value))
        yvrdds(context, value);
    else
        yvvlds(context, value);
}

class InstallationLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        session.context = yvmmst();
        ASSERT_EQ(yvininit(&session, nullptr), 0);
        record = session.record;
        context = session.context;
        // The tables' namespaces are the test's own, so that their products and registrations
        // are destroyed as such.
        saved_product = record->product;
        products = record->product = yvnsmk(context, nullptr, 57);
        registrations = record->local_mode = yvnsmk(context, nullptr, 57);
    }
    void TearDown() override
    {
        record->product = saved_product;
        record->local_mode = nullptr;
        yvnsds(context, products, destroy_name, destroy_value);
        yvnsds(context, registrations, destroy_name, destroy_value);
        yvinds(context, record);
        yvmmds(context);
    }
    std::string read(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    void product(const char *name, uint32_t number, const char *label)
    {
        void *made = yvpdmk(context, yvvrmk(context, products, name), yvnmmk(context, number),
                            yvvrmk(context, products, "root"), yvsgmk(context, "p.ins"), yvsgmk(context, "1.0"),
                            yvsgmk(context, label), yvsgmk(context, "c:\\q"), yvnmmk(context, 10), 1, 0, 0,
                            yvsgmk(context, "text"), yvspmk(context, yvsgmk(context, "DISK1")));
        yvnsbn(context, products, yvpdgn(context, made), yvvlmp(context, made));
    }

    yvinsession session{};
    yvinrecord *record = nullptr;
    yvmmctx *context = nullptr;
    yvnsspace *saved_product = nullptr, *products = nullptr, *registrations = nullptr;
    TemporaryFolder folder{"pendrax-log"};
};

TEST_F(InstallationLog, PeriodsAndTablesAreMarkedForTheLogReader)
{
    EXPECT_EQ(yvlgbl(context, record), 0);
    EXPECT_EQ(yvlglg(context, record), 0u) << "no log file named: logging stays off";

    product("tools", 12, "Tools");
    product("base", 3, "Base");
    product("aaa", 12, "Other");
    void *mode = yvnmmk(context, 0);
    void *registration = yvrdmk(context, yvvrmk(context, registrations, "base"), yvnmmk(context, 3),
                                yvvrmk(context, registrations, "root"), yvsgmk(context, "b.ins"), yvsgmk(context, "1"),
                                yvsgmk(context, "Base"), yvnmmk(context, 1), nullptr, yvlsmk(context), yvvlmb(context, 1),
                                yvvlmb(context, 1), yvsgmk(context, ""), 0, mode);
    yvnsbn(context, registrations, yvrdgn(context, registration), yvvlmr(context, registration));
    yvnmds(context, mode);

    std::string path = folder.file("install.log");
    record->log_name = yvsgmk(context, path.c_str());
    session.log_level = 3;
    ASSERT_EQ(yvlgbl(context, record), 0);
    EXPECT_EQ(yvlglg(context, record), 1u);
    yvlgid(context, record, 6);
    EXPECT_EQ(yvlgwi(context, record, 2), 0);
    yvflpt(yvlggh(context, record), "traced\n");
    yvlgid(context, record, -6);
    EXPECT_EQ(yvlgwi(context, record, 2), 0) << "the first indentation and 2 write nothing";
    EXPECT_EQ(yvlglp(context, record), 0);
    EXPECT_EQ(yvlgel(context, record), 0);
    EXPECT_EQ(yvlggh(context, record), nullptr);
    EXPECT_EQ(yvlglg(context, record), 0u);
    EXPECT_EQ(read(path),
              "$s$>>>>> Logging Begins at Level 3\n"
              "      traced\n"
              "\n$<<b>>>>> Available Products\n(see detailed log file\n>>>>> Installed Products\n"
              "(see detailed log file\n>>$$<<d>>>>> Available Products\n\n"
              " 3 base  root \"p.ins\" \"1.0\" \"Base\"  \"c:\\q\" 10 true false false \"text\" \"DISK1\"\n"
              "12 aaa   root \"p.ins\" \"1.0\" \"Other\" \"c:\\q\" 10 true false false \"text\" \"DISK1\"\n"
              "12 tools root \"p.ins\" \"1.0\" \"Tools\" \"c:\\q\" 10 true false false \"text\" \"DISK1\"\n"
              "\n>>>>> Installed Products\n\n"
              "3 base root \"b.ins\" \"1\" \"Base\" 1  [] \"\" true \n"
              "\n>>$$s$>>>>> Logging Ends \n");

    // A name that ends with a backslash names a folder, not a log file.
    yvsgds(context, record->log_name);
    record->log_name = yvsgmk(context, (folder.str() + "\\").c_str());
    EXPECT_EQ(yvlgof(context, record, 1), 23);
}

}  // namespace
