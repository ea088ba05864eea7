// Printing and mailing from a previewer: the pages the previewer's formatting run has made go
// to the printer or into a mailed file without running the report again; pages not yet
// formatted are formatted first, and a run that stops early (1812) prints what it reached.
//
// Entry point: prev_print_or_mail.
#include <algorithm>
#include <cstring>
#include <string>

#include "preview_internal.h"

#include "definition.h"
#include "format.h"
#include "kolvane.h"
#include "run_context.h"
#include "runctl.h"

namespace {

// The output run takes the pages the previewers share as they are: it neither starts nor
// finishes their formatting run, and delivers no page past those formatted.
struct FormattedPages {
    out_formatter *pages;
    int32_t reached;
    static uint32_t start(run_context *, void *) { return 0; }
    static void finish(run_context *, void *) {}
    static uint32_t bitmap_page(run_context *rc, void *user, int32_t n, page_record **out)
    {
        auto *self = static_cast<FormattedPages *>(user);
        *out = nullptr;
        if (n < 1 || n > self->reached)
            return 0;
        return self->pages->bitmap_page(rc, self->pages->user, n, out);
    }
};

const char *parameter(run_context *rc, int32_t name)
{
    const std::string keyword = msg_text(rc, name);
    return rc->current_module ? run_param_get(rc, rc->current_module, keyword.c_str()) : nullptr;
}

int32_t choice(run_context *rc, int32_t name, const int32_t *numbers, int32_t count)
{
    const char *value = parameter(rc, name);
    const int32_t index = value && *value ? fe_match_message_choice(rc, value, numbers, count) : -1;
    const int32_t chosen = index >= 0 ? numbers[index] : 0;
    return chosen ? chosen : numbers[0];
}

int32_t whole_number(run_context *rc, const char *text)
{
    if (!text || !*text)
        return 1;
    std::string copy = text;
    int32_t value = 0;
    return util_parse_number_text(rc, copy.data(), &value, 0) == 0 && value > 0 ? value : 1;
}

}  // namespace

void prev_print_or_mail(run_context *rc, prev_record *p, int32_t destination)
{
    prev_shared *s = p->shared;
    if (!s->pages)
        return;
    // Pages formatted for the screen print on the printer's page as they are: the user says so.
    if (p->mode == PREV_MODE_BITMAP && destination == PREV_DEST_PRINTER &&
        fe_alert(rc, 2, 20128, nullptr, 20104, 10307, 0, 2, 0, nullptr) == 2)
        return;
    static const int32_t orientations[] = {22043, 22057, 22058};
    static const int32_t print_jobs[] = {20133, 20132};
    const int32_t orientation = choice(rc, 10207, orientations, 3);
    const int32_t copies = whole_number(rc, parameter(rc, 10203));
    const int32_t print_job = choice(rc, 10210, print_jobs, 2);
    int32_t first = 1, last = -1, job_copies = copies;
    ut_context *tk = prev_toolkit(rc);
    if (print_job == 20132 && destination == PREV_DEST_PRINTER) {
        // The print-job dialog chooses the range and the copies.
        ui_printer_attrs a{};
        a.mask = UIPRA_COPIES;
        a.copies = copies;
        ui_surface *printer = uiprc(tk, &a);
        int32_t cancelled = 0;
        if (!printer || uiprrj(tk, printer, &cancelled) != 0 || cancelled) {
            if (printer)
                uiprd(tk, printer);
            return;
        }
        ui_printer_attrs back{};
        back.mask = UIPRA_FIRST_PAGE | UIPRA_LAST_PAGE | UIPRA_COPIES;
        if (uiprg(tk, printer, &back) == 0) {
            first = std::max(1, back.first_page);
            last = back.last_page > 0 ? back.last_page : -1;
            job_copies = std::max(1, back.copies);
        }
        uiprd(tk, printer);
    }
    if (destination == PREV_DEST_MAIL)
        job_copies = 1;
    if (rc->busy)
        rc->busy(rc, 0, 1);
    int32_t ready = 0;
    s->source->page_state(rc, last, &ready);
    if (!ready)
        stw_open(rc, 0);
    int32_t reached = 0;
    page_record *page = nullptr;
    const uint32_t formatted = prev_format_page(rc, s, last, &reached, &page);
    if (formatted != 0 && formatted != 1812) {
        if (rc->busy)
            rc->busy(rc, 0, 0);
        if (rc->status_close)
            rc->status_close(rc);
        return;
    }
    // What the formatter could not finish (1812: the page limit) is not the printing's error.
    if (formatted == 1812)
        caxerclear(rc->ca);
    FormattedPages delivered{s->pages, reached};
    out_formatter f = *s->pages;
    f.start = FormattedPages::start;
    f.finish = FormattedPages::finish;
    f.bitmap_page = FormattedPages::bitmap_page;
    f.flush_pages = nullptr;
    f.user = &delivered;
    out_request out{};
    out.destination = destination == PREV_DEST_MAIL ? OUT_DEST_MAIL : OUT_DEST_PRINTER;
    const char *desformat = parameter(rc, 10202);
    out.desname = destination == PREV_DEST_MAIL ? parameter(rc, 10201) : nullptr;
    out.desformat = destination == PREV_DEST_MAIL ? (desformat && *desformat ? desformat : "PDF") : nullptr;
    out.orientation = orientation == 22057 ? OUT_LANDSCAPE : OUT_PORTRAIT;
    out.copies = job_copies;
    out.first_page = first;
    out.last_page = std::min(last < 0 ? reached : last, reached);
    out.report_errors = 1;
    // Outside batch the mail library's send dialog would ask for the addressees; DESNAME,
    // when the user gave it, names them, as it does in batch.
    int32_t result = 0;
    if (destination == PREV_DEST_MAIL && out.desname && *out.desname)
        result = mail_set_recipients(rc, out.desname);
    if (!result)
        result = prt_output_run(rc, &out, &f);
    if (rc->busy)
        rc->busy(rc, 0, 0);
    fmt_report_error_stack(rc, prev_fatal_result(result));
    if (rc->status_close)
        rc->status_close(rc);
    if ((rc->pending_flags & ERR_PENDING_SET) && !(rc->pending_flags & ERR_PENDING_SHOWN))
        err_report_pending(rc);
    rc->pending_flags = 0;
}
