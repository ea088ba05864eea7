// The General property page and the recent lists of the report control's pages.
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "ivelmont.h"
#include "property_pages.h"
#include "win_dialogs.h"
#include "win_locale.h"
#include "win_printer.h"

namespace {

constexpr const char *kModule = "ivelmont";
const char *const kDestinations[8] = {"InReport", "ToLocalFile", "ToFile",   "ToPrinter",
                                      "ToMail",   "ToScreen",    "ToPreview", "ToServerCache"};

bool same_text(const std::string &a, const std::string &b)
{
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace

CRecentEntryList::CRecentEntryList(const char *section, const char *prefix, int capacity)
    : section_(section), prefix_(prefix), entries_(size_t(std::max(capacity, 1)))
{
}

void CRecentEntryList::Load()
{
    for (size_t i = 0; i < entries_.size(); ++i) {
        char value[512] = {};
        win_profile_get_string(kModule, section_.c_str(), (prefix_ + std::to_string(i + 1)).c_str(), "", value,
                               sizeof value);
        entries_[i] = value;
    }
}

const std::string &CRecentEntryList::First()
{
    cursor_ = 0;
    return entries_[0];
}

bool CRecentEntryList::Next(std::string *entry)
{
    if (cursor_ + 1 >= entries_.size())
        return false;
    *entry = entries_[++cursor_];
    return true;
}

void CRecentEntryList::AddToFront(const std::string &text)
{
    if (text.empty())
        return;
    changed_ = true;
    size_t at = entries_.size() - 1;
    for (size_t i = 0; i + 1 < entries_.size(); ++i)
        if (entries_[i] == text) {
            at = i;
            break;
        }
    for (size_t i = at; i > 0; --i)
        entries_[i] = entries_[i - 1];
    entries_[0] = text;
}

void CRecentEntryList::Save()
{
    if (!changed_)
        return;
    win_profile_delete_section(kModule, section_.c_str());
    for (size_t i = 0; i < entries_.size(); ++i)
        if (!entries_[i].empty())
            win_profile_write_string(kModule, section_.c_str(), (prefix_ + std::to_string(i + 1)).c_str(),
                                     entries_[i].c_str());
    changed_ = false;
}

namespace {

const browse_button kBrowseButtons[] = {
    {1702, 1701, 600, 601}, {1705, 1714, 606, 607}, {1727, 1726, 604, 605},
    {1709, 1760, 602, 603}, {1707, 1748, 602, 603}, {1711, 1762, 602, 603},
};

// What the dialog takes back from its hook: the path with the default extension, and whether
// the file itself must be there or only its folder.
struct browse_choice {
    std::string extension, path;
    bool file_must_exist = false;
};

int check_choice(void *user, const char *path, const char *)
{
    auto &choice = *static_cast<browse_choice *>(user);
    std::string chosen = path;
    const size_t slash = chosen.rfind('/');
    const std::string name = slash == std::string::npos ? chosen : chosen.substr(slash + 1);
    if (!choice.extension.empty() && name.find('.') == std::string::npos)
        chosen += "." + choice.extension;
    struct stat st {};
    bool ok;
    if (choice.file_must_exist) {
        ok = stat(chosen.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    } else {
        const std::string folder = slash == std::string::npos ? std::string(".")
                                   : slash == 0                ? std::string("/")
                                                               : chosen.substr(0, slash);
        ok = stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    if (!ok)
        return 1;   // the dialog stays open for another name
    choice.path = chosen;
    return 0;
}

}  // namespace

std::vector<help_id_pair> PageHelpTable(int dialog)
{
    std::vector<int32_t> members;
    if (dialog == 52)
        members = {1701, 1702, 1713, 1717, 1714, 1705, 1706};
    else if (dialog == 61)
        members = {1781, 1782, 1783, 1789, 1784, 1790, 1785, 1787, 1792, 1788};
    else
        return {};
    std::vector<help_id_pair> table{{dialog, uint32_t(40960 + dialog)}};
    for (int32_t id : members)
        table.push_back({id, uint32_t(40960 + id)});
    table.push_back({0, 0});
    return table;
}

const browse_button *FindBrowseButton(int32_t button)
{
    for (const browse_button &row : kBrowseButtons)
        if (row.button == button)
            return &row;
    return nullptr;
}

bool BrowseForFile(int32_t filter_string, int32_t extension_string, const std::string &current, std::string *chosen)
{
    // "Description|pattern|...||" becomes the dialog's list of NUL-ended texts
    std::string filter;
    ctl_load_string(filter_string, &filter);
    while (!filter.empty() && filter.back() == '|')
        filter.pop_back();
    for (char &c : filter)
        if (c == '|')
            c = '\0';
    filter.append(2, '\0');
    browse_choice choice;
    ctl_load_string(extension_string, &choice.extension);
    choice.file_must_exist = filter_string == 600 || filter_string == 604;
    win_file_request request{};
    request.filter = filter.c_str();
    request.filter_index = 1;
    std::snprintf(request.file, sizeof request.file, "%s", current.c_str());
    request.ok_hook = check_choice;
    request.user = &choice;
    if (!win_get_file_name(&request) || choice.path.empty())
        return false;
    *chosen = choice.path;
    return true;
}

bool BrowseForPrinter(std::string *chosen)
{
    // set-up only, on the default printer ("device,driver,port")
    win_print_request request{};
    request.flags = WIN_PD_PRINTSETUP;
    char line[256] = {};
    win_profile_string("windows", "device", "", line, sizeof line);
    const std::string device = line;
    const size_t first = device.find(','), second = first == std::string::npos ? first : device.find(',', first + 1);
    std::snprintf(request.device, sizeof request.device, "%s", device.substr(0, first).c_str());
    if (first != std::string::npos)
        std::snprintf(request.driver, sizeof request.driver, "%s", device.substr(first + 1, second - first - 1).c_str());
    if (second != std::string::npos)
        std::snprintf(request.port, sizeof request.port, "%s", device.substr(second + 1).c_str());
    if (!win_print_dialog(&request) || !request.device[0])
        return false;
    *chosen = request.device;
    if (request.port[0] && std::string(request.port) != request.device)
        *chosen += std::string(",") + request.port;
    return true;
}

std::string DefaultLocalServerName()
{
    std::string name;
    ctl_load_string(608, &name);
    return name;
}

CRunnerGenPropPage::CRunnerGenPropPage() : servers_("Recent Remote Names", "Server", 10) {}

std::string CRunnerGenPropPage::DestinationItem(int index)
{
    return index >= 0 && index < 8 ? std::to_string(index) + " - " + kDestinations[index] : std::string();
}

void CRunnerGenPropPage::Load(const page_properties &control)
{
    report_name = control.text(kReportName);
    destination = std::clamp(int(control.number(kOutputDestination)), 0, 7);
    output_name = control.text(kOutputName);
    server = control.text(kTarvexServer);
    report_changed_ = destination_changed_ = name_changed_ = server_changed_ = false;
    remembered_[destination] = output_name;

    servers_.Load();
    server_items.clear();
    for (const std::string &e : servers_.entries())
        if (!e.empty())
            server_items.push_back(e);
    const std::string local = DefaultLocalServerName();
    if (std::none_of(server_items.begin(), server_items.end(), [&](const std::string &s) { return same_text(s, local); }))
        server_items.push_back(local);
    if (!server.empty() && !same_text(server, local) &&
        std::find(server_items.begin(), server_items.end(), server) == server_items.end()) {
        servers_.AddToFront(server);
        server_items.insert(server_items.begin(), server);
    }
    server_selection = -1;
    for (size_t i = 0; i < server_items.size(); ++i)
        if (server_items[i].size() >= server.size() && same_text(server_items[i].substr(0, server.size()), server)) {
            server_selection = int(i);
            break;
        }
}

void CRunnerGenPropPage::PickDestination(int index)
{
    if (index < 0 || index > 7)
        return;   // the list shows the current destination again
    destination = index;
    destination_changed_ = true;
    output_name = remembered_[index];
    name_changed_ = true;
}

void CRunnerGenPropPage::TypeOutputName(const std::string &text)
{
    output_name = text;
    remembered_[destination] = text;
    name_changed_ = true;
}

void CRunnerGenPropPage::TypeReportName(const std::string &text)
{
    report_name = text.substr(0, 127);
    report_changed_ = true;
}

void CRunnerGenPropPage::TypeServer(const std::string &text)
{
    server = text.substr(0, 127);
    server_changed_ = true;
}

std::string CRunnerGenPropPage::OutputLabel() const
{
    static const char *const kinds[5] = {nullptr, "Local File Name", "File Name", "Printer Name [,Port]",
                                         "Mail Address"};
    std::string label = "Output &Name ";
    if (destination >= 1 && destination <= 4)
        label += std::string(" (") + kinds[destination] + ") ";
    return label + " :";
}

bool CRunnerGenPropPage::OutputNameEnabled() const
{
    return destination < 5;
}

bool CRunnerGenPropPage::OutputBrowseShown() const
{
    return destination >= 1 && destination <= 3;
}

bool CRunnerGenPropPage::Browse(int32_t button)
{
    std::string chosen;
    if (button == 1702) {
        if (!BrowseForFile(600, 601, report_name, &chosen))
            return false;
        TypeReportName(chosen);
        return true;
    }
    if (button != 1705 || !OutputBrowseShown())
        return false;
    if (destination == 3 ? !BrowseForPrinter(&chosen) : !BrowseForFile(606, 607, output_name, &chosen))
        return false;
    TypeOutputName(chosen);
    return true;
}

int CRunnerGenPropPage::Apply(page_properties &control)
{
    // a local file destination needs a file the run can write, or nothing is written
    if (destination == 1 && (output_name.empty() || !FileIsCreatable(output_name)))
        return 4559;
    if (report_changed_)
        control.set_text(kReportName, report_name);
    if (destination_changed_)
        control.set_number(kOutputDestination, destination);
    if (name_changed_)
        control.set_text(kOutputName, output_name.substr(0, 127));
    if (server_changed_)
        control.set_text(kTarvexServer, server);
    report_changed_ = destination_changed_ = name_changed_ = server_changed_ = false;
    return 0;
}

void CRunnerGenPropPage::Close()
{
    servers_.AddToFront(server);
    servers_.Save();
}
