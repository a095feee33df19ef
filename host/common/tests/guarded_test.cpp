/*
 * Checks that a Guarded value returns what the callable yields, or an error once an earlier
 * callable has thrown.
 */
#include "common/guarded.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace bw;

TEST(Guarded, AHolderThatFailsPoisonsTheValueForEveryLaterAccess)
{
    Guarded<std::string> language { "en" };
    EXPECT_EQ(language.with([](std::string& value) { return value; }), "en");
    EXPECT_TRUE(language.with([](std::string& value) { value = "de"; }));

    EXPECT_THROW((void)language.with([](std::string& value) {
        // Poisoning exists for this half-done state: the exception still reaches the caller, but
        // neither the read nor the write below gets to the value.
        value = "half-";
        throw std::runtime_error("failed while holding the lock");
    }),
                 std::runtime_error);

    auto read = language.with([](std::string& value) { return value; });
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error(), "poisoned lock: another task failed inside");
    auto write = language.with([](std::string& value) { value = "fr"; });
    ASSERT_FALSE(write);
    EXPECT_EQ(write.error(), "poisoned lock: another task failed inside");
}
