#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/prompt/prompt.h"
#include "terminal/qxio/io.h"

// Questions on the controlling terminal. Each leaves an empty line after its answer.
namespace qx::qxio {

Result<std::string> PromptInput(const Interactive& terminal, const prompt::Question& question);

// The fallback is not shown: name it in the message.
Result<std::string> PromptInputWithDefault(const Interactive& terminal, std::string_view message,
                                           std::string_view fallback, std::string_view help = {});
Result<std::string> PromptRequiredText(const Interactive& terminal, std::string_view message,
                                       std::string_view help = {});
Result<std::string> PromptRequiredSecret(const Interactive& terminal, std::string_view message,
                                         std::string_view help = {});

// The index of the option picked. The options are filtered; the message may carry colour, and is not.
Result<size_t> Choose(const Interactive& terminal, const std::vector<std::string>& options, std::string_view message,
                      std::string_view help = {});

}  // namespace qx::qxio
