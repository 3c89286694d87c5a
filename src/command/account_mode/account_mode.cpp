// Decides whose session a command uses: a service account's, the desktop app's, or the one that `qx signin` saved.

#include <memory>
#include <optional>

#include "base/json/record.h"
#include "base/log/log.h"
#include "base/os/error.h"
#include "base/text/unicode.h"
#include "command/account_mode/accounts.h"
#include "command/account_mode/app_signin.h"
#include "command/account_mode/item_usage.h"
#include "command/account_mode/manual_signin.h"
#include "command/dependencies.h"
#include "command/errors.h"
#include "core/features/features.h"
#include "core/service_account/token.h"
#include "core/uuid/uuid.h"
#include "peers/trustlog/controller.h"
#include "platform/http/preload.h"
#include "platform/http/transport.h"
#include "records/model/item.h"
#include "records/model/session.h"
#include "records/model/vault.h"
#include "state/cache/cache.h"
#include "velmo/api/account.h"
#include "velmo/api/items.h"
#include "velmo/api/opened_ahead.h"
#include "velmo/api/vault_scope.h"
#include "velmo/auth/refreshers.h"
#include "velmo/auth/static_source.h"
#include "velmo/request/consistency.h"
#include "velmo/session/session.h"
#include "velmo/velmo.h"

namespace qx::command {
namespace {

// Making the TLS context takes a millisecond or two; a slow start of it must not hold the work back for longer.
constexpr time::Duration kTLSPatience = 20ms;

// The daemon's copies of one user's keysets and vault listing, being read on the thread that will open them.
struct Peeked {
  std::string UserUUID;
  std::unique_ptr<api::OpenedAhead> Ahead;
};

// Only the vaults that the command will open: opening the others costs an RSA decryption each, which a command that
// names its vault by ID does not need.
api::OpenedAhead::Likely readCopies(cache::Peek& daemon, const api::VaultScope& scope) {
  api::OpenedAhead::Likely copies{daemon.EncryptedKeysets()};
  if (!copies.Keysets) return copies;
  copies.OpenedKeysets = daemon.OpenedKeysets();
  if (!scope.IDs) {
    if (std::optional<std::vector<model::Vault>> listing = daemon.ReadableVaults()) {
      copies.Vaults = *std::move(listing);
      copies.Listing = true;
    }
  } else {
    for (const std::string& id : *scope.IDs) {
      if (std::optional<model::Vault> vault = daemon.Vault(id)) copies.Vaults.push_back(*std::move(vault));
    }
  }
  // What they opened to before spares their RSA decryptions.
  for (const model::Vault& vault : copies.Vaults) copies.OpenedVaults.push_back(daemon.OpenedVault(vault.UUID));
  return copies;
}

// A listing longer than this is not opened ahead to find an item by its title, as the command opens it again.
constexpr size_t kListingAhead = 64 * 1024;

// The items that the scope names, and their vaults' listings, as the daemon holds them. A vault is found by its ID or
// its name, and an item by what the listing's entry matches, as the lookups do; a wrong guess costs only a read.
cache::Prefetched prefetch(cache::Peek& daemon, const api::VaultScope& scope, const api::OpenedVaults& vaults) {
  for (const api::VaultScope::Item& wanted : scope.Items) {
    for (const auto& [record, opened] : vaults) {
      const local::DecryptedVault& vault = opened.Vault;
      if (vault.UUID != wanted.Vault && !text::EqualFold(vault.Attrs.Name, wanted.Vault)) continue;
      if (uuid::IsShort(wanted.Query)) daemon.Item(vault.UUID, wanted.Query);
      const std::string* listing = daemon.VaultItems(vault.UUID);
      if (listing == nullptr || listing->size() > kListingAhead) continue;
      const Result<model::VaultItemsResponse> items = json::Decode<model::VaultItemsResponse>(*listing);
      if (!items) continue;
      for (const model::VaultItem& entry : items->Items) {
        const Result<local::DecryptedVaultItem> item = vault.DecryptVaultItem(entry);
        if (item && item->Match(wanted.Query)) daemon.Item(vault.UUID, entry.UUID);
      }
    }
  }
  return daemon.TakePrefetched();
}

// What the work ahead reads from the daemon, on its own thread and connection.
struct Reading {
  std::function<api::OpenedAhead::Likely()> Likely;
  api::OpenedAhead::Prefetch Prefetch;
};

Reading readingFor(std::string user, const api::VaultScope& scope) {
  auto daemon = std::make_shared<std::optional<cache::Peek>>();
  return {
      [daemon, user = std::move(user), scope] { return readCopies(daemon->emplace(user), scope); },
      [daemon, scope](const api::OpenedVaults& vaults) {
        return *daemon ? prefetch(**daemon, scope, vaults) : cache::Prefetched();
      },
  };
}

Peeked peek(std::string user, const api::VaultScope& scope) {
  Reading reading = readingFor(user, scope);
  auto ahead = std::make_unique<api::OpenedAhead>(std::move(reading.Likely), std::move(reading.Prefetch));
  return {std::move(user), std::move(ahead)};
}

// What every account mode comes to.
struct SignedIn {
  std::shared_ptr<request::AuthSource> Source;
  std::string UserUUID;                     // whose cache to use
  std::shared_ptr<model::Session> Session;  // when there is one already, before the first request
  std::optional<Peeked> Copies;             // the daemon's, when they were asked for before the session opened
};

// What a session that opens ahead will open; a lazy one has nothing.
using Ahead = std::optional<api::VaultScope>;

Result<SignedIn> useServiceAccount(std::string_view token) {
  const std::shared_ptr<request::AuthSource> source = QX_TRY(auth::NewServiceAccountAuthSource(token));
  const auto session = QX_TRY(source->Session());
  request::EnableReadReplica(session->AccountUUID);
  return SignedIn{source, session->UserUUID, session};
}

Result<SignedIn> useDesktopApp(const qxio::IO& io, const config::Config& config, std::string_view filter) {
  const auto source = QX_TRY(AppAuthSource(io, config, filter));
  return SignedIn{source, source->UserUUID()};
}

Status guideToFirstAccount(const qxio::IO& io, const config::Config& config) {
  const auto terminal = io.HasInteractive();
  if (!terminal) return io.Stderr().Print("{}\n", BuildNoAccountsConfiguredMessage(config));
  if (!QX_TRY(PromptToAddAccountManually(*terminal, config))) return {};

  config::AccountInformation account = QX_TRY(PromptAndGetAccountCredentials());
  QX_TRY(SignIntoAccount(io, account));
  return terminal->Out().Write(kSigninHint);
}

Result<SignedIn> useSavedSession(const Dependencies& deps, const config::Config& config, std::string_view filter,
                                 const Ahead& ahead) {
  // Opening the session takes milliseconds, which reading the daemon's copies for the work ahead can use.
  std::optional<Peeked> copies;
  if (ahead && deps.Flags.Cache && deps.DaemonStartTime.IsZero() && deps.Flags.Session.empty()) {
    if (const auto account = session::AccountMatching(filter)) copies = peek(account->UserUUID, *ahead);
  }
  const auto saved = session::Init(filter, deps.Flags.Session);
  if (saved) {
    return SignedIn{auth::NewStaticSessionAuthController(*saved), (*saved)->UserUUID, *saved, std::move(copies)};
  }

  if (saved.error().Is(session::ErrAccountNotFound) && !config.HasAccount("")) {
    QX_TRY(guideToFirstAccount(deps.IO(), config));
    return ErrSilent;
  }
  if (auto error = AccountFilterError(saved.error(), filter)) return *error;
  // A limit of the system, such as that of open files, or a session file that cannot be renewed on a read-only file
  // system, is no missing session.
  for (const int code : {EMFILE, ENFILE, EROFS}) {
    if (os::HasCode(saved.error(), code)) return saved.error();
  }
  if (filter != deps.Flags.Account) {
    return Fail(
        "You are not currently signed in this account. Use 'eval $(qx signin --account {})' before running this "
        "command again.",
        filter);
  }
  log::Debug("not signed in reason: " + saved.error().Message());
  return ErrNotCurrentlySignedIn;
}

// A session that opens ahead builds its cache; a lazy one neither does nor reads the daemon's copies.
Result<SignedIn> decideAccountMode(const Dependencies& deps, const Ahead& ahead, std::string_view namedAccount = {}) {
  http::Preload();  // while OpenSSL starts and the session is opened
  if (features::IsFeatureEnabled(features::kServiceAccounts)) {
    if (const auto token = service_account::GetServiceAccountTokenFromEnv()) return useServiceAccount(*token);
  }
  const std::string_view filter = deps.Flags.Account.empty() ? namedAccount : deps.Flags.Account;
  QX_TRY(OfferAppIntegration(deps));
  const auto config = QX_TRY(config::Get());
  if (config->GetSystemAuthEnabled()) return useDesktopApp(deps.IO(), *config, filter);
  return useSavedSession(deps, *config, filter, ahead);
}

// Without a cache the command is only slower, so a failure here is not the user's concern, but for a service that was
// silent for the overview: it would be as silent for the keysets next.
velmo::CacheStart initCache(const Dependencies& deps, SignedIn& signedIn, const api::VaultScope& scope,
                            api::AccountAPI& account) {
  log::Debug("cache setting", {{"cache", deps.Flags.Cache}, {"source", deps.Flags.CacheSource}});
  if (!deps.Flags.Cache) return {};
  // The overview tells whether the daemon's copies of the keysets and vaults are current, and opening them costs about
  // as much as fetching it, so they are opened meanwhile. A daemon that this process started holds nothing yet.
  std::unique_ptr<api::OpenedAhead> ahead;
  if (signedIn.Session && deps.DaemonStartTime.IsZero()) {
    // RSA work on other cores while the TLS context is made slows the handshake that the overview waits for.
    const auto tlsReady = [tlsReady = http::Preload()] { tlsReady.WaitFor(kTLSPatience); };
    if (signedIn.Copies && signedIn.Copies->UserUUID == signedIn.UserUUID) {
      ahead = std::move(signedIn.Copies->Ahead);
      ahead->Open(signedIn.Session, tlsReady);
    } else {
      Reading reading = readingFor(signedIn.UserUUID, scope);
      ahead = std::make_unique<api::OpenedAhead>(std::move(reading.Likely), std::move(reading.Prefetch));
      ahead->Open(signedIn.Session, tlsReady);
    }
  }
  const auto fetchOverview = [&account] { return account.Overview(); };
  Result<std::shared_ptr<cache::Cache>> cache =
      cache::InitDefaultCache(signedIn.UserUUID, deps.DaemonStartTime, fetchOverview);
  velmo::CacheStart start(cache.value_or(nullptr), std::move(ahead));
  if (!cache && cache.error().Is(http::ErrTimeout)) start.Silent = cache.error();
  return start;
}

velmo::TrustLog trustLog() { return std::make_shared<trustlog::Controller>(); }

std::shared_ptr<velmo::API> trackSessionAPI(std::shared_ptr<velmo::API> api) {
  TrackItemUsageReporting([api](time::Duration budget) { api->Items().WaitForPendingItemUsageReports(budget); });
  return api;
}

}  // namespace

Result<std::shared_ptr<velmo::API>> Dependencies::InitSessionForAccount(std::string_view account,
                                                                        const api::VaultScope& scope) {
  SignedIn signedIn = QX_TRY(decideAccountMode(*this, scope, account));
  const auto cacheInit = [&](api::AccountAPI& source) { return initCache(*this, signedIn, scope, source); };
  return trackSessionAPI(QX_TRY(velmo::NewAPIWithAuthControllerAndCache(signedIn.Source, cacheInit, trustLog())));
}

Result<std::shared_ptr<velmo::API>> Dependencies::InitSession(const api::VaultScope& scope) {
  return keepSessions_ ? CachedSession(scope) : InitSessionForAccount("", scope);
}

Result<std::shared_ptr<velmo::API>> Dependencies::InitLazySession() {
  if (keepSessions_ && lazyAPI_) return lazyAPI_;
  const SignedIn signedIn = QX_TRY(decideAccountMode(*this, std::nullopt));
  // It builds no cache, yet the records that it loads are held to the versions that earlier commands saw.
  if (Flags.Cache) cache::JoinKnown();
  lazyAPI_ = trackSessionAPI(velmo::NewLazyAPIWithAuthController(signedIn.Source, trustLog()));
  return lazyAPI_;
}

Result<std::shared_ptr<velmo::API>> Dependencies::CachedSession(const api::VaultScope& scope) {
  if (!cachedAPI_) cachedAPI_ = QX_TRY(InitSessionForAccount("", scope));
  return cachedAPI_;
}

}  // namespace qx::command
