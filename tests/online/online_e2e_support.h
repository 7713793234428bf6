#pragma once
// The end-to-end fixture: a real server process on loopback with two development accounts ("ana" and
// "bob"), keeping its accounts in SQLite or, for the parameter "postgres", in a schema of its own in the
// PostgreSQL cluster that ctest starts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "game_server_support.h"
#include "server/database.h"
#include "server/passwords.h"
#include "support/postgres_cluster.h"
#include "support/temp_dir.h"

namespace wbtest {

class OnlineServerTest : public ::testing::TestWithParam<std::string> {
protected:
    std::string database() const { return database_; }
    void SetUp() override {
        std::string reason;
        database_ = testDatabase(GetParam(), serverDir_.path(), &reason);
        if (database_.empty()) {
            if (std::getenv("WB_SKIP_POSTGRES")) GTEST_SKIP() << "PostgreSQL skipped by WB_SKIP_POSTGRES: " << reason;
            FAIL() << "PostgreSQL cannot run: " << reason << " (set WB_SKIP_POSTGRES=1 to skip it knowingly)";
        }
        server_ = std::make_unique<ServerProcess>(database());
        server_->addDevAccount("ana", "ana-secret");
        server_->addDevAccount("bob", "bob-secret");
        server_->start();
    }
    void TearDown() override { server_.reset(); }

    // A device signed in silently to a fresh guest account.
    std::unique_ptr<Device> freshDevice(const TempDir& dir) {
        auto d = std::make_unique<Device>(dir.path(), server_->url());
        EXPECT_TRUE(d->framesUntil([&] { return d->loggedIn() && !d->busy(); })) << "no silent sign-in";
        return d;
    }

    TempDir serverDir_{"wb_online_server_"};
    std::string database_;
    std::unique_ptr<ServerProcess> server_;
};

}  // namespace wbtest
