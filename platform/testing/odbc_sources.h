// ODBC data sources for tests and benchmarks: an odbcinst.ini naming Debian's SQLite and
// PostgreSQL drivers and an odbc.ini of data sources, written into a folder of the process's
// own and named to the driver manager through ODBCSYSINI and ODBCINI, so that nothing reads
// or changes the system's. The driver manager keeps the folder it first read for the life of
// the process, so there is one per process (shared()), and each data source added to it has
// a name of its own. Header only; programs a test starts inherit the variables.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#ifndef QUENDAL_ODBC_DRIVER_DIR
#define QUENDAL_ODBC_DRIVER_DIR "/usr/lib/x86_64-linux-gnu/odbc"
#endif

// Debian's PostgreSQL ODBC driver leaves a few hundred bytes of a failed or merely described
// statement unfreed after SQLFreeHandle: the driver's own leak, which a test program that
// logs on through it names to LeakSanitizer with QUENDAL_ODBC_LEAKS_ARE_THE_DRIVERS, and a
// program that a test starts with leak_options() before its command.
#define QUENDAL_ODBC_DRIVER_LEAKS "leak:psqlodbca.so\n"
#define QUENDAL_ODBC_LEAKS_ARE_THE_DRIVERS \
    extern "C" const char *__lsan_default_suppressions() { return QUENDAL_ODBC_DRIVER_LEAKS; }

class OdbcSources {
public:
    // The process's data sources, in a folder removed when the process ends.
    static OdbcSources &shared()
    {
        static OdbcSources sources;
        return sources;
    }

    // A name no data source of the process has yet, beginning with stem.
    std::string fresh_name(const std::string &stem) { return stem + "_" + std::to_string(++made_); }

    ~OdbcSources()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // The folder of the two files.
    const std::string &folder() const { return folder_; }

    // The variable that tells LeakSanitizer in a started program whose leaks are the driver's.
    std::string leak_options() const { return "LSAN_OPTIONS=suppressions=" + folder_ + "/driver_leaks.supp"; }

    // A data source over a SQLite file.
    void sqlite(const std::string &name, const std::string &path)
    {
        sources_[name] = "Driver=SQLite3\nDatabase=" + path + "\n";
        write();
    }

    // A data source on a PostgreSQL server given as libpq's "host=... port=... user=..."
    // (the test server's QUENDAL_PG), with its database replaced by `database` when given.
    void postgres(const std::string &name, const std::string &conninfo, const std::string &database = "")
    {
        std::map<std::string, std::string> words = keywords(conninfo);
        if (!database.empty())
            words["dbname"] = database;
        sources_[name] = "Driver=PostgreSQL\nServername=" + words["host"] + "\nPort=" + words["port"] +
                         "\nDatabase=" + words["dbname"] + "\nUsername=" + words["user"] + "\n";
        write();
    }

    // The words of a libpq "host=... port=..." text.
    static std::map<std::string, std::string> keywords(const std::string &conninfo)
    {
        std::map<std::string, std::string> words;
        std::istringstream in(conninfo);
        std::string word;
        while (in >> word) {
            const size_t eq = word.find('=');
            if (eq != std::string::npos)
                words[word.substr(0, eq)] = word.substr(eq + 1);
        }
        return words;
    }

private:
    OdbcSources()
    {
        const char *tmp = std::getenv("TMPDIR");
        std::string made = std::string(tmp && *tmp ? tmp : "/tmp") + "/quendal-odbc.XXXXXX";
        folder_ = mkdtemp(made.data()) ? made : std::string();
        std::ofstream(folder_ + "/odbcinst.ini")
            << "[SQLite3]\nDriver=" QUENDAL_ODBC_DRIVER_DIR "/libsqlite3odbc.so\n\n"
            << "[PostgreSQL]\nDriver=" QUENDAL_ODBC_DRIVER_DIR "/psqlodbca.so\n";
        std::ofstream(folder_ + "/driver_leaks.supp") << QUENDAL_ODBC_DRIVER_LEAKS;
        write();
        setenv("ODBCSYSINI", folder_.c_str(), 1);
        setenv("ODBCINI", (folder_ + "/odbc.ini").c_str(), 1);
    }

    void write()
    {
        std::ofstream sources(folder_ + "/odbc.ini");
        for (const auto &[name, body] : sources_)
            sources << "[" << name << "]\n" << body << "\n";
    }

    std::string folder_;
    std::map<std::string, std::string> sources_;
    int made_ = 0;
};
