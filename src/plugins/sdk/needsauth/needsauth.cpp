#include "plugins/sdk/needsauth/needsauth.h"

#include <algorithm>

#include "base/list/list.h"

namespace qx::needsauth {
namespace {

using Input = sdk::NeedsAuthenticationInput;
using Strings = std::vector<std::string>;

Rule onArgs(Words words, bool (*test)(const Strings& args, const Strings& words)) {
  return [test, kept = Strings(words.begin(), words.end())](const Input& in) { return test(in.CommandArgs, kept); };
}

Rule negate(Rule rule) {
  return [rule = std::move(rule)](const Input& in) { return !rule(in); };
}

}  // namespace

Rule IfAll(std::initializer_list<Rule> rules) {
  return [kept = std::vector(rules)](const Input& in) {
    return std::ranges::all_of(kept, [&](const Rule& rule) { return rule(in); });
  };
}

Rule IfAny(std::initializer_list<Rule> rules) {
  return [kept = std::vector(rules)](const Input& in) {
    return std::ranges::any_of(kept, [&](const Rule& rule) { return rule(in); });
  };
}

Rule ForCommand(Words words) {
  return onArgs(words, [](const Strings& args, const Strings& prefix) {
    return !prefix.empty() && std::ranges::mismatch(prefix, args).in1 == prefix.end();
  });
}

Rule NotForCommand(Words words) { return negate(ForCommand(words)); }

Rule NotWhenContainsArgs(Words words) {
  return onArgs(words, [](const Strings& args, const Strings& run) {
    return run.empty() || std::search(args.begin(), args.end(), run.begin(), run.end()) == args.end();
  });
}

Rule NotForExactArgs(Words words) {
  return onArgs(words, [](const Strings& args, const Strings& exact) { return args != exact; });
}

Rule NotWithoutArgs() { return NotForExactArgs({}); }

Rule ForAnyCommand(Words commands) {
  return onArgs(commands,
                [](const Strings& args, const Strings& any) { return !args.empty() && list::Contains(any, args[0]); });
}

Rule NotForAnyCommand(Words commands) { return negate(ForAnyCommand(commands)); }

Rule NotWhenContainsAny(Words words) {
  return onArgs(words, [](const Strings& args, const Strings& any) {
    return std::ranges::find_first_of(args, any) == args.end();
  });
}

Rule NotForSoleArg(Words words) {
  return onArgs(
      words, [](const Strings& args, const Strings& any) { return args.size() != 1 || !list::Contains(any, args[0]); });
}

Rule NotForHelp() { return NotWhenContainsAny({"-h", "--help", "-help", "help"}); }

Rule NotForVersion() { return NotForSoleArg({"-v", "--version", "-version", "version", "-V"}); }

Rule NotForHelpOrVersion() { return IfAll({NotForHelp(), NotForVersion()}); }

}  // namespace qx::needsauth
