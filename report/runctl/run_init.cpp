// The set-up and clean-up of one run: the run context over its common-area context with the
// message list, search paths, quality-assurance flags, the handlers it registers below it,
// temporary directory, connection borrowed from a parent, command line, the console of a
// run not in batch, tracing and the design-time resources; at the end the logoff and the
// collected messages, written to the run log or standard output.
//
// The run log is where a batch run's messages are kept for whoever started it. When it
// cannot be opened the messages go to standard error instead of being lost, since they are
// often the only account of why a batch run failed.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "core_context.h"
#include "db.h"
#include "dep.h"
#include "graphics_context.h"
#include "hasquel.h"
#include "definition.h"
#include "definition_store.h"
#include "langsupport.h"
#include "rem.h"
#include "ros.h"
#include "ole_container.h"
#include "ole_objects.h"
#include "runctl.h"
#include "ut_context.h"
#include "k25_messages.h"
#include "kolvane.h"
#include "kolvane_drawing.h"

namespace {

bool variable_set(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value;
}

uint16_t quality_flags()
{
    if (variable_set("ZQN_YMQA_ALL"))
        return 0xFFFF;
    uint16_t flags = 0;
    if (variable_set("ZQN_YMQA_DT"))
        flags |= 1;
    if (variable_set("ZQN_YMQA_LW"))
        flags |= 2;
    if (variable_set("ZQN_YMQA_FM"))
        flags |= 4;
    if (variable_set("ZQN_YMQA_NV"))
        flags |= 8;
    return flags;
}

// A run not in batch has nobody at the console: what the common area would print there is
// dropped. The converter's types read their own request's batch flag.
bool in_batch(const run_context *rc)
{
    if (rc->program_type == RUN_TYPE_CONVERT || rc->program_type == RUN_TYPE_CONVERT_SHORT)
        return rc->conversion && rc->conversion->batch;
    return rc->options && rc->options->batch != 0;
}

bool swallow_console_output(run_context *rc)
{
    ca_status_attributes attributes{};
    attributes.mask = 0x3;
    attributes.message = run_null_stream_io;
    attributes.confirm = run_null_stream_io;
    rc->null_stream = caxstcreate(rc->ca, &attributes);
    if (!rc->null_stream)
        return false;
    ca_io_attributes io{0x1, rc->null_stream};
    return caxioset(rc->ca, &io) == 0;
}

void release_handlers(run_context *rc)
{
    upi_deregister_interrupt(rc->interrupt_registration);
    rc->interrupt_registration = 0;
    if (rc->null_stream) {
        ca_io_attributes io{0x1, nullptr};
        caxioset(rc->ca, &io);
        caxstdestroy(rc->ca, rc->null_stream);
        rc->null_stream = nullptr;
    }
    rmem_free(rc, rc->core_errors);
    rc->core_errors = nullptr;
}

bool readable_file(const std::string &path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), R_OK) == 0;
}

bool messages_to_log(run_context *rc, uint32_t sharing)
{
    const int32_t type = rc->program_type;
    if (type == RUN_TYPE_SERVER || (sharing & RUN_LOG_ALWAYS))
        return true;
    return rc->options && rc->options->batch != 0;
}

void write_messages(run_context *rc, uint32_t sharing)
{
    ca_context *ca = rc->ca;
    if (!rc->message_list || calpnitems(ca, rc->message_list) == 0)
        return;
    FILE *out = stdout;
    FILE *log = nullptr;
    if (messages_to_log(rc, sharing)) {
        log = util_open_own_output(RUN_LOG_FILE_NAME, false, 0666);
        out = log ? log : stderr;
    }
    while (calpnitems(ca, rc->message_list) > 0) {
        auto *text = reinterpret_cast<char *>(calpitem(ca, rc->message_list, 0));
        calpdelete(ca, rc->message_list, 0);
        if (rc->program_type == RUN_TYPE_CONVERT)
            run_append_log_file(rc, text);
        std::fprintf(out, "%s\n", text);
        rmem_free(rc, text);
    }
    if (log)
        std::fclose(log);
    else
        std::fflush(out);
}

// The nearest installed font to a display tag's, as the run's toolkit finds it: 0 and its face
// name, or 1 when the run has no toolkit, nothing is found or the found font cannot be read
// back (its status then in *read_status).
int32_t nearest_font(run_context *rc, const rtm_font_request *r, char *face, size_t face_size, int32_t *read_status)
{
    *read_status = 0;
    auto *toolkit = static_cast<ut_context *>(rc->store_context);
    if (!toolkit || !r || !face || !face_size)
        return 1;
    ui_font_request want{};
    want.mask = UIFNR_FACE | UIFNR_SIZE | UIFNR_STYLE | UIFNR_WEIGHT | UIFNR_WIDTH | UIFNR_SUBSTITUTE | UIFNR_CHARSET;
    want.face = {const_cast<char *>(r->face ? r->face : ""), -1, 0};
    want.size = r->size;
    want.style = r->style;
    want.weight = r->weight;
    want.width = r->charwidth;
    want.charset = r->charset;
    want.substitute = 1;
    int32_t aliased = 0;
    ui_font *found = uifnmlk(toolkit, &want, &aliased);
    if (!found)
        return 1;
    ui_font_request got{};
    got.mask = UIFNR_FACE;
    if (int status = uifng(toolkit, found, &got); status != 0) {
        *read_status = status;
        return 1;
    }
    std::snprintf(face, face_size, "%s", uizutStringText(toolkit, &got.face));
    uifnf(toolkit, &got);
    return 0;
}

} // namespace

int32_t run_check_resource_files(run_context *rc)
{
    // The language environment's resource file, found by its own search.
    char path[512] = "";
    const char *missing = nullptr;
    if (sderfget(rc->ca, path, sizeof path, nullptr) != 0 || !readable_file(path))
        missing = "DE";
    if (!missing) {
        // The graphics system's resource file, opened the way the graphics system opens it:
        // by its name and the library's product and version, through the resource manager of
        // the run's toolkit, which is started for the look and let go after it. Only whether it
        // opens is asked: its directory of a few hundred resources is not read for that.
        auto *toolkit = static_cast<ut_context *>(rc->store_context);
        rem_startup start{};
        bool opened = false;
        if (toolkit && remsu(toolkit, &start) == 0) {
            graphics_context graphics{};
            graphics.toolkit = toolkit;
            opened = vg_resource_file_opens(&graphics, "vgi", vgvq) == 0;
            remsd(toolkit);
        }
        if (!opened)
            missing = "HFK";
    }
    if (!missing)
        return 1;
    caxerclear(rc->ca);
    err_set_message_arg(rc, 0, missing, 1);
    err_report_message(rc, K25_RESOURCES_OF_COULD_NOT_BE_FOUND, nullptr);
    return 0;
}

int32_t run_init(void *host, void *service_block, int32_t program_type, int32_t bitmap_value, run_context *parent,
                 uint32_t sharing, int32_t argc, char **argv, run_context **out)
{
    *out = nullptr;
    if (program_type == RUN_TYPE_DESIGN || program_type == RUN_TYPE_RUNTIME)
        ls_settle_home();
    run_context *rc = run_context_create(program_type);
    if (!rc)
        return 0;
    *out = rc;
    ca_context *ca = rc->ca;
    rc->mode_value = bitmap_value;
    rc->message_list = calpcreate(ca, 0, nullptr);
    if (!rc->message_list)
        return 0;
    rc->logon = fe_logon;
    // The runner's own user exits, and their way to the report's variables.
    rc->builtin_exits = uexit_builtin_table();
    rc->variables = uexit_variable_access();
    // The interpreter windows' events reach run control: help opens the program's help file.
    rc->interpreter_observer = qroenv_window_event;
    // The program's services come with the session that started the run, or from the run
    // that started this one.
    rc->program = parent ? parent->program
                         : static_cast<const run_program_services *>(
                               snnl_session_program(static_cast<const snnl_manager_vector *>(host)));
    if (rc->program)
        rc->shell_main = rc->program->interactive;
    // The language variable becomes the run's language record (its character set, letters
    // and case rules); one it does not know is reported and the default stays.
    const bool converter = program_type == RUN_TYPE_DESIGN || program_type == RUN_TYPE_CONVERT ||
                           program_type == RUN_TYPE_CONVERT_SHORT;
    if (const char *language = std::getenv(converter ? "KESTOR_NLS_LANG" : "USER_NLS_LANG"); language && *language) {
        ls_handle handle{};
        esv_lang record{};
        if (!ls_handle_from_text(language, std::strlen(language), &handle, ca->global.env) ||
            !esv_lang_set(&record, static_cast<uint32_t>(ls_charset_id(&handle)), 79, 0, &ca->global)) {
            err_report_message(rc, K25_LANGUAGE_SETTING_COULD_NOT_BE_USED, nullptr);
        } else {
            record.handle = handle;
            *ca->langp = record;
        }
    }
    // Started by another program through tools integration: register with that host.
    if (host && svc_register_services(rc, static_cast<snnl_manager_vector *>(host),
                                      static_cast<svc_service_block *>(service_block)) != 0)
        return 0;
    // OLE: a run whose object layer does not start goes on without it, and its modules'
    // objects then do not load.
    rc->ole_calls = ole_run_calls();
    ole_start(rc);
    rc->design_flag = program_type == RUN_TYPE_DESIGN ? 1 : 0;
    rc->qa_flags = quality_flags();
    const bool level = caxersavestack(ca) == 0;
    auto fail = [&]() {
        if (level)
            caxerrestorestack(ca);
        return 0;
    };
    // A server's job searches along the lists its logon built.
    const bool set_up = parent && (sharing & RUN_SHARE_SETUP);
    if ((set_up ? path_borrow_search_paths(rc, parent) : path_init_search_paths(rc)) != 0)
        return fail();
    // Only a run without the bitmap runtime hears of the user's interrupts; every program
    // of this system runs with it.
    if (bitmap_value == 0) {
        rc->interrupt_registration = upi_register_interrupt(run_db_interrupt_handler, rc);
        rc->cancel_check = run_interrupt_check;
    }
    if (parent && (sharing & RUN_SHARE_TOOLKIT)) {
        rc->store_context = parent->store_context;
        rc->text_definitions = parent->text_definitions;
        rc->compiled_code = parent->compiled_code;
    } else {
        auto *toolkit = utcnc();
        if (!toolkit)
            return fail();
        rc->store_context = toolkit;
        rc->own_toolkit = 1;
        // Display tags are resolved to the installed fonts through this run's toolkit.
        rtm_set_font_lookup(nearest_font);
        ros_options start{};
        start.mask = rosOPT_FLAGS;
        start.flags = rosBE_FILE;
        if (rosini(toolkit, &start) != 1)
            return fail();
        // A server's logon lends its toolkit to every job: the report files they read are
        // imported once and kept with it while unchanged.
        if (program_type == RUN_TYPE_SERVER) {
            rc->text_definitions = deftext_cache_create();
            rc->compiled_code = depcodecachecreate();
        }
    }
    // A server's job runs in the folder its logon checked: a probe file made and removed for
    // every job would be most of its start.
    if (set_up && parent->checked_temp_directory) {
        rc->checked_temp_directory = rmem_strdup(rc, parent->checked_temp_directory);
        if (!rc->checked_temp_directory)
            return fail();
    } else if (tmp_check_directory(rc) != 0) {
        return fail();
    }
    if (parent && (sharing & RUN_SHARE_CONNECTION)) {
        rc->database = parent->database;
        rc->connect_string = parent->connect_string;
        rc->own_logon = 0;
        // The session set-up was completed when the parent logged on, as the server's one
        // run does it once per logon.
        if (set_up)
            rc->page_limit = parent->page_limit;
        else if (rc->database)
            fe_attach_session(rc);
    }
    rc->core_errors = static_cast<core_context *>(rmem_alloc(rc, sizeof(core_context)));
    if (!rc->core_errors)
        return fail();
    core_context_init(rc->core_errors, ca->langp, run_db_fatal_handler, rc);
    int32_t parsed = 0;
    if (argc > 0) {
        char *line = caclmo(ca, argc, argv);
        if (!line) {
            err_report_message(rc, K25_OUT_OF_MEMORY_200, nullptr);
            return fail();
        }
        // A server's job takes the reading its request's check made of the same line.
        ca_list *read = set_up ? std::exchange(parent->parsed_keywords, nullptr) : nullptr;
        parsed = read ? cmdl_take_parsed(rc, program_type, read, line) : cmdl_parse(rc, program_type, line);
        ca->free(ca, line);
    } else {
        parsed = cmdl_parse(rc, program_type, argv ? argv[0] : "");
    }
    if (!parsed)
        return fail();
    if (!in_batch(rc) && !swallow_console_output(rc))
        return fail();
    run_set_current(rc);
    const bool traced = program_type == 1 || program_type == 2 || program_type == 5 || program_type == 6 ||
                        program_type == 7;
    if (traced && rc->options && (rc->options->tracefile || rc->options->errfile || rc->options->profile) &&
        trc_start(rc) != 0)
        return fail();
    if ((program_type == RUN_TYPE_DESIGN || program_type == RUN_TYPE_RUNTIME) && !run_check_resource_files(rc))
        return fail();
    if (level)
        caxerrestorestack(ca);
    return 1;
}

void run_append_log_file(run_context *rc, const char *text)
{
    run_options *o = rc->options;
    if (!o || !o->logfile || !*o->logfile)
        return;
    FILE *file = util_open_own_output(o->logfile, false, 0666);
    if (!file) {
        rmem_free(rc, const_cast<char *>(o->logfile));
        o->logfile = nullptr;
        return;
    }
    std::fprintf(file, "%s\n", text);
    std::fclose(file);
}

uint32_t trc_change_settings(run_context *rc, const char *file_name, int32_t mode, int32_t options)
{
    if (uint32_t e = trc_settings_create(rc))
        return e;
    trc_settings &t = *rc->trace;
    if (t.active)
        if (uint32_t e = trc_close(rc))
            return e;
    t.mode = static_cast<uint8_t>(mode);
    t.options = static_cast<uint8_t>((t.options & TRC_OPT_KEEP) | (options & ~TRC_OPT_KEEP));
    if (!file_name || !*file_name)
        return 0;
    rmem_free(rc, t.file_name);
    t.file_name = rmem_strdup(rc, file_name);
    if (!t.file_name)
        return 200;
    t.active = 1;
    t.first_write = 1;
    t.depth = 0;
    if (t.options & TRC_OPT_PRF)
        if (uint32_t e = trc_start_timing(rc))
            return e;
    return trc_write_header(rc);
}

void run_cleanup(run_context *rc, run_context *parent, uint32_t sharing)
{
    if (!rc)
        return;
    trc_close(rc);
    ole_shutdown(rc);
    mail_close_session(rc);
    rsc_free_client(rc, parent);
    if (parent && (sharing & RUN_SHARE_CONNECTION) && rc->database == parent->database) {
        // Borrowed: the parent logs it off.
        rc->database = nullptr;
        rc->connect_string = nullptr;
    }
    fe_logoff(rc);
    if (rc->own_toolkit) {
        deftext_cache_destroy(rc->text_definitions);
        depcodecachedestroy(rc->compiled_code);
    }
    rc->text_definitions = nullptr;
    rc->compiled_code = nullptr;
    if (rc->own_toolkit && rc->store_context) {
        auto *toolkit = static_cast<ut_context *>(rc->store_context);
        rostrm(toolkit);
        utcnd(toolkit);
    }
    rc->store_context = nullptr;
    if (rc->program_type != RUN_TYPE_ENGINE && rc->program_type != RUN_TYPE_ENGINE_NESTED)
        write_messages(rc, sharing);
    run_set_current_module_parts(rc, nullptr);
    release_handlers(rc);
    svc_unregister(rc);
    cmdl_free_options(rc);
    std::fflush(stdout);
    run_context_destroy(rc);
    if (parent)
        run_set_current(parent);
}
