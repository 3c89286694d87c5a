/*
 * Asks questions through Interactive, reading from its In and writing to its Out. The text prompts
 * differ only in the Question that they build and end in PromptInput; Choose runs a selection
 * instead. A failed prompt returns its error at once, before the line feed is written.
 */
#include "terminal/qxio/prompts.h"

#include "base/text/unicode.h"

namespace qx::qxio {

Result<std::string> PromptInput(const Interactive& terminal, const prompt::Question& question) {
  std::string answer = QX_TRY(prompt::Ask(terminal.In(), question));
  // The answer is already in hand, so a failure to write the line feed must not lose it.
  Ignore(terminal.Out().Write("\n"));
  return answer;
}

Result<std::string> PromptInputWithDefault(const Interactive& terminal, std::string_view message,
                                           std::string_view fallback, std::string_view help) {
  const std::string answer = QX_TRY(PromptInput(terminal, {.Message = message, .Help = help}));
  // Only an empty answer takes the fallback, so the user cannot choose an empty text when the
  // fallback is not empty.
  return answer.empty() ? std::string(fallback) : answer;
}

Result<std::string> PromptRequiredText(const Interactive& terminal, std::string_view message, std::string_view help) {
  return PromptInput(terminal, {.Message = message, .Help = help, .Required = true});
}

Result<std::string> PromptRequiredSecret(const Interactive& terminal, std::string_view message, std::string_view help) {
  return PromptInput(terminal, {.Message = message, .Help = help, .Concealed = true, .Required = true});
}

Result<size_t> Choose(const Interactive& terminal, const std::vector<std::string>& options, std::string_view message,
                      std::string_view help) {
  std::vector<std::string> shown;
  shown.reserve(options.size());
  // Options are filtered one by one and none is dropped, so the index picked from shown is also
  // valid for the caller's options, even if two look alike once filtered.
  for (const std::string& option : options) shown.push_back(text::StripUnprintable(option));
  const std::string helpText = help.empty() ? "" : std::string(text::TrimSpace(help)) + "\n";
  const size_t index = QX_TRY(prompt::Select(terminal.In(), {.Message = message, .Help = helpText, .Options = shown}));
  Ignore(terminal.Out().Write("\n"));
  return index;
}

}  // namespace qx::qxio
