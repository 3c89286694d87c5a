#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "base/json/record.h"
#include "base/result/result.h"
#include "command/args.h"
#include "command/dependencies.h"
#include "platform/cli/command.h"

// A command is one file: a class, and the function by which its group adds it.
//
//   class vaultGetCommand final : public Command {
//    public:
//     using Command::Command;
//
//     void Register(cli::Command& cmd) override {
//       cmd.About = {.Use = "get", .Short = "Get details about a vault"};
//       cmd.Flags.Add("long", long_, "Show every detail.");
//       Bind(Arg(query_, {.Use = "[{ <vaultName> | <vaultID> | - }]", .Optional = true}));
//       HandlePipedInput(*this);
//     }
//
//     static void Describe(auto& self, auto& field) { field("id", self.query_); }
//
//     Status Run() override {
//       const auto api = QX_TRY(deps_.CachedSession());
//       ...
//       return deps_.Printer().Print(vault);
//     }
//
//    private:
//     std::string query_;
//     bool long_ = false;
//   };
//
//   void RegisterVaultGet(cli::Command& parent, Dependencies& deps) { Add<vaultGetCommand>(parent, deps); }
namespace qx::command {

// When a pipe on standard input is read, and what an element is.
enum class Piped {
  // Without an argument, or with only "-"; a plain line then stands for the argument. An element names what to act
  // on, and one that names it in part keeps the rest of what the element before it named.
  kInsteadOfArgs,
  // Whatever the arguments; a plain line runs the command as its command line stands. An element is read over what the
  // one before it left, as with kInsteadOfArgs: it writes the one object that the arguments name, so what it leaves
  // out stays as the element before it set it.
  kWithArgs,
  kJSONWithArgs,  // as kWithArgs, but input that is not JSON is ignored
  // As kWithArgs, but each element starts from the command line: an element is a whole new object, so that no value
  // of one (a password) is written into the next.
  kEachFromArgs,
};

class Command {
 public:
  Command(cli::Command& node, Dependencies& deps) : deps_(deps), node_(node) {}
  virtual ~Command() = default;

  // Declares the help texts, flags and arguments. The command line has not been read yet, so do no work here.
  virtual void Register(cli::Command& cmd) = 0;

  // Both return their error and never print it. Validate comes first, and should need no session.
  virtual Status Validate() { return {}; }
  virtual Status Run() = 0;

 protected:
  // Declares the positional arguments, after About is set. A command that binds none takes none. A second Bind adds
  // its words to the use line too, but only its own arguments count.
  void Bind(std::same_as<ArgValue> auto... values) { bind({std::move(values)...}); }

  // Runs Validate and Run once for each element piped in, or just once if there is none. A JSON element is read into
  // the command itself, by its Describe or ReadJSON: over what the element before it left (the members that it names
  // change, the others stay), or for kEachFromArgs over the command line. Nothing that a run changes carries over to
  // the next.
  template <class Self>
  void HandlePipedInput(Self& self, Piped when = Piped::kInsteadOfArgs) {
    static_assert(std::is_final_v<Self>);
    const auto remember = [&self]() -> Carry {
      // A command holds references, so it is copied by construction only.
      const auto read = std::make_shared<std::optional<Self>>(self);
      return {.Restore =
                  [&self, read] {
                    std::destroy_at(&self);
                    std::construct_at(&self, **read);
                  },
              .Keep = [&self, read] { read->emplace(self); }};
    };
    handlePipedInput(when, remember, [&self](std::string_view text) { return json::DecodeInto(text, self); });
  }

  // Whether the flag was on the command line.
  bool Given(std::string_view flag) const { return node_.Given(flag); }

  Dependencies& deps_;

 private:
  // Restore puts the command back as the command line left it, or as it stood once the element last kept was read;
  // Keep takes that state, after an element is read.
  struct Carry {
    std::function<void()> Restore;
    std::function<void()> Keep;
  };

  void bind(std::vector<ArgValue> values);
  void handlePipedInput(Piped when, const std::function<Carry()>& remember,
                        const std::function<Status(std::string_view)>& decode);

  cli::Command& node_;
};

// Adds a command or a group to its parent.
using Registrar = void(cli::Command& parent, Dependencies& deps);

namespace internal {
void Attach(cli::Command& node, const std::shared_ptr<Command>& command);
}

template <std::derived_from<Command> T>
void Add(cli::Command& parent, Dependencies& deps) {
  cli::Command& node = parent.AddCommand();
  internal::Attach(node, std::make_shared<T>(node, deps));
}

// The members are registered only when a command line enters the group.
void AddGroup(cli::Command& parent, Dependencies& deps, cli::Info about, std::vector<Registrar*> members);

// Gives a command below the root its --help. Add and AddGroup do this themselves.
void AddHelpFlag(cli::Command& command);

}  // namespace qx::command
