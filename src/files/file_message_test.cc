/*
 * Pins the JSON form of messages and tool results, the text of OS errors, and the name that
 * file_name_text takes from a path.
 */
#include "files/file_message.h"

#include <gtest/gtest.h>

namespace tarnel::files {
namespace {

using nlohmann::ordered_json;

TEST(FileMessage, JsonHasKeyThenVarsAsStrings) {
  EXPECT_EQ(to_json(new_file_message("fileOk.copied")).dump(), R"({"key":"fileOk.copied","vars":{}})");
  auto m = add_count_var(new_file_message("fileOk.pastedMany"), 0);
  m = add_message_var(std::move(m), "folder", "Unduhan");
  m = add_count_var(std::move(m), 12);  // the second value wins
  // Above the signed 32-bit limit of 2147483647, so a conversion through int would show up as a
  // negative number.
  m = add_letter_var(std::move(m), 'w', 4000000000u);
  auto j = to_json(m);
  EXPECT_EQ(j.begin().key(), "key");
  // Four values were added but n was set twice, which leaves n, folder and w.
  EXPECT_EQ(j["vars"].size(), 3u);
  EXPECT_EQ(j["vars"]["folder"], "Unduhan");
  EXPECT_EQ(j["vars"]["n"], "12");
  EXPECT_EQ(j["vars"]["w"], "4000000000");
  // A count of zero is written out, not dropped.
  EXPECT_EQ(to_json(add_count_var(new_file_message("x"), 0))["vars"]["n"], "0");
}

TEST(FileMessage, ErrorDetailIsTheOsErrorText) {
  auto m = add_error_detail(new_file_message("fileErr.detail"), std::make_error_code(std::errc::no_such_file_or_directory));
  EXPECT_EQ(m.vars.at("detail"), "No such file or directory (os error 2)");
  EXPECT_EQ(task_error_message("boom"), add_error_detail(new_file_message("fileErr.detail"), "boom"));
}

TEST(FileMessage, ToolResultOutputIsNullOrTheLossyPath) {
  EXPECT_EQ(to_json(FileToolResult{new_file_message("fileOk.cut"), std::nullopt}).dump(),
            R"({"message":{"key":"fileOk.cut","vars":{}},"output":null})");
  // The byte FF is never valid UTF-8; it comes out as U+FFFD, the bytes EF BF BD.
  EXPECT_EQ(to_json(FileToolResult{std::string("Disimpan: a.png"), std::filesystem::path("/t/a\xff.png")}).dump(),
            "{\"message\":\"Disimpan: a.png\",\"output\":\"/t/a\xEF\xBF\xBD.png\"}");
}

// Covers the empty names, from a root and a final "..", and the step back over a trailing slash.
TEST(FileMessage, FileNameText) {
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {{"/", ""}, {"/a/..", ""}, {"..", ""}, {"/data/Report.PDF", "Report.PDF"}, {"/data/dir/", "dir"},
               {"rel.txt", "rel.txt"}};
  for (auto& c : cases) EXPECT_EQ(file_name_text(c.path), c.name) << c.path;
}

}  // namespace
}  // namespace tarnel::files
