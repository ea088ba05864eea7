// How the gateway tells a synchronous job's end on the report server, one text for each:
// the test server ends a job named "end-N" at once in the state N. A cancel and a server
// shutting down share their message and differ in the words below it.
#include <gtest/gtest.h>

#include "loopback_server.h"

TEST(JobEndings, EachEndHasItsOwnText)
{
    LoopbackServer server;
    ASSERT_TRUE(server.start(1));
    const struct {
        int state;
        const char *text;
    } rows[] = {
        {6, "KVX-0179: The report engine that ran the job on the report server srv crashed.\n"},
        {7, "KVX-0180: The job on the report server srv ended unfinished: it was cancelled, or the server stopped it.\n"
            "The job was cancelled.\n"},
        {8, "KVX-0180: The job on the report server srv ended unfinished: it was cancelled, or the server stopped it.\n"
            "The report server was shutting down.\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.state);
        const std::string errors = server.folder.file("errors" + std::to_string(row.state));
        int status = -1;
        run_command("'" + std::string(SARKWELL) + "' report=" + QUENDAL_SOURCE_DIR + "/samples/demo.rex userid=scott@" +
                        server.db + " server=srv desformat=pdf jobname=end-" + std::to_string(row.state) +
                        " errfile='" + errors + "'",
                    &status);
        EXPECT_NE(status, 0);
        EXPECT_EQ(read_whole_file(errors), row.text);
    }
}
