#include "platform/prompt/prompt.h"

#include <csignal>

#include "support/terminal.h"
#include "support/testing.h"

namespace qx::prompt {
namespace {

int report(const auto& answer) {
  MUST(answer.ok() ? os::Stdout().Print("<{}>\n", *answer) : os::Stdout().Print("failed: {}\n", answer.error()));
  return answer.ok() ? 0 : 1;
}

std::function<int()> asking(Question question) {
  return [question] { return report(Ask(os::Stdin(), question)); };
}

TEST(Prompt, EditsALineThatWraps) {
  Terminal terminal(asking({.Message = "Name:"}));
  terminal.Expect("Name:");
  const std::string filler(100, 'x');
  terminal.Send(filler + " wrong\x17h\u00e9lo");
  terminal.Expect("h\u00e9lo");
  terminal.Send(std::string(keys::kLeft) + "l\x01?\x05!!\x7f\r");
  ASSERT_TRUE(terminal.Wait().Success());
  const std::string answer = "?" + filler + " h\u00e9llo!";
  EXPECT_THAT(terminal.Transcript(), EndsWith("<" + answer + ">\n"));
  EXPECT_THAT(terminal.Screen(), StartsWith("? Name: " + answer.substr(0, 72) + "\n" + answer.substr(72) + "\n<"));
  EXPECT_TRUE(terminal.IsRestored());
}

TEST(Prompt, ConcealsInsistsAndHelps) {
  Terminal terminal([] {
    const Question question{.Message = "Token:", .Help = "See settings.", .Concealed = true, .Required = true};
    return MUST(Ask(os::Stdin(), question)) == "?hunter2" ? 0 : 1;
  });
  terminal.Expect("[? for help]");
  terminal.SendLine("");
  terminal.Expect("An answer is required.");
  terminal.SendLine("?");
  terminal.Expect("See settings.");
  terminal.SendLine("?hunter2");
  EXPECT_TRUE(terminal.Wait().Success());
  EXPECT_THAT(terminal.Transcript(), Not(HasSubstr("hunter")));
  EXPECT_EQ(terminal.Screen(), "? Token: ********\n");
}

TEST(Prompt, PagesAndFiltersAChoice) {
  std::vector<std::string> options;
  for (char letter = 'a'; letter <= 'z'; ++letter) options.push_back(fmt::format("Item {}{}", letter, letter % 2));
  Terminal terminal([&] {
    report(Select(os::Stdin(), {.Message = "First", .Options = options, .PageSize = 3}));
    return report(Select(os::Stdin(), {.Message = "Second", .Options = options, .Erase = true}));
  });
  terminal.Expect("Item c1");
  terminal.Send(keys::kUp);
  terminal.Expect("> Item z0");
  EXPECT_EQ(terminal.Screen(), "? First  [Use arrows to move, type to filter]\n  Item x0\n  Item y1\n> Item z0");
  // Typed ahead for the second question. Enter does nothing while no option matches.
  terminal.Send(
      "\r!\r\x7f"
      "0" +
      std::string(keys::kDown) + "\r");
  ASSERT_TRUE(terminal.Wait().Success());
  EXPECT_EQ(terminal.Screen(), "? First Item z0\n<25>\n<3>\n");
}

TEST(Prompt, RestoresTheTerminalOnEveryWayOut) {
  for (const auto& [key, error] : {std::pair(keys::kCtrlC, "failed: interrupt"), {keys::kCtrlD, "failed: EOF"}}) {
    Terminal terminal(asking({.Message = "Name:"}));
    terminal.Expect("Name:");
    terminal.Send(key);
    terminal.Expect(error);
    EXPECT_TRUE(terminal.IsRestored());
  }
  Terminal terminal(asking({.Message = "Name:"}));
  terminal.ExpectEchoOff();
  kill(terminal.ID(), SIGTERM);
  EXPECT_EQ(terminal.Wait().Signal, SIGTERM);
  EXPECT_TRUE(terminal.IsRestored());
}

}  // namespace
}  // namespace qx::prompt
