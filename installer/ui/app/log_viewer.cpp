// The log viewer: the installation log split into its summary, brief and detailed views, one
// of them shown at a time in a read-only edit control that holds a window of at most 32767
// bytes of the file and moves it through the file as the user scrolls, with a find box that
// searches forward window by window.
//
// Entry points: CLogViewDialog (OnViewChange, BrowseTo), CLogViewEdit (SetViewFile,
// OpenViewFile, ReadWindow, LoadNext, LoadPrevious, OnVScroll, FindText).

#include "mervolt_internal.h"

#include "win.h"
#include "win_controls.h"
#include "win_dc.h"
#include "win_dialogs.h"
#include "win_font.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace {

// Shows one view of a log through an edit control that holds only part of the file. CLogViewDialog
// asks the log library for the path of the chosen view and gives it to CLogViewEdit, which takes
// over the control's vertical scrolling. When the visible lines come near an edge of the loaded
// window, another part of the file is read, shown and scrolled to keep the reader's place. Offsets
// in the file, positions in the buffer and positions in the control are three different things,
// and Show, ToShown and ToBuffer keep the last two in step.
constexpr int kFind = 1026, kBrowse = 1023, kViews = 1024, kFindText = 1030, kName = 1033, kView = 1032;
constexpr int kSummaryView = 61454, kBriefView = 61453, kDetailedView = 61452;
constexpr const char kViewProperty[] = "mervolt.logview";

// The result is at least 1, with 16 standing in when nothing can be measured, so OpenViewFile can
// divide by it.
int text_height(win_window *edit)
{
    int height = 0, width = 0;
    win_dc *dc = win_get_dc(edit);
    if (!dc)
        return 16;
    auto *font = reinterpret_cast<win_font *>(win_send(edit, WIN_GETFONT, 0, 0));
    win_font *old = font ? win_dc_select_font(dc, font) : nullptr;
    win_dc_text_extent_a(dc, "Ag", 2, &width, &height);
    // The earlier font is put back before the context is released.
    if (font)
        win_dc_select_font(dc, old);
    win_release_dc(edit, dc);
    return height > 0 ? height : 16;
}

} // namespace

intptr_t LogViewEditProc(win_window *window, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    auto *view = static_cast<CLogViewEdit *>(win_get_prop(window, kViewProperty));
    if (view && message == WIN_VSCROLL) {
        // The low 16 bits of wparam are the scroll code and the next ones the thumb position. The
        // message stops here; OnVScroll itself hands on what the control should still do.
        view->OnVScroll(int(wparam & 0xFFFF), int(wparam >> 16));
        return 0;
    }
    win_proc old = view ? view->old_proc_ : nullptr;
    return old ? old(window, message, wparam, lparam) : win_default_proc(window, message, wparam, lparam);
}

// The extra byte leaves room for a terminator after a full window, as the searches and Show treat
// the buffer as a C string. The file is not opened yet.
CLogViewEdit::CLogViewEdit(const std::string &path) : path_(path), buffer_(size_t(kWindow) + 1, '\0') {}

CLogViewEdit::~CLogViewEdit()
{
    CloseFile();
    // The control may be gone already. If it still exists, its own procedure is put back, so that
    // no later message reaches this destroyed object.
    if (edit_ && win_is_window(edit_)) {
        win_remove_prop(edit_, kViewProperty);
        win_set_proc(edit_, old_proc_);
    }
}

void CLogViewEdit::Attach(win_window *edit)
{
    edit_ = edit;
    if (!edit_)
        return;
    // The property is set before the procedure is swapped, because LogViewEditProc finds its
    // object through it.
    win_set_prop(edit_, kViewProperty, this);
    old_proc_ = win_set_proc(edit_, LogViewEditProc);
}

void CLogViewEdit::CloseFile()
{
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
}

int CLogViewEdit::SetViewFile(const std::string &path)
{
    path_ = path;
    at_end_ = 0;
    offset_ = 0;
    lines_per_page_ = 0;
    window_length_ = kWindow;
    // The search state belongs to the old file; clearing it makes the next find start as a new
    // one.
    search_.clear();
    found_ = 0;
    CloseFile();
    return OpenViewFile();
}

// Opens path_ and shows its first window, returning 1, or 0 if the file cannot be found or opened.
// It does not close an earlier file, so CloseFile must have run first. The handle stays open for
// paging.
int CLogViewEdit::OpenViewFile()
{
    if (edit_) {
        int x = 0, y = 0, width = 0, height = 0;
        win_get_rect(edit_, &x, &y, &width, &height);
        // Counts whole lines only: a control 330 high with lines of 16 gives 20.
        lines_per_page_ = height / text_height(edit_);
    }
    struct stat info {};
    if (stat(path_.c_str(), &info) != 0) {
        win_message_box(edit_ ? win_parent(edit_) : nullptr, FormatString(61451, path_).c_str(), "", WIN_MB_OK);
        return 0;
    }
    if (edit_)
        win_send(edit_, WIN_EM_SETREADONLY, 1, 0);
    file_ = std::fopen(path_.c_str(), "rb");
    if (!file_)
        return 0;
    offset_ = 0;
    at_end_ = 0;
    size_t got = std::fread(buffer_.data(), 1, size_t(kWindow), file_);
    buffer_[got] = '\0';
    if (got < size_t(kWindow))
        at_end_ = 1;
    Show();
    return 1;
}

uint32_t CLogViewEdit::FileLength() const
{
    struct stat info {};
    return file_ && fstat(fileno(file_), &info) == 0 ? uint32_t(info.st_size) : 0;
}

// Fills the buffer from the given offset and returns the bytes read, or -1. It neither sets
// offset_ nor updates the control, so callers do both. An offset equal to the file length is
// allowed and gives 0.
int CLogViewEdit::ReadWindow(uint32_t at)
{
    if (!file_ || FileLength() < at)
        return -1;
    if (std::fseek(file_, long(at), SEEK_SET) != 0)
        return -1;
    size_t got = std::fread(buffer_.data(), 1, size_t(kWindow), file_);
    if (std::ferror(file_)) {
        std::clearerr(file_);
        return -1;
    }
    buffer_[got] = '\0';
    // The last hit was a position in the window just replaced.
    found_ = 0;
    return int(got);
}

int CLogViewEdit::LoadNext(int c, int d)
{
    if (!file_)
        return -1;
    // Here c and d are the buffer positions of the first visible line and of the line below the
    // page. 3d - 2c is d plus two more pages, so a load happens only when less than that is left:
    // 30000 and 31500 give 34500, over 32767, while 10000 and 11500 give 14500 and return 0.
    if (at_end_ || window_length_ >= 3 * d - 2 * c)
        return 0;
    uint32_t length = FileLength();
    // Near the end the window is set back from the file's end instead of moved a full step: with
    // 60000 bytes and offset_ 16383, the new offset is 27234 and 32766 bytes are read.
    if (length < offset_ + 49150u) {
        at_end_ = 1;
        offset_ = length - uint32_t(kWindow) + 1;
    } else {
        offset_ += uint32_t(kStep);
    }
    int got = ReadWindow(offset_);
    if (got < 0)
        at_end_ = 1;
    return got;
}

int CLogViewEdit::LoadPrevious(int first_line)
{
    // Loads only within two pages of the window's top: with 20 lines a page, a first line of 40 or
    // more gives -1. At the start of the file the result is 0, which OnVScroll treats differently
    // from -1.
    if (!file_ || first_line >= 2 * lines_per_page_)
        return -1;
    if (offset_ == 0)
        return 0;
    // Going straight to 0 keeps the unsigned offset from wrapping round.
    offset_ = offset_ < 16384u ? 0 : offset_ - uint32_t(kStep);
    int got = ReadWindow(offset_);
    at_end_ = 0;
    return got;
}

// The control ends its lines with CR LF, the log with LF alone: the control shows the window
// with a CR before each bare LF, and positions are turned between the two texts, so that every
// position of the paging and the search is one of the file's bytes.
void CLogViewEdit::Show()
{
    if (!edit_)
        return;
    bare_lf_.clear();
    std::string shown;
    size_t length = std::strlen(buffer_.data());
    shown.reserve(length + length / 16);
    for (size_t i = 0; i < length; ++i) {
        char c = buffer_[i];
        // A LF at index 0 counts as bare, since the byte before it is not in the buffer. The
        // indexes are stored in rising order, which the binary searches below need.
        if (c == '\n' && (i == 0 || buffer_[i - 1] != '\r')) {
            bare_lf_.push_back(uint32_t(i));
            shown += '\r';
        }
        shown += c;
    }
    win_set_text(edit_, shown.c_str());
    // a new text starts at its first line
    win_send(edit_, WIN_EM_LINESCROLL, 0, -intptr_t(win_send(edit_, WIN_EM_GETFIRSTVISIBLELINE, 0, 0)));
    win_invalidate(edit_);
}

// Adds one for each CR inserted before the position: in "a" LF "b" the b is at 2 in the buffer and
// at 3 in the control.
int CLogViewEdit::ToShown(int position) const
{
    auto before = std::lower_bound(bare_lf_.begin(), bare_lf_.end(), uint32_t(std::max(position, 0)));
    return position + int(before - bare_lf_.begin());
}

// The inverse of ToShown. Negative values pass through, so that LineIndex can still report a line
// that does not exist.
int CLogViewEdit::ToBuffer(int shown) const
{
    if (shown < 0)
        return shown;
    auto count_before = [&](int x) {
        return int(std::lower_bound(bare_lf_.begin(), bare_lf_.end(), uint32_t(std::max(x, 0))) - bare_lf_.begin());
    };
    // Counting up to the shown position may subtract too many, so the first guess is never too
    // high and the loop climbs from it. With four bare LFs, shown position 4 starts at 0 and stops
    // at 2, since 2 + 2 = 4.
    int x = std::max(0, shown - count_before(shown));
    while (x + count_before(x) < shown)
        ++x;
    return x;
}

int CLogViewEdit::FirstVisible() const
{
    return edit_ ? int(win_send(edit_, WIN_EM_GETFIRSTVISIBLELINE, 0, 0)) : 0;
}

int CLogViewEdit::LineIndex(int line) const
{
    return edit_ ? ToBuffer(int(win_send(edit_, WIN_EM_LINEINDEX, uintptr_t(line), 0))) : -1;
}

int CLogViewEdit::Line(int character) const
{
    // A negative position is taken as 0; OnVScroll can produce one when it subtracts half a
    // window.
    return edit_ ? int(win_send(edit_, WIN_EM_LINEFROMCHAR, uintptr_t(ToShown(std::max(character, 0))), 0)) : 0;
}

void CLogViewEdit::ScrollBy(int lines)
{
    if (edit_)
        win_send(edit_, WIN_EM_LINESCROLL, 0, lines);
}

void CLogViewEdit::Default(int code, int position)
{
    if (!edit_ || !old_proc_)
        return;
    // Calls the control's own procedure directly; sending the message to the window would come
    // back through LogViewEditProc to OnVScroll.
    old_proc_(edit_, WIN_VSCROLL, uintptr_t(code) | (uintptr_t(uint16_t(position)) << 16), 0);
}

void CLogViewEdit::OnVScroll(int code, int position)
{
    int first = FirstVisible();
    int c = LineIndex(first);
    int below = LineIndex(first + lines_per_page_);
    // With less than a page below the first line there is no such line, and the window's length is
    // used as its position.
    int d = below < 0 ? window_length_ : below;
    switch (code) {
    case WIN_SB_LINEUP: {
        int r = LoadPrevious(first);
        // Only -1 leaves the scroll to the control. A result of 0, at the start of the file, shows
        // the same window again and scrolls to the line above the old first one.
        if (r < 0) {
            Default(code, position);
        } else {
            Show();
            ScrollBy(Line(c + r / 2) - 1);
        }
        break;
    }
    case WIN_SB_LINEDOWN: {
        int r = LoadNext(c, d);
        if (r <= 0) {
            Default(code, position);
        } else {
            Show();
            ScrollBy(Line(c - r / 2) + 1);
        }
        break;
    }
    case WIN_SB_PAGEUP: {
        int r = LoadPrevious(first);
        if (r < 0) {
            Default(code, position);
        } else {
            Show();
            ScrollBy(Line(c + r / 2) - lines_per_page_);
        }
        break;
    }
    case WIN_SB_PAGEDOWN: {
        int r = LoadNext(c, d);
        if (r <= 0) {
            Default(code, position);
        } else {
            Show();
            // The line that was just below the page becomes the first one.
            ScrollBy(Line(d - r / 2));
        }
        break;
    }
    case WIN_SB_THUMBPOSITION:
    case WIN_SB_ENDSCROLL:
        tracking_ = false;
        Default(code, position);
        break;
    case WIN_SB_THUMBTRACK:
        // The first message of a drag only records the thumb position; from the second on there is
        // a direction to compare.
        if (tracking_) {
            // Passing kWindow for d gives 98301 - 2c, over 32767 for any c below 32767, so a
            // downward drag loads unless the end was reached. Passing 0 makes LoadNext return 0,
            // and LoadPrevious is tried instead.
            int e = LoadNext(c, last_thumb_ < position ? kWindow : 0);
            if (e > 0) {
                Show();
                ScrollBy(Line(d - e / 2));
            } else {
                int b = LoadPrevious(first);
                if (b > 0) {
                    Show();
                    ScrollBy(Line(c + b / 2) - lines_per_page_);
                }
            }
        }
        last_thumb_ = position;
        tracking_ = true;
        Default(code, position);
        break;
    case WIN_SB_TOP:
        offset_ = 0;
        if (ReadWindow(0) > 0)
            Show();
        break;
    case WIN_SB_BOTTOM: {
        uint32_t length = FileLength();
        // A file of 100000 bytes starts its last window at 67233; one that fits in a window starts
        // at 0, which avoids an unsigned wrap.
        offset_ = length > uint32_t(kWindow) ? length - uint32_t(kWindow) : 0;
        if (ReadWindow(offset_) > 0)
            Show();
        break;
    }
    default:
        Default(code, position);
        break;
    }
}

void CLogViewEdit::FindText(const std::string &text)
{
    if (text.empty())
        return;
    long found = -1;
    // A new text is searched from the start of the loaded window, and the same text again from
    // just after the last hit, so hits do not overlap: "aa" in "aaaa" is found at 0 and then at 2.
    if (text != search_) {
        search_ = text;
        const char *hit = std::strstr(buffer_.data(), search_.c_str());
        found = hit ? long(hit - buffer_.data()) : -1;
    } else {
        size_t from = size_t(found_ < 0 ? 0 : found_) + search_.size();
        const char *start = buffer_.data();
        found = -1;
        if (from <= std::strlen(start))
            if (const char *hit = std::strstr(start + from, search_.c_str()))
                found = long(hit - start);
    }
    uint32_t window_offset = offset_;
    if (found < 0) {
        // Later windows are read into a buffer of their own, so a search that finds nothing leaves
        // the shown text and offset_ as they were.
        std::vector<char> next(size_t(kWindow) + 1, '\0');
        for (uint32_t w = offset_ + uint32_t(kWindow);; w += uint32_t(kWindow)) {
            size_t got = 0;
            if (file_ && w <= FileLength() && std::fseek(file_, long(w), SEEK_SET) == 0) {
                got = std::fread(next.data(), 1, size_t(kWindow), file_);
                if (std::ferror(file_)) {
                    std::clearerr(file_);
                    got = 0;
                }
            }
            if (got == 0) {
                found_ = 0;
                return;
            }
            next[got] = '\0';
            if (const char *hit = std::strstr(next.data(), search_.c_str())) {
                found = long(hit - next.data());
                window_offset = w;
                // The extra byte copies the terminator as well.
                std::memcpy(buffer_.data(), next.data(), got + 1);
                break;
            }
        }
    }
    offset_ = window_offset;
    found_ = int(found);
    // Show must come before Line and ToShown, as it rebuilds the list of bare LFs they count with
    // for the window that holds the hit.
    Show();
    if (!edit_)
        return;
    int line = Line(found_);
    ScrollBy(line - FirstVisible());
    win_send(edit_, WIN_EM_SETSEL, uintptr_t(ToShown(found_)), intptr_t(ToShown(found_ + int(search_.size()))));
}

CLogViewDialog::CLogViewDialog(yvsqrecord *sequencer, const std::string &display_name, win_window *parent)
    : Dialog(136, parent), display_name_(display_name), sequencer_(sequencer)
{
    log_view_ = yvlvmk(&sequencer->session);
    // Without a given name, the log library supplies one, and it is used only if the call
    // succeeds.
    if (display_name_.empty()) {
        char name[1024] = "";
        if (log_view_ && yvlvdn(log_view_, name) == 0) {
            view_file_ = name;
            display_name_ = name;
        }
    } else {
        view_file_ = display_name_;
    }
    win_brush face{1, WIN_COLOUR_FACE, {}};
    face_brush_ = win_brush_create(&face);
}

CLogViewDialog::~CLogViewDialog()
{
    if (face_brush_)
        win_brush_delete(face_brush_);
    if (log_view_) {
        // yvlvds ends the log view's use, then yvsdfm releases its memory, so the order cannot be
        // changed.
        yvlvds(log_view_);
        yvsdfm(log_view_);
    }
    view_.reset();
    if (bold_font_)
        win_font_destroy(bold_font_);
}

bool CLogViewDialog::OnInitDialog()
{
    win_window *views = GetDlgItem(kViews);
    // The order fixes each view's index in the box, and OnViewChange passes that index to yvlvln
    // as the view number.
    for (int id : {kSummaryView, kBriefView, kDetailedView})
        win_send(views, WIN_CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(yvui::LoadResourceString(id).c_str()));
    win_send(views, WIN_CB_SETCURSEL, 0, 0);
    if (win_font *font = win_dialog_font(window())) {
        win_logfont logfont{};
        // A negative height asks for the character height in pixels. The structure starts zeroed,
        // so copying one byte less than the face field keeps it terminated.
        logfont.height = -win_font_pixel_size(font);
        logfont.weight = 700;
        std::strncpy(logfont.face, win_font_face(font), sizeof logfont.face - 1);
        bold_font_ = win_font_create(&logfont, 96);
        if (bold_font_)
            win_send(GetDlgItem(kName), WIN_SETFONT, reinterpret_cast<uintptr_t>(bold_font_), 1);
    }
    // Enter in the find box finds: the find box is the only field of the dialog.
    SetDefID(kFind);
    // On this failure view_ stays null, which is why the handlers below test it.
    if (!log_view_ || yvlvft(log_view_, nullptr) != 0)
        return false;
    char path[1024] = "";
    yvlvln(log_view_, 0, path);
    view_file_ = path;
    SetDlgItemText(kName, display_name_);
    view_ = std::make_unique<CLogViewEdit>(view_file_);
    // Attaching comes first, because OpenViewFile needs the control to work out the lines in a
    // page and to show the text.
    view_->Attach(GetDlgItem(kView));
    view_->OpenViewFile();
    return true;
}

void CLogViewDialog::OnViewChange()
{
    if (!view_ || !log_view_)
        return;
    int view = int(win_send(GetDlgItem(kViews), WIN_CB_GETCURSEL, 0, 0));
    char path[1024] = "";
    yvlvln(log_view_, view, path);
    view_file_ = path;
    view_->SetViewFile(view_file_);
}

void CLogViewDialog::BrowseTo(const std::string &path)
{
    if (!view_ || !log_view_)
        return;
    view_file_ = display_name_ = path;
    // The handle on the old view is closed before the log library is given the other log.
    view_->CloseFile();
    yvlvft(log_view_, path.c_str());
    char view_path[1024] = "";
    yvlvln(log_view_, 0, view_path);
    view_file_ = view_path;
    SetDlgItemText(kName, display_name_);
    // The box goes back to the first entry to match view 0, whose path was just fetched.
    win_send(GetDlgItem(kViews), WIN_CB_SETCURSEL, 0, 0);
    view_->SetViewFile(view_file_);
}

bool CLogViewDialog::OnCommand(int id, int notification)
{
    if (id == kViews && notification == WIN_CBN_SELCHANGE) {
        OnViewChange();
        return true;
    }
    if (notification != WIN_BN_CLICKED)
        return false;
    if (id == kFind) {
        if (view_)
            view_->FindText(GetDlgItemText(kFindText));
        return true;
    }
    if (id == kBrowse) {
        std::string filter = yvui::LoadResourceString(61472);
        // The resource string separates its parts with bars, while the file dialog expects a NUL
        // after each part and an extra one at the end: "Logs|*.log" becomes Logs NUL *.log NUL
        // NUL.
        for (char &c : filter)
            if (c == '|')
                c = '\0';
        filter += std::string(2, '\0');
        win_file_request request{};
        request.filter = filter.c_str();
        request.filter_index = 1;
        // If the person cancels, the log shown stays as it is; the command still counts as
        // handled.
        if (win_get_file_name(&request))
            BrowseTo(request.file);
        return true;
    }
    return false;
}
