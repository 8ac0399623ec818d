/*
 * Tests that the settings helpers keep string values under the application's registry key and that
 * the values survive a reload from the settings file. They also check that CTLRegKey reads DWORD
 * and string values back and refuses a mismatched type. The CMRUList tests check that the
 * recent-file list goes to that key in one write, is not rewritten when unchanged, and leaves no
 * stale entries. Each test first deletes its own subkey, so it starts empty. SettingsWrites uses
 * inotify to count how often the settings file is written while a callback runs.
 */
#include <sys/inotify.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "outside/basecore/mru_list.h"
#include "outside/basecore/settings.h"
#include "platform/last_error.h"
#include "platform/registry/registry.h"

namespace {

/// Takes a test's key away as it starts, so that a run repeated in one process starts as the first.
void NoKey(const char* subKey)
{
    RegDeleteKey(HKEY_CURRENT_USER, GetAppSubKey(subKey));
}

}  // namespace

TEST(Settings, StringValuesLiveUnderTheProductKeyAndSurviveARestart)
{
    NoKey("\\Settings\\StrTest");
    EXPECT_EQ(GetAppRegKey(), "SOFTWARE\\Orvane\\Tarvenix2.0");
    EXPECT_EQ(GetStringValue("\\Settings\\StrTest", "WorkDir"), "");
    ASSERT_TRUE(SetStringValue("\\Settings\\StrTest", "WorkDir", "/data/radar"));
    // The subkey is written here without the leading backslash and read back with it, so both
    // spellings must name one key; the empty string is stored as a real value.
    ASSERT_TRUE(SetStringValue("Settings\\StrTest", "TempDir", ""));
    // Reading the file again shows the values were saved to disk, not only held in memory.
    platform::ReloadRegistryFromFile();  // as the next start of the program reads it
    EXPECT_EQ(GetStringValue("Settings\\StrTest", "WorkDir"), "/data/radar");
    EXPECT_EQ(GetStringValue("\\Settings\\StrTest", "TempDir"), "");

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\Orvane\\Tarvenix2.0\\Settings\\StrTest", 0, KEY_READ,
                           &key),
              static_cast<LONG>(ERROR_SUCCESS));
    char buffer[64];
    // size is in bytes (64), enough for the 11 characters of "/data/radar" plus its terminator.
    DWORD size = sizeof buffer, type = 0;
    EXPECT_EQ(RegQueryValueEx(key, "WorkDir", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
              static_cast<LONG>(ERROR_SUCCESS));
    EXPECT_EQ(type, REG_SZ);
    EXPECT_STREQ(buffer, "/data/radar");
    RegCloseKey(key);
}

TEST(Settings, RegKeyReadsDwordsAndStringsAndRefusesTheOtherType)
{
    NoKey("\\Settings\\Viewer\\FindTest");
    const CString path = GetAppRegKey() + "\\Settings\\Viewer\\FindTest";
    {
        CTLRegKey missing;
        EXPECT_NE(missing.Open(HKEY_CURRENT_USER, path), static_cast<LONG>(ERROR_SUCCESS));
        EXPECT_FALSE(missing.IsOpen());
    }
    CTLRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, path), static_cast<LONG>(ERROR_SUCCESS));
    EXPECT_EQ(key.SetValue(DWORD{1}, "Direction"), static_cast<LONG>(ERROR_SUCCESS));
    EXPECT_EQ(key.SetValue("12.5e3", "LastFindExpression"), static_cast<LONG>(ERROR_SUCCESS));
    key.Close();

    CTLRegKey again;
    ASSERT_EQ(again.Open(HKEY_CURRENT_USER, path), static_cast<LONG>(ERROR_SUCCESS));
    DWORD direction = 0;
    CString text;
    EXPECT_EQ(again.QueryValue(direction, "Direction"), static_cast<LONG>(ERROR_SUCCESS));
    EXPECT_EQ(direction, 1u);
    EXPECT_EQ(again.QueryValue(text, "LastFindExpression"), static_cast<LONG>(ERROR_SUCCESS));
    EXPECT_EQ(text, "12.5e3");
    // A DWORD value read as a string, or a string read as a DWORD, gives ERROR_INVALID_DATA; the
    // check below shows that the failed read left text unchanged.
    EXPECT_EQ(again.QueryValue(text, "Direction"), static_cast<LONG>(ERROR_INVALID_DATA));
    EXPECT_EQ(again.QueryValue(direction, "LastFindExpression"), static_cast<LONG>(ERROR_INVALID_DATA));
    EXPECT_EQ(again.QueryValue(direction, "FindLike"), static_cast<LONG>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(text, "12.5e3");
    // GetStringValue returns an empty string for a DWORD value, not its number.
    EXPECT_EQ(GetStringValue("\\Settings\\Viewer\\FindTest", "Direction"), "");
}

namespace {

/// How many times the settings file is put in place while `change` runs.
template <class F>
int SettingsWrites(F&& change)
{
    const std::string file(platform::RegistryFilePath());
    // The folder is watched rather than the file, so a rename onto the file is caught as well as a
    // direct write.
    const std::string folder = file.substr(0, file.find_last_of('/'));
    const std::string name = file.substr(file.find_last_of('/') + 1);
    // The descriptor is non-blocking, so the read loop below ends once the queued events are
    // drained.
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // -1 means the watch could not be set up, which makes the caller's expected count fail.
    if (fd < 0 || ::inotify_add_watch(fd, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) return -1;
    change();
    int writes = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        for (char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            // Only events that name the settings file count, so a write through a differently
            // named temporary file and a rename counts once.
            if (event->len && name == event->name) ++writes;
            // Each record is followed by len bytes of name; this steps to the next record.
            at += sizeof(inotify_event) + event->len;
        }
    ::close(fd);
    return writes;
}

}  // namespace

// A viewer writes the recent files as it opens each layer: the list goes to the settings
// file in one write, and a path already first is not written again.
TEST(CMRUList, TheListIsWrittenOnceAndNotAgainWhenUnchanged)
{
    NoKey("\\Settings\\General\\MRUWrites");
    CMRUList list(10);
    list.SetRegKey("\\Settings\\General\\MRUWrites");
    for (const char* path : {"/a", "/b", "/c", "/d", "/e", "/f", "/g", "/h", "/i"}) list.AddToHead(path);
    EXPECT_EQ(SettingsWrites([&] { EXPECT_TRUE(list.AddToHead("/j")); }), 1);
    // The head is unchanged, so nothing is written, yet AddToHead still returns true.
    EXPECT_EQ(SettingsWrites([&] { EXPECT_TRUE(list.AddToHead("/j")); }), 0) << "already first";
    EXPECT_EQ(SettingsWrites([&] { EXPECT_TRUE(list.AddToHead("/e")); }), 1);

    // Another writer's extra entry or a duplicate is put right by the next addition of the first.
    ASSERT_TRUE(SetStringValue("\\Settings\\General\\MRUWrites", "Item10", "/stale"));
    // The same kind of call that wrote nothing above now writes once, because of the foreign
    // Item10; the reload shows Item10 removed.
    EXPECT_EQ(SettingsWrites([&] { EXPECT_TRUE(list.AddToHead("/e")); }), 1);
    platform::ReloadRegistryFromFile();
    EXPECT_EQ(GetStringValue("\\Settings\\General\\MRUWrites", "Item10"), "");
    CMRUList reader(10);
    reader.SetRegKey("\\Settings\\General\\MRUWrites");
    ASSERT_TRUE(reader.BuildRecentList());
    std::vector<CString> items;
    reader.GetListItems(items);
    EXPECT_EQ(items, (std::vector<CString>{"/e", "/j", "/i", "/h", "/g", "/f", "/d", "/c", "/b", "/a"}));
}

TEST(CMRUList, NewestFirstEachPathOnceAndBounded)
{
    NoKey("\\Settings\\General\\MRUTest");
    CMRUList list(3);
    list.SetRegKey("\\Settings\\General\\MRUTest");
    EXPECT_FALSE(list.BuildRecentList());  // no key yet
    EXPECT_EQ(list.GetCount(), 0);
    // With capacity 3 the list goes a; b,a; c,b,a; b,c,a (the duplicate moves, not added twice);
    // d,b,c ("/a" is pushed out).
    for (const char* path : {"/a", "/b", "/c", "/b", "/d"}) EXPECT_TRUE(list.AddToHead(path));
    // An empty path is refused.
    EXPECT_FALSE(list.AddToHead(""));

    CMRUList reader(10);
    reader.SetRegKey("\\Settings\\General\\MRUTest");
    ASSERT_TRUE(reader.BuildRecentList());
    std::vector<CString> items;
    reader.GetListItems(items);
    EXPECT_EQ(items, (std::vector<CString>{"/d", "/b", "/c"}));
    // An index past the count gives an empty string.
    EXPECT_EQ(reader.GetAt(3), "");

    // A shorter list written over a longer one leaves no stale entries behind.
    CMRUList shorter(1);
    shorter.SetRegKey("\\Settings\\General\\MRUTest");
    // Writing one entry over three removes the two older entries, as the reread shows.
    EXPECT_TRUE(shorter.AddToHead("/c"));
    ASSERT_TRUE(reader.BuildRecentList());
    reader.GetListItems(items);
    EXPECT_EQ(items, (std::vector<CString>{"/c"}));
}
