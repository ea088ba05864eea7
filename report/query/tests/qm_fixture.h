// Test fixture of the statement services: a common-area context whose segment manager is a
// utility context, the memory record over the context's allocator, a session, named
// parameter values in a property list, and the SQLite file and PostgreSQL test server that
// the database tests run on.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ca_plist.h"
#include "core.h"
#include "db.h"
#include "mm_segment.h"
#include "ut_context.h"
#include "zelbrod.h"
#include "postgres_server.h"
#include "run_command.h"
#include "temporary_folder.h"

namespace qmtest {

inline void free_block(void *block) { std::free(block); }
inline void *resize_block(void *block, size_t size) { return std::realloc(block, size); }

enum class Database { sqlite, postgresql };

inline std::string database_name(const testing::TestParamInfo<Database> &info)
{
    return info.param == Database::sqlite ? "SQLite" : "PostgreSQL";
}

struct Context {
    ca_context *c = caxcreate(nullptr);
    ut_context *ut = utcnc();
    ro_memory memory{free_block, resize_block};
    ros_session *session = nullptr;
    ca_property_list *properties = cauplcreate(c, 0, nullptr);
    std::vector<ros_column *> parameters;

    Context()
    {
        c->rem_context = ut;
        rossesin(c, nullptr, nullptr, &session);
    }
    ~Context()
    {
        for (ros_column *p : parameters) {
            std::free(p->name);
            std::free(p->value);
            std::free(p);
        }
        caupldestroy(c, properties);
        rossesfr(session, nullptr, c);
        c->rem_context = nullptr;
        caxdestroy(c);
        utcnd(ut);
    }
    // A character parameter (value type 1, external type 1) holding text.
    ros_column *parameter(const std::string &name, const std::string &text, uint8_t type = ROS_TYPE_CHAR)
    {
        auto *p = static_cast<ros_column *>(std::calloc(1, sizeof(ros_column)));
        p->type = type;
        p->external_type = type == ROS_TYPE_NUMBER ? UPI_NUMBER : UPI_VARCHAR2;
        p->name = strdup(name.c_str());
        p->width = 4000;
        p->capacity = static_cast<uint32_t>(text.size() + 1);
        p->value = std::calloc(1, p->capacity);
        set(p, text);
        cauplsput(c, properties, nullptr, 0, p->name, reinterpret_cast<uintptr_t>(p));
        parameters.push_back(p);
        return p;
    }
    // Stores a value: the text itself, or for a number parameter the database's number form.
    void set(ros_column *p, const std::string &text)
    {
        if (p->type == ROS_TYPE_NUMBER) {
            uint8_t number[UPI_NUMBER_SIZE];
            size_t length = 0, consumed = 0;
            ASSERT_EQ(core_text_to_number(text.data(), text.size(), number, &length, &consumed), 0);
            uint32_t n = static_cast<uint32_t>(length);
            ASSERT_EQ(roscvput(session, c, &memory, p, number, &n, 0), 0u);
            return;
        }
        uint32_t length = static_cast<uint32_t>(text.size());
        ASSERT_EQ(roscvput(session, c, &memory, p, text.data(), &length, 1), 0u);
    }
    // The codes and first argument texts of the current error level, newest last.
    std::vector<std::string> errors()
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < caxernerrors(c); i++) {
            ca_error_entry *e = caxerget(c, i);
            std::string s = std::to_string(e->code);
            for (int32_t k = 0; k < e->nparams; k++)
                s += std::string("|") + e->params[k];
            out.push_back(s);
        }
        return out;
    }
};

// The current value of a column as text: numbers in their default text form.
inline std::string value_text(const ros_column *c)
{
    if (c->indicator != 0)
        return "";
    if (c->type == ROS_TYPE_NUMBER) {
        char buffer[100];
        int n = core_number_to_text(static_cast<const uint8_t *>(c->value), c->value_length, buffer);
        return std::string(buffer + 100 - n, static_cast<size_t>(n));
    }
    const char *v = static_cast<const char *>(c->value);
    return std::string(v, strnlen(v, c->value_length));
}

// Statement options from the context's allocator, as the report runner builds them.
inline ros_options *options(ca_context *c)
{
    return static_cast<ros_options *>(c->allocate(c, sizeof(ros_options)));
}

inline char *text_of(ca_context *c, const std::string &s)
{
    auto *t = static_cast<char *>(c->allocate(c, s.size() + 1));
    std::memcpy(t, s.c_str(), s.size() + 1);
    return t;
}

// The connect string of the SQLite file or the PostgreSQL test server; PostgreSQL tests
// fail when the server's address is not given.
inline std::string connect_string(Database kind, const std::string &directory)
{
    if (kind == Database::sqlite)
        return "report/report@sqlite:" + directory + "/query.db";
    const char *pg = test_postgres();
    if (!pg)
        return "";
    return std::string("quendal/report@pg:") + pg;
}

// Runs a statement on a logon through the call interface; 0 or the database code.
inline int execute(upi_logon_area *lda, const std::string &sql)
{
    int cursor = 0;
    if (int rc = upiopn(lda, &cursor, -1))
        return rc;
    int rc = upiosq(lda, cursor, sql.c_str(), -1);
    if (!rc)
        rc = upiexe(lda, cursor);
    upicls(lda, cursor);
    return rc;
}

}  // namespace qmtest
