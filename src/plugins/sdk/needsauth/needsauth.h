#pragma once

#include <initializer_list>
#include <string_view>

#include "plugins/sdk/operations.h"

// The rules from which an executable's needs-auth rule is composed. They see the arguments after the command word and
// compare whole words, exactly.
namespace qx::needsauth {

using Rule = sdk::NeedsAuthentication;
using Words = std::initializer_list<std::string_view>;

// Both stop at the first rule that decides.
Rule IfAll(std::initializer_list<Rule> rules);
Rule IfAny(std::initializer_list<Rule> rules);

// Whether the arguments begin with the words. No words match nothing.
Rule ForCommand(Words words);
Rule NotForCommand(Words words);

// False when the words stand anywhere as an unbroken run. No words match nothing.
Rule NotWhenContainsArgs(Words words);

// False when the arguments are the words and nothing else.
Rule NotForExactArgs(Words words);
Rule NotWithoutArgs();

// These take each word on its own: as the first argument, at any place, or as the only argument.
Rule ForAnyCommand(Words commands);
Rule NotForAnyCommand(Words commands);
Rule NotWhenContainsAny(Words words);
Rule NotForSoleArg(Words words);

// A help word counts at any place, even as the value of an option; a version word only as the sole argument.
Rule NotForHelp();
Rule NotForVersion();
Rule NotForHelpOrVersion();

}  // namespace qx::needsauth
