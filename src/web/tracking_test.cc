/*
 * Runs the usage record's functions against a real tracking.json in a temporary folder, with a
 * fake app supplying the folder paths. Each test gets its own fixture, so its folder, app and
 * in-memory state start fresh. Most tests put a text in the file, load it, change consent or
 * location through the store, then compare the record in memory with the bytes on disk. Both sides
 * matter: a save can fail while memory has already changed, and a load may rewrite the file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "common/test_files.h"
#include "shell/fake/fake_shell.h"
#include "web/tracking.h"

namespace tarnel::web {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string read(const fs::path& p) { return tarnel::testing::slurp(p); }
void write(const fs::path& p, const std::string& text) { tarnel::testing::put(p, text); }

class TrackingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.set_directory(shell::Directory::Data, dir / "data" / "nested");
    app.set_directory(shell::Directory::Temp, dir / "tmp");
  }

  fs::path file() const { return dir / "data" / "nested" / "tracking.json"; }
  // Copies the record out under the store's lock, so later changes don't show in the copy. It
  // dereferences the optional unchecked: call it only after a load has filled the store.
  TrackingState record() {
    return state.TRACKING_STATE.with([](std::optional<TrackingState>& r) { return *r; });
  }
  // A loaded record with the given consent and location.
  void load_with(const std::string& text) {
    fs::create_directories(file().parent_path());
    write(file(), text);
    load_tracking(app, state);
  }

  tarnel::testing::TempDir temp;
  // Initialised from temp, so it must stay declared after it.
  fs::path dir = temp.path();
  shell::fake::FakeApp app;
  AnalyticsState state;
};

TEST_F(TrackingTest, NoFileGivesNewIdWrittenBeforeAnyoneAsks) {
  EXPECT_EQ(tracking_get(state.TRACKING_STATE).to_json().dump(), R"({"consent":null,"installId":null})");
  load_tracking(app, state);
  auto r = record();
  EXPECT_EQ(r.installId.size(), 36u);
  EXPECT_EQ(r.sessionId.size(), 36u);
  EXPECT_NE(r.installId, r.sessionId);
  EXPECT_EQ(r.appVersion, app.version());
  EXPECT_FALSE(r.consent);
  EXPECT_FALSE(r.opened);
  EXPECT_EQ(read(file()), R"({"consent":null,"installId":")" + r.installId + R"(","location":null})");
  EXPECT_EQ(tracking_get(state.TRACKING_STATE).to_json(), (json{{"consent", nullptr}, {"installId", r.installId}}));
}

TEST_F(TrackingTest, LoadRulesForEachMember) {
  struct Case {
    std::string text;
    bool keeps_id;
    std::optional<bool> consent;
    bool has_location;
  } cases[] = {
      {R"({"consent":true,"installId":"abc","location":{"lat":1}})", true, true, true},
      {R"({"consent":false,"installId":"","location":null})", true, false, false},
      {R"({"consent":"true","installId":42,"location":[1,2]})", false, std::nullopt, false},
      {R"(not json)", false, std::nullopt, false},
      {R"([1,2,3])", false, std::nullopt, false},
      {"", false, std::nullopt, false},
  };
  // The cases share one app and state, so each load must also replace the record of the case
  // before.
  for (const auto& c : cases) {
    load_with(c.text);
    auto r = record();
    // With false as the third argument, invalid text gives a discarded value instead of an
    // exception. It is read only for cases that keep their id, whose text is a valid object.
    json before = json::parse(c.text, nullptr, false);
    if (c.keeps_id) {
      EXPECT_EQ(r.installId, before["installId"].get<std::string>()) << c.text;
    } else {
      EXPECT_EQ(r.installId.size(), 36u) << c.text;
    }
    EXPECT_EQ(r.consent, c.consent) << c.text;
    EXPECT_EQ(r.location.has_value(), c.has_location) << c.text;
    // The file form has no member for the consent time, so even a loaded consent of true comes
    // without one.
    EXPECT_FALSE(r.consentAt);
    // Rewritten in its normal form at once.
    EXPECT_EQ(read(file()), tracking_file_text(r)) << c.text;
  }
}

// A cut or foreign file keeps its bytes beside the new record; stale
// temporaries of interrupted saves go.
TEST_F(TrackingTest, InvalidFileIsKeptAsBadAndStaleTemporariesGo) {
  // Cut inside a key, so the text doesn't parse, although its consent and id are still readable by
  // eye.
  const std::string cut = R"({"consent":false,"installId":"abc","loc)";
  fs::create_directories(file().parent_path());
  write(file().parent_path() / ".tracking.json.tmp-0123456789abcdef", "{");
  load_with(cut);
  EXPECT_EQ(read(file().string() + ".bad"), cut);
  EXPECT_EQ(tarnel::testing::file_names(file().parent_path()), (std::vector<std::string>{"tracking.json", "tracking.json.bad"}));

  // Something unreadable in its place moves aside whole.
  fs::remove(file());
  // A folder can't be read as text, so it is moved rather than copied. The name ending in ".bad"
  // is still held by the first half of the test, hence ".bad.2".
  fs::create_directory(file());
  load_tracking(app, state);
  EXPECT_TRUE(fs::is_directory(file().string() + ".bad.2"));
  EXPECT_EQ(read(file()), tracking_file_text(record()));
}

TEST_F(TrackingTest, FileInItsNormalFormIsNotRewritten) {
  auto inode = [&] {
    struct stat st {};
    EXPECT_EQ(::stat(file().c_str(), &st), 0);
    return st.st_ino;
  };
  load_with(R"({"consent":true,"installId":"abc","location":{"lat":1}})");
  auto before = inode();
  load_tracking(app, state);
  EXPECT_EQ(inode(), before);  // an atomic rewrite would have put a new file there
  EXPECT_EQ(read(file()), R"({"consent":true,"installId":"abc","location":{"lat":1}})");
}

TEST_F(TrackingTest, UnresolvableDataFolderFallsBackToTemp) {
  // Only the temporary folder is set here, which leaves the data folder unresolved.
  shell::fake::FakeApp bare;
  bare.set_directory(shell::Directory::Temp, dir / "tmp");
  load_tracking(bare, state);
  EXPECT_EQ(record().path, dir / "tmp" / "tracking.json");
  EXPECT_TRUE(fs::exists(dir / "tmp" / "tracking.json"));
}

TEST_F(TrackingTest, ConsentFalseClearsTimeAndLocationAndSaves) {
  load_with(R"({"consent":true,"installId":"id-1","location":{"lat":1}})");
  // Times are passed in as arguments, so the test needs no waiting and can compare exact values.
  auto t0 = MonoTime{} + std::chrono::hours(1);
  ASSERT_TRUE(tracking_set_consent(state.TRACKING_STATE, true, t0));
  EXPECT_EQ(record().consentAt, t0);
  ASSERT_TRUE(tracking_set_consent(state.TRACKING_STATE, true, t0 + std::chrono::seconds(5)));
  EXPECT_EQ(record().consentAt, t0 + std::chrono::seconds(5));  // restarted
  ASSERT_TRUE(tracking_set_consent(state.TRACKING_STATE, false, t0));
  auto r = record();
  EXPECT_EQ(r.consent, false);
  EXPECT_FALSE(r.consentAt);
  EXPECT_FALSE(r.location);
  EXPECT_EQ(read(file()), R"({"consent":false,"installId":"id-1","location":null})");
  // Nothing left behind by the atomic writes.
  size_t entries = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(file().parent_path())) ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST_F(TrackingTest, ConsentWithoutRecordStoresNothing) {
  EXPECT_TRUE(tracking_set_consent(state.TRACKING_STATE, true, MonoTime{}));
  EXPECT_FALSE(tracking_set_location(state.TRACKING_STATE, json{{"lat", 1}}));
  EXPECT_EQ(tracking_get(state.TRACKING_STATE).to_json().dump(), R"({"consent":null,"installId":null})");
}

TEST_F(TrackingTest, FailingSaveIsReported) {
  load_with(R"({"consent":true,"installId":"id-1"})");
  // The file's place is taken by a folder: the rename cannot succeed.
  fs::remove(file());
  // A rename can't put a file over a folder, and the subfolder keeps this one from being removed
  // as empty.
  fs::create_directories(file() / "blocker");
  auto s = tracking_set_consent(state.TRACKING_STATE, false, MonoTime{});
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().find("(os error "), std::string::npos) << s.error();
  EXPECT_EQ(record().consent, false);  // memory changed all the same
}

TEST_F(TrackingTest, LocationChangesOnlyWithConsentTrue) {
  json loc = json::parse(R"({"lat":1,"lon":2.5,"name":"x"})");
  for (const char* text : {R"({"consent":false,"installId":"a"})", R"({"installId":"a"})"}) {
    load_with(text);
    EXPECT_FALSE(tracking_set_location(state.TRACKING_STATE, loc)) << text;
    EXPECT_FALSE(record().location) << text;
  }

  load_with(R"({"consent":true,"installId":"a"})");
  EXPECT_TRUE(tracking_set_location(state.TRACKING_STATE, loc));
  EXPECT_EQ(json::parse(read(file()))["location"], loc);
  // The same members in another order are no change, since json objects compare by key.
  EXPECT_FALSE(tracking_set_location(state.TRACKING_STATE, json::parse(R"({"name":"x","lon":2.5,"lat":1})")));
  // The library's == treats 1 and 1.0 as equal, yet a change is expected here, so a plain == in
  // tracking_set_location would fail this line.
  EXPECT_TRUE(tracking_set_location(state.TRACKING_STATE, json::parse(R"({"lat":1.0,"lon":2.5,"name":"x"})")));
  for (const json& clearing : {json(nullptr), json("text"), json::array({1, 2}), json(3)}) {
    // Puts a location back so that there is something to clear. In the first round this replaces
    // lat 1.0 by 1, which again counts as a change.
    ASSERT_TRUE(tracking_set_location(state.TRACKING_STATE, loc));
    EXPECT_TRUE(tracking_set_location(state.TRACKING_STATE, clearing)) << clearing;
    EXPECT_FALSE(record().location);
    EXPECT_FALSE(tracking_set_location(state.TRACKING_STATE, clearing)) << clearing;  // nothing left to clear
  }
  EXPECT_EQ(json::parse(read(file()))["location"], nullptr);
}

}  // namespace
}  // namespace tarnel::web
