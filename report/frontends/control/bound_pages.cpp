// The report control's Data Source, Output Options, Parameters Options, Runtime Options,
// Debugging Options and Server Options pages: each a table of controls bound to the control's
// properties, loaded together and applied control by control as the user changed them.
#include <cstdlib>
#include <utility>

#include "ivelmont.h"
#include "property_pages.h"

namespace {

// Each id is paired with 40960 plus itself, the dialog first: dialog 55 gives {55, 41015} and
// control 1715 gives {1715, 42675}. A zero pair closes the table, so 0 can't serve as a control id
// here.
std::vector<help_id_pair> help_of(int dialog, std::initializer_list<int32_t> members)
{
    std::vector<help_id_pair> table{{dialog, uint32_t(40960 + dialog)}};
    for (int32_t id : members)
        table.push_back({id, uint32_t(40960 + id)});
    table.push_back({0, 0});
    return table;
}

// Splits the bindings by the half of `value` they live in. Edit fields and combos that aren't
// whole numbers move as text; the kinds 'R', 'L' and 'X' move as an index. Load and Apply both ask
// here, so a property is read and written in the same form.
bool is_text(const page_binding &b)
{
    return (b.kind == 'E' || b.kind == 'C') && !b.whole_number;
}

// A whole number as an edit field holds it: digits, a sign allowed.
bool whole_number(const std::string &text, int32_t *out)
{
    // An empty text has to be refused here, since strtoll would stop at once on the terminator and
    // the test below would take it for 0. Ten characters also keep the number well inside long
    // long.
    if (text.empty() || text.size() > 10)
        return false;
    char *end = nullptr;
    const long long n = std::strtoll(text.c_str(), &end, 10);
    // The range test comes before the narrowing: 4000000000 has ten characters and passes the
    // length test, but doesn't fit int32_t. A stop before the terminator refuses texts such as
    // "12a".
    if (*end != '\0' || n < INT32_MIN || n > INT32_MAX)
        return false;
    *out = int32_t(n);
    return true;
}

// The defaults describe a plain visible control: no item list, no length limit (0) and text rather
// than a number.
page_binding bind(int32_t id, char kind, int32_t dispid, std::vector<std::string> labels,
                  std::vector<std::string> items = {}, int max_length = 0, bool number = false, bool hidden = false)
{
    page_binding b{id, kind, dispid, std::move(labels), std::move(items), max_length, number, hidden};
    return b;
}

// The position is the number stored in the property, so the order is fixed: BuildRunItems sends an
// action for 1 to 3 and nothing for 0.
const std::vector<std::string> kOnRunItems = {"InReport", "Commit", "Rollback", "NoAction"};

}  // namespace

// `values_` runs parallel to `bindings_`, the same index in both meaning the same control. Its
// size is taken from the member, as the parameter has been moved from by then, so `bindings_` has
// to be initialised first.
CRunnerBoundPage::CRunnerBoundPage(const char *caption_text, int dialog_number, std::vector<page_binding> bindings,
                                   std::vector<help_id_pair> help)
    : caption(caption_text), dialog(dialog_number), bindings_(std::move(bindings)), values_(bindings_.size()),
      help_(std::move(help))
{
}

// The pointer leads into `values_` and holds only while that vector isn't resized. An id without a
// binding gives null, which the callers test.
CRunnerBoundPage::value *CRunnerBoundPage::find(int32_t id)
{
    for (size_t i = 0; i < bindings_.size(); ++i)
        if (bindings_[i].id == id)
            return &values_[i];
    return nullptr;
}

// Constness is cast away only to share the search; the result is const again, and the search
// writes nothing.
const CRunnerBoundPage::value *CRunnerBoundPage::find(int32_t id) const
{
    return const_cast<CRunnerBoundPage *>(this)->find(id);
}

// Starts the page afresh: edits not yet applied are overwritten and every `changed` mark is
// cleared.
void CRunnerBoundPage::Load(const page_properties &control)
{
    for (size_t i = 0; i < bindings_.size(); ++i) {
        const page_binding &b = bindings_[i];
        value &v = values_[i];
        v.changed = false;
        if (is_text(b)) {
            v.text = control.text(b.dispid);
        } else if (b.whole_number) {
            v.text = std::to_string(control.number(b.dispid));
        } else {
            // For a check box any nonzero property counts as checked, so -1 becomes 1 here. The
            // property itself keeps its -1 unless the user changes the box, because Apply skips
            // unchanged values.
            v.index = control.number(b.dispid);
            if (b.kind == 'X')
                v.index = v.index != 0;
        }
    }
}

// Compares with the text held now, not with the loaded one: typing "a" and then the old text again
// still leaves the field marked as changed. Ids without a binding are ignored.
void CRunnerBoundPage::Type(int32_t id, const std::string &text)
{
    if (value *v = find(id); v && v->text != text) {
        v->text = text;
        v->changed = true;
    }
}

// The counterpart of Type for radio groups, lists and check boxes; picking the present index again
// marks nothing.
void CRunnerBoundPage::Pick(int32_t id, int index)
{
    if (value *v = find(id); v && v->index != index) {
        v->index = index;
        v->changed = true;
    }
}

// The button's row names the edit field to fill. False means that nothing was altered: the button
// has no row, its field isn't on this page, or BrowseForFile gave no file.
bool CRunnerBoundPage::Browse(int32_t button)
{
    const browse_button *row = FindBrowseButton(button);
    value *v = row ? find(row->field) : nullptr;
    std::string chosen;
    if (!v || !BrowseForFile(row->filter, row->extension, v->text, &chosen))
        return false;
    v->text = chosen;
    // Set without a comparison, unlike in Type, so choosing the same file again also counts as a
    // change.
    v->changed = true;
    return true;
}

const std::string &CRunnerBoundPage::Text(int32_t id) const
{
    // Static because the method returns a reference, which must outlive the call for an unknown id
    // too.
    static const std::string none;
    const value *v = find(id);
    return v ? v->text : none;
}

// An unknown id gives 0, which can't be told from the first item being chosen.
int CRunnerBoundPage::Index(int32_t id) const
{
    const value *v = find(id);
    return v ? v->index : 0;
}

// Returns 0 when the page is written, or 1 with `*bad` set to the first failing control in table
// order. On 0 `*bad` is left untouched.
int CRunnerBoundPage::Apply(page_properties &control, int32_t *bad)
{
    // every field is checked before anything is written
    for (size_t i = 0; i < bindings_.size(); ++i) {
        const page_binding &b = bindings_[i];
        const value &v = values_[i];
        int32_t n = 0;
        // Unchanged fields are tested as well. The length limit holds for numbers too: with a
        // limit of 6, "1000000" is refused although it is a valid number. The size is counted in
        // bytes.
        if ((b.whole_number && !whole_number(v.text, &n)) ||
            (b.max_length > 0 && int(v.text.size()) > b.max_length)) {
            *bad = b.id;
            return 1;
        }
    }
    for (size_t i = 0; i < bindings_.size(); ++i) {
        const page_binding &b = bindings_[i];
        value &v = values_[i];
        if (!v.changed)
            continue;
        int32_t n = 0;
        // The number is parsed again only to get its value; the first loop has already accepted
        // it, so a whole number doesn't fall through to the index branch.
        if (is_text(b))
            control.set_text(b.dispid, v.text);
        else if (b.whole_number && whole_number(v.text, &n))
            control.set_number(b.dispid, n);
        else
            control.set_number(b.dispid, v.index);
        // A second Apply without further edits therefore writes nothing.
        v.changed = false;
    }
    return 0;
}

CRunnerDatPropPage::CRunnerDatPropPage()
    : CRunnerBoundPage("Data Source", 55,
                       {
                           bind(1715, 'E', kDatabaseUser, {"&User Name :"}, {}, 63),
                           bind(1716, 'E', kDatabasePassword, {"&Password :"}, {}, 63),
                           bind(1718, 'E', kDatabaseName, {"&Database :"}, {}, 63),
                       },
                       help_of(55, {1715, 1716, 1718}))
{
}

// A radio group is one binding under one id, its value being the position of the chosen label,
// while the help table lists further ids such as 1721 and 1722. The driver and page size are
// stored as text, which canonical_list_value later reduces to a keyword value.
CRunnerOutPropPage::CRunnerOutPropPage()
    : CRunnerBoundPage(
          "Output Options", 57,
          {
              bind(1720, 'R', kReportMode, {"&In Report", "&Bitmap", "&Character"}),
              bind(1732, 'R', kOrientation, {"In &Report", "In Prin&ter", "&Portrait", "&Landscape"}),
              bind(1736, 'C', kOutputDriver, {"Output &Driver :"},
               {"PDF (Portable Document Format)", "HTML (HyperText Markup Language)",
                "HTMLCSS (Cascading Style Sheets HTML)"}),
              bind(1728, 'C', kPageSize, {"Page &Size :"},
               {"Letter (8.5x11in)", "Legal (8.5x14in)", "Executive (7.25x10.5in)", "Note (8.5x11in)",
                "Tabloid (11x17in)", "A3 (11.69x16.54in)", "A4 (8.27x11.69in)", "A5 (5.63x8.27in)",
                "B4 (10.12x14.33in)", "B5 (7.17x10.12in)", "Envelope#10 (4.13x9.5in)", "EnvelopeDL (4.33x8.66in)",
                "EnvelopeMonarch (3.88x7.5in)", "80x25cu", "80x50cu", "132x25cu", "132x50cu"}),
              bind(1730, 'E', kNumberOfCopies, {"&Number of Copies :"}, {}, 0, true),
          },
          help_of(57, {1720, 1721, 1722, 1732, 1733, 1734, 1735, 1728, 1730}))
{
}

// The parameters combo must stay the second binding, because Load fills `bindings_[1].items`.
CRunnerParPropPage::CRunnerParPropPage()
    : CRunnerBoundPage("Parameters Options", 59,
                       {
                           bind(1724, 'X', kShowParameterForm, {"Show &Parameter Form"}),
                           bind(1725, 'C', kUserDefinedParameters, {"&User-Defined Parameters :"}),
                           bind(1726, 'E', kCommandFile, {"C&ommand File :"}),
                       },
                       help_of(59, {1724, 1725, 1726, 1727})),
      recent_("Recent User-Defined Parameters", "UserParameters", 10)
{
}

void CRunnerParPropPage::Load(const page_properties &control)
{
    CRunnerBoundPage::Load(control);
    recent_.Load();
    std::vector<std::string> &items = bindings_[1].items;
    items.clear();
    for (const std::string &e : recent_.entries())
        if (!e.empty())
            items.push_back(e);
    // Gives Close the loaded text to remember when nothing is applied.
    last_ = Text(1725);
}

int CRunnerParPropPage::Apply(page_properties &control, int32_t *bad)
{
    const int status = CRunnerBoundPage::Apply(control, bad);
    // Only a successful Apply moves `last_` on; after a refused one it still holds the text loaded
    // or applied before.
    if (status == 0)
        last_ = Text(1725);
    return status;
}

// Expects Load to have run, which fills both `recent_` and `last_`. Text typed but never applied
// doesn't enter the recent list.
void CRunnerParPropPage::Close()
{
    recent_.AddToFront(last_);
    recent_.Save();
}

// The last binding is hidden and has no label or help entry, yet it is loaded and checked like the
// others, so a bad number there would make Apply fail with its id.
CRunnerRunPropPage::CRunnerRunPropPage()
    : CRunnerBoundPage("Runtime Options", 56,
                       {
                           bind(1739, 'X', kSetTransactionReadOnly, {"&Transactions Read-Only"}),
                           bind(1741, 'X', kAutomaticCommit, {"Aut&omatic Commit"}),
                           bind(1742, 'X', kNonBlockingSQL, {"&Use Non-Blocking SQL"}),
                           bind(1704, 'L', kOnRunSuccess, {"On Run &Success :"}, kOnRunItems),
                           bind(1708, 'L', kOnRunFailure, {"On Run &Failure :"}, kOnRunItems),
                           bind(1737, 'E', kCurrencyString, {"&Currency String :"}),
                           bind(1740, 'E', kThousandsCharacter, {"T&housands Character :"}, {}, 1),
                           bind(1738, 'E', kDecimalCharacter, {"&Decimal Character :"}, {}, 1),
                           bind(1743, 'E', kArrayBufferKBSize, {"A&rray Buffer Size :"}, {}, 0, true),
                           bind(1749, 'E', kLongColumnBufferKBSize, {"&Long Column Buffer Size :"}, {}, 0, true),
                           bind(1745, 'E', kVirtualMemoryKBSize, {""}, {}, 0, true, true),
                       },
                       help_of(56, {1739, 1741, 1742, 1704, 1708, 1737, 1740, 1738, 1743, 1749}))
{
}

// The trace mode's item positions matter: BuildRunItems sends 183 for 1, 184 for 2 and nothing for
// 0. The hidden check box carries its property through the page without a label or help entry.
CRunnerDebPropPage::CRunnerDebPropPage()
    : CRunnerBoundPage("Debugging Options", 53,
                       {
                           bind(1760, 'E', kErrorLogFile, {"&Error Log File :"}),
                           bind(1748, 'E', kProfileLogFile, {"&Profile Log File :"}),
                           bind(1762, 'E', kTraceLogFile, {"&Trace Log File :"}),
                           bind(1753, 'L', kTraceMode, {"Trace &Mode :"}, {"InReport", "AppendLog", "ReplaceLog"}),
                           bind(1764, 'X', kTraceLogErrors, {"Log Errors and &Warnings"}),
                           bind(1751, 'X', kTraceLogPerformance, {"Log Per&formance Statistics"}),
                           bind(1765, 'X', kTraceLogTarvexObjects, {"Log &Tarvex Objects"}),
                           bind(1750, 'X', kTraceLogQUARROObjects, {"Log Q&uarro Objects"}),
                           bind(1766, 'X', kTraceLogSQLTrace, {"Log &SQL Trace"}),
                           bind(1752, 'X', kTraceLogTimeStamp, {"&Timestamp log entries"}),
                           bind(1746, 'X', kDebuggingChecks, {""}, {}, 0, false, true),
                       },
                       help_of(53, {1760, 1709, 1748, 1707, 1762, 1711, 1753, 1764, 1751, 1765, 1750, 1766, 1752}))
{
}

// The first label has to stay at position 0, since the command line code treats 0 as a local run
// and any other call mode as remote.
CRunnerSrvPropPage::CRunnerSrvPropPage()
    : CRunnerBoundPage("Server Options", 60,
                       {
                           bind(1771, 'R', kCallMode,
                            {"&Local: use local Tarvex Background Engine, do not use networking.",
                             "&Sync: Call Tarvex Server, do not return untill job is done.",
                             "As&ync: Submit job to Server, then poll Tarvex Server for job status."}),
                           bind(1774, 'E', kCallFrequency, {"Report Run Progress &Frequency :"}, {}, 6, true),
                           bind(1776, 'E', kCallTimeout, {"Report Run &Timeout :"}, {}, 6, true),
                           bind(1778, 'E', kJobName, {"Report &Job Name in Queue :"}),
                       },
                       help_of(60, {1771, 1772, 1773, 1774, 1776, 1778}))
{
}
