/*
 * These tests pin the settings record's texts, error messages and limits down to exact bytes and
 * boundary values. Two parameterised suites feed JSON through parsing: one expects a refusal with
 * an exact message, the other sanitises the result and compares it with the defaults as changed by
 * a small function. The remaining tests cover serialising, key order and the round trip through
 * text. Several cases build a record or an array by position, so they depend on the declaration
 * order of the fields.
 */
#include "settings/settings_record.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

namespace tarnel {
namespace {

using json = nlohmann::json;

// One exact comparison covers key order, spacing and the default values together, so adding a
// field or changing a default means updating this text as well.
TEST(SettingsRecord, DefaultsSerialiseCompactInDeclarationOrder) {
  EXPECT_EQ(settings_json_text(default_settings()),
            R"({"appTheme":"dark","reserveWorkArea":false,"avoidCaption":true,"tarnelEnabled":false,)"
            R"("autostart":false,"tarnelMenu":true,"menuTheme":"glass","glassTilt":0,"glassDrop":42,)"
            R"("fileDrop":true,"fileSounds":true,"fileMenuStyle":"tiles","fileMenuTheme":"light",)"
            R"("language":"id","languageChosen":false,"style":"pill","shoulder":14,)"
            R"("pillCompactWidth":0,"pillCompactHeight":0,"pillMiniWidth":0,"pillMiniHeight":0,)"
            R"("notchCompactWidth":0,"notchCompactHeight":0,"notchMiniWidth":0,"notchMiniHeight":0,)"
            R"("tabCompactWidth":0,"tabCompactHeight":0,"tabMiniWidth":0,"tabMiniHeight":0,"pillTop":0})");
  // The defaults must already lie inside their sets and ranges, for instance glassDrop 42 within
  // 10 to 90 and shoulder 14 within 8 to 24; otherwise a fresh record would change when sanitised.
  EXPECT_EQ(sanitize_settings(default_settings()), default_settings());
}

// The golden file must match byte for byte, including the absence of a newline at its end, since
// the dump writes none.
TEST(SettingsRecord, PrettyDefaultsMatchGoldenFile) {
  // Binary mode keeps line endings as stored; text mode could translate them on Windows and hide a
  // difference.
  std::ifstream in(TARNEL_SOURCE_DIR "/src/settings/testdata/default_settings.json", std::ios::binary);
  // Stops here if the file can't be opened, rather than reporting a misleading mismatch against
  // empty text.
  ASSERT_TRUE(in);
  std::ostringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(settings_pretty_text(default_settings()), golden.str());
}

// An input that is valid JSON but not valid settings, with the whole error text expected for it.
// Both pointers refer to string literals, so nothing is owned.
struct RefusedCase {
  const char* input;
  const char* error;
};

class ParseRefused : public ::testing::TestWithParam<RefusedCase> {};

// The message is compared in full, so a change of wording in the shared JSON readers shows up here
// too.
TEST_P(ParseRefused, WithExactText) {
  // This parse throws on malformed text, so each input has to be well-formed JSON; the refusal
  // under test comes from parse_settings.
  auto r = parse_settings(json::parse(GetParam().input));
  // Must be an ASSERT, because the error may be read only when there is no value.
  ASSERT_FALSE(r) << GetParam().input;
  EXPECT_EQ(r.error(), GetParam().error);
}

// The integer cases sit one step past the limits: 2147483648 is the i32 maximum plus one, and
// 4294967296 the u32 maximum plus one. 1e2 is refused although it is whole, because the JSON
// parser stores it as a floating point number, hence `100.0` in the message. In the 31-element
// arrays the last element is null, which fits no field, yet it is not type-checked: the first
// array fails on its length, the second on the 1 at the start.
INSTANTIATE_TEST_SUITE_P(
    SettingsRecord, ParseRefused,
    ::testing::Values(
        // Booleans take only true and false.
        RefusedCase{R"({"tarnelEnabled":1})", "invalid type: integer `1`, expected a boolean"},
        RefusedCase{R"({"tarnelEnabled":0})", "invalid type: integer `0`, expected a boolean"},
        RefusedCase{R"({"tarnelEnabled":null})", "invalid type: null, expected a boolean"},
        RefusedCase{R"({"autostart":"a\"b"})", R"(invalid type: string "a\"b", expected a boolean)"},
        // Strings.
        RefusedCase{R"({"appTheme":5})", "invalid type: integer `5`, expected a string"},
        RefusedCase{R"({"language":true})", "invalid type: boolean `true`, expected a string"},
        RefusedCase{R"({"style":["pill"]})", "invalid type: sequence, expected a string"},
        RefusedCase{R"({"style":{}})", "invalid type: map, expected a string"},
        // Integers: no fraction or exponent, within i32 / u32.
        RefusedCase{R"({"glassDrop":42.5})", "invalid type: floating point `42.5`, expected i32"},
        RefusedCase{R"({"glassDrop":42.0})", "invalid type: floating point `42.0`, expected i32"},
        RefusedCase{R"({"glassDrop":1e2})", "invalid type: floating point `100.0`, expected i32"},
        RefusedCase{R"({"glassDrop":"42"})", "invalid type: string \"42\", expected i32"},
        RefusedCase{R"({"glassTilt":2147483648})", "invalid value: integer `2147483648`, expected i32"},
        RefusedCase{R"({"pillTop":-2147483649})", "invalid value: integer `-2147483649`, expected i32"},
        RefusedCase{R"({"shoulder":-1})", "invalid value: integer `-1`, expected u32"},
        RefusedCase{R"({"shoulder":4294967296})", "invalid value: integer `4294967296`, expected u32"},
        RefusedCase{R"({"shoulder":14.5})", "invalid type: floating point `14.5`, expected u32"},
        // With several wrong values, the first key in byte order is reported.
        RefusedCase{R"({"tarnelEnabled":1,"appTheme":5})", "invalid type: integer `5`, expected a string"},
        RefusedCase{R"({"style":1,"fileDrop":2})", "invalid type: integer `2`, expected a boolean"},
        // Arrays: by position, at most 30; element errors come before the length.
        RefusedCase{R"(["light",1])", "invalid type: integer `1`, expected a boolean"},
        RefusedCase{R"(["dark",false,true,false,false,true,"glass",0,42,true,true,"tiles","light","id",false,
                       "pill",14,0,0,0,0,0,0,0,0,0,0,0,0,0,null])",
                    "invalid length 31, expected fewer elements in array"},
        RefusedCase{R"([1,false,true,false,false,true,"glass",0,42,true,true,"tiles","light","id",false,
                       "pill",14,0,0,0,0,0,0,0,0,0,0,0,0,0,null])",
                    "invalid type: integer `1`, expected a string"},
        // Neither an object nor an array.
        RefusedCase{"null", "invalid type: null, expected struct Settings"},
        RefusedCase{"true", "invalid type: boolean `true`, expected struct Settings"},
        RefusedCase{"42", "invalid type: integer `42`, expected struct Settings"},
        RefusedCase{"-3", "invalid type: integer `-3`, expected struct Settings"},
        RefusedCase{"1.5", "invalid type: floating point `1.5`, expected struct Settings"},
        RefusedCase{R"("settings")", "invalid type: string \"settings\", expected struct Settings"}));

// An input and the change it should make to the defaults, so a case lists only the fields that
// differ. An empty function means the result equals the defaults.
struct AcceptedCase {
  const char* input;
  // Turns the defaults into the expected record after sanitising.
  std::function<void(Settings&)> expect;
};

class ParseAccepted : public ::testing::TestWithParam<AcceptedCase> {};

// Parsing and sanitising are tested as a pair, as the clamped results show: a shoulder of
// 4294967295 is accepted by the parser and only then lowered to 24.
TEST_P(ParseAccepted, AndSanitised) {
  auto parsed = parse_settings(json::parse(GetParam().input));
  // Streams the error text on failure; the message is evaluated only when the assertion fails, so
  // error() is not called on a success.
  ASSERT_TRUE(parsed) << GetParam().input << ": " << parsed.error();
  Settings expected = default_settings();
  // The expected record is not sanitised, so a case must state the clamped value itself: for a
  // pillTop of 61 it sets 60.
  GetParam().expect(expected);
  // Compares whole records, so a case also fails when a field it doesn't mention has changed.
  EXPECT_EQ(sanitize_settings(*parsed), expected) << GetParam().input;
}

// Range cases come as values on the limit, which must stay, and just past it, which must move:
// pillTop -20 stays and -21 becomes -20. For strings, a near miss such as "EN" or " tab" must give
// the fallback and not the closest match. -0 must be read as an integer and not refused as a
// fraction.
INSTANTIATE_TEST_SUITE_P(
    SettingsRecord, ParseAccepted,
    ::testing::Values(
        AcceptedCase{"{}", [](Settings&) {}},
        AcceptedCase{"[]", [](Settings&) {}},
        AcceptedCase{R"({"language":"en"})", [](Settings& s) { s.language = "en"; }},
        // Keys outside the 30 (other case, legacy names) are skipped whatever they hold.
        AcceptedCase{R"({"pillWidth":10,"AppTheme":"light","x":null,"y":{"z":[1.5]}})", [](Settings&) {}},
        AcceptedCase{R"({"glassDrop":5})", [](Settings& s) { s.glassDrop = 10; }},
        AcceptedCase{R"({"glassDrop":95})", [](Settings& s) { s.glassDrop = 90; }},
        AcceptedCase{R"({"glassTilt":-2147483648})", [](Settings& s) { s.glassTilt = -60; }},
        AcceptedCase{R"({"glassTilt":61})", [](Settings& s) { s.glassTilt = 60; }},
        AcceptedCase{R"({"shoulder":0})", [](Settings& s) { s.shoulder = 8; }},
        AcceptedCase{R"({"shoulder":4294967295})", [](Settings& s) { s.shoulder = 24; }},
        AcceptedCase{R"({"shoulder":20})", [](Settings& s) { s.shoulder = 20; }},
        AcceptedCase{R"({"pillTop":-20})", [](Settings& s) { s.pillTop = -20; }},
        AcceptedCase{R"({"pillTop":-6})", [](Settings& s) { s.pillTop = -6; }},
        AcceptedCase{R"({"pillTop":-21})", [](Settings& s) { s.pillTop = -20; }},
        AcceptedCase{R"({"pillTop":61})", [](Settings& s) { s.pillTop = 60; }},
        AcceptedCase{R"({"pillTop":-0})", [](Settings& s) { s.pillTop = 0; }},
        AcceptedCase{R"({"pillCompactWidth":61,"pillMiniWidth":-31,"notchCompactWidth":60,"notchMiniWidth":-30,
                        "tabCompactWidth":1000,"tabMiniWidth":-1000,
                        "pillCompactHeight":21,"pillMiniHeight":-9,"notchCompactHeight":20,"notchMiniHeight":-8,
                        "tabCompactHeight":99,"tabMiniHeight":-99})",
                     [](Settings& s) {
                       // Each limit is met from several sides: 61 and 1000 both become 60, while
                       // 60 itself stays, and the heights do the same around -8 and 20. Naming all
                       // twelve members catches one left out of the clamping loops.
                       s.pillCompactWidth = 60, s.pillMiniWidth = -30, s.notchCompactWidth = 60;
                       s.notchMiniWidth = -30, s.tabCompactWidth = 60, s.tabMiniWidth = -30;
                       s.pillCompactHeight = 20, s.pillMiniHeight = -8, s.notchCompactHeight = 20;
                       s.notchMiniHeight = -8, s.tabCompactHeight = 20, s.tabMiniHeight = -8;
                     }},
        // Enumerated strings compare byte for byte.
        AcceptedCase{R"({"style":"Pill"})", [](Settings&) {}},
        AcceptedCase{R"({"style":" tab"})", [](Settings&) {}},
        AcceptedCase{R"({"style":""})", [](Settings&) {}},
        AcceptedCase{R"({"style":"tab"})", [](Settings& s) { s.style = "tab"; }},
        AcceptedCase{R"({"style":"notch"})", [](Settings& s) { s.style = "notch"; }},
        AcceptedCase{R"({"language":"EN"})", [](Settings&) {}},
        AcceptedCase{R"({"language":"tl"})", [](Settings&) {}},
        AcceptedCase{R"({"language":"fil"})", [](Settings& s) { s.language = "fil"; }},
        AcceptedCase{R"({"menuTheme":"Frosted"})", [](Settings&) {}},
        AcceptedCase{R"({"menuTheme":"black"})", [](Settings& s) { s.menuTheme = "black"; }},
        AcceptedCase{R"({"fileMenuStyle":"radial"})", [](Settings& s) { s.fileMenuStyle = "radial"; }},
        AcceptedCase{R"({"fileMenuStyle":"Radial"})", [](Settings&) {}},
        AcceptedCase{R"({"fileMenuTheme":"dark","appTheme":"light"})",
                     [](Settings& s) { s.fileMenuTheme = "dark", s.appTheme = "light"; }},
        AcceptedCase{R"({"fileMenuTheme":"black","appTheme":"Dark "})", [](Settings&) {}},
        // Booleans pass untouched.
        AcceptedCase{R"({"tarnelEnabled":true,"avoidCaption":false,"languageChosen":true})",
                     [](Settings& s) { s.tarnelEnabled = true, s.avoidCaption = false, s.languageChosen = true; }},
        // Arrays fill fields by position.
        AcceptedCase{R"(["light",true,false])",
                     [](Settings& s) { s.appTheme = "light", s.reserveWorkArea = true, s.avoidCaption = false; }},
        AcceptedCase{R"(["light",true,false,true,true,false,"black",-5,50,false,false,"radial","dark","ar",true,
                        "notch",20,1,2,3,4,5,6,7,8,9,10,11,12,13])",
                     [](Settings& s) {
                       // Aggregate initialisation follows the struct's declaration order while the
                       // parser follows its table, so this case fails if the two drift apart. The
                       // last thirteen numbers run from 1 to 13 without repeats, so two swapped
                       // neighbours show up. The values are all within range, so sanitising leaves
                       // them alone.
                       s = Settings{"light", true, false, true, true, false, "black", -5, 50, false,
                                    false, "radial", "dark", "ar", true, "notch", 20, 1, 2, 3,
                                    4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
                     }}));

// parse_settings takes a plain json, so the ordered object is converted on the way in and its keys
// become sorted.
TEST(SettingsRecord, ParsesAnOrderedObjectByByteOrderOfKeys) {
  // The caller's member order does not decide which wrong value is reported.
  nlohmann::ordered_json v = nlohmann::ordered_json::object();
  v["tarnelEnabled"] = 1;
  // Inserted second but sorted first, as "a" comes before "t", so the string error is the one
  // expected.
  v["appTheme"] = 5;
  auto r = parse_settings(v);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "invalid type: integer `5`, expected a string");
}

TEST(SettingsRecord, RoundTripsThroughCompactText) {
  // Many values sit exactly on a limit, such as glassTilt -60, glassDrop 90, shoulder 24 and
  // pillTop -20. Sanitising has to keep them, and the text has to carry them back unchanged.
  Settings s = sanitize_settings(
      Settings{"light", true, false, true, true, false, "frosted", -60, 90, false, false, "radial", "dark", "vi",
               true, "tab", 24, -30, -8, 60, 20, 1, 2, 3, 4, 5, 6, 7, 8, -20});
  std::string text = settings_json_text(s);
  // None of the string values contains whitespace, so a space found here could only come from the
  // formatting.
  EXPECT_EQ(text.find_first_of(" \t\r\n"), std::string::npos) << text;

  auto back = parse_settings(json::parse(text));
  ASSERT_TRUE(back);
  // Equality covers the full record, so a field missing from the serialised text would come back
  // as its default and fail wherever this record differs from the defaults.
  EXPECT_EQ(*back, s);

  std::vector<std::string> keys;
  // Parsed as ordered_json to see the keys in the order of the text; plain json would sort them
  // and hide a wrong order.
  auto ordered = nlohmann::ordered_json::parse(text);
  for (const auto& item : ordered.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, std::vector<std::string>(settings_keys().begin(), settings_keys().end()));
}

// Serialises without sanitising first, since these values would otherwise be replaced or clamped
// before reaching the text.
TEST(SettingsRecord, SerialisesStringsEscapedAndShoulderUnsigned) {
  Settings s;
  s.appTheme = "a\"\\\b\t\n\f\r\x01\x1f/\xc3\xa9";
  // The u32 maximum would print as -1 if it passed through a signed 32-bit integer on the way out.
  s.shoulder = 4294967295u;
  std::string text = settings_json_text(s);
  EXPECT_NE(text.find(R"("appTheme":"a\"\\\b\t\n\f\r\u0001\u001f/)"
                      "\xc3\xa9\""),
            std::string::npos)
      << text;
  // The trailing comma in the pattern makes sure the number ends there.
  EXPECT_NE(text.find(R"("shoulder":4294967295,)"), std::string::npos) << text;
}

}  // namespace
}  // namespace tarnel
