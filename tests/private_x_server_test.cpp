// SPDX-License-Identifier: GPL-3.0-or-later
// The tests' X server: every suite its own, also when two run at once and
// their servers reach for the same display number.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/x_server.h"  // after gtest: Xlib defines None

namespace {

using window_test::XServer;

TEST(XServer, EachStartHasAServerOfItsOwn) {
    XServer first, second;
    ASSERT_TRUE(first.start()) << "Xvfb did not start (scripts/install-deps.sh installs xvfb)";
    ASSERT_TRUE(second.start());
    EXPECT_NE(first.name(), second.name());
    EXPECT_NE(first.pid(), second.pid());

    // A server that lost the race for a display number: it reports the
    // number, which another suite's server holds, and gives up.  Its start
    // fails; it never takes the other's display.
    std::string dir = program_test::fresh_directory("x-server-loser");
    std::string loser = dir + "/Xvfb-that-loses";
    {
        std::ofstream script(loser);
        script << "#!/bin/sh\n"
               << "[ \"$1\" = -displayfd ] && eval \"echo " << first.name().substr(1)
               << " >&$2\"\nexit 1\n";
    }
    chmod(loser.c_str(), 0755);
    XServer late(loser);
    EXPECT_FALSE(late.start()) << "took " << late.name();
    std::filesystem::remove_all(dir);
}

}  // namespace
