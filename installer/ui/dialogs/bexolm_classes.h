// The dialog classes of bexolm that the installer application uses directly, on the shared
// dialog layer. Each runs one numbered template of the resource file; the button ids are the
// same in every dialog: OK 1, Cancel 2, Yes 6, No 7, Help 1000, Back 1001.
#pragma once

#include <string>
#include <vector>

#include "bexolm.h"
#include "dialog.h"

// A question with Yes and No, which the caller may extend by Cancel, Back and Help.
class CYesNoDialog : public yvui::Dialog {
public:
    explicit CYesNoDialog(win_window *parent = nullptr);
    CYesNoDialog(const char *question, int32_t defaultYes, const char *caption, const char *help, int32_t noCancel,
                 int32_t back, win_window *parent);

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notification) override;

private:
    void MoveButtons(int dy);

    std::string question_, caption_, help_;
    int32_t default_yes_ = 0, no_cancel_ = 0, back_ = 0;
};

// A Yes/No question whose text area grows with the text.
class CConfirmationDialog : public yvui::Dialog {
public:
    explicit CConfirmationDialog(win_window *parent = nullptr);
    CConfirmationDialog(const char *question, int32_t defaultYes, const char *caption, const char *help,
                        int32_t noCancel, int32_t back, win_window *parent);

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notification) override;

private:
    void ResizeDialog(const std::string &text);

    std::string question_, caption_, help_;
    int32_t default_yes_ = 0, no_cancel_ = 0, back_ = 0;
};

// A text asked for in an edit field under a prompt.
class CTextDialog : public yvui::Dialog {
public:
    explicit CTextDialog(win_window *parent = nullptr);
    CTextDialog(const char *prompt, const char *initialText, const char *title, const char *help, int32_t noCancel,
                int32_t back, win_window *parent);
    // After OK: what was typed.
    const std::string &entry() const { return entry_; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notification) override;
    void OnOK() override;

private:
    int SetNewSize();
    void MoveControls(int dy);

    std::string prompt_, title_, help_;
    int32_t no_cancel_ = 0, back_ = 0;
    std::string entry_;
};

// A message with an icon and OK; DoModal answers 0 OK, 1 Cancel, 2 Back.
class CInformationDialog : public yvui::Dialog {
public:
    explicit CInformationDialog(win_window *parent = nullptr);
    CInformationDialog(const char *message, const char *title, const char *help, int32_t noCancel, int32_t back,
                       win_window *parent);
    int DoModal() override;

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notification) override;

private:
    int SetNewSize();

    std::string message_, title_, help_;
    int32_t no_cancel_ = 0, back_ = 0;
};

// A failed operation with Retry, Process, Ignore and Cancel; it ends with the id of the button.
class CRetryDialog : public yvui::Dialog {
public:
    explicit CRetryDialog(win_window *parent = nullptr);
    CRetryDialog(const char *message, int32_t defaultCode, int32_t shift, int32_t noIgnore, int32_t noProcess,
                 win_window *parent);

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notification) override;
    virtual void OnProcess();
    virtual void OnIgnore();
    virtual void OnRetry();

private:
    std::string message_;
    int32_t shift_ = 0, no_ignore_ = 0, no_process_ = 0, default_code_ = 0;
};

// An error message with OK alone.
class CErrorDialog : public yvui::Dialog {
public:
    explicit CErrorDialog(const char *message, win_window *parent = nullptr);

protected:
    bool OnInitDialog() override;

private:
    std::string message_;
};

// A password asked for twice, accepted only when both entries agree byte for byte.
class CPasswordDialog : public yvui::Dialog {
public:
    explicit CPasswordDialog(win_window *parent = nullptr);
    CPasswordDialog(const char *prompt, const char *caption, const char *help, int32_t noCancel, int32_t back,
                    win_window *parent);
    const std::string &password() const { return password_; }

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notification) override;
    void OnOK() override;

private:
    std::string prompt_, caption_, help_;
    int32_t no_cancel_ = 0, back_ = 0;
    std::string password_;
};

// A path shortened for display to at most width / characterWidth characters: the middle
// directories give way to "..." between the backslashes around them.
std::string FitPathToWidth(const std::string &path, int width, int characterWidth);

// The modeless progress dialog of file transfers: heading, description, action, the From and
// To lines and a bar, with a Cancel that asks before it calls the abort callback.
class CProgressDialog : public yvui::Dialog {
public:
    CProgressDialog(const char *heading, const char *description, yvdlg_abort_callback abortCallback,
                    void *callbackArgument, int32_t style, win_window *parent);
    ~CProgressDialog() override;

    int32_t style() const { return style_; }
    void set_style(int32_t style) { style_ = style; }
    int ShowPath(const char *path, int32_t from);
    int SetPosition(int32_t position);
    void SetRange(int32_t range);
    void ConfirmAbort();

protected:
    bool OnInitDialog() override;
    void OnCancel() override;

private:
    void ShowBar();

    std::string heading_, description_, from_line_, to_line_;
    // The bar, Cancel and From line, found once: a transfer sets the bar at every block.
    struct win_window *bar_ = nullptr, *cancel_ = nullptr, *from_ = nullptr;
    int32_t position_ = -1;  // the bar's position as last set, -1 when unknown
    int32_t range_ = 100;
    int32_t style_ = 0;
    yvdlg_abort_callback abort_callback_;
    void *callback_argument_;
    struct win_font *bold_font_ = nullptr;
};

// A bitmap picture (.bmp) read whole in its file layout, drawn with its own colours; the
// headers are checked against the file before anything is read or allocated.
class CDib {
public:
    CDib();
    ~CDib();
    CDib(const CDib &) = delete;
    CDib &operator=(const CDib &) = delete;

    // Drops what was loaded and loads the file by its extension; for a bitmap the rectangle
    // becomes (0, 0, width, height).
    void ProcessGenericFile(const char *fileName, yvui::Rect &rect, struct win_dc *dc);
    // Reads a bitmap file whole: 1, or 0 when it is no well-formed bitmap.
    int Read(const char *fileName);
    // Draws the bitmap unscaled with its top-left at (x, y), or plays a placeable metafile into
    // the size of the rectangle it was loaded with, put at (x, y): 1, or 0 when nothing is drawn.
    int Display(struct win_dc *dc, int x, int y);
    // The bitmap at the area's top-left, the rest of the width × height area light grey.
    int DisplayWashScreen(struct win_dc *dc, int width, int height, const yvui::Rect &rect);

    int Width() const;
    int Height() const;
    // Reads a metafile, plain or with the placeable header: 1, or 0 when it is no well-formed
    // metafile (headers checked against the file before anything is read).
    int ReadMetaFile(const char *fileName);
    bool IsMetafile() const { return metafile_; }
    bool IsPlaceable() const { return placeable_; }
    // The placeable header's bounding box (left, top, right, bottom) and units per inch.
    const int16_t *MetaBounds() const { return bounds_; }
    uint16_t MetaInch() const { return inch_; }
    // Plays the metafile's records with its bounding box mapped onto the rectangle: 1, or 0
    // when there is no placeable metafile.
    int PlayMetaFile(struct win_dc *dc, const yvui::Rect &rect) const;
    int BitCount() const { return bit_count_; }
    uint32_t BitsOffset() const { return bits_offset_; }
    uint32_t BlockSize() const { return uint32_t(block_.size()); }
    struct win_palette *Palette() const { return palette_; }
    uint16_t DIBNumColors() const;
    uint16_t PaletteSize() const;

private:
    void Free();
    int CreateDIBPalette();
    uint32_t PixelColour(int x, int y) const;

    std::string block_;
    int bit_count_ = 0;
    uint32_t bits_offset_ = 0, header_size_ = 0;
    std::string file_name_;
    struct win_palette *palette_ = nullptr;
    std::string meta_;              // the metafile from its standard header on
    bool metafile_ = false, placeable_ = false;
    int16_t bounds_[4] = {};
    uint16_t inch_ = 0;
    yvui::Rect target_;             // where the wash screen plays a metafile by default
};

class CBitmapButton;

// A dialog a script describes: its controls made at run time from yvcu records inside the
// empty frame of template 161, behaviour rules that enable, disable or hide dependants as
// check boxes and radio buttons change, computed totals and alternates, pictures, and browse
// buttons beside entry fields and pull-down lists. On OK every record gets its final value.
class CCustomDialog : public yvui::Dialog {
public:
    explicit CCustomDialog(win_window *parent = nullptr);
    ~CCustomDialog() override;

    void Setup(yvcule *controls, const char *caption, const char *help, int32_t back, int32_t noCancel,
               int32_t noPicture);

    static const int m_nButtonWidth, m_nButtonHeight, m_nButtonSpace, m_nMaxComboHeight, m_nOffset;
    static const int m_FontSize[6];

    enum BehaviorType { kCheckBoxes = 0, kRadioButtons = 1, kRadioGroups = 2 };
    struct Children {
        int16_t checked = 0, unchecked = 0, disabled = 0, hidden = 0;
        int32_t cascade = 0, kind = 0, index = 0, id = 0;
    };
    struct TestBehavior {
        int32_t checked = 0, unchecked = 0, disabled = 0, hidden = 0;
    };
    struct GroupEntry {
        int32_t id = 0, literal = 0, value = 0;
    };
    struct Group {
        int32_t value = -1, number = 0;
        std::string label;
        std::vector<GroupEntry> entries;
    };

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notification) override;
    void OnOK() override;
    bool OnMessage(uint32_t message, uintptr_t wparam, intptr_t lparam) override;

private:
    struct Browse {
        int32_t file = 0, kind = 0, index = 0;
    };

    void CountControls(const yvcule *list);
    void CountControls(const yvcu *record);
    void CreateControls();
    void ParseControls(const yvcule *list);
    void ParseControls(yvcu *record);
    win_window *MakeControl(const char *class_name, const char *text, uint32_t style, const yvui::Rect &rect, int id,
                            bool dialog_font = true);
    void Extend(const yvui::Rect &rect);
    void CreateStatic(yvcu *record, int index, const yvui::Rect &rect);
    void CreateBitmapControl(yvcu *record, int index, const yvui::Rect &rect);
    int32_t GetBitmapPaletteFromFile(const char *path, struct win_dc **bitmap, struct win_palette **palette);
    static struct win_palette *MakeDIBPalette(const CDib &dib);
    static struct win_dc *DIBToBitmap(CDib &dib, struct win_palette *palette);
    static void PutBitmap(struct win_dc *dc, struct win_dc *bitmap, struct win_palette *palette,
                          const yvui::Rect &rect);
    void CreateEdit(yvcu *record, int index, const yvui::Rect &rect);
    void CreateCheckBox(yvcu *record, int index, const yvui::Rect &rect);
    void CreateRadioButton(yvcu *record, int index, const yvui::Rect &rect);
    void CreateRadioGroup(yvcu *record, int index, const yvui::Rect &rect);
    void CreateComboBox(yvcu *record, int index, const yvui::Rect &rect);
    void CreateListBox(yvcu *record, int index, const yvui::Rect &rect);
    void CreateTotalsList(yvcu *record, int index, const yvui::Rect &rect);
    void CreateAlternateList(yvcu *record, int index, const yvui::Rect &rect);
    void CreateBitmapButton(int32_t fileFlag, unsigned ownerKind, int32_t ownerIndex, const yvui::Rect &ownerRect);
    void ReadRules(BehaviorType type, int index, const yvculr *rules);
    static std::string ExpandString(const char *text);
    void SetNewWidth(int index, int kind, yvui::Rect rect, const std::string &text);
    int NumControlButtons() const;
    void SetControlButtons();
    static int SetId(int number, int kind);
    int FindIndex(int kind, int id) const;
    void RetrieveControls(const yvcule *list);
    void RetrieveControls(yvcu *record);
    void RetrieveEdit(yvcu *record, int index);
    void RetrieveCheckBox(yvcu *record, int index);
    void RetrieveRadioButton(yvcu *record, int index);
    void RetrieveComboBox(yvcu *record, int index);
    void RetrieveListBox(yvcu *record, int index);
    void RetrieveTotalGroup(yvcu *record, int index);
    void RetrieveAlternateGroup(yvcu *record, int index);

    void GetBehavior(const yvculr *rule);
    void PostScanChildren();
    void ProcessAllRadioGroups();
    void ProcessRadioGroup(int group);
    void SetRadioBehavior(int radioIndex);
    void SetZOrder(int group);
    void GetTestBehavior(BehaviorType type, int index, TestBehavior *tb, int ignoreHidden);
    void SetControlBehavior(BehaviorType type, int index, TestBehavior *tb, int ignoreHidden, int depth = 0);
    void SetBehavior(const Children *c, const TestBehavior *tb);
    void SetBehaviorFeature(int16_t code, int index, unsigned kind);
    void SetBitmapButton(int16_t code, int index, unsigned kind);
    int ScanTotal();
    int ScanAlternate();
    int32_t GetValue(unsigned groupNumber) const;
    void UpdateGroups();
    void OnButton(unsigned id);
    void OnBitmapButton(unsigned id);
    void OnPaint();

    int content_right_ = 0, content_bottom_ = 0, left_offset_ = 0;
    int count_[11] = {}, next_[11] = {};
    std::vector<win_window *> windows_[11];     // per kind; none for pictures and radio groups
    std::vector<struct win_font *> fonts_;      // one per label, null for the dialog's font
    std::vector<std::vector<Children>> children_[3];
    std::vector<Browse> browse_;
    std::vector<CBitmapButton *> browse_buttons_;
    std::vector<std::pair<int32_t, int32_t>> radio_groups_;   // group number, first member
    std::vector<int> radio_run_;                // the radio buttons a click keeps exclusive
    int run_count_ = 0;
    std::vector<struct win_dc *> pictures_;
    std::vector<struct win_palette *> palettes_;
    std::vector<yvui::Rect> picture_rects_;
    std::vector<Group> totals_, alternates_;
    int16_t work_[4] = {YVCU_ENABLED, YVCU_DISABLED, YVCU_DISABLED, YVCU_HIDDEN};
    int32_t work_cascade_ = 1;
    int32_t back_ = 0, no_cancel_ = 0, no_picture_ = 0;
    yvcule *list_ = nullptr;
    std::string caption_, help_;
};

// The help of a dialog: a list of topics (the caller's first, then the built-in ones) beside the
// text of the selected topic.
class CHelpDialog : public yvui::Dialog {
public:
    explicit CHelpDialog(win_window *parent = nullptr);
    CHelpDialog(const char *title, const char *text, win_window *parent);

    static const int TEXT_COUNT = 21;

protected:
    bool OnInitDialog() override;
    bool OnCommand(int id, int notification) override;

private:
    void OnSelchangeList1();
    static std::string GetResourceString(int id);

    std::string title_, text_;
    bool inserted_ = false;
};

// Runs the help dialog of the title and text over the parent: its end code.
int DoHelpModal(void *unused, const char *title, const char *text, win_window *parent);

// The installer's about box: the company after a heading, the platform in the format line and
// the installer's folder, lower-cased and shortened to fit. The block given last to the
// two-argument constructor serves every box made later from a parent alone.
class CInstallAbout : public yvui::Dialog {
public:
    explicit CInstallAbout(win_window *parent = nullptr);
    CInstallAbout(yvuiabdlg *block, win_window *parent);

    static yvuiabdlg *m_aboutInfo;

protected:
    bool OnInitDialog() override;

private:
    void Take(const yvuiabdlg *block);

    std::string company_line_, location_, platform_;
};

// The library's directory browser over the platform's folder dialog. After IDOK the file-name
// buffer holds the chosen directory, a backslash and the file name "Junk": callers keep what
// lies before FileOffset() - 1. Cancel (and Back) report IDCANCEL.
class CDirectory {
public:
    CDirectory(int32_t openFlag, const char *defaultExtension, const char *fileName, uint32_t flags,
               const char *filter, win_window *parent, const char *prompt, const char *title, const char *help,
               const char *initialDirectory, int32_t noCancel, int32_t back);

    int DoModal();
    const std::string &PathName() const { return file_; }
    size_t FileOffset() const { return offset_; }
    // The initial directory the dialog opens in ("" when the one asked for cannot be read).
    const std::string &InitialDirectory() const { return initial_; }

private:
    win_window *parent_;
    std::string prompt_, help_, title_, initial_, file_;
    int32_t no_cancel_, back_;
    size_t offset_ = 0;
};

// The directory part of a path CDirectory gave, without the separator before its file name.
std::string DirectoryOf(const CDirectory &browser);

// A push button that shows pictures instead of a text: the up, down (pressed), focused and
// disabled bitmaps of the resource chain; a click tells the parent with WIN_COMMAND BN_CLICKED.
class CBitmapButton {
public:
    CBitmapButton() = default;
    ~CBitmapButton();
    CBitmapButton(const CBitmapButton &) = delete;
    CBitmapButton &operator=(const CBitmapButton &) = delete;

    // The button's window, a child of the parent with that id; false when it cannot be made.
    bool Create(const char *text, uint32_t style, const yvui::Rect &rect, win_window *parent, int id);
    // The four pictures by their resource names; false when the up picture cannot be loaded.
    bool LoadBitmaps(const char *up, const char *down, const char *focus, const char *disabled);
    win_window *window() const { return window_; }

    struct State;

private:
    win_window *window_ = nullptr;
    State *state_ = nullptr;
};

// The width and height of the up picture (name + "U") of a bitmap button: 1, or 0 when it
// cannot be loaded.
int GetBitmapWidthHeight(const char *baseName, int32_t *width, int32_t *height);
