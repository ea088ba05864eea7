// The PostgreSQL test server's pg_hba.conf changed by tests that need some roles to give
// their password, while the server lets every other role in without one.
#pragma once

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

// Puts lines at the head of the server's pg_hba.conf unless they are there; true when the
// file changed (the caller reloads the server). Tests run side by side in several processes
// and the server may reload at any moment: the file is changed under a lock, so that no
// process's lines are lost to another's, and replaced whole, so that no reader ever sees it
// half written.
inline bool put_postgres_hba_lines(const std::string &hba, const std::string &lines)
{
    const int lock = ::open((hba + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
        ADD_FAILURE() << "cannot lock " << hba;
        if (lock >= 0) ::close(lock);
        return false;
    }
    std::stringstream before;
    before << std::ifstream(hba).rdbuf();
    bool changed = false;
    if (before.str().find(lines) == std::string::npos) {
        const std::string next = hba + ".next." + std::to_string(getpid());
        std::ofstream(next) << lines << before.str();
        changed = std::rename(next.c_str(), hba.c_str()) == 0;
        EXPECT_TRUE(changed) << "cannot replace " << hba;
    }
    ::close(lock);
    return changed;
}
