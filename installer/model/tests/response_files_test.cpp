// Response files: record mode's lines, a silent run replaying them, composite keys, DEFAULT,
// keys asked twice and keyless dialogs, lists merged with the caller's, and values that are
// read as data only, so that no response can run anything.
#include "pendrax_model.h"
#include "temporary_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

void destroy_value(yvmmctx *context, void *value)
{
    if (yvvltp(value) == YVVL_LIST)
        yvlsds(context, value, 1, destroy_value);
    else
        yvvlds(context, value);
}

std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

class Responses : public ::testing::Test {
protected:
    void SetUp() override
    {
        session.context = yvmmst();
        ASSERT_EQ(yvininit(&session, nullptr), 0);
        context = session.context;
        scope = yvingp(context, session.record);
        parser = yvpsmk(context, session.record, scope, 0);
        ASSERT_NE(parser, nullptr);
        // A script without product answers from <its response name>.rsp; here in the folder.
        yvpssrn(context, parser, (folder.str() + "/setup").c_str());
    }
    void TearDown() override
    {
        yvpsds(context, parser);
        yvinds(context, session.record);
        yvmmds(context);
    }
    void silent() { yvinsbv(context, session.record, yvingg(context, session.record), "silent_mode", 1); }
    std::string file() const { return folder.file("setup.rsp"); }
    void *key(const char *text)
    {
        void *made = yvsgmk(context, text);
        yvnsao(context, scope, made);
        return made;
    }
    std::string text_of(yvvl value) { return yvsgrd(context, value); }

    TemporaryFolder folder{"pendrax-responses"};
    yvinsession session{};
    yvmmctx *context = nullptr;
    yvnsspace *scope = nullptr;
    yvpsparser *parser = nullptr;
};

TEST_F(Responses, RecordedAnswersReplay)
{
    char path[260];
    ASSERT_EQ(yvrfgpr(context, parser, path), 1);
    std::string expected = file();
    for (char &c : expected)
        c = c == '/' ? '\\' : c;
    EXPECT_EQ(std::string(path), expected) << "in the installer's path form";

    void *list = yvlsmk(context);
    yvlsad(context, yvvlmb(context, 1), list);
    yvlsad(context, yvvlma(context, yvammk(context, session.record->atoms, "typical")), list);
    yvlsad(context, yvvlmn(context, yvnmmk(context, 12)), list);
    yvlsad(context, yvsgmk(context, "C:\\Q"), list);
    yvlsad(context, yvsgmk(context, "a\nb"), list);
    void *inner = yvlsmk(context);
    yvlsad(context, yvsgmk(context, "x"), inner);
    yvlsad(context, yvvlml(context, inner), list);
    yvvl choices = yvvlml(context, list);
    void *two_lines = yvsgmk(context, "first \"line\"\n100%");
    ASSERT_EQ(yvrfrebl_RecordBoolean(context, parser, file().c_str(), "CONFIRM", 1, " ="), 0);
    ASSERT_EQ(yvrfretx_RecordTEXT(context, parser, file().c_str(), "HOME", "C:\\Q", " ="), 0);
    ASSERT_EQ(yvrfrels_RecordYVLS(context, parser, file().c_str(), "CHOICES", choices, " ="), 0);
    ASSERT_EQ(yvrfresg_RecordYVSG(context, parser, file().c_str(), "NOTE", two_lines, " ="), 0);
    EXPECT_EQ(slurp(file()), "CONFIRM=TRUE\n"
                             "HOME=\"C:\\Q\"\n"
                             "CHOICES=list(true,'typical,12,\"C:\\Q\",instantiate(\"a%carriage_return%b\"),list(\"x\"))\n"
                             "NOTE=instantiate(\"first %quotation_mark%line%quotation_mark%%carriage_return%100%%\")\n");

    silent();
    int32_t yes = 0;
    EXPECT_EQ(yvrfmrbl(context, parser, scope, key("CONFIRM"), &yes), 0);
    EXPECT_EQ(yes, 1);
    char *text = nullptr;
    EXPECT_EQ(yvrfmrsg(context, parser, scope, key("home"), &text), 0);
    EXPECT_STREQ(text, "C:\\Q");
    yvsdfm(text);
    text = nullptr;
    EXPECT_EQ(yvrfmrsg(context, parser, scope, key("NOTE"), &text), 0);
    EXPECT_STREQ(text, "first \"line\"\n100%") << "read back as written";
    yvsdfm(text);
    yvvl empty = yvvlml(context, yvlsmk(context)), replayed = empty;
    EXPECT_EQ(yvrfmrls(context, parser, scope, key("CHOICES"), &replayed), 0);
    yvlsds(context, empty, 1, destroy_value);
    ASSERT_EQ(yvvltp(replayed), uint32_t(YVVL_LIST));
    // Written again, the replayed list makes the line the recorded one made.
    ASSERT_EQ(yvrfrels_RecordYVLS(context, parser, folder.file("again.rsp").c_str(), "CHOICES", replayed, " ="), 0);
    std::string recorded = slurp(file());
    size_t at = recorded.find("CHOICES=");
    EXPECT_EQ(slurp(folder.file("again.rsp")), recorded.substr(at, recorded.find('\n', at) + 1 - at));
    yvlsds(context, choices, 1, destroy_value);
    yvvlds(context, two_lines);

    // The same key asked again in this silent run.
    EXPECT_EQ(yvrfmrbl(context, parser, scope, key("confirm"), &yes), 91);
    // A boolean key read as text is the wrong kind.
    ASSERT_EQ(yvrfrebl_RecordBoolean(context, parser, file().c_str(), "FLAG", 0, " ="), 0);
    EXPECT_EQ(yvrfmrsg(context, parser, scope, key("FLAG"), &text), 92);
}

TEST_F(Responses, CompositeKeysDefaultsAndKeylessDialogs)
{
    std::ofstream(folder.file("all.rsp")) << "other.CONFIRM=FALSE\nsetup.CONFIRM=TRUE\nsetup.NAME='Default\n"
                                             "setup.PICK=list('DEFAULT,\"new\")\n";
    std::strcpy(session.response_source, folder.file("all.rsp").c_str());
    int32_t yes = 0;
    EXPECT_EQ(yvrfmrbl(context, parser, scope, key("CONFIRM"), &yes), 0);
    EXPECT_EQ(yes, 1) << "the product's composite key answers";
    char *text = const_cast<char *>("kept");
    EXPECT_EQ(yvrfmrsg(context, parser, scope, key("NAME"), &text), 0);
    EXPECT_STREQ(text, "kept") << "DEFAULT keeps the caller's default";

    void *cells = yvlsmk(context);
    for (const char *item : {"old1", "old2", "old3"})
        yvlsad(context, yvsgmk(context, item), cells);
    yvvl mine = yvvlml(context, cells);
    yvvl given = mine;
    ASSERT_EQ(yvrfmrls(context, parser, scope, key("PICK"), &mine), 0);
    yvlsds(context, given, 1, destroy_value);
    ASSERT_EQ(yvlsln(context, mine), 2u);
    EXPECT_EQ(text_of(yvlsca(context, mine)), "old1");
    EXPECT_EQ(text_of(yvlsca(context, yvlscd(context, mine))), "new");

    // Outside silent mode a keyless dialog has no answer; in it the hundredth gives 94.
    EXPECT_EQ(yvrfmrbl(context, parser, scope, nullptr, &yes), 0);
    silent();
    for (int dialog = 1; dialog < 100; ++dialog)
        ASSERT_EQ(yvrfmrbl(context, parser, scope, nullptr, &yes), 0) << dialog;
    EXPECT_EQ(yvrfmrbl(context, parser, scope, nullptr, &yes), 94);

    session.response_source[0] = '\0';
    yvvl signal = yvrfhrde(context, parser, scope, 111, nullptr, 4, "KEY");
    ASSERT_EQ(yvvltp(signal), uint32_t(YVVL_SIGNAL));
    EXPECT_STREQ(yvsgrd(context, yvsnga(context, signal)), "RECORD_MODE_ERROR");
    EXPECT_EQ(yvsngm(context, signal), 4051u);
    yvsnds(context, signal, [](yvmmctx *c, void *v) { yvvlds(c, v); });
}

TEST_F(Responses, ValuesAreDataOnly)
{
    std::string victim = folder.file("touched");
    std::ofstream(file()) << "RUN=spawn(\"touch " << victim << "\")\n"
                          << "NESTED=list(1,spawn(\"touch " << victim << "\"))\n"
                          << "SUM=1 + 2\nEMPTY=\nTRAIL=\"a\" \"b\"\nBOOL=TRUE\n";
    for (const char *name : {"RUN", "NESTED", "SUM", "EMPTY", "TRAIL"})
        EXPECT_EQ(yvrfgbv(context, parser, scope, name, file().c_str()), nullptr) << name;
    EXPECT_FALSE(std::filesystem::exists(victim)) << "nothing ran";
    int32_t yes = 7;
    EXPECT_EQ(yvrfmrbl(context, parser, scope, key("RUN"), &yes), 0) << "no answer: the dialog is shown";
    EXPECT_EQ(yes, 7);
    EXPECT_EQ(yvvltp(yvrfgbv(context, parser, scope, "bool", file().c_str())), uint32_t(YVVL_BOOLEAN));

    const struct {
        const char *text;
        uint32_t type;
    } forms[] = {
        {"TRUE", YVVL_BOOLEAN}, {" false ", YVVL_BOOLEAN}, {"42", YVVL_NUMBER}, {"4K", YVVL_NUMBER},
        {"'typical", YVVL_ATOM}, {"\"x\"", YVVL_STRING}, {"list()", YVVL_LIST}, {"list( 1 , list('a) )", YVVL_LIST},
        {"instantiate(\"%maximum_number%\")", YVVL_STRING}, {"truex", YVVL_VOID}, {"list(1,", YVVL_VOID},
        {"99999999999", YVVL_VOID}, {"\"open", YVVL_VOID}, {"install_file(\"a\")", YVVL_VOID},
    };
    for (const auto &form : forms) {
        yvvl value = yvrfpv(context, parser, scope, form.text);
        EXPECT_EQ(yvvltp(value), form.type) << form.text;
        destroy_value(context, value);
    }
    yvvl expanded = yvrfpv(context, parser, scope, "instantiate(\"%maximum_number%\")");
    EXPECT_EQ(text_of(expanded), "4294967295");
    destroy_value(context, expanded);
}

}  // namespace
