/*
 * Finds the keys of a store by listing its files, and reads entries of the first kind through the
 * pass program. Both Get methods first look for the key among the store's own Keys, so an unknown
 * key gives ErrKeyNotFound before anything else is tried.
 */
#include <algorithm>

#include "base/list/list.h"
#include "base/os/env.h"
#include "base/os/file.h"
#include "base/os/path.h"
#include "base/os/process.h"
#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "base/url/url.h"
#include "platform/keyring/backends.h"

// The two stores that keep a file for each entry.
namespace qx::keyring {
namespace {

using Names = std::vector<std::string>;

Result<Names> entriesOf(const std::string& directory) {
  auto entries = os::ReadDir(directory);
  // A store that was never created counts as empty; other failures are passed on.
  if (!entries && os::IsNotExist(entries.error())) return Names();
  return entries;
}

Status requireKey(Keyring& store, const std::string& key) {
  const Names keys = QX_TRY(store.Keys());
  // Only an exact match will do. The name of a folder, for which pass would print a listing, is
  // refused here.
  if (!list::Contains(keys, key)) return ErrKeyNotFound;
  return {};
}

Result<std::string> expandHome(const std::string& directory) {
  // Only a leading "~/" is expanded; "~" alone and "~name/x" stay as they are.
  if (!directory.starts_with("~/")) return directory;
  return path::Join(QX_TRY(os::HomeDir()), directory.substr(2));
}

class PassStore final : public Keyring {
 public:
  explicit PassStore(std::string directory) : directory_(std::move(directory)) {}

  Result<Names> Keys() override {
    Names keys;
    QX_TRY(collect("", keys));
    return keys;
  }

  Result<std::string> Get(const std::string& key) override {
    QX_TRY(requireKey(*this, key));
    // With our standard input, gpg finds the terminal on which to ask for its passphrase.
    const os::Output shown = QX_TRY(os::Capture({.Args = {"pass", "show", "--", key}, .Stdin = &os::Stdin()}));
    if (!shown.Exit.Success()) return Fail("pass: {}: {}", shown.Exit.String(), text::TrimSpace(shown.Stderr));
    return EntryData(shown.Stdout);
  }

 private:
  Status collect(const std::string& folder, Names& keys) const {
    for (const std::string& name : QX_TRY(entriesOf(path::Join(directory_, folder)))) {
      if (name == ".git") continue;
      const std::string entry = path::Join(folder, name);
      // Lstat does not follow links, so a link back to a parent folder cannot make this recurse
      // for ever. The file mail/home.gpg gives the key mail/home.
      if (QX_TRY(os::Lstat(path::Join(directory_, entry))).IsDir()) {
        QX_TRY(collect(entry, keys));
      } else if (entry.ends_with(".gpg")) {
        keys.emplace_back(text::TrimSuffix(entry, ".gpg"));
      }
    }
    return {};
  }

  std::string directory_;
};

class FileStore final : public Keyring {
 public:
  explicit FileStore(std::string directory) : directory_(std::move(directory)) {}

  Result<Names> Keys() override {
    Names keys = QX_TRY(entriesOf(directory_));
    // File names are percent-encoded keys: a%2Fb stands for a/b. A name that does not decode is
    // kept as it is.
    for (std::string& key : keys) key = url::PathUnescape(key).value_or(key);
    return keys;
  }

  Result<std::string> Get(const std::string& key) override {
    QX_TRY(requireKey(*this, key));
    return Fail("cannot read {} from the encrypted-file keyring without its passphrase", Quote(key));
  }

 private:
  std::string directory_;
};

}  // namespace

Result<std::unique_ptr<Keyring>> OpenPass() {
  const std::string chosen = os::Getenv("PASSWORD_STORE_DIR");
  // A variable set to nothing counts as unset.
  return std::make_unique<PassStore>(QX_TRY(expandHome(chosen.empty() ? "~/.password-store" : chosen)));
}

Result<std::unique_ptr<Keyring>> OpenFileStore(const Config& config) {
  return std::make_unique<FileStore>(QX_TRY(expandHome(config.FileDir)));
}

}  // namespace qx::keyring
