/*
 * Checks the JSON-file settings store. Typed values written through one instance appear in the
 * file as indented JSON with sorted keys, and a fresh instance reads them back. Reading a key as
 * the wrong type, or reading a missing key, gives nullopt or the supplied fallback. A file that
 * fails to parse, or whose top level is not an object, is logged once per file and left untouched,
 * while the store keeps working in memory.
 */
#include "korvid/Platform/JsonUserDefaults.h"

#include "korvid/LogCapture.h"
#include "korvid/TempDir.h"

#include <gtest/gtest.h>

using namespace korvid;
using korvid::test::readFile;
using korvid::test::TempDir;
using korvid::test::writeFile;

TEST(JsonUserDefaults, TypedValuesPersistAsSortedJson) {
    TempDir dir;
    auto file = dir / "korvid-dev" / "defaults.json";
    {
        JsonUserDefaults store(file);
        store.setBool("korvid-dev.notify.sound", false);
        store.setBool("korvid-dev.awake.auto", true);
        store.setInt("korvid-dev.count", 3);
        store.setDouble("korvid-dev.width", 220.5);
        store.setString("korvid-dev.name", "작업");
        store.setString("korvid-dev.gone", "x");
        // A removed key leaves no trace in the file.
        store.remove("korvid-dev.gone");
        // Infinity has no JSON form, and the expected file holds no "korvid-dev.bad" key at all.
        store.setDouble("korvid-dev.bad", std::numeric_limits<double>::infinity());
    }
    EXPECT_EQ(readFile(file), "{\n"
                              "  \"korvid-dev.awake.auto\": true,\n"
                              "  \"korvid-dev.count\": 3,\n"
                              "  \"korvid-dev.name\": \"작업\",\n"
                              "  \"korvid-dev.notify.sound\": false,\n"
                              "  \"korvid-dev.width\": 220.5\n"
                              "}\n");

    JsonUserDefaults reopened(file);
    EXPECT_EQ(reopened.boolValue("korvid-dev.notify.sound"), false);
    EXPECT_EQ(reopened.intValue("korvid-dev.count"), 3);
    // An int can be read as a double (3 gives 3.0), but a double cannot be read as an int, as the
    // check below shows.
    EXPECT_EQ(reopened.doubleValue("korvid-dev.count"), 3.0);
    EXPECT_EQ(reopened.doubleValue("korvid-dev.width"), 220.5);
    EXPECT_EQ(reopened.stringValue("korvid-dev.name"), "작업");
    // The wrong kind of value, or another channel's key, reads as absent.
    EXPECT_EQ(reopened.boolValue("korvid-dev.count"), std::nullopt);
    EXPECT_EQ(reopened.intValue("korvid-dev.width"), std::nullopt);
    EXPECT_EQ(reopened.boolValue("korvid.notify.sound"), std::nullopt);
    // The second argument is returned when the key is absent.
    EXPECT_TRUE(reopened.boolValue("korvid.notify.sound", true));
}

TEST(JsonUserDefaults, AFileThatDoesNotParseIsNeverOverwritten) {
    TempDir dir;
    test::LogCapture log;
    // The first content is cut-off JSON; the second is valid JSON whose top level is an array
    // rather than an object.
    for (const char* content : {"{\"korvid.notify.sound\": tru", "[1, 2]"}) {
        auto file = dir / "defaults.json";
        writeFile(file, content);
        JsonUserDefaults store(file);
        EXPECT_FALSE(store.isWritable());
        store.setBool("korvid.notify.sound", true);
        EXPECT_EQ(store.boolValue("korvid.notify.sound"), true) << "still usable in memory";
        EXPECT_EQ(readFile(file), content);
    }
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_TRUE(log.lines()[0].starts_with("defaults: ")) << log.lines()[0];
}
