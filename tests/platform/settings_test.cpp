/*
 * Checks how Settings turns a JSON file and key=value overrides into typed values. A test writes
 * text to a file in a temporary folder, loads it, then reads keys with a default that comes back
 * when no usable value exists. Log::Capture records what was logged while it is in scope, so where
 * it is declared decides which step a test judges. Overrides are laid over the file's values and
 * outlast a later load.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/base/log.h"
#include "platform/base/settings.h"
#include "support/temp_folder.h"

namespace Tessary {
namespace {

namespace fs = std::filesystem;

using Testing::TempFolder;

class SettingsTest : public ::testing::Test {
protected:
    // The stream is a temporary, so it is flushed and closed at the end of its statement, before a
    // caller can load the path. Binary mode keeps line ends and control bytes as given, and each
    // call replaces the earlier content.
    fs::path Write(std::string_view text) {
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

    TempFolder temp{"settings"};
    // Must stay declared after temp: members are initialised in declaration order and this one
    // reads temp.path().
    fs::path file = temp.path() / "game.json";
    Settings settings;
};

// Mixes values that convert with ones that must not. The cells entry holds bare ك and -, which
// strict JSON does not allow, so loading this text also shows that the parser takes unquoted
// words.
constexpr std::string_view kStudioFile = R"({
  "start_coins": 150,
  "ratio": 0.25,
  "free_hints": true,
  "name": "گل",
  "quoted_count": "12",
  "hints": {"letter": {"cost": 40}},
  "cells": [ك, -],
  "wrong_int": "many",
  "wrong_float": [1],
  "wrong_bool": "maybe",
  "wrong_text": {"a": 1},
  "fraction": 2.5
})";

TEST_F(SettingsTest, ReadsTypedValuesAndDottedPaths) {
    // Starts before the load, so the final check covers complaints from parsing as well as from
    // the reads.
    Log::Capture capture;
    ASSERT_TRUE(settings.LoadFile(Write(kStudioFile)));
    EXPECT_TRUE(settings.FileLoaded());
    EXPECT_EQ(settings.GetInt("start_coins", 0), 150);
    EXPECT_FLOAT_EQ(settings.GetFloat("ratio", 0), 0.25f);
    EXPECT_FLOAT_EQ(settings.GetFloat("start_coins", 0), 150.0f);
    EXPECT_TRUE(settings.GetBool("free_hints", false));
    EXPECT_EQ(settings.GetString("name", ""), "گل");
    EXPECT_EQ(settings.GetString("start_coins", ""), "150");
    EXPECT_EQ(settings.GetInt("quoted_count", 0), 12);
    EXPECT_EQ(settings.GetInt("hints.letter.cost", 0), 40);
    EXPECT_EQ(settings.GetValue("cells")[0].AsString(), "ك");
    EXPECT_TRUE(settings.GetValue("hints.letter").IsObject());
    EXPECT_TRUE(settings.GetValue("hints.none").IsNull());
    EXPECT_TRUE(settings.Has("hints.letter.cost"));
    // The path goes on past a number: cost is 40 and has no members, so the key counts as absent.
    EXPECT_FALSE(settings.Has("hints.letter.cost.more"));
    EXPECT_TRUE(capture.Lines().empty());
}

TEST_F(SettingsTest, MissingAndMistypedValuesWarnOnceNamingFileAndKey) {
    ASSERT_TRUE(settings.LoadFile(Write(kStudioFile)));
    const std::string name = file.string();
    // Starts after the load, so each counted line comes from a read.
    Log::Capture capture;

    struct Case {
        const char* key;
        std::function<void()> read;  // reads the key and checks that the default came back
    };
    // Defaults are picked to show up a lax conversion. For example, fraction holds 2.5 and must
    // give the default 3, not 2 by truncation.
    const Case cases[] = {
        {"absent", [&] { EXPECT_EQ(settings.GetInt("absent", 7), 7); }},
        {"hints.tile.cost", [&] { EXPECT_EQ(settings.GetInt("hints.tile.cost", 75), 75); }},
        {"wrong_int", [&] { EXPECT_EQ(settings.GetInt("wrong_int", 3), 3); }},
        {"fraction", [&] { EXPECT_EQ(settings.GetInt("fraction", 3), 3); }},
        {"wrong_float", [&] { EXPECT_FLOAT_EQ(settings.GetFloat("wrong_float", 1.5f), 1.5f); }},
        {"wrong_bool", [&] { EXPECT_TRUE(settings.GetBool("wrong_bool", true)); }},
        {"wrong_text", [&] { EXPECT_EQ(settings.GetString("wrong_text", "x"), "x"); }},
        {"cells", [&] { EXPECT_EQ(settings.GetInt("cells", 9), 9); }},
    };
    for (const Case& c : cases) {
        capture.Clear();
        c.read();
        // The second read must still return the default but add no line, which is why the count
        // below is 1 and not 2.
        c.read();
        ASSERT_EQ(capture.Lines().size(), 1u) << c.key;
        const std::string& line = capture.Lines()[0].text;
        EXPECT_EQ(capture.Lines()[0].level, LogLevel::Warning);
        EXPECT_NE(line.find(name), std::string::npos) << line;
        // The quotes are part of the search, so the message must carry the whole dotted key:
        // "hints.tile.cost" and not just its last part.
        EXPECT_NE(line.find(std::string("\"") + c.key + "\""), std::string::npos) << line;
        EXPECT_NE(line.find("default"), std::string::npos) << line;
    }
}

TEST_F(SettingsTest, MissingFileWarnsOnceAndEveryValueTakesItsDefault) {
    Log::Capture capture;
    const fs::path missing = temp.path() / "nowhere.json";
    EXPECT_FALSE(settings.LoadFile(missing));
    EXPECT_EQ(capture.Count(LogLevel::Warning, missing.string()), 1);
    EXPECT_EQ(settings.GetInt("start_coins", 200), 200);
    EXPECT_EQ(settings.GetString("content_url", "http://x/arpic/"), "http://x/arpic/");
    EXPECT_EQ(capture.Lines().size(), 1u);  // the file's line covers the keys
}

TEST_F(SettingsTest, UnusableFileIsAnErrorAndLeavesOnlyDefaults) {
    // The last entry needs its explicit length of 10, because it ends in two zero bytes and a
    // plain C string would stop before them.
    const std::string cases[] = {
        "{\"start_coins\": 150,",  // truncated
        "[1, 2]",                  // not an object
        "",                        // empty
        std::string("\x89PNG\r\n\x1A\n\0\0", 10),
    };
    for (const std::string& text : cases) {
        // Gives each failing load something to wipe out. Without the 999 a load that kept old
        // values would pass unnoticed.
        ASSERT_TRUE(settings.LoadText(R"({"start_coins": 999})", "earlier"));
        Log::Capture capture;
        EXPECT_FALSE(settings.LoadFile(Write(text)));
        EXPECT_EQ(capture.Count(LogLevel::Error, file.string()), 1) << text;
        EXPECT_FALSE(settings.FileLoaded());
        EXPECT_EQ(settings.GetInt("start_coins", 200), 200) << "the earlier file's value must not linger";
    }
    Log::Capture capture;
    EXPECT_FALSE(settings.LoadFile(temp.path()));  // a folder
    EXPECT_EQ(capture.Count(LogLevel::Error, temp.path().string()), 1);
}

TEST_F(SettingsTest, OverridesWinAndConvertFromText) {
    ASSERT_TRUE(settings.LoadFile(Write(kStudioFile)));
    // Each override is split at its first '=', and the text after it is converted only by the
    // typed read. So ratio's -1.5e1 is read as -1.5 times 10, or -15.
    ASSERT_TRUE(settings.ApplyOverride("start_coins=500"));
    ASSERT_TRUE(settings.ApplyOverride("ratio=-1.5e1"));
    ASSERT_TRUE(settings.ApplyOverride("free_hints=0"));
    ASSERT_TRUE(settings.ApplyOverride("dev.start_on_level=21"));
    ASSERT_TRUE(settings.ApplyOverride("content_url=http://127.0.0.1:9000/c/arpic/?a=b"));
    // An empty value is still a value: it hides the file's name, and the read gives an empty
    // string instead of the default "x".
    ASSERT_TRUE(settings.ApplyOverride("name="));
    Log::Capture capture;
    EXPECT_EQ(settings.GetInt("start_coins", 0), 500);
    EXPECT_FLOAT_EQ(settings.GetFloat("ratio", 0), -15.0f);
    EXPECT_FALSE(settings.GetBool("free_hints", true));
    EXPECT_EQ(settings.GetInt("dev.start_on_level", 0), 21);
    EXPECT_EQ(settings.GetString("content_url", ""), "http://127.0.0.1:9000/c/arpic/?a=b");
    EXPECT_EQ(settings.GetString("name", "x"), "");
    EXPECT_TRUE(settings.Has("dev.start_on_level"));
    EXPECT_TRUE(capture.Lines().empty());

    // Overrides survive loading another file.
    ASSERT_TRUE(settings.LoadText(R"({"start_coins": 1})", "other.json"));
    // The newly loaded 1 is present but stays hidden behind the override.
    EXPECT_EQ(settings.GetInt("start_coins", 0), 500);
}

TEST_F(SettingsTest, OverrideThatDoesNotConvertWarnsNamingTheKey) {
    ASSERT_TRUE(settings.LoadFile(Write(kStudioFile)));
    // An override that fails to convert does not uncover the file's value. The file has 150 here,
    // yet the read gives the caller's default of 200; likewise ratio gives 0.5 and not the file's
    // 0.25.
    ASSERT_TRUE(settings.ApplyOverride("start_coins=lots"));
    ASSERT_TRUE(settings.ApplyOverride("free_hints=yes"));
    // Well formed as a number but far beyond the range of a float, so it is treated like text that
    // does not convert.
    ASSERT_TRUE(settings.ApplyOverride("ratio=1e999"));
    Log::Capture capture;
    EXPECT_EQ(settings.GetInt("start_coins", 200), 200);
    // Repeated on purpose: the count for this key must stay at 1.
    EXPECT_EQ(settings.GetInt("start_coins", 200), 200);
    EXPECT_FALSE(settings.GetBool("free_hints", false));
    EXPECT_FLOAT_EQ(settings.GetFloat("ratio", 0.5f), 0.5f);
    EXPECT_EQ(capture.Count(LogLevel::Warning, "start_coins=lots"), 1);
    EXPECT_EQ(capture.Count(LogLevel::Warning, "free_hints=yes"), 1);
    EXPECT_EQ(capture.Count(LogLevel::Warning, "ratio=1e999"), 1);

    // A new override of the same key may warn again.
    capture.Clear();
    ASSERT_TRUE(settings.ApplyOverride("start_coins=12x"));
    EXPECT_EQ(settings.GetInt("start_coins", 200), 200);
    EXPECT_EQ(capture.Count(LogLevel::Warning, "start_coins=12x"), 1);
}

TEST_F(SettingsTest, MalformedOverridesAreRefused) {
    // Covers a lack of '=', an empty key, blanks in or before the key, and empty parts at the
    // start, middle or end of a dotted path.
    for (const char* bad : {"start_coins", "=5", "", "start coins=5", "a..b=1", ".a=1", "a.=1", "\tx=1"}) {
        Log::Capture capture;
        EXPECT_FALSE(settings.ApplyOverride(bad)) << bad;
        EXPECT_EQ(capture.Count(LogLevel::Error, "Malformed override"), 1) << bad;
    }
    // The first refused entry names this key, so a refusal must not leave even an empty value
    // behind.
    EXPECT_FALSE(settings.Has("start_coins"));
    EXPECT_TRUE(settings.ApplyOverride("a=b=c"));
    EXPECT_EQ(settings.GetString("a", ""), "b=c");
}

TEST_F(SettingsTest, ShippedConfigurationLoadsCleanly) {
    Log::Capture capture;
    ASSERT_TRUE(settings.LoadFile(fs::path(GLYPHFALL_SOURCE_DIR) / "assets/config/game.json"));
    // The defaults in this test are chosen to fail their own checks, so a key lost from the file
    // is caught: -1 is not above 0 here, and true fails the dev.free_hints check.
    EXPECT_GT(settings.GetInt("start_coins", -1), 0);
    EXPECT_GT(settings.GetInt("extra_words_amount", 0), 0);  // a divisor of the extra-word meter
    for (const char* hint : {"letter", "tile", "shuffle"}) {
        EXPECT_GT(settings.GetInt(std::string("hints.") + hint + ".cost", 0), 0) << hint;
        // Zero is allowed for a starting amount, unlike a cost, so the default has to be -1 to
        // reveal an absent key.
        EXPECT_GE(settings.GetInt(std::string("hints.") + hint + ".start_amount", -1), 0) << hint;
    }
    const std::string content = settings.GetString("content_url", "");
    EXPECT_TRUE(content.ends_with("/arpic/")) << content;
    EXPECT_FALSE(settings.GetBool("dev.free_hints", true));
    EXPECT_TRUE(capture.Lines().empty());
}

}  // namespace
}  // namespace Tessary
