// The controller's entry points: the mode bound as an atom, the homes and the registration file
// each mode reads, and the distribution whose language script runs before its products are read.
#include "pendrax_model.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

void destroy_name(yvmmctx *context, void *name) { yvsgds(context, name); }
void destroy_value(yvmmctx *context, void *value)
{
    if (yvvlir(context, value))
        yvrdds(context, value);
    else if (yvvlip(context, value))
        yvpdds(context, value);
    else
        yvvlds(context, value);
}

std::string windows(std::string path)
{
    for (char &c : path)
        if (c == '/')
            c = '\\';
    return path;
}

class ModesHomes : public ::testing::Test {
protected:
    void SetUp() override
    {
        session.context = yvmmst();
        ASSERT_EQ(yvininit(&session, nullptr), 0);
        record = session.record;
        context = session.context;
    }
    void TearDown() override
    {
        // The model's values in the record's namespaces go with the model's destroyer.
        for (yvnsspace **space : {&record->product, &record->local_mode, &record->configuration_mode,
                                  &record->shared_mode})
            if (*space) {
                yvnsds(context, *space, destroy_name, destroy_value);
                *space = nullptr;
            }
        yvinds(context, record);
        yvsdfm(session.product_home);
        yvmmds(context);
    }
    void write(const std::string &name, const std::string &text)
    {
        std::filesystem::create_directories(std::filesystem::path(folder.file(name)).parent_path());
        std::ofstream(folder.file(name), std::ios::binary) << text;
    }
    std::string global(const char *name)
    {
        yvvl value = yvnslu(context, record->global, yvvrmk(context, record->global, name));
        return yvvltp(value) == YVVL_STRING ? yvsgrd(context, yvvlgd(context, value)) : "(not a string)";
    }
    bool registered(yvnsspace *space, const char *name)
    {
        return space && yvvlir(context, yvnslu(context, space, yvvrmk(context, space, name)));
    }

    yvinsession session{};
    yvinrecord *record = nullptr;
    yvmmctx *context = nullptr;
    TemporaryFolder folder{"pendrax-modes"};
};

const char kRows[] = "\n1 base root \"b.ins\" \"1\" \"Base\" 1 \"01/01/26 12:00:00 AM\" [] \"\" true\n";

TEST_F(ModesHomes, EachModeReadsItsOwnRegistrationFile)
{
    yvinsj(context, record, 1);
    EXPECT_EQ(yvvltp(yvnslu(context, record->global, yvvrmk(context, record->global, "installation_mode"))),
              uint32_t(YVVL_ATOM));
    write("home/zqninst/nt.rgs", kRows);
    std::string home = folder.file("home");
    std::string typed = home + " ";
    int32_t line = -1, result = -1;
    void *local = yvnmmk(context, 1);
    yvinsr(&session, typed.data(), &line, local, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(global("QUENDAL_HOME"), windows(home)) << "the blank is cut";
    EXPECT_EQ(global("installer_home"), windows(home) + "\\zqninst");
    EXPECT_TRUE(registered(record->local_mode, "base"));
    EXPECT_EQ(yvincm(context, record, nullptr), record->local_mode);

    // The configuration mode reads the current user's file in the home itself.
    write("config/alice.rgs", kRows);
    yvinssv(context, record, record->global, "current_username", "alice");
    std::string config = folder.file("config");
    void *configuration = yvnmmk(context, 2);
    yvinsr(&session, config.data(), &line, configuration, &result);
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(registered(record->configuration_mode, "base"));
    void *shared = yvsgmk(context, "SHARED");
    EXPECT_EQ(yvincm(context, record, shared), record->shared_mode);

    // A malformed row: the reader's result and the row's line.
    write("broken/zqninst/nt.rgs", std::string(kRows) + "2 bad root 7\n");
    std::string broken = folder.file("broken");
    yvinsr(&session, broken.data(), &line, local, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(line, 3);

    yvinsj(context, record, 7);
    yvnmds(context, local);
    yvnmds(context, configuration);
    yvsgds(context, shared);
}

TEST_F(ModesHomes, TheDistributionRunsItsLanguageScriptBeforeItsProducts)
{
    write("dist/user.nls", "{ V = \"TRUE\"; }\n");
    write("dist/nt.prd",
          "#### Product Parent Filename Version Interface Label Location Size Visible? Selected? Open? Description Volume\n"
          "1 beta  root \"b.ins\" \"1\" \"Beta\"  \"\" 1 \"%V%\" false false \"\" \"\"\n"
          "2 alpha root \"a.ins\" \"1\" \"Alpha\" \"\" 1 true  false false \"\" \"\"\n"
          "3 zqninstver root \"v.ins\" \"1\" \"V\" \"\" 1 true false false \"\" \"\"\n");
    int32_t line = -1, result = -1, product_list = -1;
    char out[261] = "";
    yvinsp(&session, folder.file("dist").c_str(), &line, &result, &product_list, nullptr, 0, out);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(product_list, 0);
    EXPECT_EQ(global("product_home"), windows(folder.file("dist")));
    std::vector<std::string> labels;
    for (void *at = yvuppl(&session, record->product, 0); at; at = yvupgs(at))
        labels.push_back(yvsgrd(context, yvpdgi(context, yvupgo(at))));
    EXPECT_EQ(labels, (std::vector<std::string>{"Alpha", "Beta"})) << "\"%V%\" read true once V is TRUE";

    // No distribution anywhere: an empty product home, and success.
    yvinsp(&session, "", &line, &result, &product_list, nullptr, 0, nullptr);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(global("product_home"), "");
}

}  // namespace
