#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result/result.h"

struct sd_bus;

// As much of D-Bus as the desktop keyrings need, over libsystemd, which is loaded on first use.
namespace qx::keyring {

// A value of a reply. Strings, object paths and byte arrays are Text; any other container is its Items.
struct BusValue {
  std::string Text;
  int64_t Number = 0;  // flags too
  std::vector<BusValue> Items;

  // An empty value when there is no such item.
  const BusValue& operator[](size_t index) const;
};

struct BusObject {
  std::string Service;
  std::string Path;
  std::string Interface;
};

// Nobody on the bus offers the service, or it has no such object.
inline constexpr Sentinel ErrNoSuchObject{"no such D-Bus object"};

class Bus {
 public:
  using Argument = std::variant<std::string, int64_t>;

  // To the session bus.
  static Result<Bus> Connect();

  // The signature has a letter for each argument: s, o, i or x as in D-Bus, O for an array of one object path, and V
  // for a variant that holds a string.
  Result<BusValue> Call(const BusObject& object, const char* method, std::string_view signature,
                        const std::vector<Argument>& arguments);
  Result<BusValue> Property(const BusObject& object, const char* name);

  // Calls a method with one string, whose outcome arrives later as a signal of the same object.
  Result<BusValue> CallAndAwait(const BusObject& object, const char* method, const std::string& argument,
                                const char* signal);

 private:
  explicit Bus(std::shared_ptr<sd_bus> connection) : connection_(std::move(connection)) {}

  std::shared_ptr<sd_bus> connection_;
};

}  // namespace qx::keyring
