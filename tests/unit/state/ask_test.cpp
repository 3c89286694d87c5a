/*
 * Checks the questions that a command asks its user, by what appears on the screen and what comes
 * back. Some run in a child process on a terminal of its own, with standard input either a pipe of
 * ready answers or the terminal itself, and the transcript is compared afterwards. The yes-or-no
 * questions read from strings instead, and the password recipe is checked without any input.
 */
#include <unistd.h>

#include "base/os/file.h"
#include "records/model/mfa.h"
#include "state/ask/line.h"
#include "state/ask/recipe.h"
#include "state/ask/signin.h"
#include "support/terminal.h"
#include "support/testing.h"

namespace qx::ask {
namespace {

// The brackets make spaces and empty answers visible in the transcript. An error's message is
// printed the same way.
void show(const Result<std::string>& answer) {
  Ignore(os::Stdout().Print("<{}>\n", answer ? *answer : answer.error().Message()));
}

// All that the questions write when their input is a pipe with these answers.
std::string withPiped(std::string_view answers, const std::function<void()>& questions) {
  Terminal terminal([&] {
    os::Pipe pipe = MUST(os::MakePipe());
    // Written before anything reads, so the answers have to fit in the pipe's buffer.
    Ignore(pipe.WriteEnd.Write(answers));
    // With the writing end closed, a question past the last answer sees the end of input instead
    // of waiting forever.
    Ignore(pipe.WriteEnd.Close());
    // Only input is replaced; output still goes to the terminal, which records it.
    dup2(pipe.ReadEnd.Descriptor(), STDIN_FILENO);
    questions();
    return 0;
  });
  terminal.Wait();
  return terminal.Transcript();
}

TEST(Ask, EachQuestionTakesOnlyItsOwnLine) {
  // The carriage return is dropped, the password keeps its spaces and is read past a blank line,
  // and a blank code is asked for again. The last question finds the input at its end and gives an
  // empty answer.
  EXPECT_EQ(withPiped("me\r\nkey\n\n pass \n\n123",
                      [] {
                        show(ReadEmail("https://my.example"));
                        // The literal is split because e is a hex digit and would join the escape.
                        // The escape character does not reach the prompt.
                        show(
                            ReadSecretKey("m\x1b"
                                          "e",
                                          "my.example"));
                        show(ReadPassword("me", "my.example"));
                        show(ReadTOTP(6));
                        show(ReadCode(7, "sms"));
                      }),
            "Enter the email address for your account on my.example: <me>\n"
            "Enter the Secret Key for me on my.example: <key>\n"
            "< pass >\n"
            "Enter your six-digit authentication code: Enter your six-digit authentication code: <123>\n"
            "Enter your 7-digit authentication code sent via sms: <>\n");
  EXPECT_EQ(withPiped("\n", [] { show(ReadPassword("me", "my.example")); }),
            "<Can't ask for the password without a terminal. Pipe it to standard input, or run the command in one.>\n");
}

TEST(Ask, SecretsAreNotEchoedAndTheTerminalIsRestored) {
  Terminal terminal([] {
    // The numbers tell apart a wrong key, an accepted password and a refused one; the interrupt
    // should end the process before either of the last two.
    if (MUST(ReadSecretKey("me", "my.example")) != "A3-KEY") return 1;
    return ReadPassword("me", "my.example").ok() ? 2 : 3;
  });
  terminal.Expect("Enter the Secret Key for me on my.example: ");
  terminal.SendLine("A3-KEY");
  terminal.Expect("Enter the password for me at my.example: ");
  terminal.Send("hunter2");
  terminal.Send(keys::kCtrlC);
  EXPECT_EQ(terminal.Wait().Signal, SIGINT);
  EXPECT_TRUE(terminal.IsRestored());
  // Neither typed secret appears, but the line break after the first does.
  EXPECT_EQ(terminal.Transcript(),
            "Enter the Secret Key for me on my.example: \nEnter the password for me at my.example: ");
}

TEST(Ask, DuoAsksUntilAChoiceOrTheEnd) {
  const auto choose = [] {
    const auto chosen =
        ChooseDuoDeviceAndMethod({{.Device = "D", .Number = "5", .Capabilities = {"push", "sms", "phone"}}});
    show(chosen ? Result<std::string>(chosen->DeviceID + chosen->Method) : chosen.error());
  };
  const std::string menu = "Choose a Duo device to authorize your signin:\n\n1: 5 (push)\n2: 5 (phone)\n";
  // sms is not offered, so phone moves up to 2. Each wrong answer brings the whole menu again, and
  // +2 is read as 2.
  EXPECT_EQ(withPiped("x\n3\n+2\n", choose),
            menu + "Input is not a number\n" + menu + "Invalid choice.\n\n" + menu + "<Dphone>\n");
  EXPECT_THAT(withPiped("0\n", choose), HasSubstr("the input ended"));
  EXPECT_TRUE(FailsWith(ChooseDuoDeviceAndMethod({{.Capabilities = {"sms"}}}), "Method not supported"));
}

TEST(Ask, YesOrNo) {
  const struct {
    std::string Input;
    bool EnterIsYes;
    bool OnlyDefaultNo;
  } cases[] = {{"", false, false},
               {"\n", true, false},
               {"Yes please\n", true, true},
               {"n\ny\n", false, false},
               {"what\ny\n", false, true},
               {"what\n", false, false},
               {std::string(65535, 'y') + "\n", true, true}};
  io::StringWriter prompts;
  for (const auto& [input, enterIsYes, onlyDefaultNo] : cases) {
    io::StringReader first(input), second(input);
    EXPECT_EQ(MUST(ProcessYesNoReturnPromptRW("?", first, prompts)), enterIsYes) << input;
    EXPECT_EQ(MUST(ProcessYesNoOnlyRW("?", false, second, prompts)), onlyDefaultNo) << input;
  }
  // One more than the 65535 characters accepted above.
  io::StringReader endless(std::string(65536, 'y') + "\n");
  EXPECT_TRUE(FailsWith(ProcessYesNoReturnPromptRW("?", endless, prompts), "longer than"));
}

TEST(Ask, PasswordRecipe) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(MUST(NewPasswordRecipe(20, Names{"DIGITS", "symbols"})),
            (spg::CharRecipe{.Length = 20, .Allow = 12, .Require = 12, .Exclude = 16}));
  // No list means every class, while the empty list below requires none.
  EXPECT_EQ(MUST(NewPasswordRecipe(64, std::nullopt)).Require, 15);
  EXPECT_EQ(MUST(NewPasswordRecipe(1, Names{})).Require, 0);
  EXPECT_TRUE(FailsWith(NewPasswordRecipe(65, std::nullopt), "length must be between 1 and 64"));
  EXPECT_TRUE(FailsWith(NewPasswordRecipe(8, Names{"emoji"}), "one of `letters,digits,symbols`"));
}

}  // namespace
}  // namespace qx::ask
