#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.h"
#include "sandbox/http/acceptor.h"
#include "sandbox/seeder.h"

namespace qx::sandbox {

// The desktop app, on its socket. An account is locked from the start until an authorization is granted, and again
// once that is dropped. It builds its messages by hand, so that it and the client check each other.
class DesktopApp {
 public:
  explicit DesktopApp(std::string_view runtimeDirectory);

  // Writes the settings file under that XDG_CONFIG_HOME.
  static Status WriteSettings(std::string_view configHome, bool integrationEnabled);

  // The service must outlive the app.
  void AddAccount(Service& service, const Member& member);

  // The user's answer to every authorization prompt from now on; at first "ok".
  void AnswerPrompts(std::string word);

  // The sign-in address that every account is listed with from now on; empty, as at first, for its service's own.
  void ListAddress(std::string address);

  // Sends these bytes in place of every reply to that invocation, or to any for "*". Empty bytes are silence.
  struct Misbehaviour {
    std::string Bytes;
    bool ThenReply = false;
    bool ThenHangUp = false;
  };
  void Misbehave(std::string_view invocation, Misbehaviour how);
  void Behave();

  // Each request so far, whole, or only those of that invocation.
  std::vector<json::Value> Requests(std::string_view invocation = "*") const;

  // For a Misbehaviour: the frame that holds a text, and the one that holds a reply.
  static std::string Frame(std::string_view text);
  static std::string Reply(std::string_view type, json::Value content);

 private:
  struct Account {
    sandbox::Service* Service;
    sandbox::Member Member;
    std::string AccountUUID;
    std::string Name;
    bool Unlocked = false;
  };

  Status converse(os::File& client);
  Misbehaviour react(const json::Value& request);
  std::string answer(const std::string& invocation, const json::Value& content);
  std::string listAccounts(bool delegate) const;
  void setUnlocked(std::string_view accountUUID, bool unlocked);
  const Account* findUnlocked(std::string_view accountUUID) const;

  mutable std::mutex mutex_;
  std::vector<Account> accounts_;
  std::string promptAnswer_ = "ok";
  std::string address_;
  std::map<std::string, Misbehaviour, std::less<>> misbehaviours_;
  std::vector<json::Value> requests_;
  Acceptor acceptor_;
};

}  // namespace qx::sandbox
