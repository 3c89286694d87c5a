#include <map>

#include "platform/keyring/backends.h"
#include "platform/keyring/bus.h"

namespace qx::keyring {
namespace {

BusObject object(std::string path, std::string_view kind) {
  return {"org.freedesktop.secrets", std::move(path), fmt::format("org.freedesktop.Secret.{}", kind)};
}

BusObject service() { return object("/org/freedesktop/secrets", "Service"); }

class SecretService final : public Keyring {
 public:
  SecretService(Bus bus, std::string collection) : bus_(std::move(bus)), collection_(std::move(collection)) {}

  Result<std::vector<std::string>> Keys() override {
    std::vector<std::string> keys;
    for (const auto& [key, path] : QX_TRY(itemPaths())) keys.push_back(key);
    return keys;
  }

  Result<std::string> Get(const std::string& key) override {
    const auto paths = QX_TRY(itemPaths());
    if (!paths.contains(key)) return ErrKeyNotFound;
    QX_TRY(unlock(paths.at(key)));
    const BusValue session = QX_TRY(bus_.Call(service(), "OpenSession", "sV", {"plain", ""}));
    const BusValue reply = QX_TRY(bus_.Call(object(paths.at(key), "Item"), "GetSecret", "o", {session[1].Text}));
    return EntryData(reply[0][2].Text);
  }

 private:
  // Empty when there is no such collection.
  Result<std::string> collectionPath() {
    const auto collections = bus_.Property(service(), "Collections");
    if (!collections) return collections.error().Is(ErrNoSuchObject) ? Result<std::string>("") : collections.error();
    for (const BusValue& path : collections->Items) {
      if (path.Text.ends_with("/" + collection_)) return path.Text;
      if (QX_TRY(bus_.Property(object(path.Text, "Collection"), "Label")).Text == collection_) return path.Text;
    }
    return "";
  }

  // By the items' labels, which are the keys and are hidden while the collection is locked.
  Result<std::map<std::string, std::string>> itemPaths() {
    std::map<std::string, std::string> paths;
    const std::string collection = QX_TRY(collectionPath());
    if (collection.empty()) return paths;

    QX_TRY(unlock(collection));
    const BusValue items = QX_TRY(bus_.Property(object(collection, "Collection"), "Items"));
    for (const BusValue& item : items.Items) {
      paths.emplace(QX_TRY(bus_.Property(object(item.Text, "Item"), "Label")).Text, item.Text);
    }
    return paths;
  }

  Status unlock(const std::string& path) {
    const BusValue reply = QX_TRY(bus_.Call(service(), "Unlock", "O", {path}));
    const std::string& prompt = reply[1].Text;
    if (prompt == "/") return {};
    const BusValue answer = QX_TRY(bus_.CallAndAwait(object(prompt, "Prompt"), "Prompt", "", "Completed"));
    if (answer[0].Number != 0) return Fail("the keyring {} was not unlocked", Quote(collection_));
    return {};
  }

  Bus bus_;
  std::string collection_;
};

}  // namespace

Result<std::unique_ptr<Keyring>> OpenSecretService(const Config& config) {
  const std::string& name = config.SecretServiceCollection;
  return std::make_unique<SecretService>(QX_TRY(Bus::Connect()), name.empty() ? config.ServiceName : name);
}

}  // namespace qx::keyring
