#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.h"
#include "sandbox/http/server.h"

namespace qx::sandbox {

// A Zivizer server, at first without vaults. It checks the token and the syntax of filters, and lists items without
// their fields. Records are plain JSON, so that it shares no type with the client.
class Zivizer {
 public:
  static constexpr std::string_view kToken = "zivizer-token";

  explicit Zivizer(const std::optional<Certificate>& certificate = std::nullopt);

  std::string URL() const { return server_.URL("localhost"); }
  Server& HTTP() { return server_; }

  // An empty version is not announced at all.
  void SetVersion(std::string version);

  // These give the new ID. AddItem keeps an "id" that the item has.
  std::string AddVault(std::string_view name);
  std::string AddItem(const std::string& vaultID, json::Value item);
  std::string AddFile(const std::string& itemID, std::string_view name, std::string content, json::Value section = {});

  // Hostile replies, for a Fault of HTTP(): an item as it is stored, to be given for another; a list of so many copies
  // of an element; a refusal with any message.
  json::Value Item(const std::string& id);
  static Response List(size_t count, std::string_view element = "{}");
  static Response Refusal(int status, std::string_view message);

 private:
  Response serve(const Request& request);
  Response route(const Request& request);
  Response routeItem(const Request& request, json::Value& item);
  json::Value& store(const std::string& vaultID, json::Value item);

  std::mutex mutex_;
  std::string version_ = "1.7.2";
  std::map<std::string, json::Value> vaults_;
  std::map<std::string, json::Value> items_;
  std::map<std::string, std::string> contents_;
  Server server_;  // last, so that its threads end first
};

}  // namespace qx::sandbox
