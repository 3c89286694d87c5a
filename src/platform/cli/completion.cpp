/*
 * Makes completion scripts for four shells and answers the requests that they send back. A script
 * runs the program with kCompleteRequest, the finished words, and last the word under the cursor
 * behind a colon. Complete finds the command that the finished words lead to, and prints each
 * candidate on a line of its own, followed by a tab and a description. With no candidates, the
 * bash, zsh and fish scripts let the shell complete file names.
 */
#include "platform/cli/completion.h"

#include "base/list/list.h"
#include "base/text/strings.h"
#include "platform/cli/parse.h"
#include "platform/cli/usage.h"

namespace qx::cli {
namespace {

// When "=" is a word break, bash replaces only what follows it. For "--format=js" the candidate
// "--format=json" is therefore cut to "json", or the flag would appear twice. Descriptions are
// read and dropped.
constexpr std::string_view kBashScript = R"script(# bash completion for @NAME@

_@NAME@() {
    local line=${COMP_LINE:0:COMP_POINT} words=() word i
    # Bash also splits words at "=" and ":", so join what no blank separates.
    for ((i = 0; i <= COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if ((i == COMP_CWORD)); then word=${line#"${line%%[![:space:]]*}"}; fi
        if ((i == 0)) || [[ $line == [[:space:]]* ]]; then
            words+=("$word")
        else
            words[${#words[@]}-1]+=$word
        fi
        line=${line#*"$word"}
    done

    local last=$((${#words[@]} - 1)) candidate
    COMPREPLY=()
    while IFS=$'\t' read -r candidate _; do
        if [[ $COMP_WORDBREAKS == *=* ]]; then candidate=${candidate#*=}; fi
        COMPREPLY+=("$candidate")
    done < <("${words[0]/#\~/$HOME}" @REQUEST@ "${words[@]:1:last-1}" ":${words[last]}" 2>/dev/null)
}

complete -o default -F _@NAME@ @NAME@
)script";

// _describe splits a candidate from its description at a colon, so colons within the candidate are
// escaped. Before falling back to files, compset sets "--flag=" aside, so that only the value is
// matched as a path.
constexpr std::string_view kZshScript = R"script(#compdef @NAME@

_@NAME@() {
    local -a candidates
    local candidate description
    "${words[1]/#\~/$HOME}" @REQUEST@ "${(@Q)words[2,CURRENT-1]}" ":$PREFIX" 2>/dev/null |
        while IFS=$'\t' read -r candidate description; do
            candidates+=("${candidate//:/\\:}${description:+:$description}")
        done
    if ((${#candidates})); then
        _describe '@NAME@' candidates
    else
        compset -P '--*='
        _files
    fi
}

# Loaded from $fpath, this file is itself the completion function.
if [[ $funcstack[1] == _@NAME@ ]]; then
    _@NAME@ "$@"
elif (($+functions[compdef])); then
    compdef _@NAME@ @NAME@
fi
)script";

// The function is both the source and the condition: it stores the candidates in a global, and its
// last line succeeds only if there is at least one. The single quotes put off expanding that
// variable until completion time. Erasing first keeps a second load from adding the rules twice.
constexpr std::string_view kFishScript = R"script(# fish completion for @NAME@

function __@NAME@_ask
    set -l words (commandline -opc)
    set -l program (string replace -r '^~' $HOME -- $words[1])
    set -l current (commandline -ct)
    set -e words[1]
    set -g __@NAME@_candidates ($program @REQUEST@ $words ":$current" 2>/dev/null)
    set -q __@NAME@_candidates[1]
end

complete -c @NAME@ -e
complete -c @NAME@ -n __@NAME@_ask -f -a '$__@NAME@_candidates'
)script";

// A word that ends exactly at the cursor is still being typed, so only those that end before it
// count as finished. The @( ) keeps a single word an array, as the splatting needs.
constexpr std::string_view kPowerShellScript = R"script(# PowerShell completion for @NAME@

Register-ArgumentCompleter -Native -CommandName '@NAME@' -ScriptBlock {
    param($wordToComplete, $commandAst, $cursorPosition)

    $words = @($commandAst.CommandElements |
        Where-Object { $_.Extent.EndOffset -lt $cursorPosition } |
        ForEach-Object { $_.Extent.Text })
    $finished = @($words | Select-Object -Skip 1)
    & $words[0] @REQUEST@ @finished ":$wordToComplete" 2>$null | ForEach-Object {
        $candidate = $_.Split("`t")[0]
        [System.Management.Automation.CompletionResult]::new($candidate, $candidate, 'ParameterValue', $candidate)
    }
}
)script";

std::string_view scriptFor(Shell shell) {
  switch (shell) {
    case Shell::kBash: return kBashScript;
    case Shell::kZsh: return kZshScript;
    case Shell::kFish: return kFishScript;
    case Shell::kPowerShell: return kPowerShellScript;
  }
  return {};
}

// Collects the candidates that continue the word under the cursor.
struct Answer {
  std::string_view Typed;
  std::string Text;

  void Offer(std::string_view candidate, std::string_view description = {}) {
    // Each candidate takes one line, so only the first line of its description can follow. For
    // "--f", "--format" is kept and "-f" is not.
    if (candidate.starts_with(Typed)) Text += fmt::format("{}\t{}\n", candidate, text::Cut(description, "\n").Before);
  }

  void OfferValues(const Flag* flag, std::string_view prefix = {}) {
    if (flag == nullptr) return;
    // Offer compares with the whole typed word, so the prefix must be put back: "--format=js" is
    // continued by "--format=json", but not by "json".
    for (const std::string& value : flag->Target->Completions()) Offer(std::string(prefix) + value);
  }
};

}  // namespace

std::string CompletionScript(const Command& root, Shell shell) {
  return text::ReplaceAll(text::ReplaceAll(scriptFor(shell), "@NAME@", root.Name()), "@REQUEST@", kCompleteRequest);
}

std::string Complete(Command& root, std::span<const std::string> request) {
  // Without this, size() - 1 below would wrap around.
  if (request.empty()) return "";
  const Match match = Find(root, request.first(request.size() - 1));
  // After "--" neither flags nor subcommands apply, and an unknown command has none to offer.
  if (match.Unknown || list::Contains(match.Rest, "--")) return "";

  Command& command = *match.Found;
  // The colon keeps the argument from being empty when nothing is typed yet: ":" becomes "", which
  // every candidate continues.
  Answer answer{.Typed = text::TrimPrefix(request.back(), ":")};
  const auto [name, value, hasValue] = text::Cut(answer.Typed, "=");
  // This comes first because the word after such a flag is its value, even one that begins with a
  // dash.
  if (const Flag* flag = match.Rest.empty() ? nullptr : AwaitsValue(command, match.Rest.back())) {
    answer.OfferValues(flag);
  } else if (name.starts_with("--") && hasValue) {
    // An unknown flag gives null here, and OfferValues then offers nothing.
    answer.OfferValues(command.FindFlag(name.substr(2)), fmt::format("{}=", name));
  } else if (name.starts_with('-')) {
    for (const Flag* known : command.AllFlags()) {
      if (known->Options.Hidden) continue;
      answer.Offer("--" + known->Name, Description(*known));
      if (known->Options.Short != 0) answer.Offer(fmt::format("-{}", known->Options.Short), Description(*known));
    }
  } else {
    // Commands also adds the subcommands that were put off, so a group is complete here, and
    // sorted by name.
    for (const Command* child : command.Commands()) {
      if (!child->About.Hidden) answer.Offer(child->Name(), child->About.Short);
    }
  }
  return answer.Text;
}

}  // namespace qx::cli
