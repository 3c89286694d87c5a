#include "plugins/sdk/needsauth/needsauth.h"

#include <algorithm>

namespace qx::needsauth {
namespace {

using input = sdk::NeedsAuthenticationInput;
using strings = std::vector<std::string>;

Rule onArgs(Words words, bool (*test)(const strings& args, const strings& words)) {
  return [test, kept = strings(words.begin(), words.end())](const input& in) { return test(in.CommandArgs, kept); };
}

Rule negate(Rule rule) {
  return [rule = std::move(rule)](const input& in) { return !rule(in); };
}

bool isOneOf(const std::string& arg, const strings& words) { return std::ranges::find(words, arg) != words.end(); }

}  // namespace

Rule IfAll(std::initializer_list<Rule> rules) {
  return [kept = std::vector(rules)](const input& in) {
    return std::ranges::all_of(kept, [&](const Rule& rule) { return rule(in); });
  };
}

Rule IfAny(std::initializer_list<Rule> rules) {
  return [kept = std::vector(rules)](const input& in) {
    return std::ranges::any_of(kept, [&](const Rule& rule) { return rule(in); });
  };
}

Rule ForCommand(Words words) {
  return onArgs(words, [](const strings& args, const strings& prefix) {
    return !prefix.empty() && std::ranges::mismatch(prefix, args).in1 == prefix.end();
  });
}

Rule NotForCommand(Words words) { return negate(ForCommand(words)); }

Rule NotWhenContainsArgs(Words words) {
  return onArgs(words, [](const strings& args, const strings& run) {
    return run.empty() || std::search(args.begin(), args.end(), run.begin(), run.end()) == args.end();
  });
}

Rule NotForExactArgs(Words words) {
  return onArgs(words, [](const strings& args, const strings& exact) { return args != exact; });
}

Rule NotWithoutArgs() { return NotForExactArgs({}); }

Rule ForAnyCommand(Words commands) {
  return onArgs(commands,
                [](const strings& args, const strings& any) { return !args.empty() && isOneOf(args[0], any); });
}

Rule NotForAnyCommand(Words commands) { return negate(ForAnyCommand(commands)); }

Rule NotWhenContainsAny(Words words) {
  return onArgs(words, [](const strings& args, const strings& any) {
    return std::ranges::find_first_of(args, any) == args.end();
  });
}

Rule NotForSoleArg(Words words) {
  return onArgs(words,
                [](const strings& args, const strings& any) { return args.size() != 1 || !isOneOf(args[0], any); });
}

Rule NotForHelp() { return NotWhenContainsAny({"-h", "--help", "-help", "help"}); }

Rule NotForVersion() { return NotForSoleArg({"-v", "--version", "-version", "version", "-V"}); }

Rule NotForHelpOrVersion() { return IfAll({NotForHelp(), NotForVersion()}); }

}  // namespace qx::needsauth
