/*
 * Checks how a process gets its display name from the two texts the kernel offers, the command
 * name and the NUL-separated command line. Two tables feed fixed texts to `program_name_from`,
 * covering the choice of name and its conversion to valid UTF-8. The last test goes through
 * `program_name` with real process ids.
 */
#include "pty/program_name.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace bw::pty;
using namespace std::string_literals;

TEST(ProgramName, AnInterpreterIsNamedAfterItsScript)
{
    // The `s` suffix keeps the NULs between arguments, where a plain literal would end at the
    // first. "sleep\0" and "30\0" are separate literals because "\030" would be read as one octal
    // escape.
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

TEST(ProgramName, IsAlwaysText)
{
    // Seven two-byte letters take 14 bytes, so the 15th holds half of the eighth and is dropped
    // without a replacement mark. A script's name comes from the command line, which has no such
    // limit.
    const std::string replacement = "\xEF\xBF\xBD";
    // The kernel keeps 15 bytes of a command name.
    struct Case {
        const char* name;
        std::string comm;
        std::string cmdline;
        std::string expected;
    } cases[] = {
        { "a Cyrillic name cut in its eighth character",
          "\xD0\xBF\xD1\x80\xD0\xBE\xD0\xB2\xD0\xB5\xD1\x80\xD0\xBA\xD0\n", "", "проверк" },
        { "a three-byte character cut after one byte", "ab\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x82\xB9\xE3\n", "",
          "ab日本語ス" },
        { "a three-byte character cut after two bytes", "a\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x82\xB9\xE3\x82\n",
          "", "a日本語ス" },
        { "a byte FF in the name", "bad\xFFname\n", "", "bad" + replacement + "name" },
        { "a byte FF before a cut character", "x\xFF\xD0\n", "", "x" + replacement },
        { "an overlong form", "a\xC0\xAF\n", "", "a" + replacement + replacement },
        { "an interpreter's script with a byte FF", "sh\n", "sh\0./run\xFF\0"s, "run" + replacement },
        { "an interpreter's script with a Cyrillic name is not cut", "sh\n",
          "/bin/sh\0./\xD0\xBF\xD1\x80\xD0\xBE\xD0\xB2\xD0\xB5\xD1\x80\xD0\xBA\xD0\xB0\0"s, "проверка" },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(program_name_from(each.comm, each.cmdline), each.expected);
    }
}

TEST(ProgramName, IsReadFromProcForALiveProcessAndEmptyForAGoneOne)
{
    EXPECT_FALSE(program_name(::getpid()).empty());
    // Neither number can belong to a process: -1 is no process id, and 0x3fffffff lies far above
    // Linux's highest possible one.
    EXPECT_EQ(program_name(-1), "");
    EXPECT_EQ(program_name(0x3fffffff), "");
}
