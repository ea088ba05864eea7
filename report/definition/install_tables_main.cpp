// definition_tables: the installation step that makes the definition tables in a database,
// so that reports and libraries can be stored there (dunmarr ... dtype=Database).
//
//     definition_tables userid=user/password@database
//
// A database that holds the tables already is left as it is, but for the language
// environment's DE_ATTACHED_LIBS, which it gets when it lacks it. The password leaves the process's
// arguments before any library is initialised.
#include <cstdio>
#include <string>

#include <strings.h>

#include "blank_at_start.h"
#include "db.h"
#include "definition_store.h"
#include "ut_context.h"

UPI_BLANK_AT_START(upi_blank_userid_arguments)

int main(int argc, char **argv)
{
    argv = upi_start_arguments(argc, argv);
    std::string userid;
    for (int i = 1; i < argc; ++i)
        if (strncasecmp(argv[i], "userid=", 7) == 0)
            userid = argv[i] + 7;
    if (userid.empty()) {
        std::fprintf(stderr, "usage: definition_tables userid=user/password@database\n");
        return 1;
    }
    upi_logon_area lda{};
    if (upilon(&lda, userid.c_str(), -1, "", 0, 0) != 0) {
        char message[512] = {};
        upigem(&lda, message, sizeof message);
        std::fprintf(stderr, "definition_tables: cannot log on: %s\n", message);
        return 1;
    }
    int cursor = 0;
    const bool installed = upiopn(&lda, &cursor, -1) == 0 &&
                           upipse(&lda, cursor, "select count(*) from TOOL_MODULE", -1) == 0;
    upicls(&lda, cursor);
    upirol(&lda);
    ut_context *ctx = utcnc();
    ros_options o{};
    o.mask = rosOPT_FLAGS;
    o.flags = rosBE_DATABASE;
    int status = 1;
    std::string failed, done = "the definition tables are made";
    if (rosini(ctx, &o) == 1) {
        ros_options c{};
        c.mask = rosOPT_FLAGS | rosOPT_LOGON;
        c.flags = rosBE_DATABASE;
        c.logon = userid.c_str();
        c.password = "";
        if (!installed && roscre(ctx, &c) != 1)
            failed = "the store's own tables could not be made";
        else if (ros_store *st = rosopn(ctx, &c)) {
            // Tables made before the libraries' attachment table was among them get it now.
            const bool missing = installed && rostfd(ctx, st, "DE_ATTACHED_LIBS") <= 0;
            if ((installed ? defdb_install_attachment_table(ctx, st, &failed)
                           : defdb_install_tables(ctx, st, &lda, &failed)) == 1 &&
                roscmt(ctx, st) == 1)
                status = 0;
            roscls(ctx, st);
            if (status == 0 && installed)
                done = missing ? "the definition tables were there; DE_ATTACHED_LIBS is made"
                               : "the definition tables are there already; nothing was changed";
        } else {
            failed = "the store could not be opened";
        }
        rostrm(ctx);
    }
    utcnd(ctx);
    upilof(&lda);
    if (status)
        std::fprintf(stderr, "definition_tables: %s\n", failed.c_str());
    else
        std::printf("definition_tables: %s\n", done.c_str());
    return status;
}
