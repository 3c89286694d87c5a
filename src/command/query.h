#pragma once

#include <string>
#include <string_view>

#include "base/result/result.h"
#include "terminal/qxio/io.h"

// The argument by which a command names one vault, group or user, unless a pipe names them.
namespace qx::command {

// Fails with that usage error for an empty or blank query.
Status RequireTarget(std::string_view query, std::string_view message);

// False for such a query, and for a "-" that nothing in the pipe has replaced.
bool NamesTarget(const qxio::IO& io, std::string_view query);

// For a command that changes what a pipe names: an element without an ID must not select whatever has such a name.
Status RequireTarget(const qxio::IO& io, std::string_view query, std::string_view message);

// For a command that only reads, which leaves a piped query to its lookup.
Status RequireTargetOrPipe(const qxio::IO& io, std::string_view query, std::string_view message);

// The query to look up once the pipe has been read: a "-" that nothing in it has replaced names nobody, not whoever is
// called "-". The lookup refuses the empty query.
std::string_view PipedTarget(const qxio::IO& io, std::string_view query);

// The paragraphs of help on "-", for a noun such as "vault".
std::string PipedInputHelp(std::string_view noun);

}  // namespace qx::command
