// The report control's General property page and the recent lists its pages keep: what the
// page shows and writes, free of any window, over the control's dispatch properties.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Help of the control's pages: a table of (control id, help context) pairs ended by a pair of
// zeros, its first pair the page's own; the help routines call the platform's help engine
// with the control's help path and show message 61703 when it cannot start.
struct help_id_pair {
    int32_t id;
    uint32_t context;
};
struct win_window;
void ShowContextMenuHelp(win_window *window, const help_id_pair *table);
// F1 on a control: its topic, the page's for a control not in the table; Shift held asks for
// the full help window instead of a pop-up.
void ShowControlHelp(win_window *window, const help_id_pair *table, int32_t control_id, bool shift);
// What a page tells its frame of its help: the string's text, the help file when it can be
// opened (else none) and the context.
struct page_help_info {
    std::string help_string, help_file;
    uint32_t help_context = 0;
};
void SetPageHelpInfo(page_help_info *page, int32_t string_number, uint32_t context);

// The help-id table of the General (52) and Scheduling Options (61) pages; the other pages
// keep theirs (help_table()). Empty for another number.
std::vector<help_id_pair> PageHelpTable(int dialog);

// The control as a page sees it: its properties by dispatch id.
class page_properties {
public:
    virtual ~page_properties() = default;
    virtual std::string text(int32_t dispid) const = 0;
    virtual void set_text(int32_t dispid, const std::string &value) = 0;
    virtual int32_t number(int32_t dispid) const = 0;
    virtual void set_number(int32_t dispid, int32_t value) = 0;
};

// A most-recently-used list of texts in the profile of the control's module ("ivelmont"):
// entry 0 the most recent, an empty text a free place.
class CRecentEntryList {
public:
    CRecentEntryList(const char *section, const char *prefix, int capacity);
    void Load();
    const std::string &First();
    // The next entry; false past the last place.
    bool Next(std::string *entry);
    void AddToFront(const std::string &text);
    // Only when changed: the section holds exactly the entries kept.
    void Save();
    const std::vector<std::string> &entries() const { return entries_; }

private:
    std::string section_, prefix_;
    std::vector<std::string> entries_;
    size_t cursor_ = 0;
    bool changed_ = false;
};

// The pages' browse buttons: the field each fills and the file dialog's filter and default
// extension (string numbers).
struct browse_button {
    int32_t button, field, filter, extension;
};
// The button's row, or null for an id that is no browse button.
const browse_button *FindBrowseButton(int32_t button);
// The platform's file-open dialog with the filter and default extension of the string table
// and the field's text as the initial name: for the filters 600 and 604 the file must exist,
// for the others its folder. True with the full path chosen; a cancelled dialog, false.
bool BrowseForFile(int32_t filter_string, int32_t extension_string, const std::string &current,
                   std::string *chosen);
// The platform's print set-up dialog on the default printer: true with the device name chosen,
// followed by "," and the port name when that is another name.
bool BrowseForPrinter(std::string *chosen);

// The default local report server's name, always offered in the server box.
std::string DefaultLocalServerName();

// The General page: report name, destination type and name, report server.
class CRunnerGenPropPage {
public:
    CRunnerGenPropPage();
    // Loading the properties and the server list; the server box's items and selection.
    void Load(const page_properties &control);
    // The destination list's item text ("3 - ToPrinter").
    static std::string DestinationItem(int index);
    // The user picked a destination (-1: the list reports none, and the current one is picked
    // again): its remembered name comes into the field.
    void PickDestination(int index);
    void TypeOutputName(const std::string &text);
    void TypeReportName(const std::string &text);
    void TypeServer(const std::string &text);
    // The output-name label, field and browse button as the destination wants them.
    std::string OutputLabel() const;
    bool OutputNameEnabled() const;
    bool OutputBrowseShown() const;
    // The browse button 1702 (report name) or 1705 (output name: a file for the destinations
    // 1 and 2, the print set-up for 3, nothing for the others): true when it changed the field.
    bool Browse(int32_t button);
    // Writes what the user changed: 0, or 4559 (nothing written) for a local file
    // destination without a name that can be created.
    int Apply(page_properties &control);
    // The frame closes: the server named is the most recent of the list, which is saved.
    void Close();

    std::string report_name, output_name, server;
    int destination = 0;
    std::vector<std::string> server_items;
    int server_selection = -1;

private:
    std::string remembered_[8];
    bool report_changed_ = false, destination_changed_ = false, name_changed_ = false, server_changed_ = false;
    CRecentEntryList servers_;
};

// ---- the other pages: controls bound to properties --------------------------------------------

// One control of a page and the property it shows: E edit, C editable drop-down, L drop-down
// list, X check box, R radio group (the checked button's index).
struct page_binding {
    int32_t id;
    char kind;
    int32_t dispid;
    std::vector<std::string> labels;   // the label, or the radio buttons' labels
    std::vector<std::string> items;    // a list's or box's items
    int max_length = 0;                // 0: no limit
    bool whole_number = false;
    bool hidden = false;               // not shown: the value is carried through load and apply
};

// A page whose controls are bound to the control's properties: loading reads every bound
// property; applying writes only the controls the user changed since the last load or apply.
class CRunnerBoundPage {
public:
    CRunnerBoundPage(const char *caption, int dialog, std::vector<page_binding> bindings,
                     std::vector<help_id_pair> help);
    virtual ~CRunnerBoundPage() = default;
    virtual void Load(const page_properties &control);
    // What the user did to a control: a text (E, C), an index (L, R) or a check (X).
    void Type(int32_t id, const std::string &text);
    void Pick(int32_t id, int index);
    const std::string &Text(int32_t id) const;
    int Index(int32_t id) const;
    // A browse button of the page pressed: true when the file chosen went into its field.
    bool Browse(int32_t button);
    // 0, or 1 with *bad the control whose text is no whole number or too long (nothing written).
    virtual int Apply(page_properties &control, int32_t *bad);
    // The frame closes.
    virtual void Close() {}

    const std::vector<page_binding> &bindings() const { return bindings_; }
    const std::vector<help_id_pair> &help_table() const { return help_; }
    std::string caption;
    int dialog;

protected:
    struct value {
        std::string text;
        int index = 0;
        bool changed = false;
    };
    value *find(int32_t id);
    const value *find(int32_t id) const;
    std::vector<page_binding> bindings_;
    std::vector<value> values_;
    std::vector<help_id_pair> help_;
};

class CRunnerDatPropPage : public CRunnerBoundPage {
public:
    CRunnerDatPropPage();
};
class CRunnerOutPropPage : public CRunnerBoundPage {
public:
    CRunnerOutPropPage();
};
// The user-defined parameters box offers the recent list ("Recent User-Defined Parameters");
// the value shown becomes its most recent entry when the frame closes.
class CRunnerParPropPage : public CRunnerBoundPage {
public:
    CRunnerParPropPage();
    void Load(const page_properties &control) override;
    int Apply(page_properties &control, int32_t *bad) override;
    void Close() override;

private:
    CRecentEntryList recent_;
    std::string last_;
};
class CRunnerRunPropPage : public CRunnerBoundPage {
public:
    CRunnerRunPropPage();
};
class CRunnerDebPropPage : public CRunnerBoundPage {
public:
    CRunnerDebPropPage();
};
class CRunnerSrvPropPage : public CRunnerBoundPage {
public:
    CRunnerSrvPropPage();
};
