// The report client services behind run control's server runs (RUN_REPORT with SERVER=): the
// client library's calls in the shape run control asks of them.
#include <cstring>

#include "mospren.h"
#include "runctl.h"

namespace {

void *client_create(run_context *)
{
    yulct_create_parameters p;
    p.flags = 1;
    yulct_context *c = nullptr;
    return yulctcr_Create(&p, &c) == 0 ? c : nullptr;
}

void client_destroy(void *c)
{
    yulctde_Destroy(static_cast<yulct_context *>(c));
}

int32_t client_connect(void *c, const char *server, int32_t *slot)
{
    return static_cast<int32_t>(yulctco_Connect(static_cast<yulct_context *>(c), server, slot));
}

void client_disconnect(void *c, int32_t slot)
{
    yulctdi_Disconnect(static_cast<yulct_context *>(c), slot);
}

int32_t client_run_async(void *c, int32_t slot, const char *line, int32_t *job)
{
    return static_cast<int32_t>(yulctra_RunReportAsync(static_cast<yulct_context *>(c), slot, line, job));
}

int32_t client_run_sync(void *c, int32_t slot, const char *line, int32_t *job, rsc_job_result *result)
{
    const yulct_status_value *value = nullptr;
    const uint32_t e = yulctrs_RunReportSync(static_cast<yulct_context *>(c), slot, line, job, &value);
    if (e)
        return static_cast<int32_t>(e);
    result->status = value->tag;
    std::strncpy(result->error_text, value->text ? value->text : "", sizeof result->error_text - 1);
    return 0;
}

int32_t client_get_output(void *c, int32_t slot, int32_t job, const char *local_file)
{
    return static_cast<int32_t>(yulctgo_GetOutput(static_cast<yulct_context *>(c), slot, job, local_file, 1));
}

// The listing callbacks of a mode-3 run, with the prefix as their user data.
struct listing {
    const char *prefix;
    int32_t (*main_file)(const char *, int32_t, const char *);
    int32_t (*added_file)(const char *, const char *);
};

int32_t client_get_output_general(void *c, int32_t slot, int32_t job, const char *prefix,
                                  int32_t (*main_file)(const char *, int32_t, const char *),
                                  int32_t (*added_file)(const char *, const char *))
{
    listing l{prefix, main_file, added_file};
    auto open = [](void *u, int32_t kind, const char *name) -> int32_t {
        const listing *l = static_cast<const listing *>(u);
        return l->main_file(l->prefix, kind, name);
    };
    auto next = [](void *u, const char *name) -> int32_t {
        const listing *l = static_cast<const listing *>(u);
        return l->added_file(l->prefix, name);
    };
    // With a folder every file is copied into it under the server's plain file name (the
    // client refuses a name with a separator or ".."); without one the files are only listed.
    if (prefix && *prefix)
        return static_cast<int32_t>(yulctgg_GetOutputGeneral(static_cast<yulct_context *>(c), slot, job, open,
                                                             nullptr, next, nullptr, nullptr, &l, prefix, nullptr, 1));
    auto skip = [](void *, uint32_t, const uint8_t *) -> int32_t { return 0; };
    return static_cast<int32_t>(yulctgg_GetOutputGeneral(static_cast<yulct_context *>(c), slot, job, open, skip, next,
                                                         skip, nullptr, &l, nullptr, nullptr, 0));
}

const rsc_client_services kClientServices = {client_create,     client_destroy,  client_connect,
                                             client_disconnect, client_run_async, client_run_sync,
                                             client_get_output, client_get_output_general};

} // namespace

const rsc_client_services *rsc_report_client_services()
{
    return &kClientServices;
}
