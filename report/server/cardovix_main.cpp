// The background report server's process entry. Without QUENDAL_HOME the server uses the
// message and resource files of the home it finds beside its own program; each job's report runs through run
// control's run path with the report's own run behind its output seam.
#include <malloc.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>

#include "bridge.h"
#include "langsupport.h"
#include "report_run.h"
#include "runctl.h"
#include "server.h"
#include "server_runner.h"
#include "server_service.h"
#include "win_font.h"

namespace {

// A server started by hand with arguments takes them as a run of its own program type would:
// a help request lists its usage and a value its keywords refuse is named, and either ends the
// program before the server starts, as the server's run refuses to start then.
bool arguments_refused(int argc, char **argv)
{
    if (argc < 2 || (argc == 2 && strcasecmp(argv[1], SRV_LAUNCH_MARKER) == 0))
        return false;
    run_context *rc = nullptr;
    const bool ready = run_init(nullptr, nullptr, RUN_TYPE_SERVER, 1, nullptr, 0, argc, argv, &rc) != 0;
    if (!rc) {
        msg_print_init_failure();
        return true;
    }
    // Said once, here, rather than left for the end of the run, which would log them.
    while (!ready && rc->message_list && calpnitems(rc->ca, rc->message_list) > 0) {
        auto *text = reinterpret_cast<char *>(calpitem(rc->ca, rc->message_list, 0));
        calpdelete(rc->ca, rc->message_list, 0);
        std::fprintf(stderr, "%s\n", text);
        rmem_free(rc, text);
    }
    run_cleanup(rc, nullptr, 0);
    return !ready;
}

}  // namespace

int main(int argc, char **argv)
{
    // Each job gives its memory back at its end and the next asks for as much again: the
    // server keeps up to 4 MB of freed heap for it instead of handing the top of the heap back
    // to the system and touching its pages anew each job. Blocks of a megabyte or more are
    // mapped and unmapped on their own.
    mallopt(M_TRIM_THRESHOLD, 4 << 20);
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    // The product home also holds the printer definitions and the PostScript prologue (%YM25%).
    ls_settle_home();
    if (arguments_refused(argc, argv))
        return SRV_REFUSED;
    // The font configuration is read while the server waits for its first request.
    win_font_prepare();
    static const run_program_services program{prt_report_run, qroenv_validate_parameter, qro_bridge_destroy,
                                                      prt_install_number_masks};
    return srv_service_dispatch(argc, argv, &srv_use_run_control, &program);
}
