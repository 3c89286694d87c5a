#pragma once

#include <functional>
#include <string_view>

#include "terminal/qxio/io.h"

namespace qx::qxio {

inline constexpr Sentinel ErrCannotPrompt{"cannot prompt"};
inline constexpr Sentinel ErrAborted{"aborted"};  // the user said no, and has been told

// Asks on the terminal whether the file may be replaced, and succeeds for a yes.
Status ConfirmOverwrite(std::string_view path, const IO& io);

// Creates a file that the user named. One that exists is replaced only with force or after asking, and is never
// written through, so the mode always applies and a link is not followed. A device is never replaced.
Result<os::File> CreateFile(std::string_view path, mode_t mode, const IO& io, bool force);

// The same rules, for a file that `create` makes exclusively: it fails with an error that passes os::IsExist when the
// path exists. Once replacing it is allowed, `replace` puts the new file in place of the old one.
Status CreateExclusively(std::string_view path, const IO& io, bool force, const std::function<Status()>& create,
                         const std::function<Status()>& replace);

}  // namespace qx::qxio
