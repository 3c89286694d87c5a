#include "platform/tls/connection.h"

#include <arpa/inet.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/io/stream.h"
#include "base/os/shared_library.h"
#include "base/task/event.h"
#include "platform/libcrypto/libcrypto.h"
#include "platform/tls/roots.h"

namespace qx::tls {
namespace {

// clang-format off
#define QX_SSL_FUNCTIONS(X)                                                                                       \
  X(TLS_method) X(SSL_CTX_new) X(SSL_CTX_free) X(SSL_CTX_ctrl) X(SSL_CTX_use_certificate) X(SSL_CTX_use_PrivateKey) \
  X(SSL_CTX_set_verify) X(SSL_CTX_set_cert_verify_callback) X(SSL_CTX_set_num_tickets) X(SSL_new) X(SSL_free)     \
  X(SSL_set_bio) X(SSL_connect) X(SSL_accept) X(SSL_read_ex) X(SSL_write_ex) X(SSL_get_error) X(OPENSSL_init_ssl)  \
  X(TLS_client_method) X(SSL_ctrl) X(SSL_set1_host) X(SSL_set_hostflags) X(SSL_get0_param)                       \
  X(SSL_get_verify_result) X(SSL_CTX_get_cert_store) X(SSL_CTX_set_security_level)                               \
  X(SSL_CTX_set_options) X(SSL_set_msg_callback) X(SSL_pending)
// clang-format on

struct Library {
#define QX_SSL_MEMBER(name) decltype(&::name) name;
  QX_SSL_FUNCTIONS(QX_SSL_MEMBER)
#undef QX_SSL_MEMBER
};

constexpr size_t kMaxPiece = 64 << 10;

// What one read asks of the transport: a few records, which OpenSSL takes from the buffer in place.
constexpr size_t kReadAhead = 64 << 10;

// How often a peer may ask for new keys on one connection: by a TLS 1.3 key update, or a TLS 1.2 renegotiation, which
// is refused. Each is answered with a write, so that a peer asking before each byte would make the connection work for
// it; the need for new keys comes after gigabytes, or hours.
constexpr int kMaxKeyUpdates = 16;

// The groups of the key exchange, fastest first.
constexpr char kGroups[] = "X25519:P-256:P-384:P-521";

Result<Library> load() {
  // First, so that libcrypto starts with our allocators, and loads alone: loaded with libssl, it would make whoever
  // waits for it wait for libssl as well.
  libcrypto::Library();
  const auto shared = QX_TRY(os::SharedLibrary::Open("libssl.so.3", libcrypto::kBinding), "loading libssl");
  Library library;
#define QX_SSL_BIND(name) QX_TRY(shared.Bind(#name, library.name), "loading libssl");
  QX_SSL_FUNCTIONS(QX_SSL_BIND)
#undef QX_SSL_BIND
  // Each setting that matters is made below.
  if (library.OPENSSL_init_ssl(libcrypto::kStartOptions, nullptr) != 1) {
    return Fail("loading libssl: it cannot start");
  }
  return library;
}

const Result<Library>& loaded() {
  static const auto& library = *new Result<Library>(load());
  return library;
}

template <class T>
using Owned = std::unique_ptr<T, void (*)(T*)>;

Error failure(std::string_view fallback) {
  const char* reason = ERR_reason_error_string(ERR_get_error());
  ERR_clear_error();
  return Fail("tls: {}", reason != nullptr ? reason : fallback);
}

// Without a callback, a block that claims to be encrypted would ask the terminal for a password.
int noPassword(char*, int, int, void*) { return -1; }

template <class T>
Owned<T> readPEM(std::string_view pem, T* (*read)(BIO*, T**, pem_password_cb*, void*), void (*release)(T*)) {
  const Owned<BIO> source(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_vfree);
  return {source ? read(source.get(), nullptr, noPassword, nullptr) : nullptr, release};
}

int isPinned(X509_STORE_CTX* store, void* pinned) {
  if (X509_cmp(X509_STORE_CTX_get0_cert(store), static_cast<X509*>(pinned)) == 0) return 1;
  X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_UNTRUSTED);
  return 0;
}

// OpenSSL sees only two memory buffers, so that the socket keeps its deadline and raises no SIGPIPE.
class BufferedConnection final : public Connection {
 public:
  BufferedConnection(const Library& library, io::Reader& in, io::Writer& out)
      : library_(library), in_(in), out_(out), ssl_(nullptr, library.SSL_free) {}

  Status Configure(const Certificate& own, std::string_view peerPEM) {
    peer_ = readPEM(peerPEM, PEM_read_bio_X509, X509_free);
    if (!peer_) return Fail("tls: the peer's certificate is malformed");
    const auto certificate = readPEM(own.PEM, PEM_read_bio_X509, X509_free);
    const auto key = readPEM(own.KeyPEM, PEM_read_bio_PrivateKey, EVP_PKEY_free);

    const Owned<SSL_CTX> owned(library_.SSL_CTX_new(library_.TLS_method()), library_.SSL_CTX_free);
    SSL_CTX* context = owned.get();
    if (context == nullptr || library_.SSL_CTX_use_certificate(context, certificate.get()) != 1 ||
        library_.SSL_CTX_use_PrivateKey(context, key.get()) != 1) {
      return failure("cannot use the certificate");
    }
    library_.SSL_CTX_ctrl(context, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_3_VERSION, nullptr);
    library_.SSL_CTX_set_num_tickets(context, 0);
    library_.SSL_CTX_set_verify(context, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
    library_.SSL_CTX_set_cert_verify_callback(context, isPinned, peer_.get());

    ssl_.reset(library_.SSL_new(context));
    if (!ssl_) return failure("cannot make a connection");
    attachBuffers();
    return {};
  }

  // For the client: the settings are shared, and the host is checked against the certificate.
  Status Aim(SSL_CTX* context, const std::string& host) {
    ssl_.reset(library_.SSL_new(context));
    if (!ssl_) return failure("cannot make a connection");
    unsigned char address[16];
    if (inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1) {
      if (X509_VERIFY_PARAM_set1_ip_asc(library_.SSL_get0_param(ssl_.get()), host.c_str()) != 1) {
        return failure("cannot check the address");
      }
    } else {
      library_.SSL_ctrl(ssl_.get(), SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                        const_cast<char*>(host.c_str()));
      // A name only in the subject does not count: it may say anything, and is not meant for the check.
      library_.SSL_set_hostflags(ssl_.get(),
                                 X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
      if (library_.SSL_set1_host(ssl_.get(), host.c_str()) != 1) return failure("cannot check the host name");
    }
    attachBuffers();
    return {};
  }

  Status ConnectAsClient() {
    const Status done = drive([&] { return library_.SSL_connect(ssl_.get()); });
    if (done) return done;
    if (const long verdict = library_.SSL_get_verify_result(ssl_.get()); verdict != X509_V_OK) {
      return Fail("tls: the server's certificate is not trusted: {}", X509_verify_cert_error_string(verdict));
    }
    if (done.error().Is(io::ErrEOF)) return Fail("tls: the server closed the connection during the handshake");
    return done;
  }

  Status Handshake(Role role) {
    return drive([&] { return (role == Role::kClient ? library_.SSL_connect : library_.SSL_accept)(ssl_.get()); });
  }

  bool Cut() const override { return cut_; }
  bool Holding() const override { return library_.SSL_pending(ssl_.get()) > 0 || taken_ < held_; }

  Result<size_t> Read(std::span<char> buffer) override {
    size_t count = 0;
    const Status read = drive([&] { return library_.SSL_read_ex(ssl_.get(), buffer.data(), buffer.size(), &count); });
    if (!read && !read.error().Is(io::ErrEOF)) return read.error();
    return count;
  }

  // In pieces, so that the outgoing buffer stays small: OpenSSL clears the whole of it at each reset.
  Status Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const std::string_view piece = bytes.substr(0, kMaxPiece);
      size_t count = 0;
      QX_TRY(drive([&] { return library_.SSL_write_ex(ssl_.get(), piece.data(), piece.size(), &count); }));
      bytes.remove_prefix(piece.size());
    }
    return {};
  }

 private:
  void attachBuffers() {
    BIO* incoming = BIO_new(incomingMethod());
    BIO_set_data(incoming, this);
    BIO_set_init(incoming, 1);
    outgoing_ = BIO_new(BIO_s_mem());
    library_.SSL_set_bio(ssl_.get(), incoming, outgoing_);
    library_.SSL_set_msg_callback(ssl_.get(), noteMessage);
    library_.SSL_ctrl(ssl_.get(), SSL_CTRL_SET_MSG_CALLBACK_ARG, 0, this);
  }

  // OpenSSL reads the peer's bytes from the connection's buffer, as a memory BIO would from its own, where each read of
  // the transport would be cleared, copied in and copied out again. An empty buffer asks the caller to fill it.
  static const BIO_METHOD* incomingMethod() {
    static const BIO_METHOD* const method = [] {
      BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "qx incoming");
      BIO_meth_set_read_ex(made, takeIncoming);
      BIO_meth_set_ctrl(made, [](BIO*, int command, long, void*) -> long { return command == BIO_CTRL_FLUSH ? 1 : 0; });
      return made;
    }();
    return method;
  }

  static int takeIncoming(BIO* bio, char* into, size_t size, size_t* taken) {
    auto& connection = *static_cast<BufferedConnection*>(BIO_get_data(bio));
    BIO_clear_retry_flags(bio);
    const size_t count = std::min(size, connection.held_ - connection.taken_);
    *taken = count;
    if (count == 0) {
      BIO_set_retry_read(bio);
      return 0;
    }
    std::memcpy(into, connection.incoming_.get() + connection.taken_, count);
    connection.taken_ += count;
    return 1;
  }

  // Counts the peer's requests for new keys.
  static void noteMessage(int written, int, int type, const void* bytes, size_t size, SSL*, void* self) {
    if (written != 0 || type != SSL3_RT_HANDSHAKE || size == 0) return;
    const auto message = *static_cast<const unsigned char*>(bytes);
    auto& connection = *static_cast<BufferedConnection*>(self);
    if (message == SSL3_MT_KEY_UPDATE) ++connection.keyUpdates_;
    if (message == SSL3_MT_HELLO_REQUEST) {
      ++connection.keyUpdates_;
      connection.renegotiationAsked_ = true;
    }
  }

  Status checkKeyUpdates() const {
    if (keyUpdates_ <= kMaxKeyUpdates) return {};
    return Fail("tls: the peer asked for new keys more than {} times", kMaxKeyUpdates);
  }

  // Repeats the step, carrying bytes between the buffers and the socket, until it succeeds.
  Status drive(const std::function<int()>& step) {
    while (true) {
      ERR_clear_error();
      const int outcome = library_.SSL_get_error(ssl_.get(), step());
      QX_TRY(checkKeyUpdates());
      const Status sent = flush();
      if (outcome == SSL_ERROR_NONE) return sent;
      if (outcome == SSL_ERROR_ZERO_RETURN) return io::ErrEOF;
      if (outcome != SSL_ERROR_WANT_READ) {
        const Error broke = failure("the connection broke");
        if (!renegotiationAsked_) return broke;
        return Fail("{} (the server asked to renegotiate the connection, which is refused)", broke);
      }
      QX_TRY(sent);
      QX_TRY(fill());
    }
  }

  Status flush() {
    char* bytes = nullptr;
    const auto size = static_cast<size_t>(BIO_get_mem_data(outgoing_, &bytes));
    if (size == 0) return {};
    const Status sent = out_.Write({bytes, size});
    BIO_reset(outgoing_);
    return sent;
  }

  Status fill() {
    if (!incoming_) incoming_ = std::make_unique_for_overwrite<char[]>(kReadAhead);
    // OpenSSL asks for more only once it has taken all that there was.
    std::memmove(incoming_.get(), incoming_.get() + taken_, held_ - taken_);
    held_ -= taken_;
    taken_ = 0;
    if (held_ == kReadAhead) return Fail("tls: the peer's bytes overflow the read buffer");
    const size_t count = QX_TRY(in_.Read({incoming_.get() + held_, kReadAhead - held_}));
    if (count == 0) {
      cut_ = true;
      return io::ErrEOF;
    }
    held_ += count;
    return {};
  }

  const Library& library_;
  io::Reader& in_;
  io::Writer& out_;
  bool cut_ = false;
  Owned<X509> peer_{nullptr, X509_free};
  Owned<SSL> ssl_;
  BIO* outgoing_ = nullptr;  // belongs to ssl_
  // Read from the transport and not yet taken by OpenSSL: [taken_, held_).
  std::unique_ptr<char[]> incoming_;
  size_t taken_ = 0;
  size_t held_ = 0;
  int keyUpdates_ = 0;
  bool renegotiationAsked_ = false;
};

// Set once the client's first settings exist, before their roots of trust are read.
const task::Event& contextMade() {
  static const auto& made = *new task::Event;
  return made;
}

// The client's settings for one set of roots. Reading the roots takes about as long as a handshake needs before the
// server's certificate arrives, so a connection may start once the context exists; its check of the certificate waits
// for them.
struct ClientSettings {
  std::unique_ptr<tls::Roots> Trusted;  // outlives the context, whose store uses it
  Owned<SSL_CTX> Context;               // each connection holds a reference of its own
  task::Event Rooted;
};

int checkOnceRooted(X509_STORE_CTX* store, void* settings) {
  const auto& made = *static_cast<const ClientSettings*>(settings);
  made.Rooted.Wait();
  return X509_verify_cert(store);
}

// The settings of the client for the current roots, made once for each by the first caller, which then reads the
// roots; another caller may take them meanwhile. They are never freed: connections may outlive anything.
Result<std::shared_ptr<const ClientSettings>> clientSettings() {
  const Result<Library>& library = loaded();
  if (!library) return library.error();
  RootPaths roots = RootPaths::FromEnvironment();

  static std::mutex mutex;
  static auto& made = *new std::map<RootPaths, std::shared_ptr<ClientSettings>>;
  std::shared_ptr<ClientSettings> settings;
  {
    const std::lock_guard lock(mutex);
    std::shared_ptr<ClientSettings>& entry = made[roots];
    if (entry != nullptr) return entry;

    Owned<SSL_CTX> owned(library->SSL_CTX_new(library->TLS_client_method()), library->SSL_CTX_free);
    if (!owned) return failure("cannot make the client's settings");
    library->SSL_CTX_ctrl(owned.get(), SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
    // Under TLS 1.2 a server may ask for a new handshake at any time, which would change the peer in mid-connection
    // and costs a handshake for each request. It gets a warning that says no.
    library->SSL_CTX_set_options(owned.get(), SSL_OP_NO_RENEGOTIATION);
    if (library->SSL_CTX_ctrl(owned.get(), SSL_CTRL_SET_GROUPS_LIST, 0, const_cast<char*>(kGroups)) != 1) {
      return failure("cannot choose the key exchange");
    }
    library->SSL_CTX_set_security_level(owned.get(), 2);
    library->SSL_CTX_set_verify(owned.get(), SSL_VERIFY_PEER, nullptr);
    settings = std::make_shared<ClientSettings>(
        ClientSettings{.Trusted = std::make_unique<tls::Roots>(roots), .Context = std::move(owned)});
    library->SSL_CTX_set_cert_verify_callback(settings->Context.get(), checkOnceRooted, settings.get());
    entry = settings;
  }
  contextMade().Set();
  settings->Trusted->AddTo(library->SSL_CTX_get_cert_store(settings->Context.get()));
  settings->Rooted.Set();
  return settings;
}

}  // namespace

task::Event PrepareClient() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Loaded here, as the caller needs it next, and not on a thread of its own: no thread can start while a library
    // loads, so those that the caller starts would wait for it. The random generator is seeded with the settings.
    libcrypto::Library();
    task::Spawn([] {
      Ignore(clientSettings());
      contextMade().Set();  // also when they failed
    });
  });
  return contextMade();
}

Result<std::unique_ptr<Connection>> Connection::Connect(io::Reader& in, io::Writer& out, const std::string& host) {
  const std::shared_ptr<const ClientSettings> settings = QX_TRY(clientSettings());
  auto connection = std::make_unique<BufferedConnection>(*loaded(), in, out);
  QX_TRY(connection->Aim(settings->Context.get(), host));
  tls::Roots::TakeUnread();
  const Status connected = connection->ConnectAsClient();
  const std::optional<Error> unread = tls::Roots::TakeUnread();
  if (!connected) {
    // Roots that could not be read are the cause, not the certificate that they could not check.
    if (unread) return *unread;
    return connected.error();
  }
  return connection;
}

Result<std::unique_ptr<Connection>> Connection::Establish(os::File& socket, Role role, const Certificate& own,
                                                          std::string_view peerPEM) {
  const Result<Library>& library = loaded();
  if (!library) return library.error();
  auto connection = std::make_unique<BufferedConnection>(*library, socket, socket);
  QX_TRY(connection->Configure(own, peerPEM));
  QX_TRY(connection->Handshake(role));
  return connection;
}

}  // namespace qx::tls
