/*
 * Renders a template with secret references and delivers the result, watching for values that
 * could change the output's structure. Run reads and parses the template, evaluates it in memory,
 * logs each problem, and then either stops in strict mode or writes the output and warns. The
 * problems found during evaluation drive the debug lines, the strict error and the warning. Those
 * messages name references and kinds of characters, not the secret values.
 */
#include "base/log/log.h"
#include "base/text/quote.h"
#include "base/text/strings.h"
#include "command/references/commands.h"
#include "command/references/delivery.h"
#include "core/env/env.h"
#include "secrets/client/client.h"
#include "secrets/refsyntax/tpl/template.h"

namespace qx::command {
namespace {

constexpr char kHelp[] = R"help(Turn a file that is templated with secret references into one that holds the
secrets themselves. Delete the result when you no longer need it, or use
'qx run', which writes no secret to a file.

Each value is written exactly as it is stored. One that holds quotes, line
breaks or other special characters can change the structure of the file, so the
command then prints a warning on stderr, and writes the output all the same.
Turn the warning off with '--no-warning' or QX_INJECT_NO_WARNING=true.

With '--strict' the command fails instead, and writes nothing, for a value that:

  - is not valid UTF-8;
  - holds a control character, such as a line break or a tab;
  - holds a Unicode line or paragraph separator;
  - holds a quotation mark, apostrophe, backslash, dollar sign, backtick or
    less-than sign;
  - begins with a YAML indicator: a left brace or bracket, an ampersand, an
    asterisk, an exclamation mark, or a hyphen or question mark on its own;
  - holds a colon that is followed by a space, or ends with one.

Put quotes around references wherever the format allows it: '--strict' cannot
protect a value that stands unquoted in a shell command, in a connection string
or URL, in an INI file with interpolation, or in a YAML list or map written with
brackets. It also assumes that the output is read as UTF-8.)help";

constexpr char kExample[] = R"help(Inject a secret into a template from stdin:

	echo "db_password: {{ qx://app-prod/db/password }}" | qx inject

Inject secrets into a template file, and write the result to another:

	qx inject -i config.yml.tpl -o config.yml

Join several secrets in one line:

	echo "db_url: postgres://{{ qx://app/db/user }}:{{ qx://app/db/password }}@{{ qx://app/db/host }}" | qx inject

Switch between environments with a variable inside the reference:

	echo 'db_password: {{ qx://app-$ENV/db/password }}' | ENV=prod qx inject)help";

using Problems = std::span<const tpl::ProblematicReference>;

// Expects at least one problem, which the callers ensure. One reference gives "the value of "a"
// contains", two give "the values of "a", "b" contain", so the text that follows must fit both
// forms.
std::string injectValuesContain(Problems problems) {
  std::vector<std::string> quoted;
  for (const tpl::ProblematicReference& problem : problems) quoted.push_back(Quote(problem.Reference));
  if (quoted.size() == 1) return fmt::format("the value of {} contains", quoted[0]);
  return fmt::format("the values of {} contain", text::Join(quoted, ", "));
}

std::string injectProblemDebugMessage(const tpl::ProblematicReference& problem) {
  // A span over this single element reuses the singular wording without building a list.
  return fmt::format("{}: {}", injectValuesContain({&problem, 1}), text::Join(problem.Categories, "; "));
}

Error injectStrictModeError(Problems problems) {
  // The count selects the wording in two places, so that the advice agrees with the start of the
  // sentence.
  const bool one = problems.size() == 1;
  return Fail(
      "{} characters that could change the structure of the output, so 'qx inject' didn't write any output. Change the "
      "secret {} to remove them. To see which kinds of characters {}, run the command again with '--debug'.",
      injectValuesContain(problems), one ? "value" : "values", one ? "it contains" : "they contain");
}

std::string injectWarning(Problems problems) {
  return fmt::format(
      "WARNING: {} characters that could change the structure of the output. 'qx inject' wrote {} unchanged. To exit "
      "with an error instead, use '--strict'.\n",
      injectValuesContain(problems), problems.size() == 1 ? "it" : "them");
}

class injectCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {.Use = "inject",
                 .Short = "Inject secrets into a config file",
                 .Long = WithReferenceDocumentation(kHelp),
                 .Example = kExample};
    cmd.Flags.Add("in-file", inFile_, "The filename of a template file to inject.", {.Short = 'i'});
    delivery_.AddFlags(cmd.Flags, "Write the injected template to a file instead of stdout.");
    cmd.Flags.Add("strict", strict_,
                  "Exit with an error if a secret value could change the structure of the output file.");
    cmd.Flags.Add("no-warning", noWarning_,
                  "Don't print a warning when a secret value could change the structure of the output file. Can also "
                  "be set with the QX_INJECT_NO_WARNING environment variable.");
  }

  Status Run() override {
    // The template is parsed before a secrets client is requested, so a syntax error ends the
    // command without one.
    const tpl::Template parsed = QX_TRY(tpl::Parse(QX_TRY(readInput())));
    // The whole output is held in memory at this point and nothing has been written, which is what
    // lets strict mode fail without leaving a partial result.
    auto [output, problems] = QX_TRY(parsed.EvaluateWithProblems(environ::OS().Parsed, *deps_.NewClient()));
    // This must come before the strict check: the strict error sends the user to '--debug' for the
    // kinds of characters, and these lines show them.
    for (const tpl::ProblematicReference& problem : problems) log::Debug(injectProblemDebugMessage(problem));
    if (strict_ && !problems.empty()) return injectStrictModeError(problems);

    // The status is kept instead of returned at once, because a write that fails after some output
    // got out still calls for the warning below.
    const Status written = delivery_.Write(deps_.IO(), std::move(output), /*endLine=*/true);
    // The warning says that the values were written, so it depends on Wrote: when the user
    // declines to replace a file, nothing is printed. In strict mode this point is reached only
    // without problems. A failure to print the warning does not change the command's result.
    if (delivery_.Wrote() && !problems.empty() && !noWarning_)
      Ignore(deps_.IO().Stderr().Write(injectWarning(problems)));
    return written;
  }

 private:
  Result<std::string> readInput() const {
    // A named file takes precedence, and standard input is then not read even if something is
    // piped. Both sources have the same size limit.
    if (!inFile_.empty())
      return QX_TRY(os::ReadFile(inFile_, tpl::kMaxSize), "could not read the input file {}", inFile_);
    // Without this check the command would sit waiting for input typed at the terminal.
    if (!deps_.IO().IsInputPiped()) return Fail("expected data on stdin but none found");
    return io::ReadAtMost(deps_.IO().Stdin(), tpl::kMaxSize, "the template on standard input");
  }

  std::string inFile_;
  bool strict_ = false;
  // The environment variable supplies the starting value, read when the command object is created.
  // With no value from it, warnings stay on.
  bool noWarning_ = env::OptionalBool("QX_INJECT_NO_WARNING").value_or(false);
  Delivery delivery_;
};

}  // namespace

void RegisterInject(cli::Command& parent, Dependencies& deps) { Add<injectCommand>(parent, deps); }

}  // namespace qx::command
