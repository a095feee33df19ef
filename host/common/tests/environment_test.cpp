/*
 * Checks how a colon-separated list is split, how variables held as NAME=value strings are
 * replaced and looked up, and where the home folder comes from. The first two tests work on local
 * values alone. The last one changes HOME for the whole process, so a scoped holder restores it on
 * every way out, a failed ASSERT included.
 */
#include "common/environment.h"
#include "common/user_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace bw {

namespace {

// Sets HOME for one test and puts the old value back.
class HomeVariable {
public:
    HomeVariable()
    {
        // When HOME was not set, m_old stays empty and the destructor unsets it again instead of
        // leaving an empty string behind.
        if (const char* old = std::getenv("HOME"))
            m_old = old;
    }
    ~HomeVariable() { set(m_old); }
    void set(const std::optional<std::string>& value)
    {
        if (value)
            ::setenv("HOME", value->c_str(), 1);
        else
            ::unsetenv("HOME");
    }

private:
    std::optional<std::string> m_old;
};

}

TEST(Environment, SplitListKeepsEveryEntryInOrder)
{
    struct Case {
        std::string_view list;
        std::vector<std::string_view> entries;
    } cases[] = {
        { "/a:/b", { "/a", "/b" } },
        { "", { "" } },
        { "/a::/b:", { "/a", "", "/b", "" } },
        { ":", { "", "" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(split_list(c.list), c.entries) << c.list;
}

TEST(Environment, SetVariableReplacesEveryEarlierEntryAndRemoves)
{
    Environment env { "PATH=/a", "PATHX=keep", "PATH=/dup", "HOME=/h" };
    // Both PATH entries go and the new one lands at the end; PATHX stays, because the whole name
    // before '=' must match.
    set_variable(env, "PATH", "/b");
    EXPECT_EQ(env, (Environment { "PATHX=keep", "HOME=/h", "PATH=/b" }));
    EXPECT_EQ(lookup(env, "PATH"), "/b");
    EXPECT_EQ(lookup(env, "PAT"), std::nullopt);
    set_variable(env, "HOME", std::nullopt);
    EXPECT_EQ(lookup(env, "HOME"), std::nullopt);
    EXPECT_EQ(env.size(), 2u);
}

TEST(UserHome, HomeVariableThenTheUserDatabase)
{
    passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    HomeVariable home;
    home.set("/home/ada");
    EXPECT_EQ(user_home(), "/home/ada");
    // An empty HOME would make every folder relative to wherever the host happens to run.
    home.set("");
    EXPECT_EQ(user_home(), entry->pw_dir);
    home.set(std::nullopt);
    EXPECT_EQ(user_home(), entry->pw_dir);
}

}
