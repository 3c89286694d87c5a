#include "platform/cli/flags.h"

#include <climits>

#include "base/text/csv.h"
#include "base/text/strings.h"

namespace qx::cli {
namespace {

template <class T>
class Variable : public Value {
 public:
  explicit Variable(T& variable) : variable_(variable) {}

 protected:
  T& variable_;
};

struct BoolValue final : Variable<bool> {
  using Variable::Variable;
  Status Set(std::string_view text) override {
    variable_ = QX_TRY(text::ParseBool(text));
    return {};
  }
  std::string String() const override { return variable_ ? "true" : ""; }
  std::string_view Type() const override { return ""; }
  std::vector<std::string> Completions() const override { return {"true", "false"}; }
};

struct IntValue final : Variable<int> {
  using Variable::Variable;
  Status Set(std::string_view text) override {
    const int64_t number = QX_TRY(text::ParseInt(text));
    if (number < INT_MIN || number > INT_MAX) return Fail("parsing {}: value out of range", Quote(text));
    variable_ = static_cast<int>(number);
    return {};
  }
  std::string String() const override { return variable_ == 0 ? "" : std::to_string(variable_); }
  std::string_view Type() const override { return "int"; }
};

struct StringValue final : Variable<std::string> {
  using Variable::Variable;
  Status Set(std::string_view text) override {
    variable_ = text;
    return {};
  }
  std::string String() const override { return variable_; }
  std::string_view Type() const override { return "string"; }
};

struct DurationValue final : Variable<time::Duration> {
  using Variable::Variable;
  Status Set(std::string_view text) override {
    variable_ = QX_TRY(time::ParseDuration(text));
    return {};
  }
  std::string String() const override { return variable_ == 0s ? "" : time::FormatDuration(variable_); }
  std::string_view Type() const override { return "duration"; }
};

class ListValue final : public Variable<std::vector<std::string>> {
 public:
  ListValue(std::vector<std::string>& list, bool split) : Variable(list), split_(split), hasDefault_(!list.empty()) {}

  Status Set(std::string_view text) override {
    const std::vector<std::string> added = split_ ? QX_TRY(text::SplitCSV(text)) : std::vector{std::string(text)};
    if (std::exchange(hasDefault_, false)) variable_.clear();
    variable_.insert(variable_.end(), added.begin(), added.end());
    return {};
  }
  std::string String() const override { return variable_.empty() ? "" : "[" + text::Join(variable_, ",") + "]"; }
  std::string_view Type() const override { return split_ ? "strings" : "stringArray"; }
  std::vector<std::string>* Elements() override { return split_ ? &variable_ : nullptr; }

 private:
  bool split_;
  bool hasDefault_;
};

}  // namespace

void FlagSet::Add(std::string_view name, Value& value, std::string usage, FlagOptions options) {
  const std::shared_ptr<Value> borrowed(std::shared_ptr<Value>(), &value);
  add(name, borrowed, &value, std::move(usage), options);
}

void FlagSet::Add(std::string_view name, bool& value, std::string usage, FlagOptions options) {
  options.Bare = "true";
  add(name, std::make_shared<BoolValue>(value), &value, std::move(usage), options);
}

void FlagSet::Add(std::string_view name, int& value, std::string usage, FlagOptions options) {
  add(name, std::make_shared<IntValue>(value), &value, std::move(usage), options);
}

void FlagSet::Add(std::string_view name, std::string& value, std::string usage, FlagOptions options) {
  add(name, std::make_shared<StringValue>(value), &value, std::move(usage), options);
}

void FlagSet::Add(std::string_view name, time::Duration& value, std::string usage, FlagOptions options) {
  add(name, std::make_shared<DurationValue>(value), &value, std::move(usage), options);
}

void FlagSet::Add(std::string_view name, std::vector<std::string>& value, std::string usage, FlagOptions options) {
  add(name, std::make_shared<ListValue>(value, true), &value, std::move(usage), options);
}

void FlagSet::AddArray(std::string_view name, std::vector<std::string>& value, std::string usage, FlagOptions options) {
  add(name, std::make_shared<ListValue>(value, false), &value, std::move(usage), options);
}

void FlagSet::add(std::string_view name, std::shared_ptr<Value> target, const void* storage, std::string usage,
                  FlagOptions options) {
  for (const auto& flag : flags_) {
    if (flag->Name == name || (options.Short != 0 && flag->Options.Short == options.Short)) {
      Panic(fmt::format("the flag --{} clashes with --{}", name, flag->Name));
    }
  }
  std::string initial = target->String();
  flags_.push_back(std::make_unique<Flag>(Flag{.Name = std::string(name),
                                               .Usage = std::move(usage),
                                               .Options = options,
                                               .Default = std::move(initial),
                                               .Target = std::move(target),
                                               .Storage = storage}));
}

}  // namespace qx::cli
