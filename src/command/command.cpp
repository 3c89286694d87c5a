#include "command/command.h"

#include "base/text/strings.h"
#include "core/features/features.h"
#include "terminal/input/input_reader.h"

namespace qx::command {
namespace {

using Args = std::span<const std::string>;

bool readsPipe(const qxio::IO& io, Piped when, Args args) {
  if (!features::IsFeatureEnabled(features::kPipedInput) || !io.IsInputPiped()) return false;
  return when != Piped::kInsteadOfArgs || args.empty() || (args.size() == 1 && args.front() == "-");
}

}  // namespace

void Command::bind(std::vector<ArgValue> values) {
  node_.Arguments.clear();
  for (const ArgValue& value : values) {
    node_.About.Use += " " + value.Use();
    node_.Arguments.push_back({.Use = value.Use(), .Names = value.Options.Names});
  }
  node_.PreRun = [values = std::move(values)](Args args) { return AssignArgs(values, args); };
}

void Command::handlePipedInput(Piped when, const std::function<Carry()>& remember,
                               const std::function<Status(std::string_view)>& decode) {
  node_.Run = [=, &deps = deps_, &assign = node_.PreRun, runOnce = node_.Run](Args args) -> Status {
    if (!readsPipe(deps.IO(), when, args)) return runOnce(args);

    deps.KeepSessions();
    const Carry carry = remember();
    input::InputReader reader(deps.IO().Stdin());
    bool handled = false;
    while (const auto element = QX_TRY(reader.Next())) {
      if (!element->IsJSON && when == Piped::kJSONWithArgs) break;
      carry.Restore();
      if (element->IsJSON) {
        QX_TRY(decode(element->Text));
      } else if (when == Piped::kInsteadOfArgs) {
        QX_TRY(assign(Args(&element->Text, 1)));
      }
      if (when != Piped::kEachFromArgs) carry.Keep();
      if (const Status ran = runOnce(args); !ran) return reader.Wrap(ran.error());
      handled = true;
    }
    return handled ? Status() : runOnce(args);
  };
}

void internal::Attach(cli::Command& node, const std::shared_ptr<Command>& command) {
  node.PreRun = [](Args args) { return AssignArgs({}, args); };
  node.Run = [command](Args) -> Status {
    QX_TRY(command->Validate());
    return command->Run();
  };
  command->Register(node);
  AddHelpFlag(node);
}

void AddGroup(cli::Command& parent, Dependencies& deps, cli::Info about, std::vector<Registrar*> members) {
  cli::Command& group = parent.AddCommand(std::move(about));
  AddHelpFlag(group);
  group.AddCommandsOnDemand([&deps, members = std::move(members)](cli::Command& self) {
    for (Registrar* add : members) add(self, deps);
  });
}

void AddHelpFlag(cli::Command& command) {
  command.AddHelpFlag(fmt::format("Get help with {}.", text::Cut(command.Path(), " ").After));
}

}  // namespace qx::command
