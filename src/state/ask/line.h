#pragma once

#include <string>
#include <string_view>

#include "base/io/stream.h"
#include "base/result/result.h"

// Questions that are answered with one line. Each takes exactly its own line, so piped answers reach the questions they
// are meant for. Prompts go to standard error, after FilterUnprintable.
namespace qx::ask {

// Without the characters that could steer a terminal.
std::string FilterUnprintable(std::string_view text);

bool IsStdinFromTerminal();

// Asks until the line is not empty. The end of the input gives an empty answer.
Result<std::string> ReadInsecurelyFromStdin(std::string_view prompt);

// Asks once, on the controlling terminal if there is one, and reads without echo. Standard input must be a terminal:
// else it fails with ErrStdinNotTerminal, and asks nothing.
Result<std::string> ReadSecurelyFromTTY(std::string_view prompt);
inline constexpr Sentinel ErrStdinNotTerminal{"standard input is not a terminal"};

// ReadInsecurelyFromStdin, but without echo when standard input is a terminal.
Result<std::string> ReadUnechoedFromStdin(std::string_view prompt);

// Enter, or a line that starts with "y" or "Y", means yes; anything else, and the end of the input, means no.
Result<bool> ProcessYesNoReturnPrompt(std::string_view prompt);
Result<bool> ProcessYesNoReturnPromptRW(std::string_view prompt, io::Reader& reader, io::Writer& writer);

// Enter means the default and the end of the input means no. Asks again until a line starts with "y" or "n".
Result<bool> ProcessYesNoOnly(std::string_view prompt, bool defaultAnswer);
Result<bool> ProcessYesNoOnlyRW(std::string_view prompt, bool defaultAnswer, io::Reader& reader, io::Writer& writer);

}  // namespace qx::ask
