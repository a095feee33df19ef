/*
 * Checks that a stop command is recognised only as a whole lower-case line, with blanks allowed
 * around it. LineSplitter keeps an unfinished line between feed calls, so text may arrive in
 * pieces.
 */
#include "protocol.h"

#include <gtest/gtest.h>

#include <string>

using namespace voxtrel;

TEST(StopLine, OnlyTheWordStopWithBlanksAroundIt)
{
    struct Case {
        std::string line;
        bool stops;
    } cases[] = {
        { "stop", true },      { "  stop\t", true },     { "\tstop \r", true }, { "STOP", false }, { "Stop", false },
        { "stop now", false }, { "please stop", false }, { "", false },         { "   ", false },  { "sto p", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_stop_line(c.line), c.stops) << '"' << c.line << '"';
}

TEST(StopLine, SplitterFindsStopAcrossReadsAndOnlyInWholeLines)
{
    LineSplitter lines;
    EXPECT_FALSE(lines.feed("hello\nst"));
    EXPECT_FALSE(lines.feed("op")) << "a line counts only once it has ended";
    EXPECT_TRUE(lines.feed("\n"));

    LineSplitter crlf;
    EXPECT_TRUE(crlf.feed("noise\r\n stop \r\n"));
}

TEST(StopLine, LongLinesStayBoundedAndKeepTheirMeaning)
{
    LineSplitter padded;
    EXPECT_TRUE(padded.feed(std::string(10000, ' ') + "stop" + std::string(10000, '\t') + "\n"));

    LineSplitter longer;
    // The x after the long run of blanks must still count: a splitter that simply cut the line at
    // a length limit would see only "stop" and blanks.
    EXPECT_FALSE(longer.feed("stop" + std::string(10000, ' ') + "x\n"));
    EXPECT_TRUE(longer.feed("stop\n")) << "the next line starts afresh";
}
