// The installer application's classes: the application object with its run, the language table
// and resource loading, the full-screen main window with its wash screen, the product dialog with
// its geometry and header texts, and the log viewer with its paged file view. The tests reach
// them here; the setup program only through mervolt.h.
#pragma once

#include "mervolt.h"

#include "bexolm_classes.h"
#include "dialog.h"
#include "resource_file.h"
#include "pendrax_model.h"
#include "vantrel_sequencer.h"
#include "win_dc.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A selection record of the installation model, in the field order the model keeps; the
// application slot is the application's.
struct SelectionRecord {
    char *name;
    char *label;
    char *description;
    char *version;
    uint32_t size;
    SelectionRecord *next_sibling;
    SelectionRecord *first_child;
    void *owner;
    void *application;
    uint32_t visible;
    uint32_t selected;
    uint32_t open;
};

// The per-record state of a product line, kept in the record's application slot.
struct ProductLineState {
    int32_t depth = 0;
    int32_t expanded = 0;
    int32_t has_children = 0;
    int32_t marked = 0;
};

ProductLineState *LineState(const SelectionRecord *record);
void BuildLineStates(SelectionRecord *chain, int depth = 0);
void FreeLineStates(SelectionRecord *chain);

// The application profile: values of the current user's key Software\QUENDAL\<application>.
namespace profile {
constexpr const char kApplication[] = "mervolt";
std::string GetString(const char *section, const char *key);
void WriteString(const char *section, const char *key, const std::string &value);
int GetInt(const char *section, const char *key, int fallback);
void WriteInt(const char *section, const char *key, int value);
} // namespace profile

// The recent product lists: File1 to File4, newest first.
class RecentFileList {
public:
    void ReadList();
    void WriteList() const;
    void Add(const std::string &path);
    const std::vector<std::string> &entries() const { return entries_; }
    static constexpr size_t kSize = 4;

private:
    std::vector<std::string> entries_;
};

// The language table: the NLS_LANG text of a system language id.
class CNLSLang {
public:
    CNLSLang();
    std::string Lookup(uint16_t langid) const;

    struct Row {
        uint16_t langid;
        const char *language;
        const char *territory;
    };

private:
    std::vector<Row> rows_;
};

class CInstallerDlg;
class CProductDialog;

class CInstallerApp {
public:
    CInstallerApp();
    ~CInstallerApp();

    // The library's start: profile, recent list and the main window (once per process).
    bool InitInstance();
    int32_t RunInstaller(int32_t argc, char **argv, char **errorText);
    int32_t ExitInstance();

    void ReadLanguageSetting();
    int32_t LoadResourceLibrary(char *language);
    void FillAboutBlock();
    static void *OnLanguageChange(void *context, const char *abbreviation);
    void LoadRecentProductList();
    void OpenProductDialog(int first);
    void RunProductCommand(intptr_t command);
    void EndWithoutDialog();
    void Shutdown();

    void ShowStartWashScreen();
    void ShowLanguageWashScreen(const char *abbreviation);
    int TryWashScreen(const std::string &directory, const char *base, const char *language);

    // The message loop of a run, until the quit message.
    void Run();

    SelectionRecord *available = nullptr;
    CInstallerDlg *main_window = nullptr;
    CProductDialog *product_dialog = nullptr;
    yvsqrecord *sequencer = nullptr;
    int32_t result_code = 0;
    std::unique_ptr<yvui::ResourceFile> resource_library;
    std::string resource_library_name;   // the file loaded, "" when none
    std::string language_setting;
    void *dialog_context = nullptr;
    int32_t busy = 0;
    RecentFileList recent;
    std::string program_path;

private:
    std::unique_ptr<yvui::ResourceFile> own_resources_;
};

CInstallerApp &TheApp();

// The wash-screen search's three folders.
std::string WashFolderOfProgram(const std::string &program_path);

class CInstallerDlg : public yvui::Dialog {
public:
    CInstallerDlg();
    ~CInstallerDlg() override;

    void AttachDialogContext(void *context);
    void ShowWashScreenFile(const std::string &path);
    // The picture area on the screen: left, top, right, bottom.
    const int *PictureArea() const { return area_; }
    const std::string &PictureFile() const { return picture_file_; }
    void *DialogContext() const { return context_; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notification) override;
    void OnCancel() override;
    bool OnMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) override;

private:
    void OnGetMinMaxInfo(win_minmax_info *info);
    void OnPaint();

    CDib picture_;
    yvuiabdlg *about_ = nullptr;
    void *context_ = nullptr;
    std::string picture_file_;
    int area_[4] = {0, 0, 0, 0};
    bool area_set_ = false;
};

// Where the controls are laid out for: one rectangle for the whole process.
struct KeptRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return top == bottom; }
};
KeptRect &KeptDialogRect();

// A path text lower-cased from its first backslash and shortened to the width by "..." between
// separators, measured by the callback (the text's width in pixels).
std::string ElidePathToWidth(const std::string &text, int width, const std::function<int(const std::string &)> &measure);
// The same measured in a control's own font.
std::string ElidePathToWidthOf(const std::string &text, win_window *control);

class CProductDialog : public yvui::Dialog {
public:
    CProductDialog(yvsqrecord *sequencer, SelectionRecord *available, SelectionRecord *installed, int first,
                   win_window *parent);
    ~CProductDialog() override;

    const char *SelectionText() const { return selection_.c_str(); }
    SelectionRecord *AvailableTree() const { return available_; }
    void SaveOptions();
    uint32_t SelectedSize() const { return selected_size_; }
    const int32_t *Options() const { return options_; }
    int MinWidth() const { return min_width_; }
    int MinHeight() const { return min_height_; }

    // The line texts (prefix, seven blanks per level, label, two blanks, version) and the
    // summary line of a record.
    static std::string LineText(const SelectionRecord *record);
    static std::string SummaryLine(const SelectionRecord *record);
    static std::string SizeText(const char *format, uint64_t size);
    static uint64_t FreeSpace(const std::string &home);

    void LayoutControls(int dx, int dy);
    void UpdateHeaderTexts();
    void UpdateStatusLine();
    // The dialog's own handlers, as the user reaches them.
    void ToggleLine(int list);
    void OnInstall();
    void OnRemove();

    enum {
        kInstalled = 1003, kAvailable = 1004, kOpen = 1000, kInstall = 1005, kRemove = 1006, kRestore = 1010,
        kHelp = 9, kOptions = 1011, kViewLog = 1012, kProducts = 1001, kHome = 1002, kStatus = 1007,
        kSummary = 1008, kAvailableCaption = 1014, kInstalledCaption = 1015,
    };

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notification) override;
    void OnOK() override;
    void OnCancel() override;
    bool OnMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) override;

private:
    SelectionRecord *Tree(int list) const { return list == kAvailable ? available_ : installed_; }
    void FillProductList(SelectionRecord *chain, int list);
    SelectionRecord *LineToRecord(int line, SelectionRecord *chain) const;
    SelectionRecord *FindRecord(const std::string &text, SelectionRecord *chain) const;
    void AddToSummary(const std::string &text, int which);
    void RemoveFromSummary(const std::string &text, int which);
    int SelectLine(int list, int line, int which);
    void SelectLines(int list, int which);
    void OnSelectionChanged(int list);
    void TakeSelection(int list, bool mark);
    void ReplaceLine(int list, int line, const std::string &text);
    void OnOpenProductList();
    void OnOptions();
    void OnRestoreItems();
    void PlaceDialog();
    void OnSize();
    void OnMove(int x, int y);
    int VisibleDescendants(const SelectionRecord *record) const;

    win_brush *face_brush_ = nullptr;
    uint32_t face_colour_ = 0;
    SelectionRecord *available_, *installed_;
    yvsqrecord *sequencer_;
    std::string home_directory_, products_directory_;
    std::string selection_;
    std::string names_;
    uint32_t selected_size_ = 0;
    struct win_font *bold_font_ = nullptr;
    int32_t options_[5] = {0, 1, 0, 0, 1};
    int min_width_ = 0, min_height_ = 0;
    bool laid_out_ = false;
};

// The options, the message text and the leaving question of the product dialog.
class COptionsDialog : public yvui::Dialog {
public:
    COptionsDialog(int32_t *options, win_window *parent);

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notification) override;
    void OnOK() override;

private:
    int32_t *options_;
};

class CMessageTextDialog : public yvui::Dialog {
public:
    CMessageTextDialog(const std::string &text, win_window *parent);

protected:
    bool OnInitDialog() override;

private:
    std::string text_;
};

class CExitDialog : public yvui::Dialog {
public:
    CExitDialog();

protected:
    bool OnInitDialog() override;
};

// The read-only view of a file's window of at most 32767 bytes, moved through the file as the
// user scrolls; its edit control is the dialog's control 1032.
class CLogViewEdit {
public:
    explicit CLogViewEdit(const std::string &path);
    ~CLogViewEdit();

    void Attach(win_window *edit);
    int SetViewFile(const std::string &path);
    int OpenViewFile();
    void CloseFile();
    void FindText(const std::string &text);
    // The vertical scroll of the edit control; true when it was handled here.
    void OnVScroll(int code, int position);

    int ReadWindow(uint32_t at);
    int LoadNext(int c, int d);
    int LoadPrevious(int first_line);

    uint32_t Offset() const { return offset_; }
    int AtEnd() const { return at_end_; }
    int LinesPerPage() const { return lines_per_page_; }
    int FoundPosition() const { return found_; }
    const char *Buffer() const { return buffer_.data(); }
    // The window's position of the first visible line's first byte.
    int TopCharacter() const { return LineIndex(FirstVisible()); }
    win_window *Edit() const { return edit_; }

    static constexpr int kWindow = 32767, kStep = 16383;

private:
    void Show();
    void ScrollBy(int lines);
    int Line(int character) const;
    int ToShown(int position) const;
    int ToBuffer(int shown) const;
    int FirstVisible() const;
    int LineIndex(int line) const;
    uint32_t FileLength() const;
    void Default(int code, int position);

    std::FILE *file_ = nullptr;
    int at_end_ = 0;
    std::string path_;
    int lines_per_page_ = 0;
    int window_length_ = kWindow;
    uint32_t offset_ = 0;
    std::vector<char> buffer_;
    std::string search_;
    int found_ = 0;
    int last_thumb_ = 0;
    bool tracking_ = false;
    std::vector<uint32_t> bare_lf_;   // the window's LFs without a CR before them
    win_window *edit_ = nullptr;
    win_proc old_proc_ = nullptr;
    friend intptr_t LogViewEditProc(win_window *, uint32_t, uintptr_t, intptr_t);
};

class CLogViewDialog : public yvui::Dialog {
public:
    CLogViewDialog(yvsqrecord *sequencer, const std::string &display_name, win_window *parent);
    ~CLogViewDialog() override;

    CLogViewEdit *View() const { return view_.get(); }
    const std::string &ViewFile() const { return view_file_; }
    void OnViewChange();
    void BrowseTo(const std::string &path);

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notification) override;

private:
    std::string view_file_, display_name_;
    yvsqrecord *sequencer_;
    yvlvrecord *log_view_ = nullptr;
    win_brush *face_brush_ = nullptr;
    struct win_font *bold_font_ = nullptr;
    std::unique_ptr<CLogViewEdit> view_;
};

// Text of a numbered string of the resource chain formatted with one argument, as the
// framework's Format does for "%1"-free printf texts.
std::string FormatString(int id, const std::string &argument);
// The resource text with each placeholder (such as "%d") replaced by the value: resource texts
// are never handed to printf as formats.
std::string FillPlaceholders(const std::string &format, const char *placeholder, const std::string &value);
