#pragma once
// One HTTPS server for a whole suite; each test starts with no routes, no
// recorded requests, an empty log, store 123 and version 1.0.0.
#include <gtest/gtest.h>

#include <memory>

#include "app/format.h"
#include "app/sessao.h"
#include "test_support.h"

namespace qb::test {

class UpdateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = std::make_unique<TestHttpsServer>(); }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override {
        server->ClearRoutes();
        server->ClearRequests();
        log = std::make_unique<LogCapture>();
        Sessao.UrlWebService = server->Origin() + "/v1";
        Sessao.FIdStore = "123";
        Sessao.FCurrentVersion = "1.0.0";
        SetLocale('.');
    }
    void TearDown() override {
        log.reset();
        update::SetNotificationWindowFactory(nullptr);
        ResetRegionalForTesting();
    }

    static void SetLocale(char decimalSeparator) {
        platform::RegionalSettings r;
        r.decimalSeparator = decimalSeparator;
        r.thousandSeparator = decimalSeparator == ',' ? '.' : ',';
        SetRegionalForTesting(r);
    }

    // Starts an empty log (the old capture is ended first).
    void FreshLog() {
        log.reset();
        log = std::make_unique<LogCapture>();
    }

    // The version API's answer for store 123.
    void AnswerCheck(const std::string& body, int status = 200) {
        Route r;
        r.status = status;
        r.body = body;
        server->SetRoute("/v1/stores/123/sync-update", r);
    }

    static inline std::unique_ptr<TestHttpsServer> server;
    std::unique_ptr<LogCapture> log;
};

}  // namespace qb::test
