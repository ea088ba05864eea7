// The output runs of bitmap and character mode: checks of the request, the destination and
// its output name, the writers or the printer definition, the page loop over the panels of
// each formatted page, and the end of the output.
//
// A file destination is written under DESNAME's own name in a private folder beside it and
// renamed over DESNAME only when the whole run succeeded; a failed run leaves DESNAME as it
// was, and nothing is copied, printed or mailed after a failure. A DESNAME that is a device or
// a pipe is written into as the run goes: a file renamed over it would replace the device. A
// link is followed to its file, which the output replaces, and a folder is refused at once.
#include "output_run.h"

#include <algorithm>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ca_context.h"
#include "character_writer.h"
#include "db.h"
#include "format.h"
#include "html_writer.h"
#include "kolvane.h"
#include "pdf_writer.h"
#include "postscript_fonts.h"
#include "print_file.h"
#include "printer_definition.h"
#include "win_ansi_text.h"
#include "run_context.h"
#include "runctl.h"
#include "sosd/sca_leftovers.h"
#include "win_printer.h"

namespace {

enum {
    MSG_NO_OUTPUT_NAME = 110, MSG_GRAPHICS = 1800, MSG_CANNOT_OPEN = 1803, MSG_CANNOT_WRITE = 1805, MSG_NO_PROLOGUE = 1804, MSG_NO_OUTPUT = 1809,
    MSG_NOT_A_FILE = 1884,
    MSG_COPIES = 1816, MSG_PAGES = 1817, MSG_DESTINATION = 1893, MSG_NOT_STARTED = 3000, MSG_PRINTER = 3002,
    MSG_NO_PAGE = 594, MSG_PDF_FORMAT = 26012, MSG_HTML_FORMAT = 26013, MSG_PRINTER_FORMAT = 26010,
    MSG_NO_DESNAME_PRINTER = 713, MSG_NO_DESFORMAT_PRINTER = 826, MSG_PRINTER_SETTINGS = 1847,
    MSG_PRINTER_BEGIN = 1848, MSG_NO_FONT_HOLDS = 1892, MSG_PRINTER_PAGE = 1849, MSG_PRINTER_END = 1885,
    KEYWORD_DESNAME = 10201, KEYWORD_DESFORMAT = 10202, MAIL_PRINTER_EXTENSION = 4301,
};

constexpr int32_t kUnitsPerInch = 8192;
// The language-support runtime's EUC-JP and Shift JIS.
constexpr int kEucJp = 830, kShiftJis = 832, kAscii = 1;

// Pushes a message number, with its arguments when there are any, and gives it back.
int32_t raise(run_context *rc, int32_t code, const char *argument = nullptr, const char *second = nullptr)
{
    if (!argument) {
        caxer0push(rc->ca, static_cast<uint32_t>(code));
        return code;
    }
    errfr_frame *frame = errfr_create(rc);
    if (!frame) {
        caxer0push(rc->ca, static_cast<uint32_t>(code));
        return code;
    }
    errfr_set_code(rc, frame, code);
    errfr_set_arg_text(rc, frame, 0, argument);
    if (second)
        errfr_set_arg_text(rc, frame, 1, second);
    errfr_raise(rc, frame);
    errfr_destroy(rc, frame);
    return code;
}

// The output file a writer failed on: with the operating system's reason when the failing
// call gave one (a full disk, a file-size limit), else that the file cannot be opened. The
// callers clear errno before the writer's call.
int32_t raise_file(run_context *rc, const std::string &name, int error)
{
    if (error)
        return raise(rc, MSG_CANNOT_WRITE, name.c_str(), msg_platform_text(rc, std::strerror(error)).c_str());
    return raise(rc, MSG_CANNOT_OPEN, name.c_str());
}

// A drawing that failed because its text could not be written to the output (the writers
// write as they draw) reports the file and the reason, not a failed graphics operation.
bool output_full(int error) { return error == EFBIG || error == ENOSPC || error == EDQUOT || error == EIO; }

int32_t finish(run_context *rc, const out_request *request, int32_t result)
{
    if (result && request->report_errors && caxernerrors(rc->ca) > 0)
        fmt_report_error_stack(rc, result);
    return result;
}

// A character no font of the machine holds, named in the run's log.
void tell_no_font_holds(run_context *rc, uint32_t code)
{
    char name[48];
    std::string text;
    out_append_utf8(code, &text);
    std::snprintf(name, sizeof name, "U+%04X (%s)", unsigned(code), text.c_str());
    err_set_message_arg(rc, 0, name, 1);
    err_report_message(rc, MSG_NO_FONT_HOLDS, nullptr);
}

// Step 1 of both runs: the destination, the copies and the page range.
int32_t check_request(run_context *rc, const out_request *request, int32_t *first, int32_t *last)
{
    if (!run_dest_is_device(rc, request->destination))
        return raise(rc, MSG_DESTINATION);
    if (request->copies == 0)
        return raise(rc, MSG_COPIES);
    *first = request->first_page < 1 ? 1 : request->first_page;
    *last = request->last_page < 1 ? INT_MAX : request->last_page;
    if (*last < *first)
        return raise(rc, MSG_PAGES);
    return 0;
}

bool names_format(run_context *rc, const char *desformat, int32_t message)
{
    const char *text = msg_text(rc, message);
    return desformat && text && strcasecmp(desformat, text) == 0;
}

// The file a file destination is written to until the run has succeeded: DESNAME's own name (or
// that of the file a link there leads to) in a private folder beside it, or for a writer that
// writes that one file, a private file beside it (a folder costs the file system more than the
// run's whole document).

struct PrivateOutput {
    std::string folder, file;
    std::string target;  // DESNAME as the run was given it, which messages name
    std::string place;   // what the finished file replaces: DESNAME, or the file a link there leads to
    bool alone = false;  // the private file beside DESNAME, not yet in its place
    int fd = -1;         // that file, open for writing until its writer takes it
    bool linked = false;
    mode_t kind = 0;     // the type of what DESNAME names (through a link), 0 when nothing is there
    // The folder beside DESNAME: files a killed run left there are removed the first time this
    // process writes there, and this run's are removed by a stopping signal.
    static std::string prepare(const std::filesystem::path &beside, std::string *stem)
    {
        const std::string folder = beside.empty() ? "." : beside.string();
        scab_leftover_settle(folder.c_str(), SCAB_TAG_OUTPUT);
        char text[64];
        scab_leftover_stem(SCAB_TAG_OUTPUT, text, sizeof text);
        *stem = text;
        return folder;
    }
    // What DESNAME is, looked at once for all that the run asks of it here; a link is followed
    // only to say what it leads to.
    void look(const char *desname)
    {
        target = place = desname;
        struct stat s{};
        const bool there = lstat(desname, &s) == 0;
        linked = there && S_ISLNK(s.st_mode);
        if (linked && stat(desname, &s) != 0)
            s.st_mode = 0;
        kind = there ? s.st_mode & S_IFMT : 0;
    }
    // A DESNAME that is there and is neither a regular file nor a folder: a device, a pipe, a
    // terminal, which takes the output as it is written.
    bool stream() const { return kind && !S_ISREG(kind) && !S_ISDIR(kind); }
    // A link at DESNAME stays a link: its file is what the output replaces, beside it in its
    // own folder. A folder is refused before the run makes anything for it.
    bool find_place()
    {
        if (linked) {
            // Followed by the system as an open would follow it, so that a link it would not
            // follow (one another user planted in a shared folder) takes no output either.
            const int followed = open(target.c_str(), O_PATH | O_CLOEXEC);
            if (followed < 0)
                return false;
            char resolved[PATH_MAX];
            const ssize_t length =
                readlink(("/proc/self/fd/" + std::to_string(followed)).c_str(), resolved, sizeof resolved);
            close(followed);
            if (length <= 0 || size_t(length) >= sizeof resolved)
                return false;
            place.assign(resolved, size_t(length));
        }
        if (S_ISDIR(kind)) {
            errno = EISDIR;
            return false;
        }
        return true;
    }
    // The message of a DESNAME that takes no output: a link whose file cannot be replaced (it
    // leads nowhere, or into a folder that takes no new file) cannot be opened for writing;
    // otherwise the system's reason.
    int32_t refuse(run_context *rc, int error) const
    {
        if (linked && error != EISDIR)
            return raise(rc, MSG_CANNOT_OPEN, target.c_str());
        return raise_file(rc, target, error);
    }
    bool make()
    {
        if (!find_place())
            return false;
        const std::filesystem::path path(place);
        std::string stem;
        prepare(path.parent_path(), &stem);
        std::string pattern = (path.parent_path() / (stem + "XXXXXX")).string();
        if (!mkdtemp(pattern.data()))
            return false;
        folder = pattern;
        file = (std::filesystem::path(folder) / path.filename()).string();
        return true;
    }
    // A new file of its own, made so that no one else's file or link can be in its place, and
    // kept open for its writer; it takes the mode a file the writer makes would have.
    bool make_alone()
    {
        if (!find_place())
            return false;
        const std::filesystem::path beside = std::filesystem::path(place).parent_path();
        std::string stem;
        prepare(beside, &stem);
        for (int attempt = 0; attempt < 100; ++attempt) {
            char unique[9];
            scab_random_letters(unique, 8);
            const std::string name = stem + unique;
            std::string path = (beside / name).string();
            fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd >= 0) {
                file = path;
                alone = true;
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }
    bool made() const { return alone || !folder.empty(); }
    int take_file()
    {
        const int taken = fd;
        fd = -1;
        return taken;
    }
    // Puts the finished file in its place, and the files written beside it (an HTML
    // document's pictures and bookmark frames, named after that file) beside it.
    bool commit()
    {
        if (alone) {
            alone = std::rename(file.c_str(), place.c_str()) != 0;
            return !alone;
        }
        std::error_code e;
        const std::filesystem::path beside = std::filesystem::path(place).parent_path();
        for (const auto &entry : std::filesystem::directory_iterator(folder, e)) {
            const std::filesystem::path from = entry.path();
            if (from == std::filesystem::path(file))
                continue;
            std::filesystem::rename(from, beside / from.filename(), e);
            if (e)
                return false;
        }
        return !e && std::rename(file.c_str(), place.c_str()) == 0;
    }
    ~PrivateOutput()
    {
        if (fd >= 0)
            close(fd);
        if (alone)
            unlink(file.c_str());
        // A committed folder is empty: removing it needs no listing of what it holds.
        if (!folder.empty() && rmdir(folder.c_str()) != 0) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }
};

// ---- Bitmap mode -------------------------------------------------------------------------

enum OutputKind { KIND_PRINTER, KIND_PDF, KIND_HTML };

struct BitmapRun {
    run_context *rc;
    const out_request *request;
    out_formatter *f;
    OutputKind kind = KIND_PRINTER;
    std::string name;               // the writer's output name
    int file = -1;                  // the open file the PDF writer writes, when not its name
    ca_context *memory = nullptr;
    pdf_writer *pdf = nullptr;
    html_writer *html = nullptr;
    fmt_writer_slots slots{};
    const fmt_writer_slots *saved_slots = nullptr;
    ui_surface *printer = nullptr;  // the printer description of printer output
    bool drawing = false;           // a printer page is being drawn
    bool job = false;               // the print job has started
    std::string spooled;            // where the print job goes
    FILE *dump = nullptr;           // the object dump (HFKNAME), while the first copy prints
    std::string shown{};            // the file messages name: DESNAME, not where it is written first
    void *measured_on = nullptr;    // the page context's own surface, back once a page is drawn

    ~BitmapRun()
    {
        close_dump();
        if (file >= 0)
            close(file);
        // A writer that still exists here belongs to a failed run: it goes unfinished.
        if (pdf)
            pdf_writer_destroy(pdf);
        if (html)
            html_writer_destroy(html);
        if (f->page)
            f->page->writers = saved_slots;
        if (memory)
            caxdestroy(memory);
        // A failed run's print job is ended as it stands.
        if (printer) {
            if (drawing)
                end_drawing();
            if (job)
                uiprqj(toolkit(), printer);
            uiprd(toolkit(), printer);
        }
    }

    ut_context *toolkit() const { return f->page->graphics.util.toolkit; }

    // The object dump of a file destination: the file HFKNAME names, opened before formatting.
    int32_t open_dump()
    {
        const char *name = rc->options ? rc->options->hfkname : nullptr;
        if (!name || !*name || request->destination != OUT_DEST_FILE)
            return 0;
        dump = std::fopen(name, "w");
        return dump ? 0 : raise(rc, MSG_GRAPHICS);
    }

    void close_dump()
    {
        if (dump)
            std::fclose(dump);
        dump = nullptr;
    }

    // The panel's objects by the page's kind: a body page's margin objects are the panel
    // group's members before its last, the body's those of the last member.
    int32_t dump_panel(vg_object *group, const page_record &page, int32_t number)
    {
        vg_context *ctx = &f->page->graphics;
        vg_status s = 0;
        if (page.kind == 2) {
            svgprf(dump, "******** Printing margin objects of page %d ********\n", int(number));
            s = prt_dump_group_but_last(ctx, group, dump);
            if (!vg_is_fatal(s)) {
                svgprf(dump, "******** Printing body objects of page %d ********\n", int(number));
                s = prt_dump_last_member(ctx, group, dump);
            }
        } else {
            svgprf(dump, "******** Printing %s objects of page %d ********\n", page.kind == 1 ? "header" : "trailer",
                   int(number));
            s = prt_dump_group(ctx, group, dump);
        }
        return vg_is_fatal(s) ? raise(rc, MSG_GRAPHICS) : 0;
    }

    // The printer's name, as its description gives it.
    std::string printer_name()
    {
        ui_printer_attrs settings{};
        settings.mask = UIPRA_PRINTER;
        std::string name;
        if (!uiprg(toolkit(), printer, &settings)) {
            const char *text = settings.printer.text ? settings.printer.text : "";
            name.assign(text, settings.printer.length < 0 ? std::strlen(text) : size_t(settings.printer.length));
            uiprf(toolkit(), &settings);
        }
        // The device text names the printer before its first comma.
        return name.substr(0, name.find(','));
    }

    int end_drawing()
    {
        vg_set_current_surface(&f->page->graphics, measured_on);
        drawing = false;
        return uisfde(toolkit());
    }

    // The printer description of printer output: the printer a request names (none: the
    // default one), its output file (none: the printer's spool), the job's settings. A printer
    // that cannot be set up gives 3002 when no parameter named it, else the named message
    // with the parameter's value and keyword.
    int32_t set_up_printer(const char *named, int32_t refused, int32_t keyword, const std::string &output)
    {
        ui_printer_attrs wanted{};
        if (named && *named) {
            wanted.mask = UIPRA_PRINTER;
            wanted.printer = ui_string{const_cast<char *>(named), -1, 0};
        }
        printer = uiprc(toolkit(), &wanted);
        if (!printer)
            return named && *named ? raise(rc, refused, named, msg_text(rc, keyword)) : raise(rc, MSG_PRINTER);
        if (!output.empty()) {
            ui_printer_attrs file{};
            file.mask = UIPRA_OUTPUT;
            file.output = ui_string{const_cast<char *>(output.c_str()), -1, 0};
            if (uiprs(toolkit(), printer, &file))
                return raise(rc, MSG_CANNOT_OPEN, request->desname ? request->desname : output.c_str());
        }
        // Copies are made by printing the pages again, so the job itself makes one; nothing
        // asks the user while a batch run prints.
        ui_printer_attrs job{};
        job.mask = UIPRA_SHOW_CANCEL | UIPRA_COPIES | UIPRA_LANDSCAPE;
        job.show_cancel = 0;
        job.copies = 1;
        job.landscape = request->orientation == OUT_LANDSCAPE ? 1 : 0;
        if (uiprs(toolkit(), printer, &job))
            return raise(rc, MSG_PRINTER_SETTINGS);
        return 0;
    }

    int32_t create_writer()
    {
        memory = caxcreate(nullptr);
        if (!memory)
            return raise(rc, MSG_NO_OUTPUT);
        uint32_t status = 0;
        if (kind == KIND_PDF) {
            status = pdf_writer_create(memory, nullptr, nullptr, &pdf);
            if (!status)
                status = pdf_writer_set_name(pdf, name.c_str());
            if (!status && file >= 0)
                pdf_writer_set_file(pdf, std::exchange(file, -1));
            if (pdf)
                pdf->page = f->page;
            slots.pdf = pdf;
        } else {
            html_options options{};
            status = html_writer_create(memory, rc, &options, &html);
            if (!status)
                status = html_writer_set_name(html, name.c_str());
            if (html)
                html->page = f->page;
            slots.html = html;
        }
        if (status)
            return raise(rc, MSG_CANNOT_OPEN, name.c_str());
        saved_slots = f->page->writers;
        f->page->writers = &slots;
        return 0;
    }

    // Draws one panel group, moved so that the panel starts at the origin, into a page of the
    // writer.
    int32_t draw_panel(vg_object *group, const page_record &page)
    {
        vg_context *ctx = &f->page->graphics;
        const vg_rect clip{0, 0, int32_t(page.panel_width), int32_t(page.panel_height)};
        vg_status drawn = 0;
        if (kind == KIND_PDF) {
            int32_t width = 0, height = 0;
            vgunsc(int32_t(page.panel_width), 72, kUnitsPerInch, 0, &width);
            vgunsc(int32_t(page.panel_height), 72, kUnitsPerInch, 0, &height);
            const pdf_box box{0, 0, width, height};
            err_set_message_arg(rc, 0, name.c_str(), 1);
            errno = 0;
            if (pdf_begin_page(pdf, &box, &box))
                return raise_file(rc, shown, errno);
            pdf_set_units(pdf, 1800, 1, box.height);
            errno = 0;
            drawn = vg_draw(ctx, group, &clip, &f->view);
            if (vg_is_fatal(drawn) && output_full(errno))
                return raise_file(rc, shown, errno);
            errno = 0;
            if (!vg_is_fatal(drawn) && pdf_end_page(pdf))
                return raise_file(rc, shown, errno);
        } else if (kind == KIND_PRINTER) {
            if (uisfdb(toolkit(), printer))
                return raise(rc, MSG_PRINTER_BEGIN);
            win_set_abort_proc(ssuiapdc_DC(toolkit()), prt_abort_proc);
            drawing = job = true;
            measured_on = ctx->current_surface;
            vg_set_current_surface(ctx, printer);
            if (uiprnp(toolkit()))
                return raise(rc, MSG_PRINTER_PAGE);
            if (spooled.empty())
                spooled = win_dc_document_path(ssuiapdc_DC(toolkit()));
            // The printer hands the page out in bands; each is drawn with the whole panel,
            // which the band's own clip cuts.
            ui_band band{};
            while (!vg_is_fatal(drawn) && uiprgb(toolkit(), &band) && band.width > 0 && band.height > 0)
                drawn = vg_draw(ctx, group, &clip, &f->view);
            if (end_drawing() && !vg_is_fatal(drawn))
                return raise(rc, MSG_PRINTER_PAGE);
        } else {
            html_page_info info{};
            info.width = int32_t(int64_t(page.panel_width) * 100 / kUnitsPerInch);
            info.last_row = int32_t(int64_t(page.panel_height) * 9 / kUnitsPerInch) - 1;
            // The page's own escapes go before and after its table in place of the report's.
            html->page_before = html_escape{page.before_kind, page.before_escape ? page.before_escape : ""};
            html->page_after = html_escape{page.after_kind, page.after_escape ? page.after_escape : ""};
            errno = 0;
            if (html_begin_page(html, &info))
                return raise_file(rc, shown, errno);
            errno = 0;
            drawn = vg_draw(ctx, group, &clip, &f->view);
            if (vg_is_fatal(drawn) && output_full(errno))
                return raise_file(rc, shown, errno);
            errno = 0;
            if (!vg_is_fatal(drawn) && html_end_page(html))
                return raise_file(rc, shown, errno);
        }
        return vg_is_fatal(drawn) ? raise(rc, MSG_GRAPHICS) : 0;
    }

    int32_t page_loop(int32_t first, int32_t last)
    {
        vg_context *ctx = &f->page->graphics;
        const int32_t copies = request->copies > 0 ? request->copies : 1;
        bool printed = false;
        for (int32_t copy = 0; copy < copies; ++copy) {
            for (int32_t p = copy ? first : 1; p <= last; ++p) {
                page_record *page = nullptr;
                if (uint32_t e = f->bitmap_page(rc, f->user, p, &page))
                    return int32_t(e);
                if (!page)
                    break;
                if (p < first)
                    continue;
                if (f->cache && page_touch_cached(f->cache, 0, &page->groups))
                    return raise(rc, MSG_GRAPHICS);
                for (uint16_t row = 0; row < page->down; ++row)
                    for (uint16_t column = 0; column < page->across; ++column) {
                        vg_object *group = page->groups.panels[row * page->across + column];
                        if (dump && copy == 0)
                            if (int32_t e = dump_panel(group, *page, p))
                                return e;
                        const vg_point to_origin{-int32_t(column * page->panel_width),
                                                 -int32_t(row * page->panel_height)};
                        if (vg_is_fatal(vg_move(ctx, group, &to_origin)) || vg_is_fatal(vg_boxes(ctx, group, 3)))
                            return raise(rc, MSG_GRAPHICS);
                        if (rc->cancel_check)
                            if (int32_t stop = rc->cancel_check(rc))
                                return stop;
                        if (int32_t e = draw_panel(group, *page))
                            return e;
                        if (rc->cancel_check)
                            if (int32_t stop = rc->cancel_check(rc))
                                return stop;
                        if (copies > 1) {
                            const vg_point back{-to_origin.x, -to_origin.y};
                            if (vg_is_fatal(vg_move(ctx, group, &back)))
                                return raise(rc, MSG_GRAPHICS);
                        }
                        printed = true;
                    }
                page->needs_bounds = 0;
                if (copies == 1 && f->flush_pages)
                    f->flush_pages(rc, f->user, p);
            }
            close_dump();
            if (!printed)
                return raise(rc, MSG_NO_PAGE);
        }
        return 0;
    }

    int32_t finish_writer()
    {
        // The engine worker reports the size of the local file it is handed.
        const bool measured = request->local_file && *request->local_file;
        uint32_t status = 0;
        // The system's reason of a failed finish, kept past the clean-up that follows it.
        int reason = 0;
        errno = 0;
        if (pdf) {
            status = pdf_finish_document(pdf);
            reason = errno;
            // Each character no font holds is named once for the run, whatever its count.
            for (uint32_t code : pdf->missing_characters)
                tell_no_font_holds(rc, code);
            if (!status && measured)
                pdf_get_output_size(pdf, &rc->output_size);
            pdf_writer_destroy(pdf);
            pdf = nullptr;
        } else if (html) {
            status = html_finish_document(html);
            reason = errno;
            if (!status && measured)
                html_get_output_size(html, &rc->output_size);
            html_writer_destroy(html);
            html = nullptr;
        } else if (printer) {
            job = false;
            if (uiprqj(toolkit(), printer))
                return raise(rc, MSG_PRINTER_END);
            if (request->destination == OUT_DEST_PRINTER)
                prt_tell_printed(rc, printer_name().c_str(), spooled.c_str());
            if (measured) {
                uint64_t size = 0;
                util_file_size(rc, request->local_file, &size);
                rc->output_size = uint32_t(size);
            }
            return 0;
        }
        return status ? raise_file(rc, shown, reason) : 0;
    }
};

// ---- Character mode ------------------------------------------------------------------------


// The current page buffer as the character writer reads it.
class PageCells : public chr_cells {
public:
    PageCells(run_context *rc, page_buffer *page) : rc_(rc), page_(page) {}
    bool single_byte() const override { return !page_->wide; }
    uint16_t text(int line, int column) const override
    {
        const unsigned char *row = page_text_row(page_, line);
        if (!page_->wide)
            return row[column];
        uint16_t cell;
        std::memcpy(&cell, row + 2 * column, 2);
        return cell;
    }
    uint8_t attribute(int line, int column) const override { return page_attribute_row(page_, line)[column]; }
    const unsigned char *text_row(int line) const override { return page_text_row(page_, line); }
    const uint8_t *attribute_row(int line) const override { return page_attribute_row(page_, line); }
    std::vector<chr_mark> marks(int line, int column) const override
    {
        std::vector<chr_mark> out;
        int32_t order = 0;
        uint16_t code = 0;
        for (int32_t i = page_find_first_mark(rc_, page_, line, column, &order, &code); i >= 0;
             page_find_next_mark(rc_, page_, line, column, &i, &order, &code))
            out.push_back(chr_mark{uint16_t(order), code});
        return out;
    }

private:
    run_context *rc_;
    page_buffer *page_;
};

// The page's characters beyond the Windows ANSI set, drawn in PostScript by fonts of the
// machine: the fonts for those not drawn before are written ahead of the page.
int32_t define_page_glyphs(run_context *rc, page_buffer *page, ps_glyph_fonts *glyphs, chr_sink *sink)
{
    if (uint32_t e = page_set_current(rc, page))
        return int32_t(e);
    PageCells cells(rc, page);
    std::vector<uint32_t> codes;
    for (int line = 0; line < page->height; ++line)
        for (int column = 0; column <= page->width; ++column) {
            if (cells.attribute(line, column) & CHR_LINE_CELL)
                continue;
            const uint32_t code = chr_cell_code(&cells, line, column);
            unsigned char byte = 0;
            uint32_t decoded = 0;
            std::string utf8;
            if (code >= 0x80)
                out_append_utf8(code, &utf8), out_next_char(utf8.data(), utf8.size(), &byte, &decoded);
            if (code >= 0x80 && (!byte || byte == '?'))
                codes.push_back(code);
        }
    if (codes.empty())
        return 0;
    const std::string fonts = ps_glyphs_define(glyphs, codes);
    return fonts.empty() ? 0 : int32_t(sink->write(fonts.data(), fonts.size()));
}

class OutputSink : public chr_sink {
public:
    OutputSink(run_context *rc, chr_output *output) : rc_(rc), output_(output) {}
    uint32_t write(const char *bytes, size_t length) override
    {
        return length ? chr_write_bytes(rc_, output_, bytes, length) : 0;
    }

private:
    run_context *rc_;
    chr_output *output_;
};

// The PostScript prologue: "psinit.prt" in the current directory, else in the product home's
// printers directory.
int32_t read_prologue(run_context *rc, std::string *prologue)
{
    std::string path = "psinit.prt";
    FILE *in = std::fopen(path.c_str(), "rb");
    if (!in) {
        const std::string home = "%YM25%/printers/";
        char expanded[512];
        int length = 0;
        path.clear();
        if (upifnx(nullptr, home.c_str(), int(home.size()), expanded, int(sizeof expanded), &length) == 0 &&
            length > 0) {
            path.assign(expanded, size_t(length));
            path += "psinit.prt";
            in = std::fopen(path.c_str(), "rb");
        }
        if (!in)
            return raise(rc, MSG_NO_PROLOGUE, path.c_str());
    }
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        prologue->append(buffer, n);
    std::fclose(in);
    return 0;
}

// The name and orientation of the toolkit's default printer, for a printer destination
// without DESNAME.
int32_t read_default_printer(run_context *rc, out_formatter *f, std::string *name, bool *landscape)
{
    ut_context *toolkit = f->page ? f->page->graphics.util.toolkit : nullptr;
    ui_surface *printer = toolkit ? uiprc(toolkit, nullptr) : nullptr;
    if (!printer)
        return raise(rc, MSG_PRINTER);
    ui_printer_attrs settings{};
    settings.mask = UIPRA_PRINTER | UIPRA_LANDSCAPE;
    const int status = uiprg(toolkit, printer, &settings);
    if (!status) {
        const char *text = settings.printer.text ? settings.printer.text : "";
        name->assign(text, settings.printer.length < 0 ? std::strlen(text) : size_t(settings.printer.length));
        *landscape = settings.landscape != 0;
        uiprf(toolkit, &settings);
    }
    uiprd(toolkit, printer);
    return status ? raise(rc, MSG_PRINTER_SETTINGS) : 0;
}

// The lines of a panel that hold anything, each turned into printing order in place, by the
// printer's language settings and the run's direction.
uint32_t chr_write_bidi_lines(run_context *rc, page_buffer *page, const printer_definition *definition,
                              const chr_panel &panel)
{
    chr_settings settings = *page->settings;
    settings.nls_flags |= definition->language_flags;
    settings.report_direction = fmt_bidi_mode(rc);
    for (int y = panel.y0; y < panel.y1 && y < page->height; ++y) {
        unsigned char *text = page_text_row(page, y), *attributes = page_attribute_row(page, y);
        const int end = std::min(panel.x1, page->width);
        bool content = false;
        for (int x = panel.x0; x < end && !content; ++x)
            content = text[x] != ' ' || attributes[x];
        if (content)
            if (uint32_t e = chr_convert_line_text(rc, &settings, text, attributes, panel.x0, end))
                return e;
    }
    return 0;
}

}  // namespace

bool chr_writer_orders_lines(run_context *rc, const chr_settings *settings, uint32_t language_flags)
{
    static_assert(int(PRDEF_NLS_BIDI) == int(CHR_NLS_RTL_LOCALE) && int(PRDEF_NLS_LAYOUT) == int(CHR_NLS_CONTEXT_LAYOUT) &&
                      int(PRDEF_NLS_SHAPING) == int(CHR_NLS_CONTEXT_SHAPING) &&
                      int(PRDEF_NLS_CHARSET) == int(CHR_NLS_PRINTER_CHARSET),
                  "a definition's language settings are the run's character-mode flags");
    const uint32_t printing_order = PRDEF_NLS_BIDI | PRDEF_NLS_LAYOUT | PRDEF_NLS_SHAPING;
    return (language_flags & printing_order) == printing_order && settings && fmt_dest_is_device(settings) &&
           fmt_bidi_mode(rc) == 2;
}

int32_t chr_write_page(run_context *rc, page_buffer *page, chr_output *output, const printer_definition *definition,
                       const out_panel_layout &layout, int *first_panel, const chr_charset *charset)
{
    if (uint32_t e = page_set_current(rc, page))
        return int32_t(e);
    const int kind = page->section_kind >= 1 && page->section_kind <= 3 ? page->section_kind - 1 : 1;
    const int across = layout.panels[kind][0] ? layout.panels[kind][0] : 1;
    const int down = layout.panels[kind][1] ? layout.panels[kind][1] : 1;
    PageCells cells(rc, page);
    OutputSink sink(rc, output);
    const int postscript = definition->postscript ? 1 : 0;
    const int outer = layout.print_order == 0 ? down : across, inner = layout.print_order == 0 ? across : down;
    const bool bidi = !page->wide && chr_writer_orders_lines(rc, page->settings, definition->language_flags);
    for (int a = 0; a < outer; ++a)
        for (int b = 0; b < inner; ++b) {
            const int row = layout.print_order == 0 ? a : b, column = layout.print_order == 0 ? b : a;
            chr_panel panel{};
            panel.x0 = column * layout.panel_width;
            panel.x1 = panel.x0 + layout.panel_width;
            panel.y0 = row * layout.panel_height;
            panel.y1 = panel.y0 + layout.panel_height;
            panel.panel_width = layout.panel_width;
            panel.panel_height = layout.panel_height;
            if (postscript)
                if (uint32_t e = chr_write_panel_separator(&sink, definition, *first_panel))
                    return int32_t(e);
            if (bidi)
                if (uint32_t e = chr_write_bidi_lines(rc, page, definition, panel))
                    return int32_t(e);
            if (uint32_t e = chr_write_panel(&sink, &cells, definition, panel, postscript, first_panel, charset))
                return e == CHR_ERR_CONVERSION ? raise(rc, int32_t(e)) : int32_t(e);
            *first_panel = 0;
        }
    return int32_t(page_release(rc, page, 0));
}

int prt_abort_proc(win_dc *, int error)
{
    return error == 0 ? 1 : 0;
}

// System output: the run's file is written in a private folder of the temporary directory and
// copied to standard output once the run has succeeded, so a failed run writes nothing there.
int32_t to_standard_output(run_context *rc, const out_request *request, out_formatter *f,
                           int32_t (*run)(run_context *, const out_request *, out_formatter *))
{
    const char *tmp = std::getenv("TARVEX25_TMP");
    if (!tmp || !*tmp)
        tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/quendal-sysout.XXXXXX";
    if (!mkdtemp(folder.data()))
        return finish(rc, request, raise(rc, MSG_CANNOT_OPEN, folder.c_str()));
    const std::string named = request->desname && *request->desname
                                  ? std::filesystem::path(request->desname).filename().string()
                                  : std::string("report");
    const std::string file = (std::filesystem::path(folder) / (named.empty() ? "report" : named)).string();
    out_request to_file = *request;
    to_file.destination = OUT_DEST_FILE;
    to_file.desname = file.c_str();
    int32_t result = run(rc, &to_file, f);
    if (!result) {
        FILE *in = std::fopen(file.c_str(), "rb");
        bool copied = in != nullptr;
        char piece[65536];
        errno = 0;
        for (size_t n; copied && (n = std::fread(piece, 1, sizeof piece, in)) > 0;)
            copied = std::fwrite(piece, 1, n, stdout) == n;
        copied = copied && !std::ferror(in) && std::fflush(stdout) == 0;
        // A standard output that refuses the copy (a full device) is named with the reason.
        const int reason = in && !std::ferror(in) ? errno : 0;
        if (in)
            std::fclose(in);
        if (!copied)
            result = finish(rc, request, raise_file(rc, "standard output", reason));
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return result;
}

int32_t out_refuse_desname(run_context *rc, int32_t destination, const char *desname)
{
    if (destination != OUT_DEST_FILE || !desname || !*desname)
        return 0;
    PrivateOutput output;
    output.look(desname);
    if (output.stream() || output.find_place())
        return 0;
    const int32_t result = output.refuse(rc, errno);
    fmt_report_error_stack(rc, result);
    return result;
}

int32_t prt_output_run(run_context *rc, const out_request *request, out_formatter *f)
{
    if (request->destination == OUT_DEST_SYSOUT)
        return to_standard_output(rc, request, f, prt_output_run);
    int32_t first = 0, last = 0;
    if (int32_t e = check_request(rc, request, &first, &last))
        return finish(rc, request, e);
    BitmapRun run{rc, request, f, KIND_PRINTER, {}, -1, nullptr, nullptr, nullptr, {}, nullptr, nullptr, false, false, {}, nullptr};
    if (request->destination != OUT_DEST_PRINTER) {
        if (names_format(rc, request->desformat, MSG_PDF_FORMAT))
            run.kind = KIND_PDF;
        else if (names_format(rc, request->desformat, MSG_HTML_FORMAT))
            run.kind = KIND_HTML;
    }
    if (!f->page)
        return finish(rc, request, raise(rc, MSG_PRINTER));
    const bool has_local = request->local_file && *request->local_file;
    const char *desname = request->desname ? request->desname : "";

    PrivateOutput private_output;
    bool mail = false;
    std::string output;  // the file the writer or the printer writes
    if (request->destination == OUT_DEST_MAIL) {
        if (int32_t e = mail_open_session(rc))
            return finish(rc, request, e);
        if (has_local) {
            output = request->local_file;
        } else {
            const int32_t extension = run.kind == KIND_PDF ? 4302 : run.kind == KIND_HTML ? 4303 : MAIL_PRINTER_EXTENSION;
            char *temporary = mail_temp_file_name(rc, extension);
            if (!temporary)
                return finish(rc, request, raise(rc, MSG_NO_OUTPUT));
            output = temporary;
            rmem_free(rc, temporary);
            mail = true;
        }
    } else if (request->destination == OUT_DEST_FILE || request->destination == OUT_DEST_ENGINE_FILE) {
        const char *target = has_local ? request->local_file : desname;
        // Without a name a printer's file cannot be set up, and a writer has no name to write.
        if (!*target)
            return finish(rc, request, raise(rc, run.kind == KIND_PRINTER ? MSG_CANNOT_OPEN : MSG_NO_OUTPUT_NAME, target));
        private_output.look(target);
        if (private_output.stream()) {
            // Only a PDF document is one file written from its start to its end: HTML puts its
            // pictures and frames beside its document and renames it, and a printer's file is
            // removed when its job fails.
            if (run.kind != KIND_PDF)
                return finish(rc, request, raise(rc, MSG_NOT_A_FILE, target));
            output = target;
        } else {
            // The PDF writer writes one file, named after DESNAME wherever it is written. A
            // folder that takes no new file (read-only, another's) is named with the system's
            // reason.
            if (run.kind == KIND_PDF ? !private_output.make_alone() : !private_output.make())
                return finish(rc, request, private_output.refuse(rc, errno));
            output = run.kind == KIND_PDF ? std::string(target) : private_output.file;
            if (run.kind == KIND_PDF)
                run.file = private_output.take_file();
        }
    } else if (run.kind != KIND_PRINTER) {
        return finish(rc, request, raise(rc, MSG_DESTINATION));
    } else if (has_local) {
        output = request->local_file;
    }

    if (run.kind == KIND_PRINTER) {
        // The printer destination names its printer by DESNAME; the others by DESFORMAT,
        // unless it is empty or names a format rather than a printer.
        int32_t e = 0;
        // The mail file's name was reserved by creating it empty: the printer would take it
        // for earlier output and ask the user whether to replace it.
        if (mail)
            std::remove(output.c_str());
        if (request->destination == OUT_DEST_PRINTER) {
            e = run.set_up_printer(desname, MSG_NO_DESNAME_PRINTER, KEYWORD_DESNAME, output);
        } else {
            const char *desformat = request->desformat;
            if (names_format(rc, desformat, MSG_PRINTER_FORMAT) || names_format(rc, desformat, MSG_PDF_FORMAT) ||
                names_format(rc, desformat, MSG_HTML_FORMAT))
                desformat = nullptr;
            e = run.set_up_printer(desformat, MSG_NO_DESFORMAT_PRINTER, KEYWORD_DESFORMAT, output);
        }
        if (e) {
            if (mail)
                std::remove(output.c_str());
            return finish(rc, request, e);
        }
    }
    run.name = output;
    run.shown = private_output.made() ? private_output.target : output;
    if (int32_t e = run.open_dump())
        return finish(rc, request, e);

    int32_t result = 0;
    if (uint32_t e = f->start(rc, f->user))
        result = int32_t(e);
    if (!result && run.kind != KIND_PRINTER)
        result = run.create_writer();
    if (!result)
        result = run.page_loop(first, last);
    if (!result)
        result = run.finish_writer();
    f->finish(rc, f->user);

    errno = 0;
    if (!result && private_output.made() && !private_output.commit())
        result = raise_file(rc, private_output.target, errno);
    if (!result && request->destination == OUT_DEST_MAIL)
        result = mail_send_output(rc, run.name.c_str(), request->desname, mail ? 1 : 0);
    else if (mail)
        std::remove(run.name.c_str());
    return finish(rc, request, result);
}

int32_t chr_output_run(run_context *rc, const out_request *request, out_formatter *f)
{
    if (request->destination == OUT_DEST_SYSOUT)
        return to_standard_output(rc, request, f, chr_output_run);
    int32_t first = 0, last = 0;
    if (int32_t e = check_request(rc, request, &first, &last))
        return finish(rc, request, e);
    const char *target = request->desname ? request->desname : "";
    bool landscape = request->orientation == OUT_LANDSCAPE;
    std::string default_printer;
    switch (request->destination) {
    case OUT_DEST_FILE:
        if (!*target)
            return finish(rc, request, raise(rc, MSG_CANNOT_OPEN, target));
        break;
    case OUT_DEST_PRINTER:
        if (!*target) {
            if (int32_t e = read_default_printer(rc, f, &default_printer, &landscape))
                return finish(rc, request, e);
            target = default_printer.c_str();
        }
        break;
    case OUT_DEST_MAIL:
        if (int32_t e = mail_open_session(rc))
            return finish(rc, request, e);
        break;
    case OUT_DEST_ENGINE_FILE:
        if (!request->local_file || !*request->local_file)
            return finish(rc, request, raise(rc, MSG_DESTINATION));
        break;
    default:
        break;
    }
    const char *definition_name = request->desformat && *request->desformat ? request->desformat : "dflt";

    // A file is written beside DESNAME and put in its place on success; a device or a pipe is
    // written into.
    PrivateOutput private_output;
    const char *write_to = target;
    if (request->destination == OUT_DEST_FILE && !(request->local_file && *request->local_file)) {
        private_output.look(target);
        if (!private_output.stream()) {
            if (!private_output.make())
                return finish(rc, request, private_output.refuse(rc, errno));
            write_to = private_output.file.c_str();
        }
    }
    chr_output *output = nullptr;
    if (chr_open_output(rc, nullptr, request->destination, write_to, request->copies, request->local_file, &output))
        return finish(rc, request, raise(rc, MSG_NO_OUTPUT));
    // A write that fails names DESNAME, not the file beside it that takes its place at the end.
    if (private_output.made())
        output->shown_name = target;
    printer_definition definition;
    int32_t result = prdef_read(rc, definition_name, &definition);
    // The pages are made after the definition is read, so they are painted in its printing order.
    if (!result && f->settings)
        f->settings->nls_flags = definition.language_flags;
    bool started = false;
    if (!result) {
        result = int32_t(f->start(rc, f->user));
        started = true;
    }
    if (!result)
        result = int32_t(chr_open_output_file(rc, output));
    std::string prologue;
    if (!result && definition.postscript)
        result = read_prologue(rc, &prologue);
    // The run's character set; PostScript of an EUC-JP run is written in Shift JIS.
    chr_charset charset;
    if (rc->ca && rc->ca->langp) {
        charset.set = &rc->ca->langp->handle;
        charset.env = rc->ca->global.env;
    }
    // An ASCII run's cells hold the characters' Unicode codes (the report's run makes its
    // pages so): a text output writes them in UTF-8, PostScript draws what Courier's set lacks
    // from fonts of the machine it writes ahead of each page.
    ps_glyph_fonts glyphs;
    charset.unicode_cells = !charset.set || ls_charset_id(charset.set) == kAscii;
    charset.glyphs = &glyphs;
    if (!result && definition.postscript && ls_charset_id(charset.set) == kEucJp) {
        charset.to = ls_handle_of_charset(kShiftJis, charset.env);
        charset.factor = ls_conversion_ratio(charset.to, charset.set, charset.env);
        if (!charset.to || !charset.factor)
            result = raise(rc, CHR_ERR_CONVERSION);
    }
    OutputSink sink(rc, output);
    // A refused write has said which file and why.
    if (!result)
        result = int32_t(chr_write_report_start(&sink, &definition, prologue, landscape));
    int first_panel = 1;
    for (int32_t p = first; !result && p <= last; ++p) {
        page_buffer *page = nullptr;
        if ((result = int32_t(f->character_page(rc, f->user, p, &page))) != 0 || !page)
            break;
        if (definition.postscript && charset.unicode_cells && page->wide)
            result = define_page_glyphs(rc, page, &glyphs, &sink);
        if (!result)
            result = chr_write_page(rc, page, output, &definition, f->layout, &first_panel, &charset);
        page_destroy(rc, page);
    }
    // Each character no font holds is named once for the run, whatever its count.
    for (uint32_t code : glyphs.missing_characters)
        tell_no_font_holds(rc, code);
    if (!result)
        result = int32_t(chr_write_report_end(&sink, &definition));
    if (result) {
        chr_discard_output(rc, output);
    } else if (uint32_t e = chr_close_output(rc, output)) {
        result = int32_t(e);
    }
    prdef_free(&definition);
    if (started)
        f->finish(rc, f->user);
    if (!result && private_output.made() && !private_output.commit())
        result = raise(rc, MSG_CANNOT_OPEN, target);
    return finish(rc, request, result);
}
