// A session layer built in the test's own process around a service table, with its sockets in
// a private temporary folder.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "jorvane.h"
#include "temporary_folder.h"

class SessionTest : public testing::Test {
protected:
    void start(const snnl_service_row *table) {
        setenv("QUENDAL_NET_DIR", (folder_.str() + "/sockets").c_str(), 1);
        snnslp_set_program_name(("jorvane_test_" + std::to_string(getpid())).c_str());
        ASSERT_NE(snnslsaiv(sizeof(snnl_manager_vector), &vector_, &record_), nullptr);
        record_->table = table;
        snnl_interface_record interface;
        ASSERT_EQ(snnslsgif(record_, &interface, 0), 0);
        snnslsini(record_, vector_, 0);
        for (int i = 0; i < 3; ++i) ASSERT_EQ(interface.initialisers[i](vector_, 0), 0);
        main_ = snnl_main_process(vector_);
    }
    void TearDown() override {
        if (vector_) {
            snnl_layer_free(vector_);
            snnslsfiv(vector_, record_);
        }
    }
    uint32_t status(snnl_process *p) {
        snnl_status s;
        return snnlpmgse(p, &s);
    }
    TemporaryFolder folder_{"jorvane_test"};
    snnl_manager_vector *vector_ = nullptr;
    snnl_session_record *record_ = nullptr;
    snnl_process *main_ = nullptr;
};
