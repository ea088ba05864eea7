// The names of the queues opened last, newest first, kept in the program's profile.
#include <cstdio>
#include <string>
#include <vector>

#include "queue_core.h"
#include "win_locale.h"

CRecentQueueList::CRecentQueueList(const char *program, const char *section, const char *format, int count)
    : program_(program ? program : ""), section_(section ? section : ""), format_(format ? format : ""),
      names_(size_t(count > 0 ? count : 0))
{
}

CRecentQueueList::~CRecentQueueList() = default;

void CRecentQueueList::Add(const std::string &name)
{
    if (names_.empty())
        return;
    size_t at = names_.size() - 1;
    for (size_t i = 0; i + 1 < names_.size(); ++i)
        if (names_[i] == name) {
            at = i;
            break;
        }
    for (size_t i = at; i > 0; --i)
        names_[i] = names_[i - 1];
    names_[0] = name;
}

void CRecentQueueList::Remove(int index)
{
    if (index < 0 || size_t(index) >= names_.size())
        return;
    for (size_t i = size_t(index); i + 1 < names_.size(); ++i)
        names_[i] = names_[i + 1];
    names_.back().clear();
}

std::string CRecentQueueList::entry_name(size_t i) const
{
    std::vector<char> buffer(format_.size() + 5 + 1);
    std::snprintf(buffer.data(), buffer.size(), format_.c_str(), int(i));
    return buffer.data();
}

void CRecentQueueList::ReadList()
{
    for (size_t i = 1; i <= names_.size(); ++i) {
        char value[512] = {};
        win_profile_get_string(program_.c_str(), section_.c_str(), entry_name(i).c_str(), "", value, sizeof value);
        names_[i - 1] = value;
    }
}

void CRecentQueueList::WriteList() const
{
    win_profile_delete_section(program_.c_str(), section_.c_str());
    for (size_t i = 1; i <= names_.size(); ++i)
        if (!names_[i - 1].empty())
            win_profile_write_string(program_.c_str(), section_.c_str(), entry_name(i).c_str(), names_[i - 1].c_str());
}
