// Printers of the headless window system: the printer profile, printers with their
// settings, printer device contexts and print jobs that write PDF or PostScript files
// through the document contexts of device_context.cpp.
//
// A job moves: no document --win_start_doc--> started --win_start_page--> page open
// --win_end_page--> started ... --win_end_doc--> no document (file complete), or from any
// state --win_abort_doc--> no document (file removed).
#include "win_printer.h"

#include "dc_internal.h"
#include "profile_text.h"

#include <cairo-pdf.h>
#include <cairo-ps.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// Default profile text. In [devices] the part of a value before its first comma is the driver
// name, which win_open_printer() extracts; win_create_printer_dc() accepts PDF and PS.
const char kBuiltInProfile[] =
    "[windows]\n"
    "device=PDF Printer,PDF,SPOOL:\n"
    "[devices]\n"
    "PDF Printer=PDF,SPOOL:,FILE:\n"
    "PostScript Printer=PS,SPOOL:,FILE:\n"
    "[PrinterPorts]\n"
    "PDF Printer=PDF,SPOOL:,15,45\n"
    "PostScript Printer=PS,SPOOL:,15,45\n";

// Portrait page sizes in points, the unit cairo uses for PDF and PostScript surfaces: 612 / 72 =
// 8.5 inches wide. Landscape swaps the two.
constexpr int kLetterWidth = 612, kLetterHeight = 792;
constexpr int kA4Width = 595, kA4Height = 842;

// One counter serves both job numbers and spool file names, so a spooled job uses two values. The
// first one in a process writes a file numbered 1 and is job 2. Numbers rise but may skip, which
// is enough for the comparison in win_end_page().
std::atomic<int> g_jobs{0};
// Printers whose queue's user cancelled every job up to a number.
std::mutex g_queue_lock;
// Pairs of device name and highest cancelled job number, guarded by g_queue_lock.
std::vector<std::pair<std::string, int>> g_cancelled;

// The keys and values of one section of the printer profile, in file order.
std::vector<std::pair<std::string, std::string>> section_of(const char *section)
{
    return win_internal::profile_section(win_internal::profile_text("WIN_PRINTERS", kBuiltInProfile), section);
}

// Truncates to fit and always terminates what it writes. "PDF Printer" into 4 bytes gives "PDF"
// and returns 3. With no buffer or a size of 0 nothing is written.
size_t copy_out(const std::string &text, char *buffer, size_t size)
{
    if (!buffer || size == 0)
        return 0;
    size_t length = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), length);
    buffer[length] = '\0';
    return length;
}

std::string spool_path()
{
    // The first variable that is set and not empty wins, then /tmp. The process id and the counter
    // keep names apart between processes and between jobs.
    const char *folder = std::getenv("WIN_SPOOL_DIR");
    if (!folder || !*folder)
        folder = std::getenv("TMPDIR");
    if (!folder || !*folder)
        folder = "/tmp";
    char name[64];
    std::snprintf(name, sizeof name, "/job-%d-%d", int(getpid()), ++g_jobs);
    return std::string(folder) + name;
}

}  // namespace

struct win_printer {
    std::string device, driver;
    win_devmode settings;
    // A raw job: its file while the document is open, and whether a page is.
    std::FILE *raw = nullptr;
    // Kept after the job ends, so win_printer_job_path() can still report it.
    std::string raw_path;
    bool raw_page = false;
    // Closing a printer in the middle of a raw job discards the job: the partial file is closed
    // and removed.
    ~win_printer()
    {
        if (raw) {
            std::fclose(raw);
            std::remove(raw_path.c_str());
        }
    }
};

extern "C" {

size_t win_profile_string(const char *section, const char *key, const char *fallback, char *buffer,
                          size_t size)
{
    auto entries = section_of(section ? section : "");
    // Without a key, the section's key names are listed, each ended by a zero byte, with one more
    // zero after the last.
    if (!key) {
        if (!buffer || size < 2)
            return 0;
        size_t used = 0;
        for (const auto &entry : entries) {
            // The 2 leaves room for this name's terminator and the final one. A 3-letter name just
            // fits a 5-byte buffer and returns 4, counting its own terminator but not the last.
            // Listing stops at the first name that does not fit.
            if (used + entry.first.size() + 2 > size)
                break;
            std::memcpy(buffer + used, entry.first.c_str(), entry.first.size() + 1);
            used += entry.first.size() + 1;
        }
        buffer[used] = '\0';
        return used;
    }
    for (const auto &entry : entries)
        if (win_internal::same_name(entry.first, key))
            return copy_out(entry.second, buffer, size);
    return copy_out(fallback ? fallback : "", buffer, size);
}

win_printer *win_open_printer(const char *device)
{
    if (!device)
        return nullptr;
    for (const auto &entry : section_of("devices")) {
        if (!win_internal::same_name(entry.first, device))
            continue;
        auto *printer = new win_printer;
        // Takes the profile's spelling of the name rather than the caller's.
        printer->device = entry.first;
        // A value without a comma is used whole as the driver name.
        printer->driver = win_internal::trim(entry.second.substr(0, entry.second.find(',')));
        printer->settings = win_devmode{};
        copy_out(printer->device, printer->settings.device_name, sizeof printer->settings.device_name);
        printer->settings.fields = WIN_DM_ORIENTATION | WIN_DM_PAPERSIZE | WIN_DM_COPIES;
        printer->settings.orientation = WIN_DMORIENT_PORTRAIT;
        printer->settings.copies = 1;
        printer->settings.paper_size = WIN_DMPAPER_LETTER;
        return printer;
    }
    return nullptr;
}

void win_close_printer(win_printer *printer)
{
    delete printer;
}

// Returns the structure size for mode 0, otherwise 1, or -1 without a printer. Input is merged
// before output is copied, so one call can pass changes in and read back the settings as accepted.
int win_document_properties(win_printer *printer, win_devmode *output, const win_devmode *input, int mode)
{
    if (!printer)
        return -1;
    if (mode == 0)
        return int(sizeof(win_devmode));
    if ((mode & WIN_DM_IN_BUFFER) && input) {
        // Only fields flagged in the input are taken; the others keep their values. Unknown
        // orientations become portrait, and copies below 1 become 1.
        if (input->fields & WIN_DM_ORIENTATION)
            printer->settings.orientation = input->orientation == WIN_DMORIENT_LANDSCAPE
                                                ? WIN_DMORIENT_LANDSCAPE : WIN_DMORIENT_PORTRAIT;
        if (input->fields & WIN_DM_COPIES)
            printer->settings.copies = input->copies > 0 ? input->copies : 1;
        // The drivers have two papers; any other asked for is Letter.
        if (input->fields & WIN_DM_PAPERSIZE)
            printer->settings.paper_size = input->paper_size == WIN_DMPAPER_A4 ? WIN_DMPAPER_A4 : WIN_DMPAPER_LETTER;
    }
    if ((mode & WIN_DM_OUT_BUFFER) && output)
        *output = printer->settings;
    return 1;
}

win_dc *win_create_printer_dc(const char *driver, const char *device, const win_devmode *settings)
{
    // Format 1 is PDF and 2 is PostScript; 0 marks a context that does not print. Other functions
    // test this field to recognise printer contexts.
    int format = driver && win_internal::same_name(driver, "PDF") ? 1 : driver && win_internal::same_name(driver, "PS") ? 2 : 0;
    if (!format)
        return nullptr;
    // A setting counts only if its field flag is set. Without settings the page is portrait
    // Letter, 612 by 792; landscape gives 792 by 612.
    bool landscape = settings && (settings->fields & WIN_DM_ORIENTATION) &&
                     settings->orientation == WIN_DMORIENT_LANDSCAPE;
    const bool a4 = settings && (settings->fields & WIN_DM_PAPERSIZE) && settings->paper_size == WIN_DMPAPER_A4;
    const int width = a4 ? kA4Width : kLetterWidth, height = a4 ? kA4Height : kLetterHeight;
    win_dc *dc = landscape ? win_dc_create(height, width) : win_dc_create(width, height);
    if (!dc)
        return nullptr;
    dc->printer_format = format;
    dc->device = device ? device : "";
    return dc;
}

int win_escape(win_dc *dc, int escape, int in_size, const void *in, void *)
{
    if (!dc || !dc->printer_format || !in)
        return 0;
    // The caller asks about an escape by its number, passed as a 32-bit value. Only this query and
    // the pattern rectangle are answered with 1.
    if (escape == WIN_QUERYESCSUPPORT) {
        int32_t asked = 0;
        if (in_size < 4)
            return 0;
        std::memcpy(&asked, in, 4);
        return asked == WIN_QUERYESCSUPPORT || asked == WIN_DRAWPATTERNRECT ? 1 : 0;
    }
    if (escape != WIN_DRAWPATTERNRECT || in_size < 20)
        return 0;
    int32_t x, y, width, height;
    int16_t style;
    const auto *bytes = static_cast<const uint8_t *>(in);
    // The input is four 32-bit values, x, y, width and height, then a 16-bit style at offset 16.
    // Copying with memcpy avoids relying on the alignment of the caller's buffer.
    std::memcpy(&x, bytes, 4);
    std::memcpy(&y, bytes + 4, 4);
    std::memcpy(&width, bytes + 8, 4);
    std::memcpy(&height, bytes + 12, 4);
    std::memcpy(&style, bytes + 16, 2);
    if (style != 0)
        return 0;
    // the rule is painted as a black fill, whatever pen, brush and raster operation are selected
    win_pen pen;
    win_brush brush;
    // Pen, brush and raster operation are saved here and put back after the fill, so the caller's
    // drawing state is unchanged. The null pen keeps an outline from being added around the
    // rectangle.
    win_dc_get_pen(dc, &pen);
    win_dc_get_brush(dc, &brush);
    int rop = dc->rop;
    win_dc_set_pen(dc, WIN_PS_NULL, 0, 0);
    win_dc_set_brush_solid(dc, 0);
    dc->rop = WIN_R2_COPYPEN;
    win_dc_rectangle(dc, x, y, x + width, y + height);
    dc->rop = rop;
    win_dc_set_brush(dc, &brush);
    win_dc_set_pen(dc, pen.style, pen.width, pen.colour);
    return 1;
}

int win_printer_page_size(const win_dc *dc, int *width, int *height)
{
    if (!dc || !dc->printer_format)
        return 0;
    *width = dc->width;
    *height = dc->height;
    return 1;
}

// Returns the job number, or -1 if the context is not a printer's, a document is already open, or
// the file cannot be created. No output name means a spool file with the format's extension.
int win_start_doc(win_dc *dc, const char *, const char *output)
{
    if (!dc || !dc->printer_format || dc->document)
        return -1;
    if (output && std::strcmp(output, "FILE:") == 0)
        return -1;
    dc->document_path = output && *output ? output : spool_path() + (dc->printer_format == 1 ? ".pdf" : ".ps");
    dc->document = dc->printer_format == 1
                       ? cairo_pdf_surface_create(dc->document_path.c_str(), dc->width, dc->height)
                       : cairo_ps_surface_create(dc->document_path.c_str(), dc->width, dc->height);
    // Cairo reports failure through an error surface, not a null pointer. It must be destroyed and
    // the field cleared, because a non-null document means a job is open.
    if (cairo_surface_status(dc->document) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(dc->document);
        dc->document = nullptr;
        return -1;
    }
    dc->job = ++g_jobs;
    return dc->job;
}

int win_start_page(win_dc *dc)
{
    if (!dc || !dc->document)
        return -1;
    win_internal::start_document_page(dc);
    return 1;
}

// Finishes the page, then checks for a cancelled queue, then asks the abort procedure. A refusal
// from the procedure or a cancellation removes the whole document; a failed write alone returns -1
// and leaves it open.
int win_end_page(win_dc *dc)
{
    if (!dc || !dc->document)
        return -1;
    const bool written = win_dc_end_page(dc) == 0;
    bool cancelled = false;
    {
        // The lock is released before the abort procedure runs, so that procedure may itself call
        // win_cancel_print_jobs().
        std::lock_guard<std::mutex> hold(g_queue_lock);
        // Only jobs numbered up to the cancel are hit: a cancel recorded at 4 stops job 4 but not
        // job 6 on the same device.
        for (const auto &c : g_cancelled)
            cancelled = cancelled || (dc->job <= c.second && win_internal::same_name(c.first.c_str(), dc->device.c_str()));
    }
    const int error = cancelled ? WIN_SP_ERROR : written ? 0 : WIN_SP_OUTOFDISK;
    // The procedure hears of a cancellation as WIN_SP_ERROR. If it returns 0, its refusal decides
    // the result, even for a cancelled job.
    if (dc->abort_proc && !dc->abort_proc(dc, error)) {
        win_abort_doc(dc);
        return WIN_SP_APPABORT;
    }
    if (cancelled) {
        win_abort_doc(dc);
        return WIN_SP_ERROR;
    }
    return written ? 1 : -1;
}

int win_set_abort_proc(win_dc *dc, win_abort_proc proc)
{
    if (!dc || !dc->printer_format)
        return 0;
    dc->abort_proc = proc;
    return 1;
}

// Only records the cancellation; an open document notices it at its next win_end_page(). Raw jobs
// do not consult the list.
int win_cancel_print_jobs(const char *device)
{
    if (!device)
        return 0;
    std::lock_guard<std::mutex> hold(g_queue_lock);
    g_cancelled.emplace_back(device, g_jobs.load());
    return 1;
}

int win_end_doc(win_dc *dc)
{
    if (!dc || !dc->document)
        return -1;
    // Finishing writes out the rest of the file, so the status must be read after it, and before
    // the surface is destroyed.
    cairo_surface_finish(dc->document);
    bool good = cairo_surface_status(dc->document) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(dc->document);
    dc->document = nullptr;
    return good ? 1 : -1;
}

// Starts a raw job, whose bytes go to the file unchanged. An output that is missing, empty or
// SPOOL: gets a spool file; other names are used as the path.
int win_start_doc_printer(win_printer *printer, const char *, const char *output, const char *datatype)
{
    if (!printer || printer->raw)
        return -1;
    if (datatype && !win_internal::same_name(datatype, "RAW"))
        return -1;
    if (output && std::strcmp(output, "FILE:") == 0)
        return -1;
    const bool spool = !output || !*output || std::strcmp(output, "SPOOL:") == 0;
    printer->raw_path = spool ? spool_path() + ".prn" : output;
    printer->raw = std::fopen(printer->raw_path.c_str(), "wb");
    printer->raw_page = false;
    return printer->raw ? ++g_jobs : -1;
}

int win_start_page_printer(win_printer *printer)
{
    if (!printer || !printer->raw || printer->raw_page)
        return -1;
    printer->raw_page = true;
    return 1;
}

// Does not require an open page. A length of 0 succeeds even with a null pointer. After a short
// write the result is -1, and the count tells how much was accepted.
int win_write_printer(win_printer *printer, const void *bytes, size_t length, size_t *written)
{
    if (written)
        *written = 0;
    if (!printer || !printer->raw || (length && !bytes))
        return -1;
    const size_t done = length ? std::fwrite(bytes, 1, length, printer->raw) : 0;
    if (written)
        *written = done;
    return done == length ? 1 : -1;
}

// Pages of a raw job are only tracked by the flag; nothing is added to the file.
int win_end_page_printer(win_printer *printer)
{
    if (!printer || !printer->raw || !printer->raw_page)
        return -1;
    printer->raw_page = false;
    return 1;
}

int win_end_doc_printer(win_printer *printer)
{
    if (!printer || !printer->raw)
        return -1;
    // Closing flushes buffered bytes, so a write error may first show here. The file is then
    // incomplete and is removed.
    const bool good = std::fclose(printer->raw) == 0;
    printer->raw = nullptr;
    printer->raw_page = false;
    if (!good)
        std::remove(printer->raw_path.c_str());
    return good ? 1 : -1;
}

int win_abort_printer(win_printer *printer)
{
    if (!printer || !printer->raw)
        return -1;
    std::fclose(printer->raw);
    printer->raw = nullptr;
    printer->raw_page = false;
    std::remove(printer->raw_path.c_str());
    return 1;
}

// The text belongs to the context and lasts until its path is changed or the context goes away. It
// still names the file after the job ends, even if an abort removed it.
const char *win_dc_document_path(const win_dc *dc)
{
    return dc ? dc->document_path.c_str() : "";
}

const char *win_printer_job_path(const win_printer *printer)
{
    return printer ? printer->raw_path.c_str() : "";
}

// The surface is finished and destroyed before the file is removed, so cairo writes nothing more
// to it. With no document open it returns -1, so a repeated abort does nothing.
int win_abort_doc(win_dc *dc)
{
    if (!dc || !dc->document)
        return -1;
    cairo_surface_finish(dc->document);
    cairo_surface_destroy(dc->document);
    dc->document = nullptr;
    std::remove(dc->document_path.c_str());
    return 1;
}

}  // extern "C"
