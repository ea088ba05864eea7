// The runner command line a run uses, made from the properties: the check before every run,
// the keywords in their fixed order and the value forms. A quoted value takes the quote kind
// it does not hold, so that no property text can end its value early and add a keyword.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "ivelmont.h"

namespace {

// The text stays empty when the load puts nothing in it; the builder takes an empty keyword as a
// reason to leave the whole item out.
std::string text_of(int32_t id)
{
    std::string text;
    ctl_load_string(id, &text);
    return text;
}

// Whether a value can travel between quotes: not both quote kinds, no control characters.
bool quotable(const std::string &value)
{
    if (value.find('\'') != std::string::npos && value.find('"') != std::string::npos)
        return false;
    // Read as unsigned char so that bytes from 0x80 up aren't negative where char is signed, which
    // would make them pass for control characters.
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7f)
            return false;
    return true;
}

// Collects the items in the order of the calls, so the sequence of calls in BuildRunItems is the
// order of the keywords on the command line.
struct builder {
    std::vector<std::string> items;
    void quoted(int32_t keyword, const std::string &value)
    {
        const std::string name = text_of(keyword);
        if (name.empty())
            return;
        // Single quotes are the normal case; double ones are taken when the value holds a single
        // quote, so it's goes out as "it's". Values with both kinds are tested for in
        // ValidateRunProperties, not here.
        const char quote = value.find('\'') == std::string::npos ? '\'' : '"';
        items.push_back(name + "=" + quote + value + quote);
    }
    // Both arguments are string ids, and the item is dropped when either text is empty.
    void bare(int32_t keyword, int32_t value_id)
    {
        const std::string name = text_of(keyword), value = text_of(value_id);
        if (!name.empty() && !value.empty())
            items.push_back(name + "=" + value);
    }
    // For values already put together as text, such as a bracketed list. Unlike `bare`, it doesn't
    // test the value for being empty.
    void bare_text(int32_t keyword, const std::string &value)
    {
        const std::string name = text_of(keyword);
        if (!name.empty())
            items.push_back(name + "=" + value);
    }
    void number(int32_t keyword, int32_t value)
    {
        const std::string name = text_of(keyword);
        if (!name.empty())
            items.push_back(name + "=" + std::to_string(value));
    }
};

std::string upper(std::string text)
{
    // toupper is undefined for negative values other than EOF, hence the cast through unsigned
    // char.
    for (char &c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// The keyword value of a list property: the first display text whose leading word occurs
// in the cleaned, upper-cased value, else the cleaned value in lower case.
std::string canonical_list_value(const std::string &value, const int32_t (*pairs)[2], size_t count)
{
    // Quotes become blanks here because the driver and page size aren't among the properties
    // tested by `quotable`.
    std::string copy = value;
    for (char &c : copy)
        if (c == '\'' || c == '"')
            c = ' ';
    copy = upper(copy);
    for (size_t i = 0; i < count; ++i) {
        const std::string display = text_of(pairs[i][1]);
        // The word ends at the first blank or bracket: "A4 (8.27x11.69in)" gives "A4", which is
        // then found anywhere in the value, so "my a4 paper" matches too. As the first hit wins, a
        // word contained in another, as HTML is in HTMLCSS, has to come after the longer one in
        // the table.
        const std::string word = upper(display.substr(0, display.find_first_of(" (")));
        if (!word.empty() && copy.find(word) != std::string::npos)
            return text_of(pairs[i][0]);
    }
    // Without a match the value goes on with its quotes blanked: My'Size becomes "my size".
    for (char &c : copy)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return copy;
}

// Each pair is the id of the keyword value, then the id of the display text it is recognised by.
// The row order is the search order.
const int32_t kDrivers[][2] = {{545, 552}, {547, 555}, {548, 556}, {546, 553}, {549, 554}};
const int32_t kPageSizes[][2] = {{200, 527}, {201, 528}, {202, 529}, {203, 530}, {204, 531}, {205, 532}, {206, 533},
                                 {207, 534}, {208, 535}, {209, 536}, {210, 537}, {211, 538}, {212, 539}};

// The command file's text as one line: line ends and tabs become blanks; "" when unreadable.
std::string command_file_text(const std::string &name)
{
    // Opened as binary so that the bytes arrive unconverted; a "\r\n" then turns into two blanks.
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return std::string();
    std::stringstream whole;
    whole << in.rdbuf();
    std::string text = whole.str();
    for (char &c : text)
        if (c == '\n' || c == '\r' || c == '\t')
            c = ' ';
    return text;
}

} // namespace

// Returns 0 or the code of the first check that fails. It also corrects out-of-range numbers in
// the properties themselves, so it has to run before BuildRunItems, and its effect stays after the
// call.
uint32_t CRunnerCtrl::ValidateRunProperties()
{
    if (strings_[kReportName].empty() || strings_[kDatabaseUser].empty())
        return kCtlParMissing;
    const int32_t destination = numbers_[kOutputDestination];
    // Any call mode but 0 is a remote run, which needs a server and has its own limits on the
    // destination. The log files are tested only for local runs.
    if (numbers_[kCallMode] != 0) {
        if (strings_[kTarvexServer].empty())
            return kCtlParMissing;
        if (destination == 5 || destination == 6)
            return kCtlDestinationInvalid;
        if (destination == 1 && MakeLocalOutputName("tv", strings_[kOutputName]) != 0)
            return kCtlLocalFileBad;
    } else {
        if (destination == 7)
            return kCtlNoCache;
        for (int32_t id : {kErrorLogFile, kProfileLogFile, kTraceLogFile}) {
            const std::string &name = strings_[id];
            // An empty name means no log and passes; a given name has to satisfy both tests.
            if (!name.empty() && !(FileIsReadable(name) && FileIsCreatable(name)))
                return kCtlLocalFileNotFound;
        }
    }
    struct correction {
        int32_t id, fallback;
    };
    // Above 9999 the value is cut to 9999, below 0 it falls back to the number BuildRunItems
    // leaves out. A virtual memory size of 12000 is sent as 9999, while -5 becomes 640 and sends
    // nothing. Zero stays and is left out as well.
    for (const correction &c : {correction{kNumberOfCopies, 1}, correction{kVirtualMemoryKBSize, 640},
                                correction{kArrayBufferKBSize, 60}, correction{kLongColumnBufferKBSize, 10}}) {
        if (numbers_[c.id] > 9999)
            numbers_[c.id] = 9999;
        else if (numbers_[c.id] < 0)
            numbers_[c.id] = c.fallback;
    }
    // Tested for remote runs too, because BuildRunItems then reads the file's text itself.
    if (!strings_[kCommandFile].empty() && !FileIsReadable(strings_[kCommandFile]))
        return kCtlLocalFileNotFound;
    // A property that BuildRunItems hands to `quoted` unaltered belongs in this list. Empty values
    // pass.
    for (int32_t id : {kReportName, kTarvexServer, kJobSchedule, kJobName, kOutputName, kDatabaseUser,
                       kDatabasePassword, kDatabaseName, kCurrencyString, kThousandsCharacter, kDecimalCharacter,
                       kErrorLogFile, kProfileLogFile, kTraceLogFile, kCommandFile})
        if (!quotable(strings_[id]))
            return kCtlParInvalid;
    return 0;
}

// Replaces the contents of `items` and returns 0. `userid_item` may be null; otherwise it gets a
// copy of the whole user item, keyword and quotes included, and is left alone when no user is set.
uint32_t CRunnerCtrl::BuildRunItems(std::vector<std::string> &items, std::string *userid_item)
{
    builder b;
    const bool remote = numbers_[kCallMode] != 0;
    if (!strings_[kReportName].empty())
        b.quoted(120, strings_[kReportName]);
    if (remote && !strings_[kTarvexServer].empty()) {
        // A reference, so the cut at the first blank changes the property as well: "alpha beta" is
        // stored and sent as "alpha".
        std::string &server = strings_[kTarvexServer];
        server = server.substr(0, server.find(' '));
        b.quoted(126, server);
    }
    if (remote && !strings_[kJobSchedule].empty())
        b.quoted(151, strings_[kJobSchedule]);
    if (remote && numbers_[kJobTolerance] != 0)
        b.number(152, numbers_[kJobTolerance]);
    if (remote && !strings_[kJobName].empty())
        b.quoted(153, strings_[kJobName]);
    const int32_t destination = numbers_[kOutputDestination];
    // Slot 0 only fills the place of destination 0, which sends no item. The range test below must
    // come before the indexing.
    static const int32_t kDestinations[] = {0, 194, 195, 196, 197, 192, 193, 198};
    if (destination >= 1 && destination <= 7)
        b.bare(124, kDestinations[destination]);
    if (!strings_[kOutputName].empty())
        b.quoted(125, strings_[kOutputName]);
    if (!strings_[kDatabaseUser].empty()) {
        const std::string &u = strings_[kDatabaseUser];
        // The user property may hold all three parts: "user/pw@db" is split at the first slash and
        // the first at sign. A slash after the at sign belongs to the database, so "user@db/x" has
        // no password and the database "db/x".
        const size_t slash = u.find('/'), at = u.find('@');
        std::string user, password, database;
        if (at == std::string::npos) {
            user = u.substr(0, slash);
            if (slash != std::string::npos)
                password = u.substr(slash + 1);
        } else {
            database = u.substr(at + 1);
            if (slash != std::string::npos && slash < at) {
                user = u.substr(0, slash);
                password = u.substr(slash + 1, at - slash - 1);
            } else {
                user = u.substr(0, at);
            }
        }
        // The separate properties only fill parts missing from the user text: "user@db" with the
        // password property "pw" gives "user/pw@db".
        if (password.empty())
            password = strings_[kDatabasePassword];
        if (database.empty())
            database = strings_[kDatabaseName];
        std::string value = user;
        if (!password.empty())
            value += "/" + password;
        if (!database.empty())
            value += "@" + database;
        b.quoted(121, value);
        if (userid_item)
            *userid_item = b.items.back();
    }
    // Sent in either state, unlike the switches further down that are sent only when on.
    b.bare(131, numbers_[kShowParameterForm] ? 172 : 173);
    struct sized {
        int32_t keyword, id, skip;
    };
    // The third number is the value that needs no item and equals the fallback in
    // ValidateRunProperties; change the two tables together.
    for (const sized &s : {sized{134, kNumberOfCopies, 1}, sized{140, kVirtualMemoryKBSize, 640},
                           sized{139, kArrayBufferKBSize, 60}, sized{141, kLongColumnBufferKBSize, 10}})
        if (numbers_[s.id] != 0 && numbers_[s.id] != s.skip)
            b.number(s.keyword, numbers_[s.id]);
    if (numbers_[kReportMode] == 1 || numbers_[kReportMode] == 2)
        b.bare(127, numbers_[kReportMode] == 1 ? 175 : 176);
    static const int32_t kActions[] = {0, 177, 178, 179};
    if (numbers_[kOnRunSuccess] >= 1 && numbers_[kOnRunSuccess] <= 3)
        b.bare(129, kActions[numbers_[kOnRunSuccess]]);
    if (numbers_[kOnRunFailure] >= 1 && numbers_[kOnRunFailure] <= 3)
        b.bare(130, kActions[numbers_[kOnRunFailure]]);
    static const int32_t kOrientations[] = {0, 180, 181, 182};
    if (numbers_[kOrientation] >= 1 && numbers_[kOrientation] <= 3)
        b.bare(133, kOrientations[numbers_[kOrientation]]);
    if (!strings_[kOutputDriver].empty())
        b.quoted(135, canonical_list_value(strings_[kOutputDriver], kDrivers, std::size(kDrivers)));
    if (!strings_[kPageSize].empty())
        b.quoted(132, canonical_list_value(strings_[kPageSize], kPageSizes, std::size(kPageSizes)));
    if (!strings_[kCurrencyString].empty())
        b.quoted(136, strings_[kCurrencyString]);
    if (!strings_[kThousandsCharacter].empty())
        b.quoted(137, strings_[kThousandsCharacter]);
    if (!strings_[kDecimalCharacter].empty())
        b.quoted(138, strings_[kDecimalCharacter]);
    if (numbers_[kAutomaticCommit])
        b.bare(143, 172);
    // Here 1 is the silent value: 0 sends 173, and a nonzero value other than 1 sends 172.
    if (numbers_[kNonBlockingSQL] != 1)
        b.bare(144, numbers_[kNonBlockingSQL] ? 172 : 173);
    if (numbers_[kSetTransactionReadOnly])
        b.bare(142, 172);
    if (numbers_[kDebuggingChecks])
        b.bare(145, 172);
    if (!strings_[kErrorLogFile].empty())
        b.quoted(147, strings_[kErrorLogFile]);
    if (!strings_[kProfileLogFile].empty())
        b.quoted(146, strings_[kProfileLogFile]);
    // The trace mode and options go out only together with a trace file; without one the flags
    // have no effect on the line.
    if (!strings_[kTraceLogFile].empty()) {
        b.quoted(148, strings_[kTraceLogFile]);
        if (numbers_[kTraceMode] == 1 || numbers_[kTraceMode] == 2)
            b.bare(149, numbers_[kTraceMode] == 1 ? 183 : 184);
        // This flag overrides the single ones, which aren't looked at when it is set.
        if (numbers_[kTraceLogAll]) {
            b.bare(150, 185);
        } else {
            std::vector<std::string> parts;
            struct flag {
                int32_t id, text;
            };
            // The order of the rows is the order of the options in the list.
            for (const flag &f : {flag{kTraceLogTarvexObjects, 186}, flag{kTraceLogErrors, 187},
                                  flag{kTraceLogQUARROObjects, 189}, flag{kTraceLogPerformance, 188},
                                  flag{kTraceLogSQLTrace, 190}, flag{kTraceLogTimeStamp, 191}})
                if (numbers_[f.id])
                    parts.push_back(text_of(f.text));
            // One option goes out bare, several in brackets with commas, as in "(a,b)"; with none
            // set there is no item.
            if (parts.size() == 1) {
                b.bare_text(150, parts[0]);
            } else if (parts.size() > 1) {
                std::string joined = "(";
                for (size_t i = 0; i < parts.size(); ++i)
                    joined += (i ? "," : "") + parts[i];
                b.bare_text(150, joined + ")");
            }
        }
    }
    // Added as it stands, without keyword or quotes, so this one item can hold several parameters
    // separated by blanks.
    if (!strings_[kUserDefinedParameters].empty())
        b.items.push_back(strings_[kUserDefinedParameters]);
    if (!strings_[kCommandFile].empty()) {
        // A local run names the file; a remote one carries its text as an item of its own, and an
        // unreadable or empty file adds nothing.
        if (!remote)
            b.quoted(128, strings_[kCommandFile]);
        else if (const std::string text = command_file_text(strings_[kCommandFile]); !text.empty())
            b.items.push_back(text);
    }
    items = std::move(b.items);
    return 0;
}

// Every item is followed by a blank, the last one too, so a line that isn't empty ends in a blank.
void CRunnerCtrl::BuildRunCommandLine(std::string &text)
{
    std::vector<std::string> items;
    BuildRunItems(items, nullptr);
    text.clear();
    for (const std::string &item : items)
        text += item + " ";
}

// An empty result stands for a failed check, whose code is dropped. The call isn't a pure read:
// the check may correct numbers, and building the line may shorten the server name.
std::string CRunnerCtrl::GetCommandLine()
{
    if (ValidateRunProperties() != 0)
        return std::string();
    std::string text;
    BuildRunCommandLine(text);
    return text;
}
