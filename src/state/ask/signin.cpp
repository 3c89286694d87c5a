/*
 * Builds the prompt of each sign-in question and leaves the asking to the functions of line.h,
 * with secrets typed at a terminal read without echo. A piped password is tried first. The Duo
 * question differs: it numbers the usable methods in a menu and asks until a number on that menu
 * is given.
 */
#include "state/ask/signin.h"

#include "base/os/file.h"
#include "base/text/strings.h"
#include "core/settings/settings.h"
#include "records/model/mfa.h"
#include "state/ask/line.h"

namespace qx::ask {
namespace {

std::string_view trimScheme(std::string_view address) {
  const text::Halves halves = text::Cut(address, "://");
  return halves.Found ? halves.After : address;
}

// The prompts read "six-digit" for 6 but "7-digit" for 7.
std::string englishNumeral(uint8_t number) {
  if (number == 6) return "six";
  if (number == 8) return "eight";
  return std::to_string(number);
}

Result<int64_t> readDuoChoice(std::string_view menu) {
  while (true) {
    const std::string answer = QX_TRY(ReadInsecurelyFromStdin(menu));
    // ReadInsecurelyFromStdin skips blank lines, so an empty answer is the end of the input.
    // Without this test the loop could ask forever.
    if (answer.empty()) return Fail("the input ended before a Duo device was chosen");
    if (const Result<int64_t> number = text::ParseInt(answer)) return number;
    Ignore(os::Stderr().Write("Input is not a number\n"));
  }
}

}  // namespace

Result<std::string> ReadSigninAddress() {
  return ReadInsecurelyFromStdin(fmt::format("Enter your sign-in address ({}): ", settings::kExampleSignInAddress));
}

Result<std::string> ReadEmail(std::string_view address) {
  return ReadInsecurelyFromStdin(fmt::format("Enter the email address for your account on {}: ", trimScheme(address)));
}

Result<std::string> ReadSecretKey(std::string_view email, std::string_view address) {
  return ReadUnechoedFromStdin(fmt::format("Enter the Secret Key for {} on {}: ", email, trimScheme(address)));
}

Result<std::string> ReadPassword(std::string_view email, std::string_view address) {
  if (!IsStdinFromTerminal()) {
    Result<std::string> piped = ReadInsecurelyFromStdin("");
    // An empty or failed pipe falls through to ReadSecurelyFromTTY, which refuses a standard input
    // that is no terminal; that error becomes the advice below.
    if (piped && !piped->empty()) return piped;
  }
  Result<std::string> typed =
      ReadSecurelyFromTTY(fmt::format("Enter the password for {} at {}: ", email, trimScheme(address)));
  if (!typed && typed.error().Is(ErrStdinNotTerminal)) {
    return Fail("Can't ask for the password without a terminal. Pipe it to standard input, or run the command in one.");
  }
  return typed;
}

Result<std::string> ReadTOTP(uint8_t digits) {
  return ReadInsecurelyFromStdin(fmt::format("Enter your {}-digit authentication code: ", englishNumeral(digits)));
}

Result<std::string> ReadCode(uint8_t digits, std::string_view channel) {
  return ReadInsecurelyFromStdin(
      fmt::format("Enter your {}-digit authentication code sent via {}: ", englishNumeral(digits), channel));
}

Result<model::DuoDeviceMethod> ChooseDuoDeviceAndMethod(const std::vector<model::DuoDevice>& devices) {
  std::string menu = "Choose a Duo device to authorize your signin:\n\n";
  std::vector<model::DuoDeviceMethod> entries;
  for (const model::DuoDevice& device : devices) {
    for (const std::string& capability : device.Capabilities) {
      // A skipped capability takes no number, so the menu has no gaps.
      if (capability != "push" && capability != "phone") continue;
      entries.push_back({device.Device, capability});
      // The size after the push is the entry's number: a device with push and phone takes 1 and 2,
      // and the next device starts at 3.
      menu += fmt::format("{}: {} ({})\n", entries.size(), device.Number, capability);
    }
  }
  if (entries.empty()) return Fail(R"(Method not supported. Enroll a device with "Push" or "Call" capabilities.)");

  while (true) {
    const int64_t choice = QX_TRY(readDuoChoice(menu));
    // With three entries, 1 to 3 pick indexes 0 to 2, while 0 or 4 shows the menu again.
    if (choice >= 1 && choice <= std::ssize(entries)) return entries[choice - 1];
    Ignore(os::Stdout().Write("Invalid choice.\n\n"));
  }
}

}  // namespace qx::ask
