// Command-line keywords of a runtime run: the table of values, limits and cross-checks with
// their messages, the quoting of shell arguments and command files, and the deletion of a
// command file on BATCH=Delete.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "langsupport.h"
#include "run_fixture.h"
#include "temporary_folder.h"

namespace {

bool exists(const std::string &path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0;
}

TEST(Keywords, TableOfValuesLimitsAndMessages)
{
    struct Case {
        std::vector<std::string> args;
        bool ready;
        std::string messages;  // expected text of the collected messages
    };
    const std::string long_name(513, 'n');
    const Case cases[] = {
        {{"report=a", "copies=0"}, true, "KVX-0630: Value must lie between 1 and 9999.\n"},
        {{"report=a", "copies=10000"}, true, "KVX-0630: Value must lie between 1 and 9999.\n"},
        {{"report=a", "copies=abc"}, false, "KVX-0155: Value of keyword COPIES is not valid.\n"},
        {{"report=a", "pagesize=8.5"}, false, "KVX-0155: Value of keyword PAGESIZE is not valid.\n"},
        {{"report=a", "pagesize=8.5xwide"}, false, "KVX-0155: Value of keyword PAGESIZE is not valid.\n"},
        {{"report=a", "desname=" + long_name}, false,
         "KVX-0155: Value of keyword DESNAME is not valid.\nKVX-0631: Its length must not exceed 512.\n"},
        {{"report=a", "thousands=,,"}, false,
         "KVX-0155: Value of keyword THOUSANDS is not valid.\nKVX-0631: Its length must not exceed 1.\n"},
        {{"report=a", "module=b"}, false, "KVX-0151: Keyword MODULE/REPORT is given twice.\n"},
        {{"report=a", "batch=no", "destype=sysout"}, false, "KVX-0709: DESTYPE Sysout needs BATCH=YES.\n"},
        {{"report=a", "traceopts=trace_all"}, false, "KVX-0715: TRACEMODE and TRACEOPTS need a TRACEFILE.\n"},
        {{"report=a", "destype=fax"}, false,
         "KVX-0087: DESTYPE must be File, Printer, Mail, Sysout, Screen or Preview.\n"},
        {{"report=a", "onsuccess=maybe"}, false, "KVX-0088: ONSUCCESS must be Commit, Rollback or NoAction.\n"},
        {{"report=a", "report=b"}, false, "KVX-0151: Keyword REPORT is given twice.\n"},
        {{"report=a", "language=fr"}, true, "KVX-0092: LANGUAGE cannot be given on the command line; it is ignored.\n"},
        {{"report=a", "batch=yes", "b", "c"}, false, "KVX-0152: Value without a keyword after keyword=value pairs.\n"},
    };
    for (const Case &c : cases) {
        InitRun run(c.args);
        SCOPED_TRACE(c.args.back().substr(0, 40));
        EXPECT_EQ(run.ready, c.ready ? 1 : 0);
        EXPECT_EQ(run.joined(), c.messages);
    }
}

// A conversion run's keywords fill its conversion request as the parse reads them; a user
// id over 512 characters is refused, a log file name of any length is kept.
TEST(Keywords, ConversionRequestFromTheConvertersKeywords)
{
    const std::string long_text(513, 'u');
    {
        InitRun run({"userid=" + long_text, "stype=ReportFile", "source=a"}, RUN_TYPE_CONVERT);
        EXPECT_EQ(run.ready, 0);
        EXPECT_EQ(run.joined(),
                  "KVX-0155: Value of keyword USERID is not valid.\nKVX-0631: Its length must not exceed 512.\n");
    }
    InitRun run({"stype=LibraryFile", "source=(a,b)", "dtype=LibraryText", "dest=c", "logfile=" + long_text,
                 "overwrite=never", "batch=yes", "formsize=80x24"},
                RUN_TYPE_CONVERT);
    ASSERT_EQ(run.ready, 1) << run.joined();
    const conv_request *r = run.rc->conversion;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->source_kind, 6);
    EXPECT_EQ(r->destination_kind, 7);
    ASSERT_NE(r->sources, nullptr);
    EXPECT_EQ(calpnitems(run.rc->ca, r->sources), 2);
    EXPECT_STREQ(reinterpret_cast<const char *>(calpitem(run.rc->ca, r->sources, 1)), "b");
    EXPECT_EQ(r->logfile, long_text);
    EXPECT_EQ(r->overwrite, 4);
    EXPECT_EQ(r->batch, 1);
    EXPECT_EQ(r->unit, 0);
    EXPECT_EQ(r->page_width, 0);
    EXPECT_EQ(r->form_width, 800000);
    EXPECT_EQ(r->form_height, 240000);
    EXPECT_EQ(r->mirror, 0);
    EXPECT_EQ(run.rc->options, nullptr);
}

TEST(Keywords, ValuesFillTheRunOptions)
{
    InitRun run({"emp", "scott/tiger@x.db", "copies=0", "pagesize=8.5x11", "destype=FILE", "desformat=PDF",
                 "batch=yes", "orientation=landscape"});
    ASSERT_EQ(run.ready, 1) << run.joined();
    const run_options *o = run.rc->options;
    EXPECT_STREQ(o->report, "emp");
    EXPECT_STREQ(o->userid, "scott/tiger@x.db");
    EXPECT_EQ(o->copies, -1);
    EXPECT_EQ(o->page_width, 85000);
    EXPECT_EQ(o->page_height, 110000);
    EXPECT_EQ(o->destype, 22052);
    EXPECT_EQ(o->orientation, 22057);
    EXPECT_EQ(o->batch, 1);
    EXPECT_EQ(o->onsuccess, 25120);
    EXPECT_EQ(o->onfailure, 25121);
    EXPECT_EQ(o->array_size, 10);
    EXPECT_EQ(o->buffers, 640);
    EXPECT_EQ(o->nonblocksql, 1);
}

TEST(Keywords, WebScreenRunsInBatch)
{
    InitRun run({"report=a", "batch=no", "QUENDAL_WEBSCREEN=out.htm"});
    ASSERT_EQ(run.ready, 1) << run.joined();
    EXPECT_EQ(run.rc->options->batch, 1);
}

TEST(Keywords, ShellArgumentsStayWholeCommandFilesSplit)
{
    TemporaryFolder dir("runctl-keywords");
    {
        InitRun run({"report=a", "desname=my report.pdf"});
        ASSERT_EQ(run.ready, 1) << run.joined();
        EXPECT_STREQ(run.rc->options->desname, "my report.pdf");
    }
    const std::string quoted = dir.file("quoted.txt");
    std::ofstream(quoted) << "desname=\"my report.pdf\"\ndesformat=PDF\n";
    {
        InitRun run({"report=a", "cmdfile=" + quoted});
        ASSERT_EQ(run.ready, 1) << run.joined();
        EXPECT_STREQ(run.rc->options->desname, "my report.pdf");
        EXPECT_STREQ(run.rc->options->desformat, "PDF");
    }
    const std::string bare = dir.file("bare.txt");
    std::ofstream(bare) << "desname=my report.pdf\n";
    {
        InitRun run({"report=a", "cmdfile=" + bare});
        EXPECT_EQ(run.ready, 0);
        EXPECT_EQ(run.joined(), "KVX-0152: Value without a keyword after keyword=value pairs.\n");
    }
    {
        InitRun run({"report=a", "cmdfile=" + dir.file("missing.txt")});
        EXPECT_EQ(run.ready, 0);
        EXPECT_NE(run.joined().find("KVX-0154"), std::string::npos) << run.joined();
    }
}

// BATCH=Delete removes the command file only when it is one this system wrote for a
// background run: in the product's temporary directory, named "cmd...".
TEST(Keywords, BatchDeleteRemovesOnlyTheSystemsCommandFile)
{
    TemporaryFolder temp("runctl-tmp"), user("runctl-user");
    setenv("TARVEX25_TMP", temp.str().c_str(), 1);
    const std::string written = temp.file("cmd4f2a.txt");
    const std::string users = user.file("cmdmine.txt");
    const std::string misnamed = temp.file("settings.txt");
    for (const std::string &f : {written, users, misnamed})
        std::ofstream(f) << "desformat=PDF\n";
    for (const std::string &f : {written, users, misnamed}) {
        InitRun run({"report=a", "batch=delete", "cmdfile=" + f});
        EXPECT_EQ(run.ready, 1) << run.joined();
        EXPECT_EQ(run.rc->options->batch, 2);
        EXPECT_STREQ(run.rc->options->desformat, "PDF");
    }
    EXPECT_FALSE(exists(written));
    EXPECT_TRUE(exists(users));
    EXPECT_TRUE(exists(misnamed));
    unsetenv("TARVEX25_TMP");
}

TEST(RunInit, AnUnknownLanguageLeavesTheDefault)
{
    setenv("USER_NLS_LANG", "NOWHERE_NOLAND.NOSET", 1);
    {
        InitRun run({"report=a"});
        EXPECT_EQ(run.ready, 1);
        EXPECT_EQ(run.joined(), "KVX-0125: The language setting could not be used; the default language is used.\n");
    }
    // A known setting is the run's: its character set and language, down to the keyword
    // comparisons made through the run's language record.
    struct Case {
        const char *setting;
        int charset;
        const char *language;
    } cases[] = {{"AMERICAN_AMERICA.US7ASCII", 1, "AMERICAN"},
                 {"AMERICAN_AMERICA.WE8ISO8859P1", 31, "AMERICAN"},
                 {"ENGLISH_UNITED KINGDOM.UTF8", 871, "ENGLISH"}};
    for (const auto &[setting, charset, language] : cases) {
        setenv("USER_NLS_LANG", setting, 1);
        InitRun run({"report=a", "Desformat=PDF"});
        EXPECT_EQ(run.joined(), "") << setting;
        EXPECT_EQ(run.rc->ca->langp->charset_id, static_cast<uint32_t>(charset)) << setting;
        EXPECT_EQ(ls_charset_id(&run.rc->ca->langp->handle), charset) << setting;
        char name[129] = {};
        ls_language_name(&run.rc->ca->langp->handle, name, sizeof name, run.rc->ca->global.env);
        EXPECT_STREQ(name, language) << setting;
        EXPECT_STREQ(run.rc->options->desformat, "PDF") << setting;
    }
    unsetenv("USER_NLS_LANG");
}

TEST(RunTrace, ChangingTheSettingsStartsAndStopsTracing)
{
    TemporaryFolder dir("runctl-trace");
    const std::string first = dir.file("first.trc");
    InitRun run({"report=a", "tracefile=" + first});
    ASSERT_EQ(run.ready, 1) << run.joined();
    EXPECT_EQ(run.rc->trace->active, 1);
    const std::string second = dir.file("second.trc");
    ASSERT_EQ(trc_change_settings(run.rc, second.c_str(), TRC_MODE_REPLACE, TRC_OPT_ERR), 0u);
    EXPECT_STREQ(run.rc->trace->file_name, second.c_str());
    EXPECT_EQ(run.rc->trace->options & TRC_OPT_ALL, TRC_OPT_ERR);
    ASSERT_EQ(trc_change_settings(run.rc, "", TRC_MODE_APPEND, 0), 0u);
    EXPECT_EQ(run.rc->trace->active, 0);
    EXPECT_TRUE(exists(first));
    EXPECT_TRUE(exists(second));
}

TEST(Keywords, HostConnectionWithoutUserLeavesTheTransactionAlone)
{
    run_context *parent = run_context_create(2);
    int dummy = 0;
    parent->database = &dummy;
    std::string args[] = {"brisolt", "report=a", "batch=yes"};
    char *argv[] = {args[0].data(), args[1].data(), args[2].data()};
    run_context *rc = nullptr;
    ASSERT_EQ(run_init(nullptr, nullptr, RUN_TYPE_NESTED, 1, parent, RUN_SHARE_ALL, 3, argv, &rc), 1);
    EXPECT_EQ(rc->options->onsuccess, 25122);
    EXPECT_EQ(rc->options->onfailure, 25122);
    run_cleanup(rc, parent, RUN_SHARE_ALL);
    EXPECT_EQ(parent->database, &dummy);
    parent->database = nullptr;
    run_context_destroy(parent);
}

} // namespace
