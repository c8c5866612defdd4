// Which profile is the user's and which of its calendars are read: the
// profile lists as Thunderbird writes them (relative and absolute paths,
// an install's own default beside an older Default=1), and the calendar
// registry with its identities.

#include <gtest/gtest.h>

#include "platform/linux/calendar/thunderbird/calendar_registry.h"
#include "platform/linux/calendar/thunderbird/preferences.h"
#include "platform/linux/calendar/thunderbird/profiles.h"

namespace {

using namespace platform::thunderbird;

struct ListCase {
    const char* name;
    const char* profilesIni;
    const char* installsIni;
    const char* expected;
};

TEST(ThunderbirdProfiles, DefaultProfileOfEachList)
{
    const ListCase cases[] = {
        // What a current Thunderbird writes on its first start: a legacy
        // profile marked Default=1, and the install's own profile, which is
        // the one it opens.
        {"install first",
         "[Profile1]\nName=default\nIsRelative=1\nPath=lfvsq4nx.default\nDefault=1\n\n"
         "[InstallFDC34C9F024745EB]\nDefault=mhmko6zj.default-default\nLocked=1\n\n"
         "[Profile0]\nName=default-default\nIsRelative=1\nPath=mhmko6zj.default-default\n",
         "[FDC34C9F024745EB]\nDefault=mhmko6zj.default-default\nLocked=1\n", "/r/mhmko6zj.default-default"},
        {"install section of profiles.ini only",
         "[Profile0]\nPath=a.default\nDefault=1\n[InstallX]\nDefault=b.default-esr\n", "", "/r/b.default-esr"},
        {"older Thunderbird, Default=1", "[Profile0]\nPath=a\n[Profile1]\nPath=b\nDefault=1\n", "", "/r/b"},
        {"only profile", "[General]\nStartWithLastProfile=1\n\n[Profile0]\r\nIsRelative=1\r\nPath=only\r\n", "",
         "/r/only"},
        {"absolute path", "[Profile0]\nIsRelative=0\nPath=/data/tb/p.default\nDefault=1\n", "", "/data/tb/p.default"},
        {"absolute install default", "", "[X]\nDefault=/data/tb/q\n", "/data/tb/q"},
        {"two profiles, none chosen", "[Profile0]\nPath=a\n[Profile1]\nPath=b\n", "", ""},
        {"no list", "", "", ""},
    };
    for (const auto& list : cases) {
        EXPECT_EQ(defaultProfile("/r", list.profilesIni, list.installsIni), list.expected) << list.name;
    }
}

TEST(ThunderbirdProfiles, RootsOfEachPackaging)
{
    const auto roots = profileRoots("/home/u");
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_EQ(roots[0], "/home/u/.thunderbird");
    EXPECT_EQ(roots[1], "/home/u/.var/app/org.mozilla.Thunderbird/.thunderbird");
    EXPECT_EQ(roots[2], "/home/u/snap/thunderbird/common/.thunderbird");
}

TEST(ThunderbirdPreferences, ValuesAsThunderbirdWritesThem)
{
    const auto preferences = Preferences::parse(
        "// Mozilla User Preferences\n"
        "user_pref(\"a.text\", \"Caf\\u00e9 \\\"Zeit\\\"\\\\n\");\n"
        "user_pref(\"a.emoji\", \"\\ud83d\\udcc5\");\n"
        "user_pref(\"a.flag\", true);\n"
        "user_pref(\"a.number\", -42);\n"
        "user_pref(\"a.twice\", \"old\");\nuser_pref(\"a.twice\", \"new\");\n"
        "user_pref(\"a.cut\", \"no end\n"
        "user_pref(\"a.after\", false);\n");
    EXPECT_EQ(preferences.value("a.text"), "Caf\xC3\xA9 \"Zeit\"\\n");
    EXPECT_EQ(preferences.value("a.emoji"), "\xF0\x9F\x93\x85");
    EXPECT_TRUE(preferences.isTrue("a.flag"));
    EXPECT_EQ(preferences.value("a.number"), "-42");
    EXPECT_EQ(preferences.value("a.twice"), "new");
    EXPECT_EQ(preferences.value("a.cut"), std::nullopt);
    EXPECT_EQ(preferences.value("a.after"), "false");
}

TEST(ThunderbirdRegistry, CalendarsWithTheirStoresAndIdentities)
{
    const auto calendars = registeredCalendars(Preferences::parse(R"(
user_pref("calendar.registry.c1.name", "Work");
user_pref("calendar.registry.c1.type", "storage");
user_pref("calendar.registry.c1.imip.identity.key", "id2");
user_pref("calendar.registry.c2.name", "Club");
user_pref("calendar.registry.c2.type", "caldav");
user_pref("calendar.registry.c2.cache.enabled", true);
user_pref("calendar.registry.c3.name", "Holidays");
user_pref("calendar.registry.c3.type", "ics");
user_pref("calendar.registry.c4.name", "Old");
user_pref("calendar.registry.c4.type", "storage");
user_pref("calendar.registry.c4.disabled", true);
user_pref("calendar.registry.c5.name", "Gone");
user_pref("calendar.registry.c5.type", "caldav");
user_pref("calendar.registry.c5.cache.enabled", false);
user_pref("calendar.registry.c6.name", "Lost identity");
user_pref("calendar.registry.c6.type", "storage");
user_pref("calendar.registry.c6.imip.identity.key", "id9");
user_pref("mail.identity.id1.useremail", "me@home.example");
user_pref("mail.identity.id2.useremail", "me@work.example");
)"));
    // By title; a remote calendar without a cache and a disabled one are
    // left out.
    ASSERT_EQ(calendars.size(), 3u);
    EXPECT_EQ(calendars[0].title, "Club");
    EXPECT_EQ(calendars[0].store, Store::Cache);
    EXPECT_EQ(calendars[0].ownerAddresses, (std::vector<std::string>{"me@home.example", "me@work.example"}));
    EXPECT_EQ(calendars[1].title, "Lost identity");
    EXPECT_EQ(calendars[1].ownerAddresses, (std::vector<std::string>{"me@home.example", "me@work.example"}));
    EXPECT_EQ(calendars[2].title, "Work");
    EXPECT_EQ(calendars[2].id, "c1");
    EXPECT_EQ(calendars[2].store, Store::Local);
    EXPECT_EQ(calendars[2].ownerAddresses, std::vector<std::string>{"me@work.example"});
}

}  // namespace
