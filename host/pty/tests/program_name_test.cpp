#include "pty/program_name.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace bw::pty;
using namespace std::string_literals;

TEST(ProgramName, AnInterpreterIsNamedAfterItsScript)
{
    struct Case {
        std::string comm;
        std::string cmdline;
        std::string expected;
    } cases[] = {
        { "sleep\n",
          "sleep\0"
          "30\0"s,
          "sleep" },
        { "node\n", "node\0/usr/lib/node_modules/agent/cli.js\0--resume\0"s, "cli.js" },
        { "node\n", "node\0--no-warnings\0/usr/local/bin/claude\0"s, "claude" },
        { "python3.11\n", "python3\0-u\0/home/u/bin/aider\0"s, "aider" },
        { "python3\n", "python3\0-m\0http.server\0"s, "http.server" },
        { "sh\n", "sh\0-c\0sleep 1; echo /tmp/x\0"s, "sh" },
        { "bash\n", "-bash\0"s, "bash" },
        { "env\n", "env\0A=1\0agent\0"s, "agent" },
        { "nodemon\n", "nodemon\0app.js\0"s, "nodemon" },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.comm + " " + each.cmdline);
        EXPECT_EQ(program_name_from(each.comm, each.cmdline), each.expected);
    }
}

TEST(ProgramName, IsReadFromProcForALiveProcessAndEmptyForAGoneOne)
{
    EXPECT_FALSE(program_name(::getpid()).empty());
    EXPECT_EQ(program_name(-1), "");
    EXPECT_EQ(program_name(0x3fffffff), "");
}
