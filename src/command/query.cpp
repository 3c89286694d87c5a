/*
 * Decides whether a command's argument names a target. The functions combine a check of the
 * query's text with whether input is piped, and a "-" is special only when it is.
 */
#include "command/query.h"

#include "terminal/usage/usage.h"
#include "terminal/validator/validator.h"

namespace qx::command {
namespace {

constexpr char kPipedInputHelp[] = R"help(To act on several {0}s, give a hyphen (-) in place of the {0} and pipe them to
standard input: either one on each line, or as a list or array of JSON objects,
of which every one with an "id" is used. See 'qx help' for more.)help";

}  // namespace

Status RequireTarget(std::string_view query, std::string_view message) {
  return validator::InspectQuery(query) ? Status() : usage::Errorf("{}", message);
}

bool NamesTarget(const qxio::IO& io, std::string_view query) {
  // With a pipe, "-" gives false. Without one it is an ordinary name and passes.
  return validator::InspectQuery(query).ok() && !(query == "-" && io.IsInputPiped());
}

Status RequireTarget(const qxio::IO& io, std::string_view query, std::string_view message) {
  return NamesTarget(io, query) ? Status() : usage::Errorf("{}", message);
}

Status RequireTargetOrPipe(const qxio::IO& io, std::string_view query, std::string_view message) {
  // Piped input lets even an empty query through.
  return io.IsInputPiped() ? Status() : RequireTarget(query, message);
}

std::string_view PipedTarget(const qxio::IO& io, std::string_view query) {
  // The result may be a view of the caller's text, so that text must outlive it.
  return query == "-" && io.IsInputPiped() ? std::string_view() : query;
}

std::string PipedInputHelp(std::string_view noun) { return fmt::format(kPipedInputHelp, noun); }

}  // namespace qx::command
