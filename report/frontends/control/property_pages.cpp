// The General property page and the recent lists of the report control's pages.
#include <strings.h>

#include <algorithm>
#include <string>

#include "ivelmont.h"
#include "property_pages.h"
#include "win_locale.h"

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
