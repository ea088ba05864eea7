// The gateway's run: the request (web mode) or the command line (command-line mode) sent to
// the report server, and the result lines on standard output. In web mode run control copies
// every output file into the temporary folder under the server's plain file name; a name with
// a separator or ".." is refused by the client services and never leaves that folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "ca_list.h"
#include "run_context.h"
#include "runctl.h"
#include "sarkwell.h"
#include "sosd/sca_file.h"

namespace {

// Adds its own line end, so a text that already ends in one, like the version line, is followed by
// a blank line.
void write_line(const char *text)
{
    std::fputs(text, stdout);
    std::fputs("\n", stdout);
}

} // namespace

// The steps share one code: each runs only while it is 0, and the first failure falls through to
// the report and the common cleanup. The process result is just 0 or 3; the detail is in the error
// text.
int cgi_main(int argc, char **argv)
{
    run_context rc_storage;
    // The cleanup at the end also runs after an early failure, so members no step has filled must
    // read as null.
    std::memset(&rc_storage, 0, sizeof rc_storage);
    run_context *rc = &rc_storage;
    rc->program_type = 2;
    rc->ca = caxcreate(nullptr);
    if (!rc->ca)
        return 3;
    rc->message_list = calpcreate(rc->ca, 0, nullptr);
    if (!rc->message_list) {
        caxdestroy(rc->ca);
        return 3;
    }
    run_set_client_services(rsc_report_client_services());
    std::string request;
    const bool web = cgi_get_request_key(argc, argv, &request);
    std::string command;
    if (!web)
        for (int i = 1; i < argc; ++i)
            command += std::string(i > 1 ? " " : "") + argv[i];
    int32_t code = 0;
    // Zeroed because the report and the cleanup use these values even if the request was refused
    // before the split.
    run_request_values values{};
    char server_text[256] = {};
    if (web) {
        write_line("version=1.0\n");
        // The request is decoded in place, so its text is no longer the original afterwards.
        code = cgi_map_request(request.data(), &command);
    }
    if (code == 0) {
        const uint32_t split = cmdl_split_run_report_args(rc->ca, command.c_str(), &values);
        if (split == RR_REJECTED)
            code = 159;
        else if (split == RR_NO_REPORT)
            code = 503;
        else if (split == RR_NO_USERID)
            code = 504;
        else if (split != 0)
            code = 200;
    }
    char *line = nullptr;
    if (code == 0) {
        // Taken from the context's allocator because the command file step receives the address of
        // line, and the cleanup returns it to the same allocator.
        line = static_cast<char *>(rc->ca->allocate(rc->ca, command.size() + 1));
        if (!line)
            code = 200;
        else
            std::memcpy(line, command.c_str(), command.size() + 1);
    }
    if (code == 0 && values.cmdfile && *values.cmdfile)
        code = rsc_read_output_file(rc, &line, values.cmdfile);
    if (code == 0) {
        // Mode 3 is a web run, 2 a run with a local output file, 0 a background run and 1
        // everything else.
        int32_t mode = 1;
        std::string output;
        if (web) {
            char name[SCAB_TMPNAM_SIZE] = {};
            if (scabtmpnam(rc->ca, name) == 0) {
                // Only the unique name is wanted, so any file left under it is removed. If no name
                // could be made, output stays empty.
                unlink(name);
                output = name;
            }
            mode = 3;
        } else if (values.destype && (strcasecmp(values.destype, "localfile") == 0 ||
                                      strcasecmp(values.destype, "sysout") == 0)) {
            mode = 2;
            output = values.desname && *values.desname ? values.desname : "report.lis";
        } else {
            mode = values.background && strcasecmp(values.background, "yes") == 0 ? 0 : 1;
        }
        code = rsc_run_on_server(rc, line, values.server, mode, output.c_str(), server_text, sizeof server_text);
    }
    if (code != 0) {
        std::string text;
        // The gateway's own codes have fixed texts; any other code goes through the message list,
        // of which only the first entry is shown.
        if (const char *fixed = cgi_fixed_text(code)) {
            text = fixed;
        } else {
            if (msg_init(rc)) {
                err_set_message_arg(rc, 0, values.server && *values.server ? values.server : "?", 0);
                err_report_message(rc, code, server_text[0] ? server_text : nullptr);
            }
            if (calpnitems(rc->ca, rc->message_list) > 0)
                text = reinterpret_cast<const char *>(calpitem(rc->ca, rc->message_list, 0));
        }
        text += "\n";
        if (web) {
            // The count covers the line end added above: "Key is unrecognized." has 20 characters
            // and is announced as 21, so the reader knows how many bytes belong to the error.
            std::printf("errstr:%zu\n%s", text.size(), text.c_str());
        } else if (values.errfile && *values.errfile) {
            if (FILE *f = std::fopen(values.errfile, "w")) {
                std::fputs(text.c_str(), f);
                std::fclose(f);
            }
        } else {
            std::fputs(text.c_str(), stderr);
        }
    }
    // Sent after a failure too, so it marks the end of the answer and not success.
    if (web)
        write_line("done\n");
    std::fflush(stdout);
    if (line)
        rc->ca->free(rc->ca, line);
    // Not earlier, because the error report above still reads the server and error file names from
    // these values.
    cmdl_free_run_request(rc->ca, &values);
    // The items are freed before the list that holds them, and the context goes last because the
    // other releases go through it.
    for (int32_t i = 0; i < calpnitems(rc->ca, rc->message_list); ++i)
        rmem_free(rc, reinterpret_cast<void *>(calpitem(rc->ca, rc->message_list, i)));
    calpdestroy(rc->ca, rc->message_list);
    rmem_free(rc, rc->message_args);
    rsc_free_client(rc, nullptr);
    caxdestroy(rc->ca);
    return code == 0 ? 0 : 3;
}
