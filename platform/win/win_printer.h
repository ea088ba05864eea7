// Printers of the headless window system. They are configured in a profile file in the
// platform's form: section "windows", key "device" (device, driver, port) names the default
// printer, and section "devices" lists each printer as "device=driver,port[,port...]". The
// file is the one named by the environment variable WIN_PRINTERS; without it the system has
// a PDF file printer (the default) and a PostScript one, each on the ports "SPOOL:" and
// "FILE:". The drivers "PDF" and "PS" write documents of that format, one device unit a point
// on Letter paper, or on A4 when the settings ask for it. A document started without an output name goes to the spool folder
// (WIN_SPOOL_DIR, else TMPDIR, else /tmp); the output name "FILE:" would make the spooler ask
// the user for a file, which headless it cannot, so that start fails.
//
// Section "PrinterPorts" lists each printer's driver and ports for programs that send a file
// to a printer's port ("device=driver,port,timeout,timeout"). Such a raw job writes its bytes
// unchanged, to the output file it names or to the spool folder.
//
// Entry points: win_profile_string, win_open_printer, win_document_properties,
// win_create_printer_dc, win_start_doc, win_start_page, win_end_page, win_end_doc,
// win_abort_doc, win_set_abort_proc, win_cancel_print_jobs; raw jobs: win_start_doc_printer, win_start_page_printer, win_write_printer,
// win_end_page_printer, win_end_doc_printer, win_abort_printer.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "win_dc.h"

#ifdef __cplusplus
extern "C" {
#endif

// A key's value of a section of the printer profile into buffer (cut to fit, NUL-ended),
// or the fallback; with no key, the section's key names, each NUL-ended, the list ended by
// one more NUL. The number of bytes written, not counting the last NUL.
size_t win_profile_string(const char *section, const char *key, const char *fallback, char *buffer,
                          size_t size);

// A printer's settings as its driver keeps them (the in-process form of a DEVMODE).
enum { WIN_DM_ORIENTATION = 0x1, WIN_DM_PAPERSIZE = 0x2, WIN_DM_COPIES = 0x100 };
enum { WIN_DMORIENT_PORTRAIT = 1, WIN_DMORIENT_LANDSCAPE = 2 };
enum { WIN_DMPAPER_LETTER = 1, WIN_DMPAPER_A4 = 9 };
typedef struct win_devmode {
    char device_name[32];
    uint32_t fields;
    int16_t orientation;
    int16_t copies;
    int16_t paper_size;          // WIN_DMPAPER_LETTER or WIN_DMPAPER_A4
} win_devmode;

typedef struct win_printer win_printer;
// Opens a configured printer by device name (case-insensitive); null when there is none.
win_printer *win_open_printer(const char *device);
void win_close_printer(win_printer *printer);

enum { WIN_DM_OUT_BUFFER = 2, WIN_DM_IN_BUFFER = 8 };
// With mode 0: the size of the settings record. With WIN_DM_IN_BUFFER the fields of input
// marked in its field mask are merged into the printer's settings; with WIN_DM_OUT_BUFFER the
// settings are copied to output. 1 (IDOK) then, or -1 for a null printer.
int win_document_properties(win_printer *printer, win_devmode *output, const win_devmode *input, int mode);

// A printer's device context: its raster is one page in device units (points). Null for a
// driver that is not "PDF" or "PS".
win_dc *win_create_printer_dc(const char *driver, const char *device, const win_devmode *settings);
// The physical page size in device units, or 0 for a context that is no printer's.
int win_printer_page_size(const win_dc *dc, int *width, int *height);

// Printer escapes: WIN_QUERYESCSUPPORT (8) answers 1 when the 32-bit escape number at in is
// one the printer carries out, else 0; WIN_DRAWPATTERNRECT (25) takes the 20-byte record of
// position x, y, size width, height (32-bit each), style and pattern (16-bit each) and paints
// the rectangle black for style 0, clipped as the context's drawing is. Contexts that are no
// printer's answer 0 to every escape, as do printers to escapes they do not carry out.
enum { WIN_QUERYESCSUPPORT = 8, WIN_DRAWPATTERNRECT = 25 };
int win_escape(win_dc *dc, int escape, int in_size, const void *in, void *out);

// A print job: start (with the document's name and the output file, or null for the spool
// folder), pages started and ended, end or abort. Positive on success (the start gives a job
// number), a negative value on failure. An aborted job leaves no file behind.
int win_start_doc(win_dc *dc, const char *document_name, const char *output);
int win_start_page(win_dc *dc);
int win_end_page(win_dc *dc);
int win_end_doc(win_dc *dc);
int win_abort_doc(win_dc *dc);

// The spooler takes each page at its end and then asks the context's abort procedure whether
// to go on, with its error: 0, WIN_SP_ERROR when the job was cancelled in the printer's queue,
// WIN_SP_OUTOFDISK when the page could not be written. When the procedure answers 0 the job
// is aborted (no file is left) and the page end gives WIN_SP_APPABORT. Without a procedure a
// cancelled job is aborted and the page end gives WIN_SP_ERROR. Nonzero when installed.
enum { WIN_SP_ERROR = -1, WIN_SP_APPABORT = -2, WIN_SP_OUTOFDISK = -4 };
typedef int (*win_abort_proc)(win_dc *dc, int error);
int win_set_abort_proc(win_dc *dc, win_abort_proc proc);
// Cancels the jobs started so far on a printer, as its queue's user does; nonzero when done.
int win_cancel_print_jobs(const char *device);

// A raw job on an opened printer: the bytes written go to the output file, or to a new file
// of the spool folder when there is none or it names the spooler ("SPOOL:"); "FILE:" fails as
// for win_start_doc. The print processor passes bytes on only: data type "RAW" or none; any
// other (such as "TEXT") is refused. Pages only mark the bytes written between their start and
// end; the end of the document completes the file, an abort removes it. Positive on success
// (the start gives a job number), a negative value on failure, as is a call out of turn.
int win_start_doc_printer(win_printer *printer, const char *document_name, const char *output, const char *datatype);
int win_start_page_printer(win_printer *printer);
int win_write_printer(win_printer *printer, const void *bytes, size_t length, size_t *written);
int win_end_page_printer(win_printer *printer);
int win_end_doc_printer(win_printer *printer);
int win_abort_printer(win_printer *printer);

// Where the last job of a printer context or a raw job of a printer went: the spool folder's
// file or the output named at its start; empty before the first job. The printing program
// tells its user, as a spooler's queue would show the job.
const char *win_dc_document_path(const win_dc *dc);
const char *win_printer_job_path(const win_printer *printer);

#ifdef __cplusplus
}
#endif
