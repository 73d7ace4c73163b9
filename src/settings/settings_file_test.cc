#include "settings/settings_file.h"

#include "common/test_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "shell/fake/fake_shell.h"

namespace tarnel {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

using testing::put;
using testing::slurp;

std::string golden_defaults() {
  return slurp(fs::path(TARNEL_SOURCE_DIR) / "src/settings/testdata/default_settings.json");
}

AutostartQuery autostart_is(Result<bool> answer) {
  return [answer] { return answer; };
}

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override { file = settings_path_in(dir); }

  LoadedSettings load(AutostartQuery q = autostart_is(true)) { return load_settings_file(file, q); }

  std::vector<std::string> names() const { return testing::file_names(dir); }

  testing::TempDir temp;
  fs::path dir = temp.path(), file;
};

Settings first_run_defaults() {
  Settings s = default_settings();
  s.autostart = true;  // the system's answer in these tests
  return s;
}

TEST_F(SettingsFileTest, SideFileNames) {
  EXPECT_EQ(file, dir / "settings.json");
  EXPECT_EQ(settings_bad_path(file), dir / "settings.json.bad");
}

TEST_F(SettingsFileTest, NoFileTakesDefaultsWithTheSystemsAutostart) {
  LoadedSettings on = load(autostart_is(true));
  EXPECT_TRUE(on.first_run);
  EXPECT_FALSE(on.keep_existing_file);
  EXPECT_EQ(on.settings, first_run_defaults());

  LoadedSettings failed = load(autostart_is(fail("registry gone")));
  EXPECT_TRUE(failed.first_run);
  EXPECT_EQ(failed.settings, default_settings());

  EXPECT_TRUE(names().empty());

  // No folder from the shell at all.
  LoadedSettings none = load_settings_file(std::nullopt, autostart_is(true));
  EXPECT_TRUE(none.first_run);
  EXPECT_EQ(none.settings, first_run_defaults());
}

TEST_F(SettingsFileTest, ValidFileIsMigratedAndSanitised) {
  put(file, R"({"pillWidth":10,"language":"EN","shoulder":500,"tabHeight":3,"tabMiniHeight":-2})");
  LoadedSettings loaded = load();
  EXPECT_FALSE(loaded.first_run);
  Settings expected = default_settings();
  expected.pillCompactWidth = expected.pillMiniWidth = 10;
  expected.tabCompactHeight = 3;
  expected.tabMiniHeight = -2;
  expected.shoulder = 24;
  EXPECT_EQ(loaded.settings, expected);
  EXPECT_EQ(names(), std::vector<std::string>{"settings.json"});

  // The next save writes the new keys only.
  ASSERT_TRUE(save_settings_file(file, loaded.settings));
  json saved = json::parse(slurp(file));
  EXPECT_FALSE(saved.contains("pillWidth"));
  EXPECT_EQ(saved["pillMiniWidth"], 10);
}

TEST_F(SettingsFileTest, EmptyObjectIsNoFirstRunAndKeepsTheDefaultAutostart) {
  put(file, "  {}\n\t");
  LoadedSettings loaded = load(autostart_is(true));
  EXPECT_FALSE(loaded.first_run);
  EXPECT_EQ(loaded.settings, default_settings());
}

TEST_F(SettingsFileTest, ByteOrderMarkIsTolerated) {
  // Editors on Windows like to start UTF-8 files with one.
  put(file, "\xef\xbb\xbf{\"language\":\"en\"}\r\n");
  LoadedSettings loaded = load();
  EXPECT_FALSE(loaded.first_run);
  EXPECT_EQ(loaded.settings.language, "en");
}

TEST_F(SettingsFileTest, ArrayIsReadByPositionWithoutMigration) {
  put(file, R"(["light",true])");
  LoadedSettings loaded = load();
  EXPECT_FALSE(loaded.first_run);
  EXPECT_EQ(loaded.settings.appTheme, "light");
  EXPECT_TRUE(loaded.settings.reserveWorkArea);
}

TEST(SettingsMigration, NewerKeysWinAndLegacyKeysGo) {
  json v = json::parse(R"({"pillWidth":10,"pillCompactWidth":5,
                           "notchHeight":"x","notchMiniHeight":2,
                           "tabWidth":null,"tabCompactWidth":1,"tabMiniWidth":2,
                           "pillHeight":-3,"notchWidth":7,"tabHeight":8})");
  migrate_legacy_size_keys(v);
  EXPECT_EQ(v, json::parse(R"({"pillCompactWidth":5,"pillMiniWidth":10,
                               "notchCompactHeight":"x","notchMiniHeight":2,
                               "tabCompactWidth":1,"tabMiniWidth":2,
                               "pillCompactHeight":-3,"pillMiniHeight":-3,
                               "notchCompactWidth":7,"notchMiniWidth":7,
                               "tabCompactHeight":8,"tabMiniHeight":8})"));

  json array = json::parse(R"(["pillWidth"])");
  migrate_legacy_size_keys(array);
  EXPECT_EQ(array, json::parse(R"(["pillWidth"])"));
}

// Files that exist but cannot be used: each is copied byte for byte to
// settings.json.bad (replacing an older copy) and the defaults are taken;
// the file itself stays until the first-run save replaces it.
struct UnusableCase {
  const char* name;
  std::string bytes;
};

class UnusableFile : public SettingsFileTest, public ::testing::WithParamInterface<UnusableCase> {};

TEST_P(UnusableFile, IsSetAsideBeforeTheDefaultsReplaceIt) {
  put(settings_bad_path(file), "an older copy");
  put(file, GetParam().bytes);

  LoadedSettings loaded = load();
  EXPECT_TRUE(loaded.first_run);
  EXPECT_FALSE(loaded.keep_existing_file);
  EXPECT_EQ(loaded.settings, first_run_defaults());
  EXPECT_EQ(slurp(settings_bad_path(file)), GetParam().bytes);
  EXPECT_EQ(slurp(file), GetParam().bytes);

  ASSERT_TRUE(save_settings_file(file, loaded.settings));
  EXPECT_EQ(json::parse(slurp(file)), json::parse(settings_json_text(first_run_defaults())));
  EXPECT_EQ(slurp(settings_bad_path(file)), GetParam().bytes);
  EXPECT_EQ(names(), (std::vector<std::string>{"settings.json", "settings.json.bad"}));
}

INSTANTIATE_TEST_SUITE_P(
    SettingsFile, UnusableFile,
    ::testing::Values(UnusableCase{"Empty", ""},
                      UnusableCase{"TrailingValue", R"({"language":"en"} {})"},
                      UnusableCase{"TrailingGarbage", R"({"language":"en"}x)"},
                      UnusableCase{"NotJson", "language = en\n"},
                      UnusableCase{"RefusedValue", R"({"language":"en","autostart":"yes"})"},
                      UnusableCase{"RefusedAfterMigration", R"({"tabHeight":"tall"})"},
                      UnusableCase{"NotARecord", R"("settings")"},
                      // UTF-16 with its byte order mark, as some editors save.
                      UnusableCase{"Utf16", std::string("\xff\xfe{\0}\0", 6)},
                      UnusableCase{"Latin1InString", "{\"language\":\"espa\xf1ol\"}"},
                      UnusableCase{"Surrogate", "{\"language\":\"\xed\xa0\x80\"}"}),
    [](const auto& info) { return std::string(info.param.name); });

// Something in the file's place that cannot be read (root reads any mode, so
// a folder and a pipe stand in for a file without read access) moves aside
// whole, to a name that replaces no earlier copy; reading never waits on the
// pipe.
TEST_F(SettingsFileTest, UnreadableFileIsMovedAside) {
  fs::create_directory(file);
  put(file / "inside", "keep");
  LoadedSettings folder = load();
  EXPECT_TRUE(folder.first_run);
  EXPECT_FALSE(folder.keep_existing_file);
  EXPECT_EQ(folder.settings, first_run_defaults());
  EXPECT_EQ(slurp(settings_bad_path(file) / "inside"), "keep");

  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  LoadedSettings pipe = load();
  EXPECT_FALSE(pipe.keep_existing_file);
  EXPECT_EQ(names(), (std::vector<std::string>{"settings.json.bad", "settings.json.bad.2"}));
}

// Taking every ".bad" name is the one way to make the rename fail here.
void take_every_bad_name(const fs::path& file) {
  for (int n = 1; n <= 100; ++n)
    put(n == 1 ? settings_bad_path(file) : fs::path(settings_bad_path(file).string() + "." + std::to_string(n)),
        "taken");
}

TEST_F(SettingsFileTest, FileThatCannotBeCopiedNorMovedIsKept) {
  put(file, "{broken");
  fs::create_directory(settings_bad_path(file));
  put(settings_bad_path(file) / "inside", "x");  // nothing can be renamed over it
  LoadedSettings moved = load();
  EXPECT_TRUE(moved.first_run);
  EXPECT_FALSE(moved.keep_existing_file);
  EXPECT_EQ(slurp(settings_bad_path(file).string() + ".2"), "{broken");
  EXPECT_FALSE(fs::exists(file));

  fs::remove_all(settings_bad_path(file));
  take_every_bad_name(file);
  fs::create_directory(file);
  LoadedSettings kept = load();
  EXPECT_TRUE(kept.keep_existing_file);
  EXPECT_TRUE(fs::is_directory(file));
}

// Interrupted saves left their temporaries; links and anything not ours stay.
TEST_F(SettingsFileTest, LoadRemovesStaleTemporaries) {
  put(dir / ".settings.json.tmp-0123456789abcdef", "{\"lang");
  put(dir / "notes", "mine");
  fs::create_symlink(dir / "notes", dir / ".settings.json.tmp-aaaaaaaaaaaaaaaa");
  load();
  EXPECT_EQ(names(), (std::vector<std::string>{".settings.json.tmp-aaaaaaaaaaaaaaaa", "notes"}));
}

// A link or a pipe planted where the temporary once had a fixed name is
// neither written through nor waited on.
TEST_F(SettingsFileTest, SaveIgnoresWhatIsPlantedBesideTheFile) {
  put(dir / "thesis.txt", "four years of work");
  fs::create_symlink(dir / "thesis.txt", dir / "settings.json.tmp");
  ASSERT_TRUE(save_settings_file(file, default_settings()));
  EXPECT_EQ(slurp(dir / "thesis.txt"), "four years of work");
  EXPECT_EQ(slurp(file), golden_defaults());

  fs::remove(dir / "settings.json.tmp");
  ASSERT_EQ(::mkfifo((dir / "settings.json.tmp").c_str(), 0600), 0);
  ASSERT_TRUE(save_settings_file(file, default_settings()));  // used to wait for a reader for ever
}

TEST_F(SettingsFileTest, SaveCreatesTheFolderAndWritesThePrettyForm) {
  fs::path nested = settings_path_in(dir / "a" / "b");
  ASSERT_TRUE(save_settings_file(nested, default_settings()));
  EXPECT_EQ(slurp(nested), golden_defaults());
  EXPECT_EQ(testing::file_names(nested.parent_path()), std::vector<std::string>{"settings.json"});

  EXPECT_EQ(save_settings_file(std::nullopt, default_settings()).error(), "Folder pengaturan tidak ditemukan");
}

TEST_F(SettingsFileTest, FailedSaveLeavesTheOldFile) {
  put(file, R"({"language":"en"})");
  Settings next = default_settings();
  next.language = "ar";

  // The rename fails: a folder stands where settings.json would go.
  fs::remove(file);
  fs::create_directory(file);
  put(file / "inside", "old");
  auto rename = save_settings_file(file, next);
  ASSERT_FALSE(rename);
  EXPECT_NE(rename.error().find("(os error "), std::string::npos) << rename.error();
  EXPECT_EQ(slurp(file / "inside"), "old");
  EXPECT_EQ(names(), std::vector<std::string>{"settings.json"});

  // The folder cannot be created.
  put(dir / "plain", "x");
  auto folder = save_settings_file(settings_path_in(dir / "plain" / "sub"), next);
  ASSERT_FALSE(folder);
  EXPECT_NE(folder.error().find("(os error "), std::string::npos) << folder.error();
}

class SettingsFileAppTest : public SettingsFileTest {
 protected:
  void SetUp() override {
    SettingsFileTest::SetUp();
    app.set_directory(shell::Directory::Config, dir);
  }
  shell::fake::FakeApp app;
};

TEST_F(SettingsFileAppTest, LoadAndSaveThroughTheShell) {
  app.fake_autostart().set_enabled(true);
  LoadedSettings loaded = load_settings(app);
  EXPECT_TRUE(loaded.first_run);
  EXPECT_TRUE(loaded.settings.autostart);
  EXPECT_EQ(settings_path(app), file);

  ASSERT_TRUE(save_settings(app, default_settings()));
  EXPECT_EQ(slurp(file), golden_defaults());
}

TEST_F(SettingsFileAppTest, QueryFailureMeansNoAutostart) {
  app.fake_autostart().set_enabled(true);
  app.fake_autostart().set_query_error("access denied");
  EXPECT_FALSE(load_settings(app).settings.autostart);
}

TEST_F(SettingsFileAppTest, NoConfigFolder) {
  shell::fake::FakeApp bare;
  EXPECT_EQ(settings_path(bare), std::nullopt);
  EXPECT_TRUE(load_settings(bare).first_run);
  EXPECT_EQ(save_settings(bare, default_settings()).error(), "Folder pengaturan tidak ditemukan");
}

// A file that could not be moved aside at start holds saves back only until
// a later save manages to move it: a first-run user can still switch on.
TEST_F(SettingsFileAppTest, FileThatCouldNotBeMovedHoldsSavesUntilItCan) {
  take_every_bad_name(file);
  fs::create_directory(file);
  put(file / "inside", "keep");

  LoadedSettings loaded = load_settings(app);
  ASSERT_TRUE(loaded.keep_existing_file);
  EXPECT_EQ(save_settings(app, loaded.settings).error(), kSettingsFileKeptText);
  EXPECT_EQ(slurp(file / "inside"), "keep");

  fs::remove(settings_bad_path(file).string() + ".7");
  ASSERT_TRUE(save_settings(app, loaded.settings));
  EXPECT_EQ(slurp(fs::path(settings_bad_path(file).string() + ".7") / "inside"), "keep");
  EXPECT_EQ(slurp(file), golden_defaults());
  ASSERT_TRUE(save_settings(app, loaded.settings));
}

TEST_F(SettingsFileAppTest, SavesProceedAfterAFileWasSetAside) {
  put(file, "{broken");
  LoadedSettings loaded = load_settings(app);
  ASSERT_FALSE(loaded.keep_existing_file);
  ASSERT_TRUE(save_settings(app, loaded.settings));
  EXPECT_EQ(slurp(settings_bad_path(file)), "{broken");
}

}  // namespace
}  // namespace tarnel
