// The query manager's session that a run-time model is built over: its common-area context,
// memory record and parameter values, and a logon of its own or the run's.
#pragma once

#include <cstdlib>
#include <string>

#include "run_model.h"
#include "ut_context.h"

struct rtm_query_session {
    static void free_block(void *block) { std::free(block); }
    static void *resize_block(void *block, size_t size) { return std::realloc(block, size); }

    ca_context *c = caxcreate(nullptr);
    ut_context *ut = utcnc();
    ro_memory memory{free_block, resize_block};
    ros_session *session = nullptr;
    upi_logon_area *logon_area = nullptr;  // set by logon(), or the run's own logon
    ca_property_list *values = nullptr;
    bool own_logon = false;

    rtm_query_session()
    {
        c->rem_context = ut;
        rossesin(c, nullptr, nullptr, &session);
        values = cauplcreate(c, 0, nullptr);
    }
    rtm_query_session(const rtm_query_session &) = delete;
    rtm_query_session &operator=(const rtm_query_session &) = delete;

    bool logon(const std::string &connect)
    {
        int32_t code = 0;
        own_logon = rolgxin(session, c, connect.c_str(), &code, &logon_area, nullptr, 0) == 0;
        return own_logon;
    }
    rtm_build_settings build_settings()
    {
        rtm_build_settings settings;
        settings.session = session;
        settings.context = c;
        settings.memory = &memory;
        settings.logon = logon_area;
        settings.parameters = values;
        return settings;
    }
    ~rtm_query_session()
    {
        caupldestroy(c, values);
        int32_t code = 0;
        if (own_logon && logon_area)
            rolgxou(session, c, logon_area, nullptr, &code);
        rossesfr(session, nullptr, c);
        c->rem_context = nullptr;
        caxdestroy(c);
        utcnd(ut);
    }
};
