#include <algorithm>
#include <optional>

#include "base/list/list.h"
#include "platform/keyring/backends.h"
#include "platform/keyring/bus.h"

namespace qx::keyring {
namespace {

BusObject daemon() { return {"org.kde.kwalletd5", "/modules/kwalletd5", "org.kde.KWallet"}; }

class KWallet final : public Keyring {
 public:
  KWallet(Bus bus, Config config) : bus_(std::move(bus)), config_(std::move(config)) {}

  Result<std::vector<std::string>> Keys() override {
    std::vector<std::string> keys;
    const auto handle = QX_TRY(open());
    if (!handle) return keys;
    const BusValue reply =
        QX_TRY(bus_.Call(daemon(), "entryList", "iss", {*handle, config_.KWalletFolder, config_.KWalletAppID}));
    for (const BusValue& key : reply[0].Items) keys.push_back(key.Text);
    return keys;
  }

  Result<std::string> Get(const std::string& key) override {
    const auto handle = QX_TRY(open());
    if (!handle) return ErrKeyNotFound;
    const BusValue reply =
        QX_TRY(bus_.Call(daemon(), "readEntry", "isss", {*handle, config_.KWalletFolder, key, config_.KWalletAppID}));
    if (reply[0].Text.empty()) return ErrKeyNotFound;
    return EntryData(reply[0].Text);
  }

 private:
  // Nothing when there is no such wallet, which the daemon would offer to create.
  Result<std::optional<int64_t>> open() {
    const auto wallets = bus_.Call(daemon(), "wallets", "", {});
    if (!wallets && !wallets.error().Is(ErrNoSuchObject)) return wallets.error();
    if (!wallets || !list::Contains((*wallets)[0].Items, config_.ServiceName, &BusValue::Text)) return std::nullopt;

    const BusValue reply = QX_TRY(bus_.Call(daemon(), "open", "sxs", {config_.ServiceName, 0, config_.KWalletAppID}));
    if (reply[0].Number < 0) return Fail("the wallet {} was not opened", Quote(config_.ServiceName));
    return reply[0].Number;
  }

  Bus bus_;
  Config config_;
};

}  // namespace

Result<std::unique_ptr<Keyring>> OpenKWallet(const Config& config) {
  return std::make_unique<KWallet>(QX_TRY(Bus::Connect()), config);
}

}  // namespace qx::keyring
