// dwyrfmt, the formatter program: formats one collection into the database tables of the
// connect string's user, makes those tables from trace_tables.sql, or writes the
// collection's text reports into a directory.
//   dwyrfmt [-reformat] [-commit N] DEFINITION USER[/PASSWORD][@DATABASE]
//   dwyrfmt -tables SQLFILE USER[/PASSWORD][@DATABASE]
//   dwyrfmt -report [-options N] [-process PID] [-length L] [-width W] [-listing] DEFINITION DIRECTORY
// A password in the connect string is blanked in the program's own arguments before any
// library is initialised, so that it is never readable in the process's command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "blank_at_start.h"
#include "db.h"
#include "epcfc.h"
#include "epclb.h"
#include "langsupport.h"

namespace {

int usage()
{
    std::fputs("usage: dwyrfmt [-reformat] [-commit N] DEFINITION USER[/PASSWORD][@DATABASE]\n"
               "       dwyrfmt -tables SQLFILE USER[/PASSWORD][@DATABASE]\n"
               "       dwyrfmt -report [-options N] [-process PID] [-length L] [-width W] [-listing] "
               "DEFINITION DIRECTORY\n",
               stderr);
    return 2;
}

// The failure's first code as the error log wrote it, with its argument.
int failed(int32_t code)
{
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "VUR-%05d: ", int(code));
    const std::string line = prefix + std::string(epcerrlog_text(code)) + "\n";
    epcmsgout(0, line.c_str());
    return 1;
}

// The connect string is the last argument of every form but -report's.
void blank_connect_argument(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-report") == 0)
            return;
    if (argc > 2)
        upi_blank_passwords(argv[argc - 1]);
}

} // namespace

UPI_BLANK_AT_START(blank_connect_argument)

int main(int argc, char **argv)
{
    argv = upi_start_arguments(argc, argv);
    // The message and resource files of the home beside this program when nothing names one.
    ls_settle_home();
    int32_t reformat = 0, interval = 0, options = 0, process = 0, length = 63, width = 80, mode = 0;
    bool report = false;
    const char *tables = nullptr;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        if (std::strcmp(argv[i], "-reformat") == 0)
            reformat = 1;
        else if (std::strcmp(argv[i], "-commit") == 0 && i + 1 < argc)
            interval = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "-tables") == 0 && i + 1 < argc)
            tables = argv[++i];
        else if (std::strcmp(argv[i], "-report") == 0)
            report = true;
        else if (std::strcmp(argv[i], "-options") == 0 && i + 1 < argc)
            options = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "-process") == 0 && i + 1 < argc)
            process = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "-length") == 0 && i + 1 < argc)
            length = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "-width") == 0 && i + 1 < argc)
            width = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "-listing") == 0)
            mode = 1;
        else
            return usage();
    }
    if (argc - i != (tables ? 1 : 2))
        return usage();
    if (report) {
        const int32_t code = vur__report_main(argv[i], argv[i + 1], uint16_t(length), uint16_t(width),
                                              uint32_t(options), process, mode);
        return code == 0 ? 0 : failed(code);
    }
    const std::string connect = argv[argc - 1];
    if (tables) {
        char message[512] = {};
        if (epcfc_create_tables(connect.c_str(), nullptr, tables, message, sizeof message) != 0) {
            std::fprintf(stderr, "dwyrfmt: %s\n", message);
            return 1;
        }
        return 0;
    }
    const int32_t code = epcfcof_dwyrfmt(reformat, interval, argv[i], connect.c_str(), nullptr, nullptr, nullptr, nullptr);
    return code == 0 ? 0 : failed(code);
}
