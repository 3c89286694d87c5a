#include "command/command.h"

#include "base/text/strings.h"
#include "core/features/features.h"
#include "terminal/input/input_reader.h"

namespace qx::command {
namespace {

using Args = std::vector<std::string>;

bool readsPipe(const qxio::IO& io, Piped when, const Args& args) {
  if (!features::IsFeatureEnabled(features::kPipedInput) || !io.IsInputPiped()) return false;
  return when == Piped::kWithArgs || args.empty() || args == Args{"-"};
}

}  // namespace

void Command::bind(std::vector<ArgValue> values) {
  for (const ArgValue& value : values) node_.About.Use += " " + value.Use();
  node_.PreRun = [values = std::move(values)](cli::Command&, Args& args) { return AssignArgs(values, args); };
}

void Command::handlePipedInput(Piped when, std::function<Restore()> remember,
                               std::function<Status(std::string_view)> decode) {
  node_.Run = [=, io = deps_.IO(), runOnce = node_.Run](cli::Command& node, Args& args) -> Status {
    if (!readsPipe(io, when, args)) return runOnce(node, args);

    const Restore restore = remember();
    input::InputReader reader(io.Stdin());
    bool handled = false;
    while (const auto element = QX_TRY(reader.Next())) {
      if (!element->IsJSON && when == Piped::kWithArgs) break;
      restore();
      Args line = {element->Text};
      QX_TRY(element->IsJSON ? decode(element->Text) : node.PreRun(node, line));
      if (const Status ran = runOnce(node, args); !ran) return reader.Wrap(ran.error());
      handled = true;
    }
    return handled ? Status() : runOnce(node, args);
  };
}

void internal::Attach(cli::Command& node, std::shared_ptr<Command> command) {
  node.PreRun = [](cli::Command&, Args& args) { return AssignArgs({}, args); };
  node.Run = [command](cli::Command&, Args&) -> Status {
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
