#include "state/plugincache/plugin_cache.h"

#include <algorithm>

#include "base/encoding/encoding.h"
#include "base/io/stream.h"
#include "base/json/record.h"
#include "base/list/list.h"
#include "base/log/log.h"
#include "base/os/env.h"
#include "base/os/path.h"
#include "base/text/strings.h"
#include "core/safety/safety.h"
#include "core/settings/settings.h"
#include "core/uuid/uuid.h"
#include "security/crypto/primitives.h"
#include "security/paseto/paseto.h"
#include "security/random/random.h"
#include "state/plugincache/padding.h"

namespace qx::plugincache {
namespace {

constexpr std::string_view kAudience = "CLI token cache";
constexpr std::string_view kVersion = "v2";
constexpr time::Duration kMaxLifetime = 36h;
constexpr size_t kKeySize = 32;
constexpr size_t kFileNameSize = 16;
// A whole entry takes about 8 KiB, whatever it holds.
constexpr size_t kMaxEntryFileSize = 16 << 10;
constexpr std::string_view kFileNameCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

struct Footer {
  std::string CacheEntryVersion;

  static void Describe(auto& self, auto& field) { field("cacheEntryVersion", self.CacheEntryVersion); }
};

bool isValid(const PluginEntryIndex& index) {
  return uuid::IsUpperShort(index.UserUUID) && uuid::IsShort(index.VaultUUID) && uuid::IsShort(index.ItemUUID) &&
         !index.PluginIdentifier.empty();
}

Error initializationFailure(std::string_view reason) {
  return Fail("internal: plugin cache initialization failed: {}", reason);
}

Status checkClaims(const paseto::Token& token) {
  const time::Time now = time::Time::Now();
  QX_TRY(token.CheckNotExpired(now));
  QX_TRY(token.CheckAudience(kAudience));
  QX_TRY(token.CheckIssuer(settings::kPluginCacheIssuer));
  return token.CheckValidAt(now);
}

Result<Entry> toEntry(const paseto::Token& token, std::string_view fileName) {
  Entry entry = {.FileName = std::string(fileName)};
  entry.Data = DecodeConstantLengthPlaintext(QX_TRY(token.GetBytes("data")));
  entry.Key = QX_TRY(token.GetString("plugin_key"));
  entry.IssuedAt = QX_TRY(token.GetTime("iat"));
  entry.ExpiresAt = QX_TRY(token.GetTime("exp"));
  return entry;
}

}  // namespace

Result<PluginCache> InitPluginCache(const PluginEntryIndex& index, std::string_view aukBytes) {
  if (aukBytes.size() != kKeySize) return initializationFailure("the auk bytes are invalid");
  if (!isValid(index)) return initializationFailure("the provided index was invalid");

  const std::string subject = index.VaultUUID + index.ItemUUID + index.PluginIdentifier;
  crypto::SecretBytes key = crypto::HKDF(crypto::HKDF(aukBytes, "", settings::kPluginCacheKeyLabel), "", subject);
  const crypto::SecretBytes directoryKey = crypto::HKDF(key, "", settings::kPluginCacheDirectoryLabel);
  const std::string name = hex::Encode(crypto::HMACSHA256(directoryKey, index.UserUUID + subject));
  return PluginCache(std::move(key), path::Join(os::TempDir(), name));
}

Status PluginCache::WriteEncrypted(std::string_view key, time::Time expiresAt, std::string_view data) const {
  const auto padded = crypto::SecretBytes::Take(QX_TRY(EncodePlaintextToConstantLength(data)));
  const time::Time now = time::Time::Now();
  paseto::Token token = {.Footer = json::Encode(Footer{std::string(kVersion)})};
  token.SetString("iss", settings::kPluginCacheIssuer);
  token.SetTime("iat", now);
  token.SetTime("nbf", now);
  token.SetTime("exp", std::min(expiresAt, now + kMaxLifetime));
  token.SetString("aud", kAudience);
  token.SetString("kid", settings::kPluginCacheKeyLabel);
  token.SetString("plugin_key", key);
  token.SetBytes("data", padded);
  const std::string text =
      QX_TRY(paseto::Encrypt(token, key_, settings::kPluginCacheEntryLabel), "internal: could not create PASETO token");

  // One half-written entry would fail every read. Until it is whole it has a longer name, which readers pass over.
  QX_TRY(checkDirectory());
  QX_TRY(safety::MkdirAll(directory_));
  return safety::OverwriteFile(path::Join(directory_, random::String(kFileNameCharacters, kFileNameSize)), text);
}

Result<std::map<std::string, Entry>> PluginCache::ReadAndCleanAllEncrypted() const {
  std::vector<Entry> entries = QX_TRY(readAll());
  std::map<std::string, Entry> newest;
  for (Entry& entry : entries) {
    const auto [kept, first] = newest.try_emplace(entry.Key, entry);
    if (first) continue;
    if (kept->second.IssuedAt < entry.IssuedAt) std::swap(kept->second, entry);
    QX_TRY(remove(entry.FileName));
  }
  return newest;
}

Result<Entry> PluginCache::ReadEncryptedOrClean(std::string_view fileName) const {
  const std::string location = path::Join(directory_, fileName);
  const Result<std::string> text = safety::ReadFile(location, kMaxEntryFileSize);
  if (!text && os::IsNotExist(text.error())) return ErrEntryNotFound;

  // Nothing but this cache writes here, so an entry that does not open is of no use to anyone, and would otherwise
  // fail every later run of the tool.
  const auto clean = [&](const Sentinel& reason, const Error& cause) -> Error {
    if (const Status removed = remove(fileName); !removed) return removed.error();
    log::Debug("plugin cache: entry removed", {{"path", location}, {"err", cause}});
    return reason;
  };
  if (!text && text.error().Is(io::ErrTooLarge)) return clean(ErrEntryDamaged, text.error());
  if (!text) return text.error();

  const Result<std::string> footer = paseto::UnverifiedFooter(*text, paseto::Purpose::kLocal);
  if (!footer) return clean(ErrEntryDamaged, footer.error());
  const Result<Footer> version = json::Decode<Footer>(*footer);
  if (!version) return clean(ErrEntryDamaged, version.error());
  if (version->CacheEntryVersion != kVersion) return clean(ErrEntryVersion, ErrEntryVersion);

  const Result<paseto::Token> token = paseto::Decrypt(*text, key_, settings::kPluginCacheEntryLabel);
  if (!token) return clean(ErrEntryDamaged, token.error());
  if (const Status valid = checkClaims(*token); !valid) {
    return clean(valid.error().Is(paseto::ErrExpired) ? ErrEntryExpired : ErrEntryDamaged, valid.error());
  }
  Result<Entry> entry = toEntry(*token, fileName);
  if (!entry) return clean(ErrEntryDamaged, entry.error());
  return entry;
}

Status PluginCache::Delete(const std::vector<std::string>& keys) const {
  const std::vector<Entry> entries = QX_TRY(readAll());
  for (const Entry& entry : entries) {
    if (list::Contains(keys, entry.Key)) QX_TRY(remove(entry.FileName));
  }
  return {};
}

Result<std::vector<Entry>> PluginCache::readAll() const {
  std::vector<Entry> entries;
  QX_TRY(checkDirectory());
  const auto files = safety::ReadDir(directory_);
  if (!files && os::IsNotExist(files.error())) return entries;
  if (!files) return files.error();

  for (const safety::DirEntry& file : *files) {
    if (file.IsDir || file.Name.size() != kFileNameSize) continue;
    Result<Entry> entry = ReadEncryptedOrClean(file.Name);
    if (entry) {
      entries.push_back(*std::move(entry));
    } else if (const Error& error = entry.error(); !error.Is(ErrEntryNotFound) && !error.Is(ErrEntryExpired) &&
                                                   !error.Is(ErrEntryVersion) && !error.Is(ErrEntryDamaged)) {
      return error;
    }
  }
  return entries;
}

// Permissions are not what is wrong with a file in the directory's place, and it is not ours to remove.
Status PluginCache::checkDirectory() const {
  const Result<os::FileInfo> info = os::Lstat(directory_);
  if (!info || info->IsDir() || info->IsSymlink()) return {};
  return Fail("the plugin cache {} is not a directory. Move the file away and try again", Quote(directory_));
}

// A parallel run cleans up the same files.
Status PluginCache::remove(std::string_view fileName) const {
  const Status removed = safety::DeleteFile(path::Join(directory_, fileName));
  return removed || os::IsNotExist(removed.error()) ? Status() : removed;
}

}  // namespace qx::plugincache
