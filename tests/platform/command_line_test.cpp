/*
 * Checks splitting a command line into arguments, and quoting arguments so that they split back
 * unchanged. A table fixes how the splitter treats blanks, quotes and backslashes; the second test
 * then feeds the output of both quoting functions through that same splitter.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// Quotes only switch splitting at blanks off and on, so "a b"c is one argument, a bc, while ""
// alone still yields an empty one. Inside quotes a doubled quote gives one literal quote.
// Backslashes are special only in front of a quote: three of them leave one backslash and a
// literal quote.
TEST(CommandLine, SplitsByTheWindowsRules) {
  const struct {
    const char* line;
    Args args;
  } cases[] = {
      {"", {}},
      {"   \t ", {}},
      {"/a  /b\t/c", {"/a", "/b", "/c"}},
      {R"(/install_path "C:\Program Files\Pelmor")",
       {"/install_path", R"(C:\Program Files\Pelmor)"}},
      {R"("a b"c d)", {"a bc", "d"}},
      {R"("")", {""}},
      {R"(a "" b)", {"a", "", "b"}},
      {R"(a\\b c\d)", {R"(a\\b)", R"(c\d)"}},
      {R"(a\"b)", {R"(a"b)"}},        // odd backslashes: literal quote
      {R"(a\\"b c")", {R"(a\b c)"}},  // even: half of them, and the quote opens
      {R"(a\\\"b)", {R"(a\"b)"}},
      {R"("trail\\" x)", {R"(trail\)", "x"}},
      {R"("say ""hi"" now")", {R"(say "hi" now)"}},
      {R"("unclosed part)", {"unclosed part"}},
      {"/output_progress:ABC /desktop", {"/output_progress:ABC", "/desktop"}},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::SplitCommandLine(c.line), c.args) << c.line;
}

TEST(CommandLine, QuotingRoundTrips) {
  const Args args = {
      "plain",           "",          "with blank",         R"(C:\a b\)",       R"(q"uote)",
      R"(back\\"slash)", "tab\there", R"(\\server\share\)", "\xc3\xa9t\xc3\xa9"};
  for (const auto quote : {platform::QuoteArgument, platform::QuotedArgument}) {
    std::string line;
    // The blank separates this argument from the next; the one left after the last argument must
    // not add an empty argument.
    for (const auto& arg : args) line += quote(arg) + " ";
    EXPECT_EQ(platform::SplitCommandLine(line), args) << line;
  }
  EXPECT_EQ(platform::QuoteArgument("plain"), "plain");
  EXPECT_EQ(platform::QuoteArgument("a b"), "\"a b\"");
  // Unlike QuoteArgument, this one adds quotes even where the splitter needs none.
  EXPECT_EQ(platform::QuotedArgument("/opt/plain"), "\"/opt/plain\"");
}

}  // namespace
