// Printer surfaces and their print jobs. A printer surface (kind 2 of the toolkit's surfaces)
// holds a configured printer of the window system, its settings and the job's state; making
// it the current surface (uisfdb) starts the job's document, uiprnp opens each page, uiprgb
// hands out the page's bands, uisfde ends the drawing and uiprqj ends the document.
//
// Invariants:
//  1. DOC_STARTED is set exactly between a successful start and uiprqj (or an abort seen by
//     uiprnp); attributes cannot be set meanwhile.
//  2. PAGE_OPEN is set while a page is open, so that every open page is ended once.
//  3. ABORTED, once set by the cancel dialog, holds until the next job start; no page or
//     document is ended after it, and the aborted document leaves no file.
//
// Job states: created (0x0220) --uisfdb--> started (0x00C0) --uiprnp--> page open (0x0140)
// --uiprgb...--> --uiprnp--> ... --uisfde--> --uiprqj--> created; cancel sets 0x0004 at any
// point after the start.
//
// Entry points: uiprc, uiprs, uiprg, uiprf, uipru, uiprd, uiprnp, uiprgb, uiprqj, uiprrc,
// uiprrp, uiprrj,
// uiprzBeginPrint, uiprzEndPrint, uiprzMswAbortProc, uiprzMswAbortDlgProc, uifdzFileNamePart,
// uifdzDisplayPath.
#include "gui_internal.h"
#include "win_dialogs.h"
#include "win_printer.h"

#include <cctype>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The bits of ui_printer::state. RELEASED pairs establish_drawing with release_drawing, so that
// the context is restored once for each time it is prepared. DRIVER_DEFAULTS is set when a printer
// is newly chosen and falls as soon as copies, orientation or a whole settings record differ from
// what is in effect. LANDSCAPE mirrors the orientation in devmode, which is read back after the
// driver has merged the settings.
enum : uint32_t {
    LANDSCAPE = 0x0001, SHOW_CANCEL = 0x0002, ABORTED = 0x0004, BAND_GIVEN = 0x0008, BANDING = 0x0010,
    RELEASED = 0x0020, BANDS_PENDING = 0x0040, DOC_STARTED = 0x0080, PAGE_OPEN = 0x0100,
    DRIVER_DEFAULTS = 0x0200,
};

constexpr char kCancelDialogClass[] = "UIPRZABORTDIALOG";
// The window property that leads from the cancel dialog back to its ui_printer;
// uiprzMswAbortDlgProc has no other way to find the printer.
constexpr char kSurfaceProperty[] = "uiprSurface";

}  // namespace

// The surface must stay the first member, since printer_of and uiprd cast between ui_surface and
// ui_printer. The record is built by placement new in memory from gui::allocate, so it has to be
// taken down by an explicit destructor call before that memory is released, as uiprd does.
struct ui_printer {
    ui_surface surface;            // kind 2; its device context is the printer's
    uint32_t state;
    ui_string name, title;
    // A last_page of 0 means that no page range is chosen. copies mirrors the count in devmode.
    int32_t first_page, last_page, copies;
    // The byte size the driver reported for its settings. uiprg copies this many bytes and
    // set_attrs accepts a caller's record only when its size is equal.
    int32_t devmode_size;
    int32_t stored8, stored10, stored1000;
    int16_t stored_width, stored_height;
    ui_string output;
    ui_application *application;
    std::string driver, device, port;
    // Allocated by open_printer with devmode_size bytes, which need not equal sizeof(win_devmode),
    // and replaced whenever another printer is opened.
    win_devmode *devmode;
    win_printer *handle;
    int16_t page_width, page_height;   // the physical page, device units
    std::string directory;             // the working directory when the surface was made
    win_window *cancel_dialog;
    // set while a print dialog's print-to-file choice waits for the job start
    bool port_saved, output_saved;
    std::string saved_port;
    ui_string saved_output;
    ui_job_settings groups[2];     // the job settings as the printer was chosen, and as changed since
};

namespace {

// One job at a time in the process, as the spooler's abort procedure has no argument that
// could name the job: the abort flag and the application field that holds the current
// surface.
bool g_abort = false;
// Points at the application's field rather than at the surface, so that uiprzMswAbortProc can put
// the value back after a dispatched message has changed it.
ui_surface **g_current = nullptr;

// Null for a null surface and for a surface of another kind, so each entry point can test both
// with one check. The cast relies on the surface being the first member of ui_printer.
ui_printer *printer_of(ui_surface *surface)
{
    return surface && surface->kind == 2 ? reinterpret_cast<ui_printer *>(surface) : nullptr;
}

std::string upper(std::string text)
{
    // The cast to uint8_t is needed because toupper is undefined for negative values, which a
    // plain char above 127 may be.
    for (char &c : text)
        c = char(std::toupper(uint8_t(c)));
    return text;
}

bool same_name(const std::string &a, const std::string &b)
{
    return upper(a) == upper(b);
}

std::string trim_left(const std::string &text)
{
    size_t first = text.find_first_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first);
}

// Returns the comma-separated field with the given index, counted from 0, without its leading
// blanks. In "PS,LPT1:, LPT2:" field 0 is "PS" and field 2 is "LPT2:"; field 3 is empty because
// the search for a third comma fails. An empty field and a missing one look the same, which the
// callers use as their end or error test.
std::string field(const std::string &text, size_t index)
{
    size_t start = 0;
    for (size_t i = 0; i < index; ++i) {
        start = text.find(',', start);
        if (start == std::string::npos)
            return std::string();
        ++start;
    }
    size_t end = text.find(',', start);
    return trim_left(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
}

// The default printer: device, driver and port from "windows"/"device", else the first
// printer of "devices" with its first port. 0, or 4099 when none is configured.
int default_printer(std::string &device, std::string &driver, std::string &port)
{
    char value[256];
    win_profile_string("windows", "device", "", value, sizeof value);
    std::string text = value;
    device = field(text, 0);
    driver = field(text, 1);
    port = field(text, 2);
    // All three parts must be present; an incomplete entry is treated as no default and the
    // "devices" list is tried instead.
    if (!device.empty() && !driver.empty() && !port.empty()) {
        driver = upper(driver);
        return 0;
    }
    char keys[80];
    // A null key asks for the names of all keys in the section, one after another, each ended by a
    // NUL.
    if (win_profile_string("devices", nullptr, "", keys, sizeof keys) == 0)
        return 4099;
    // The assignment stops at the first NUL, so this takes just the first key of the list.
    device = keys;
    // The default ",,," makes every field empty when the device has no entry, which leads to the
    // 4099 below.
    win_profile_string("devices", device.c_str(), ",,,", value, sizeof value);
    driver = field(value, 0);
    port = field(value, 1);
    if (driver.empty() || port.empty())
        return 4099;
    driver = upper(driver);
    return 0;
}

// Makes the printer's device context; the old one stays when the new one cannot be made.
int create_dc(ui_printer *printer)
{
    win_dc *dc = win_create_printer_dc(printer->driver.c_str(), printer->device.c_str(), printer->devmode);
    if (!dc)
        return 1;
    win_dc_destroy(printer->surface.dc);
    printer->surface.dc = dc;
    return 0;
}

// Prepares the context for a job: the driver merges the settings, the context is made again
// and the physical page read.
int reset_dc(ui_printer *printer)
{
    // The same buffer is input and output, and this has to come first: create_dc hands devmode to
    // the new context, which would otherwise be made from unmerged settings.
    win_document_properties(printer->handle, printer->devmode, printer->devmode, WIN_DM_IN_BUFFER | WIN_DM_OUT_BUFFER);
    if (create_dc(printer) != 0)
        return 1;
    int width = 0, height = 0;
    if (!win_printer_page_size(printer->surface.dc, &width, &height) || width <= 0 || height <= 0) {
        // A context without a usable page is not kept. With dc null, uiprzBeginPrint refuses the
        // surface with 9.
        win_dc_destroy(printer->surface.dc);
        printer->surface.dc = nullptr;
        return 1;
    }
    printer->page_width = int16_t(width);
    printer->page_height = int16_t(height);
    // The surface's own size follows the physical page, so that code which knows only ui_surface
    // sees the page's dimensions.
    printer->surface.width = printer->page_width;
    printer->surface.height = printer->page_height;
    return 0;
}

// Opens a printer into the record, keeping the copies and orientation chosen for the old
// one; with make_dc its context too.
int open_printer(ut_context *context, ui_printer *printer, const std::string &device, const std::string &driver,
                 const std::string &port, bool make_dc)
{
    // The steps that can fail early, opening the handle and getting the memory, come before the
    // record is touched, so a failure there leaves the old printer in place. After that the old
    // settings and handle are given up, and the one failure left is that of the context at the
    // end.
    win_printer *handle = win_open_printer(device.c_str());
    if (!handle)
        return 4099;
    // With no buffers the call returns the size the driver needs, which may differ from printer to
    // printer.
    int size = win_document_properties(handle, nullptr, nullptr, 0);
    auto *devmode = static_cast<win_devmode *>(gui::allocate(context, size_t(size)));
    if (!devmode) {
        win_close_printer(handle);
        return 12;
    }
    // A count of 0 serves as the mark for "nothing to carry over", as when uiprc opens the first
    // printer and there is no devmode yet.
    int16_t copies = 0, orientation = 0;
    if (printer->devmode) {
        copies = printer->devmode->copies;
        orientation = printer->devmode->orientation;
        gui::release(context, printer->devmode);
    }
    win_close_printer(printer->handle);
    printer->device = device;
    printer->driver = driver;
    printer->port = port;
    printer->handle = handle;
    printer->devmode = devmode;
    printer->devmode_size = size;
    // The new driver's defaults are fetched first; the carried copies and orientation are then
    // laid over them and passed through the driver once more so that it can fit them to what it
    // supports.
    win_document_properties(handle, devmode, nullptr, WIN_DM_OUT_BUFFER);
    if (copies != 0) {
        devmode->copies = copies;
        devmode->orientation = orientation;
        win_document_properties(handle, devmode, devmode, WIN_DM_IN_BUFFER | WIN_DM_OUT_BUFFER);
    }
    if (make_dc && create_dc(printer) != 0)
        return 4099;
    return 0;
}

// Wraps a C string in a temporary ui_string so that uizutStringImport can take it. The callers
// treat any status but 0 as 12 and release the result with uizutStringFreeInternal.
int import_text(ut_context *context, ui_string *destination, const char *text)
{
    ui_string source{const_cast<char *>(text), int32_t(std::strlen(text)), 31};
    return uizutStringImport(context, destination, &source);
}

// An unset string reads as "", so callers can compare or copy the result without testing for it
// first.
const char *text_of(ut_context *context, const ui_string &string)
{
    return string.text ? uizutStringText(context, &string) : "";
}

// Checks an output file before it is stored: an existing file is replaced only when the
// user says so (15 otherwise), and the file must be creatable (1 otherwise, after telling
// the user).
int check_output_file(ut_context *context, ui_printer *printer, const char *name)
{
    ui_application *app = gui::application(context);
    std::string path = name;
    std::string part = name;
    // The name part is cut out in place inside part's buffer. The string still has its old length
    // afterwards, so it is shortened to the text before the NUL; otherwise the comparison below
    // would see leftover characters.
    uifdzFileNamePart(app, part.data());
    part.resize(std::strlen(part.c_str()));
    // Only a bare name is tied to the directory remembered when the surface was made: with "/work"
    // there, "out.prn" becomes "/work/out.prn". A name with any directory in it, such as
    // "sub/out.prn", is used as given.
    if (part == path)
        path = printer->directory + "/" + path;
    ui_string shown{};
    int status = uifdzDisplayPath(context, &shown, path.c_str());
    // Only 12 ends the check. On status 1 uifdzDisplayPath still delivers the path as it was
    // given, which is good enough to show.
    if (status == 12)
        return 12;
    std::string display = text_of(context, shown);
    uizutStringFreeInternal(context, &shown);
    std::string title = uizlmgt(app, 49);
    struct stat info {};
    bool existed = ::stat(path.c_str(), &info) == 0;
    if (existed) {
        std::string question = display + "\n" + uizlmgt(app, 35);
        if (win_message_box(nullptr, question.c_str(), title.c_str(), WIN_MB_YESNO | WIN_MB_ICONWARNING) !=
            WIN_IDYES)
            return 15;
    }
    // Creating the file is the test itself. It is opened without truncation, closed and then
    // unlinked, so after success no file of that name is left: an existing one that the user
    // agreed to replace is already gone here, before the job starts.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0666);
    if (fd < 0) {
        std::string message = display + "\n" + uizlmgt(app, existed ? 47 : 48);
        win_message_box(nullptr, message.c_str(), title.c_str(), WIN_MB_OK | WIN_MB_ICONWARNING);
        return 1;
    }
    int result = ::close(fd) == 0 ? 0 : 1;
    if (::unlink(path.c_str()) != 0)
        result = 1;
    return result;
}

// Applies an attribute record (uiprc and uiprs); on failure the record is as it was.
int set_attrs(ut_context *context, ui_printer *printer, const ui_printer_attrs *attrs)
{
    // A null attrs counts as an empty mask, so no member of it is read further down.
    uint32_t mask = attrs ? attrs->mask : 0;
    std::string old_device = printer->device, old_driver = printer->driver, old_port = printer->port;
    int32_t old_copies = printer->copies;
    uint32_t old_state = printer->state;
    win_devmode old_devmode = printer->devmode ? *printer->devmode : win_devmode{};
    // output is a plain copy of the record's string, not a second text. The old text stays alive
    // until the very end so that fail can put it back.
    ui_string title{}, name{}, output = printer->output, new_output{};
    bool output_replaced = false;
    // Every early return from here on goes through fail. It releases the imported strings that
    // have not been handed to the record and restores the saved members; new_output is released
    // only once it has really been imported.
    auto fail = [&](int status) {
        uizutStringFreeInternal(context, &title);
        uizutStringFreeInternal(context, &name);
        if (output_replaced)
            uizutStringFreeInternal(context, &new_output);
        printer->output = output;
        printer->device = old_device;
        printer->driver = old_driver;
        printer->port = old_port;
        printer->copies = old_copies;
        printer->state = old_state;
        if (printer->devmode)
            *printer->devmode = old_devmode;
        return status;
    };
    if ((mask & 0x0040) && uizutStringImport(context, &title, &attrs->title) != 0)
        return fail(12);
    bool new_printer = false;
    // The candidate printer is worked out in these locals and reaches the record through
    // open_printer, once it is known to exist.
    std::string device = printer->device, driver = printer->driver, port = printer->port;
    std::string stored_name;
    if (mask & 0x0002) {
        if (uizutStringImport(context, &name, &attrs->printer) != 0)
            return fail(12);
        std::string text = text_of(context, name);
        // An empty name asks for the default printer. Only the device name decides here whether it
        // is a new one, and stored_name keeps the "device, port" text that replaces the empty name
        // later.
        if (text.empty()) {
            if (int status = default_printer(device, driver, port); status != 0)
                return fail(status);
            new_printer = !same_name(device, printer->device);
            stored_name = device + ", " + port;
        } else {
            // "LaserA, LPT1:" is split into the device "LaserA" and the port "LPT1:". If both
            // match the present printer, nothing is looked up. A name without a comma leaves the
            // port empty, and the first port listed for the device is taken below.
            size_t comma = text.find(',');
            std::string given_device = text.substr(0, comma);
            std::string given_port = comma == std::string::npos ? std::string() : trim_left(text.substr(comma + 1));
            if (!(same_name(given_device, printer->device) && same_name(given_port, printer->port))) {
                char value[256];
                win_profile_string("devices", given_device.c_str(), ",,,", value, sizeof value);
                std::string listed = value;
                // Field 0 of the "devices" entry is the driver and the ports follow from field 1.
                // An empty driver means that the device is not listed, which gives 8.
                driver = upper(field(listed, 0));
                if (driver.empty())
                    return fail(8);
                // A port given by the caller must be one of the listed ones, except "FILE:", which
                // is accepted for any listed device.
                if (!given_port.empty() && !same_name(given_port, "FILE:")) {
                    bool found = false;
                    for (size_t i = 1; !field(listed, i).empty(); ++i)
                        found = found || same_name(field(listed, i), given_port);
                    if (!found)
                        return fail(8);
                }
                if (given_port.empty())
                    given_port = field(listed, 1);
                if (given_port.empty())
                    return fail(8);
                device = given_device;
                port = given_port;
                // Compared again because the port may just have been filled in: naming the present
                // device alone gives no new printer when its first listed port is the one in use.
                new_printer = !same_name(device, printer->device) || !same_name(port, printer->port);
            }
        }
        // The device name is set early so that a settings record passed in the same call is
        // checked against the new printer's name. DRIVER_DEFAULTS is also raised before the copies
        // and orientation are compared below; fail undoes both.
        if (new_printer) {
            printer->state |= DRIVER_DEFAULTS;
            printer->device = device;
        }
    }
    // These edits go into the devmode at hand. When the printer is also changing, that is still
    // the old printer's record, and open_printer carries its copies and orientation over to the
    // new one.
    if (mask & (0x0200 | 0x0400 | 0x0800 | 0x4000)) {
        bool changed = false;
        if (mask & 0x0800) {
            auto *given = static_cast<const win_devmode *>(attrs->devmode);
            if (!given || attrs->devmode_size != printer->devmode_size ||
                !same_name(given->device_name, printer->device))
                return fail(9);
            *printer->devmode = *given;
            changed = true;
        }
        if (mask & 0x0200) {
            // The comparison must come before the count is overwritten. With 1 copy in effect,
            // asking for 3 sets changed, which clears DRIVER_DEFAULTS below; asking for 1 again
            // leaves the flag alone.
            if ((printer->state & DRIVER_DEFAULTS) && !changed)
                changed = attrs->copies != printer->copies;
            printer->devmode->copies = int16_t(attrs->copies);
            // The fields bits tell the driver which members of the record are to be heeded;
            // without the bit the new count could be ignored in the merge.
            printer->devmode->fields |= WIN_DM_COPIES;
            // Read back from the 16-bit member, so that the record and the driver's settings hold
            // the same number.
            printer->copies = printer->devmode->copies;
        }
        if (mask & 0x0400) {
            if ((printer->state & DRIVER_DEFAULTS) && !changed)
                changed = bool(attrs->landscape) != bool(printer->state & LANDSCAPE);
            printer->state = attrs->landscape ? printer->state | LANDSCAPE : printer->state & ~LANDSCAPE;
            printer->devmode->orientation = attrs->landscape ? WIN_DMORIENT_LANDSCAPE : WIN_DMORIENT_PORTRAIT;
            printer->devmode->fields |= WIN_DM_ORIENTATION;
        }
        if (mask & 0x4000) {
            if (uizutStringImport(context, &new_output, &attrs->output) != 0)
                return fail(12);
            // Set before the file is checked, so that a refusal there makes fail release the new
            // text.
            output_replaced = true;
            const char *given = text_of(context, new_output);
            // An empty name is stored unchecked; it means that no output file is set.
            if (*given) {
                if (int status = check_output_file(context, printer, given); status != 0)
                    return fail(status);
            }
            printer->output = new_output;
        }
        if (changed)
            printer->state &= ~DRIVER_DEFAULTS;
    }
    // This runs even for an empty mask. uiprc opens its printer without a context, so for a new
    // surface this is where the first one is made.
    int made = new_printer ? open_printer(context, printer, device, driver, port, true) : reset_dc(printer);
    if (made != 0)
        return fail(9);
    // open_printer makes a context but does not read the page, so a new printer goes through
    // reset_dc as well before its page size can be used.
    if (new_printer && reset_dc(printer) != 0)
        return fail(9);
    if (mask & 0x0002) {
        uizutStringFreeInternal(context, &printer->name);
        if (!stored_name.empty()) {
            uizutStringFreeInternal(context, &name);
            if (import_text(context, &name, stored_name.c_str()) != 0)
                return fail(12);
        }
        // The text now belongs to the record, and the local is emptied so that it cannot be
        // released a second time. The title is handed over in the same way below.
        printer->name = name;
        name = ui_string{};
    }
    if (mask & 0x0040) {
        uizutStringFreeInternal(context, &printer->title);
        printer->title = title;
        title = ui_string{};
    }
    // From here on nothing can fail. That is why fail does not restore the palette, the page range
    // or the stored values; a new step that can fail belongs above this point.
    if (mask & 0x0001)
        printer->surface.palette = attrs->palette;
    if (mask & 0x0080)
        printer->first_page = attrs->first_page;
    if (mask & 0x0100)
        printer->last_page = attrs->last_page;
    if (mask & 0x0020)
        printer->state = attrs->show_cancel ? printer->state | SHOW_CANCEL : printer->state & ~SHOW_CANCEL;
    if (mask & 0x0008)
        printer->stored8 = attrs->stored8;
    if (mask & 0x0010)
        printer->stored10 = attrs->stored10;
    if (mask & 0x1000)
        printer->stored1000 = attrs->stored1000;
    if (mask & 0x2000) {
        printer->stored_width = attrs->page_width;
        printer->stored_height = attrs->page_height;
    }
    if (output_replaced)
        uizutStringFreeInternal(context, &output);
    return 0;
}

// The job settings under the bits of the attribute record that hold them as words, and the
// printer's name.
constexpr uint32_t kSettingsBits = 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x80 | 0x100 | 0x400;

// Takes a snapshot whose text the receiver must release. Each word index matches the entry of
// kWordBits in track_settings; words 0, 1 and 5 stay 0. On failure the group is left with an empty
// mask.
int take_settings(ut_context *context, const ui_printer *printer, ui_job_settings *group)
{
    *group = ui_job_settings{};
    if (uizutStringImport(context, &group->text, &printer->name) != 0)
        return 12;
    group->mask = kSettingsBits;
    group->word[2] = printer->stored8;
    group->word[3] = printer->stored10;
    group->word[4] = (printer->state & SHOW_CANCEL) ? 1 : 0;
    group->word[6] = printer->first_page;
    group->word[7] = printer->last_page;
    group->word[8] = (printer->state & LANDSCAPE) ? 1 : 0;
    return 0;
}

// After a change: another printer chosen becomes the base group; settings that differ from
// the base make the changed group, whose mask tells which.
int track_settings(ut_context *context, ui_printer *printer)
{
    // The snapshot is taken before either group is touched, so running out of memory leaves both
    // as they were. Its text then ends in exactly one place: in the base group, in the changed
    // group, or released.
    ui_job_settings now{};
    if (take_settings(context, printer, &now) != 0)
        return 12;
    ui_job_settings &base = printer->groups[0], &changed = printer->groups[1];
    uizutStringFreeInternal(context, &changed.text);
    changed = ui_job_settings{};
    if (std::strcmp(text_of(context, now.text), text_of(context, base.text)) != 0) {
        uizutStringFreeInternal(context, &base.text);
        base = now;
        return 0;
    }
    // Entry i is the attribute bit for word[i]. If first_page goes from 1 to 3, word[6] differs
    // and the mask of the changed group becomes 0x80. The name has no entry because a different
    // name has already made a new base above.
    static constexpr uint32_t kWordBits[9] = {0x1, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100, 0x400};
    uint32_t differ = 0;
    for (int i = 0; i < 9; ++i)
        if (now.word[i] != base.word[i])
            differ |= kWordBits[i];
    if (differ) {
        changed = now;
        changed.mask = differ;
    } else {
        uizutStringFreeInternal(context, &now.text);
    }
    return 0;
}

// Prepares the context for drawing with the surface's palette and clears RELEASED, which is what
// entitles release_drawing to restore it later.
void establish_drawing(ut_context *context, ui_printer *printer)
{
    int32_t first = -1, second = -1;
    uicpzIndexRange(context, printer->surface.palette, &first, &second);
    const int16_t no_clip[4] = {0, 0, -1, -1};
    gui::prepare_dc(context, &printer->surface, no_clip, printer->surface.palette, first, second, nullptr, nullptr,
                    nullptr, false, 0);
    printer->state &= ~RELEASED;
}

void release_drawing(ut_context *context, ui_printer *printer)
{
    // uiprnp and uiprzEndPrint both release; the flag keeps the second call from restoring a
    // context that has not been prepared again.
    if (printer->state & RELEASED)
        return;
    gui::restore_dc(context, &printer->surface);
    printer->state |= RELEASED;
}

// A print dialog's print-to-file choice set the port or the output name aside; they come
// back when the job starts or when the dialog's result cannot be taken.
void put_back_saved(ut_context *context, ui_printer *printer)
{
    // Each flag falls as its value goes back, so a further call does nothing. For the output, the
    // text in use is released first and the saved one then moves back with its ownership.
    if (printer->port_saved) {
        printer->port = printer->saved_port;
        printer->port_saved = false;
    }
    if (printer->output_saved) {
        uizutStringFreeInternal(context, &printer->output);
        printer->output = printer->saved_output;
        printer->saved_output = ui_string{};
        printer->output_saved = false;
    }
}

// The pointer is cleared with the window, so this may be called at any point of the job, whether
// or not a dialog was made.
void destroy_cancel_dialog(ui_printer *printer)
{
    if (printer->cancel_dialog) {
        win_destroy(printer->cancel_dialog);
        printer->cancel_dialog = nullptr;
    }
}

// The cancel dialog, made when the job asks for it: headless, a scripted answer queued for
// it stands for the user pressing its button while the job runs.
void make_cancel_dialog(ut_context *context, ui_printer *printer)
{
    if (!win_class_info(kCancelDialogClass, nullptr))
        win_register_class(kCancelDialogClass, uiprzMswAbortDlgProc);
    ui_application *app = gui::application(context);
    // If the window cannot be made, the job simply runs without a cancel dialog.
    win_window *dialog = win_create(kCancelDialogClass, uizlmgt(app, 41), 0, 11, 19, 94, 51, nullptr);
    if (!dialog)
        return;
    // The property has to be there before any command arrives, or the dialog's procedure could not
    // mark the printer as aborted.
    win_set_prop(dialog, kSurfaceProperty, printer);
    printer->cancel_dialog = dialog;
    int32_t answer = 0;
    // The answer is posted, not handled at once, so it takes effect when uiprzMswAbortProc next
    // empties the queue, for instance when uiprnp is about to end a page.
    if (win_take_dialog_answer(&answer))
        win_post(dialog, WIN_COMMAND, uintptr_t(answer), 0);
}

}  // namespace

extern "C" {

ui_surface *uiprc(ut_context *context, const ui_printer_attrs *attrs)
{
    ui_application *app = gui::application(context);
    if (!app)
        return nullptr;
    auto *printer = static_cast<ui_printer *>(gui::allocate(context, sizeof(ui_printer)));
    if (!printer)
        return nullptr;
    // Clears every pointer, string and flag, so that uiprd can take down a record that was only
    // partly set up.
    new (printer) ui_printer{};
    std::string device, driver, port;
    int status = default_printer(device, driver, port);
    // No context is wanted yet, since set_attrs makes it from the final settings.
    if (status == 0)
        status = open_printer(context, printer, device, driver, port, false);
    if (status == 0)
        status = import_text(context, &printer->name, device.c_str());
    if (status == 0) {
        printer->surface.palette = app->default_palette;
        printer->application = app;
        printer->first_page = 1;
        printer->copies = 1;
        printer->state = RELEASED | DRIVER_DEFAULTS;
        // Remembered now so that a bare output file name given later means the same place even if
        // the process changes its working directory.
        char directory[4096];
        printer->directory = ::getcwd(directory, sizeof directory) ? directory : ".";
        status = set_attrs(context, printer, attrs);
    }
    if (status != 0) {
        // The surface's kind is only set to 2 further down, so printer_of would not recognise it
        // here; uiprd casts directly and can therefore free it.
        uiprd(context, &printer->surface);
        return nullptr;
    }
    printer->surface.kind = 2;
    // The driver has the last word: its merge in reset_dc may have altered orientation or copies,
    // so the record takes them back wherever the driver marks them as valid.
    if (printer->devmode->fields & WIN_DM_ORIENTATION)
        printer->state = printer->devmode->orientation == WIN_DMORIENT_LANDSCAPE ? printer->state | LANDSCAPE
                                                                                 : printer->state & ~LANDSCAPE;
    if (printer->devmode->fields & WIN_DM_COPIES)
        printer->copies = printer->devmode->copies;
    // Lets the surface lead to the groups without knowledge of ui_printer. groups[0] is the base
    // that track_settings compares later changes with.
    printer->surface.job_groups = printer->groups;
    if (take_settings(context, printer, &printer->groups[0]) != 0) {
        uiprd(context, &printer->surface);
        return nullptr;
    }
    return &printer->surface;
}

// Attributes are refused with 9 from the job's start to its end, because set_attrs replaces the
// very context the document is being drawn on. A 12 may also come from track_settings, when the
// attributes themselves are already in effect.
int uiprs(ut_context *context, ui_surface *surface, const ui_printer_attrs *attrs)
{
    ui_printer *printer = printer_of(surface);
    if (!printer)
        return 1;
    if (printer->state & DOC_STARTED)
        return 9;
    if (int status = set_attrs(context, printer, attrs); status != 0)
        return status;
    return track_settings(context, printer);
}

int uiprg(ut_context *context, ui_surface *surface, ui_printer_attrs *attrs)
{
    ui_printer *printer = printer_of(surface);
    if (!printer || !attrs)
        return 17;
    uint32_t mask = attrs->mask;
    uint32_t made = 0;
    // made records which members have been allocated so far, and undo frees just those. After a
    // failure the caller therefore owns nothing and must not pass the record to uiprf.
    auto undo = [&](int status) {
        if (made & 0x0002) uizutStringFreeClient(context, &attrs->printer);
        if (made & 0x0040) uizutStringFreeClient(context, &attrs->title);
        if (made & 0x4000) uizutStringFreeClient(context, &attrs->output);
        if (made & 0x0800) uiapcfr(context, attrs->devmode);
        return status;
    };
    if (mask & 0x0002) {
        if (int status = uizutStringExport(context, &attrs->printer, &printer->name); status != 0)
            return undo(status);
        made |= 0x0002;
    }
    if (mask & 0x0040) {
        if (int status = uizutStringExport(context, &attrs->title, &printer->title); status != 0)
            return undo(status);
        made |= 0x0040;
    }
    if (mask & 0x4000) {
        if (int status = uizutStringExport(context, &attrs->output, &printer->output); status != 0)
            return undo(status);
        made |= 0x4000;
    }
    if (mask & 0x0800) {
        // The caller gets its own copy of the full devmode_size bytes, to be freed through uiprf.
        void *copy = uiapcal(context, size_t(printer->devmode_size));
        if (!copy)
            return undo(13);
        std::memcpy(copy, printer->devmode, size_t(printer->devmode_size));
        attrs->devmode = copy;
        attrs->devmode_size = printer->devmode_size;
        made |= 0x0800;
    }
    if (mask & 0x8000) {
        // The headless drivers print to the page's edge.
        attrs->offset_x = 0;
        attrs->offset_y = 0;
    }
    if (mask & 0x0001) attrs->palette = printer->surface.palette;
    if (mask & 0x0004) attrs->unused = 0;
    if (mask & 0x0008) attrs->stored8 = printer->stored8;
    if (mask & 0x0010) attrs->stored10 = printer->stored10;
    if (mask & 0x0020) attrs->show_cancel = (printer->state & SHOW_CANCEL) ? 1 : 0;
    if (mask & 0x0080) attrs->first_page = printer->first_page;
    if (mask & 0x0100) attrs->last_page = printer->last_page;
    if (mask & 0x0200) attrs->copies = printer->copies;
    if (mask & 0x0400) attrs->landscape = (printer->state & LANDSCAPE) ? 1 : 0;
    if (mask & 0x1000) attrs->stored1000 = printer->stored1000;
    // Answers with the physical page that reset_dc read, not with the stored_width and
    // stored_height that the same bit sets in set_attrs.
    if (mask & 0x2000) {
        attrs->page_width = printer->page_width;
        attrs->page_height = printer->page_height;
    }
    return 0;
}

// Goes by the mask alone, so it must still be the one with which uiprg succeeded: an added bit
// would free something that was never handed out, a removed one would leave memory behind.
void uiprf(ut_context *context, ui_printer_attrs *attrs)
{
    if (!attrs)
        return;
    if (attrs->mask & 0x0002) uizutStringFreeClient(context, &attrs->printer);
    if (attrs->mask & 0x0040) uizutStringFreeClient(context, &attrs->title);
    if (attrs->mask & 0x4000) uizutStringFreeClient(context, &attrs->output);
    if (attrs->mask & 0x0800) uiapcfr(context, attrs->devmode);
}

void uipru(ut_context *, ui_surface *, ui_printer_attrs *attrs)
{
    if (attrs)
        attrs->mask &= ~uint32_t(0x0008 | 0x0010);
}

// Also serves uiprc for surfaces that failed half-way. A null surface is accepted and gives 0.
int uiprd(ut_context *context, ui_surface *surface)
{
    auto *printer = reinterpret_cast<ui_printer *>(surface);
    if (!printer)
        return 0;
    // A surface freed while it is still the current one would leave the application drawing
    // on freed memory: its drawing ends first.
    if (uigrgsu(context) == surface)
        uisfde(context);
    // Nor may a window stay laid out for a printer that is gone: it goes back to the screen.
    if (ui_application *app = gui::application(context))
        for (ui_window *window = app->windows; window; window = window->next)
            if (window->printer == surface) {
                // An attribute record that names the printer member but leaves it null takes the
                // window off this surface.
                ui_window_attrs none{};
                none.mask = UIWA_MASK2;
                none.mask2 = UIWA2_PRINTER;
                uiwns(context, window, &none);
            }
    // Must precede the release of the record, since the dialog's window property points to it.
    destroy_cancel_dialog(printer);
    win_dc_destroy(printer->surface.dc);
    win_close_printer(printer->handle);
    gui::release(context, printer->devmode);
    uizutStringFreeInternal(context, &printer->name);
    uizutStringFreeInternal(context, &printer->title);
    uizutStringFreeInternal(context, &printer->output);
    uizutStringFreeInternal(context, &printer->saved_output);
    for (ui_job_settings &group : printer->groups)
        uizutStringFreeInternal(context, &group.text);
    // gui::release only gives back the memory; the std::string members need the destructor to free
    // their own.
    printer->~ui_printer();
    gui::release(context, printer);
    return 0;
}

int uiprzBeginPrint(ut_context *context, ui_surface *surface)
{
    ui_application *app = gui::application(context);
    ui_printer *printer = printer_of(surface);
    if (!printer || !printer->surface.dc)
        return 9;
    // Making the surface current again in the middle of a job only prepares the drawing; the
    // document goes on.
    if (printer->state & DOC_STARTED) {
        establish_drawing(context, printer);
        return 0;
    }
    std::string document = text_of(context, printer->title);
    // The document name passed on is limited to 63 bytes.
    if (document.size() > 63)
        document.resize(63);
    // A named output file wins over the port "FILE:", and null leaves the output to the printer's
    // own port. output may point into output_name, which therefore has to live until win_start_doc
    // has returned.
    const char *output = nullptr;
    std::string output_name = text_of(context, printer->output);
    if (!output_name.empty())
        output = output_name.c_str();
    else if (same_name(printer->port, "FILE:"))
        output = "FILE:";
    // Any earlier cancel is forgotten here, before the dialog is made and the document started, so
    // that only a cancel of this job counts.
    g_abort = false;
    g_current = &app->current_surface;
    printer->state &= ~ABORTED;
    if ((app->state & gui::AP_WS_STARTED) && (printer->state & SHOW_CANCEL))
        make_cancel_dialog(context, printer);
    if (win_start_doc(printer->surface.dc, document.c_str(), output) <= 0) {
        // A job that did not start leaves no dialog behind, and the surface does not remain the
        // current one.
        destroy_cancel_dialog(printer);
        app->current_surface = nullptr;
        return 4099;
    }
    establish_drawing(context, printer);
    // Only after win_start_doc has used the dialog's print-to-file choice may the usual port and
    // output return; the choice thus holds for one job.
    put_back_saved(context, printer);
    // The dialog may have changed the name to end in ", FILE:", so it is built anew from the port
    // just put back.
    std::string name = printer->device + ", " + printer->port;
    ui_string rewritten{};
    if (import_text(context, &rewritten, name.c_str()) != 0)
        return 12;
    uizutStringFreeInternal(context, &printer->name);
    printer->name = rewritten;
    // The headless drivers take the whole page at once: no banding.
    printer->state = (printer->state | DOC_STARTED | BANDS_PENDING) & ~uint32_t(PAGE_OPEN | BANDING);
    return 0;
}

int uiprnp(ut_context *context)
{
    ui_printer *printer = printer_of(uigrgsu(context));
    if (!printer)
        return 9;
    if (printer->state & ABORTED) {
        // The document is over for this surface, so attributes can be set again. The caller learns
        // of the cancel from the 1.
        printer->state &= ~DOC_STARTED;
        return 1;
    }
    // The drawing set-up is undone before the page is ended and made afresh for the next one
    // below.
    release_drawing(context, printer);
    // The first call of a job only opens a page; each later one ends the previous page first.
    // After three calls two pages have been ended, and uiprqj ends the third.
    if (printer->state & PAGE_OPEN) {
        // The spooler lets the job's messages through while it takes the page; a cancel
        // pressed meanwhile stops the job here.
        if (!uiprzMswAbortProc(printer->surface.dc, 0)) {
            printer->state &= ~DOC_STARTED;
            return 1;
        }
        if (win_end_page(printer->surface.dc) <= 0)
            return 4099;
    } else {
        printer->state |= PAGE_OPEN;
    }
    if (win_start_page(printer->surface.dc) <= 0)
        return 4099;
    establish_drawing(context, printer);
    // Makes the new page's band available again, as uiprgb withdrew it on the page before.
    printer->state = (printer->state & ~uint32_t(BAND_GIVEN | RELEASED)) | BANDS_PENDING;
    return 0;
}

// Made to be called in a loop. The first call on a page returns 1 with the whole page as the band,
// the next returns 0 with an empty band. After a cancel it returns 0 at once, which ends the
// caller's drawing loop early. band may be null.
int uiprgb(ut_context *context, ui_band *band)
{
    ui_printer *printer = printer_of(uigrgsu(context));
    if (!printer)
        return 0;
    if ((printer->state & ABORTED) || !(printer->state & BANDS_PENDING)) {
        if (band)
            *band = ui_band{};
        return 0;
    }
    printer->state |= BAND_GIVEN;
    if (band)
        *band = ui_band{0, 0, printer->page_width, printer->page_height};
    printer->state &= ~BANDS_PENDING;
    return 1;
}

int uiprzEndPrint(ut_context *context)
{
    ui_printer *printer = printer_of(uigrgsu(context));
    if (!printer)
        return 9;
    release_drawing(context, printer);
    // Here a cancelled document is really dropped. The dialog also marks that this is still to be
    // done: it goes together with win_abort_doc, so a second call does not abort twice.
    if (printer->state & ABORTED) {
        printer->state &= ~DOC_STARTED;
        if (printer->cancel_dialog) {
            win_abort_doc(printer->surface.dc);
            destroy_cancel_dialog(printer);
        }
    }
    return 0;
}

int uiprqj(ut_context *context, ui_surface *surface)
{
    ui_printer *printer = printer_of(surface);
    if (!printer)
        return 9;
    int status = 0;
    // A cancelled or never started document is not ended; such a call only clears the flags and
    // returns 0.
    if (!(printer->state & ABORTED) && (printer->state & DOC_STARTED)) {
        destroy_cancel_dialog(printer);
        ui_application *app = gui::application(context);
        // The bit's earlier value is kept and put back, so a caller that had it set already does
        // not lose it.
        uint32_t before = app->state & gui::AP_UPDATING;
        app->state |= gui::AP_UPDATING;
        // With no page open, 1 stands for success. A result of -1 from win_end_page is let through
        // and the document is still ended; any other result of 0 or less gives 4099.
        int ended = (printer->state & PAGE_OPEN) ? win_end_page(printer->surface.dc) : 1;
        if ((ended <= 0 && ended != -1) || win_end_doc(printer->surface.dc) <= 0)
            status = 4099;
        app->state = (app->state & ~uint32_t(gui::AP_UPDATING)) | before;
    }
    // Cleared whatever the outcome, so the surface can take attributes and start another job.
    // ABORTED stays, so uiprzJobAborted can still be asked.
    printer->state &= ~uint32_t(DOC_STARTED | PAGE_OPEN);
    return status;
}

// Empties the message queue without waiting and returns 1 to go on or 0 to stop. g_abort is tested
// before each message, so nothing more is dispatched once the dialog has reported a cancel.
int uiprzMswAbortProc(win_dc *, int)
{
    win_msg message{};
    while (!g_abort && win_peek(&message, 0, 0, 1)) {
        // A dispatched message may run code that draws elsewhere and changes the current surface.
        // The value is kept and put back around each message, so the job continues on its printer.
        ui_surface *held = g_current ? *g_current : nullptr;
        win_dispatch(&message);
        if (g_current)
            *g_current = held;
    }
    return g_abort ? 0 : 1;
}

intptr_t uiprzMswAbortDlgProc(win_window *window, uint32_t message, uintptr_t, intptr_t)
{
    // Any command from the dialog counts as a cancel; its parameters are not looked at. ABORTED
    // tells the page and band calls of this printer, while g_abort stops the message loop. The
    // window itself stays, as uiprzEndPrint still needs it.
    if (message == WIN_COMMAND) {
        if (auto *printer = static_cast<ui_printer *>(win_get_prop(window, kSurfaceProperty)))
            printer->state |= ABORTED;
        g_abort = true;
        return 1;
    }
    if (message == WIN_DESTROY) {
        win_remove_prop(window, kSurfaceProperty);
        return 1;
    }
    return 0;
}

// ---- Printer dialogs ----------------------------------------------------------------

// Runs a print or page set-up dialog on the surface and merges what the user chose. 0, or
// the status of a printer that cannot be opened.
static int run_printer_dialog(ut_context *context, ui_printer *printer, uint32_t flags, bool job,
                              int32_t *cancelled)
{
    ui_application *app = gui::application(context);
    // Before the window system is started no dialog is run, and *cancelled is left as it was.
    if (!(app->state & gui::AP_WS_STARTED))
        return 0;
    win_print_request request{};
    request.flags = flags;
    std::snprintf(request.device, sizeof request.device, "%s", printer->device.c_str());
    std::snprintf(request.driver, sizeof request.driver, "%s", printer->driver.c_str());
    std::snprintf(request.port, sizeof request.port, "%s", printer->port.c_str());
    // The dialog works on a copy, so a cancelled dialog leaves the printer's own settings alone.
    win_devmode settings = *printer->devmode;
    request.settings = &settings;
    bool ranged = printer->last_page != 0;
    // Without a range the dialog is offered 1 to 1, and the page-range flag is not set.
    request.from_page = ranged ? printer->first_page : 1;
    request.to_page = ranged ? printer->last_page : 1;
    // Printing already goes to a file if an output name is set or the port is "FILE:". The state
    // is noted so that only a change of this choice is acted upon afterwards.
    bool to_file_before = text_of(context, printer->output)[0] != '\0' || same_name(printer->port, "FILE:");
    if (job) {
        if (ranged)
            request.flags |= WIN_PD_PAGENUMS;
        if (to_file_before)
            request.flags |= WIN_PD_PRINTTOFILE;
        if (same_name(printer->port, "FILE:"))
            request.flags |= WIN_PD_DISABLEPRINTTOFILE;
    }
    uitbzHideTip(context, nullptr);   // no tool tip stays up over a system dialog
    uint32_t before = app->state & gui::AP_UPDATING;
    app->state |= gui::AP_UPDATING;
    int chosen = win_print_dialog(&request);
    app->state = (app->state & ~uint32_t(gui::AP_UPDATING)) | before;
    if (cancelled)
        *cancelled = chosen ? 0 : 1;
    // A caller that passes no cancelled pointer is not stopped here: the request is merged as the
    // dialog left it.
    if (!chosen && cancelled)
        return 0;
    bool changed = false;
    bool new_printer = printer->device != request.device || printer->driver != request.driver ||
                       printer->port != request.port;
    if (new_printer) {
        if (int status = open_printer(context, printer, request.device, request.driver, request.port, true);
            status != 0)
            return status;
        printer->state |= DRIVER_DEFAULTS;
        std::string name = printer->device + ", " + printer->port;
        ui_string rewritten{};
        if (import_text(context, &rewritten, name.c_str()) != 0)
            return 12;
        uizutStringFreeInternal(context, &printer->name);
        printer->name = rewritten;
    } else if (printer->state & DRIVER_DEFAULTS) {
        changed = settings.orientation != printer->devmode->orientation || settings.copies != printer->copies;
    }
    // Only members that the dialog marks as valid are taken; the rest keep the driver's values,
    // also on a newly opened printer.
    if (settings.fields & WIN_DM_ORIENTATION)
        printer->devmode->orientation = settings.orientation;
    if (settings.fields & WIN_DM_COPIES)
        printer->devmode->copies = settings.copies;
    printer->devmode->fields |= settings.fields & (WIN_DM_ORIENTATION | WIN_DM_COPIES);
    if (changed)
        printer->state &= ~DRIVER_DEFAULTS;
    // The driver may adjust the merged settings, so orientation and copies are read back from
    // devmode only after this.
    if (reset_dc(printer) != 0)
        return 1;
    if (printer->devmode->fields & WIN_DM_ORIENTATION)
        printer->state = printer->devmode->orientation == WIN_DMORIENT_LANDSCAPE ? printer->state | LANDSCAPE
                                                                                 : printer->state & ~LANDSCAPE;
    if (printer->devmode->fields & WIN_DM_COPIES)
        printer->copies = printer->devmode->copies;
    // The page range and the print-to-file choice belong to the job dialog; page set-up ends here.
    if (!job)
        return 0;
    printer->first_page = request.from_page;
    // 0 stands for all pages, whatever the dialog left in to_page.
    printer->last_page = (request.flags & WIN_PD_PAGENUMS) ? request.to_page : 0;
    bool to_file = request.flags & WIN_PD_PRINTTOFILE;
    if (to_file && !to_file_before) {
        // The real port is set aside and "FILE:" takes its place, which uiprzBeginPrint then
        // passes on as the output unless a file name is set.
        printer->saved_port = printer->port;
        printer->port_saved = true;
        printer->port = "FILE:";
    } else if (!to_file && to_file_before && !same_name(printer->port, "FILE:")) {
        // The output text moves to saved_output and the member is emptied, so that each text keeps
        // a single owner and put_back_saved can release the one in use.
        printer->saved_output = printer->output;
        printer->output_saved = true;
        printer->output = ui_string{};
    }
    if (to_file) {
        std::string name = text_of(context, printer->name);
        // "LaserA, LPT1:" becomes "LaserA, FILE:"; a name without a comma is kept whole and gets
        // the port added.
        name = name.substr(0, name.find(',')) + ", FILE:";
        ui_string rewritten{};
        if (import_text(context, &rewritten, name.c_str()) != 0) {
            put_back_saved(context, printer);
            return 12;
        }
        uizutStringFreeInternal(context, &printer->name);
        printer->name = rewritten;
    }
    return 0;
}

int uiprrc(ut_context *, ui_surface *, int32_t *)
{
    // The print set-up dialog belongs to systems before version 3.51; the page set-up
    // dialog stands in for it on this one.
    return 0;
}

int uiprrp(ut_context *context, ui_surface *surface, int32_t *cancelled)
{
    ui_printer *printer = printer_of(surface);
    if (!printer)
        return 17;
    // A running document rules the dialog out, since its result would replace the context in use.
    // The same holds for uiprrj.
    if (printer->state & DOC_STARTED)
        return 9;
    return run_printer_dialog(context, printer, 0x10 | 0x80, false, cancelled);
}

int uiprrj(ut_context *context, ui_surface *surface, int32_t *cancelled)
{
    ui_printer *printer = printer_of(surface);
    if (!printer)
        return 17;
    if (printer->state & DOC_STARTED)
        return 9;
    return run_printer_dialog(context, printer, 0x4 | 0x1000 | 0x40000, true, cancelled);
}

// Shortens the path in place to what follows the last '\\', '/' or ':', so "C:\\out\\a.prn"
// becomes "a.prn" and a path that ends in a separator becomes empty.
void uifdzFileNamePart(ui_application *, char *path)
{
    if (!path)
        return;
    char *part = path;
    for (char *p = path; *p; ++p)
        if (*p == '\\' || *p == '/' || *p == ':')
            part = p + 1;
    // Source and target overlap, hence memmove; the extra byte carries the NUL along.
    if (part != path)
        std::memmove(path, part, std::strlen(part) + 1);
}

// Makes the path absolute and removes "." and ".." by text alone, so "/work/a/../b.prn" shows as
// "/work/b.prn" without a look at the disk. If that fails, the path is delivered as given with
// status 1; 12 means that there is no result.
int uifdzDisplayPath(ut_context *context, ui_string *result, const char *path)
{
    std::error_code error;
    std::filesystem::path full = std::filesystem::absolute(path ? path : "", error);
    std::string shown = error ? std::string(path ? path : "") : full.lexically_normal().string();
    if (import_text(context, result, shown.c_str()) != 0)
        return 12;
    return error ? 1 : 0;
}

// The pointer leads into the printer's own string, so it holds only until another printer is
// chosen or the surface is freed.
const char *uiprzDeviceName(ui_surface *surface)
{
    ui_printer *printer = surface && surface->kind == 2 ? printer_of(surface) : nullptr;
    return printer ? printer->device.c_str() : "";
}

// Can still be asked after uiprqj, because ABORTED is cleared only when the next job starts.
int uiprzJobAborted(ui_surface *surface)
{
    ui_printer *printer = surface && surface->kind == 2 ? printer_of(surface) : nullptr;
    return printer && (printer->state & ABORTED) ? 1 : 0;
}

}  // extern "C"
