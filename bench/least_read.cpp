// The least program that does what a warm read must wait for, as the baseline of its time: it reads the signed-in
// session from its file as qx does, makes one TLS connection with the system's OpenSSL, sends one GET of the account
// overview with the session's MAC, and opens the sealed reply with AES-256-GCM. It writes nothing, and fails unless the
// reply opens to a JSON object.
//
// least-read: takes the session of QX_SESSION_<user ID>, for the user ID that QX_ACCOUNT names, and TMPDIR.
// Built by scripts/bench against the same libssl and libcrypto that qx loads.
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "core/settings/settings.h"

namespace {

constexpr size_t kMaxReply = 64 << 20;
constexpr size_t kMaxFile = 1 << 20;
constexpr int kTimeoutSeconds = 10;

[[noreturn]] void fail(std::string_view what) {
  std::fprintf(stderr, "least-read: %.*s\n", static_cast<int>(what.size()), what.data());
  ERR_print_errors_fp(stderr);
  std::exit(1);
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encode(std::string_view bytes) {
  std::string text;
  uint32_t bits = 0;
  int held = 0;
  for (const unsigned char c : bytes) {
    bits = bits << 8 | c;
    for (held += 8; held >= 6; held -= 6) text += kAlphabet[(bits >> (held - 6)) & 63];
  }
  if (held > 0) text += kAlphabet[(bits << (6 - held)) & 63];
  return text;
}

// Base64 of either alphabet, padded or not.
std::string decode(std::string_view text) {
  std::string bytes;
  uint32_t bits = 0;
  int held = 0;
  for (const char c : text) {
    if (c == '=') break;
    const char* at = std::strchr(kAlphabet, c == '+' ? '-' : c == '/' ? '_' : c);
    if (c == '\0' || at == nullptr) fail("a value is not base64");
    bits = bits << 6 | static_cast<uint32_t>(at - kAlphabet);
    held += 6;
    if (held >= 8) {
      held -= 8;
      bytes += static_cast<char>((bits >> held) & 0xff);
    }
  }
  return bytes;
}

// A string member of a flat JSON object whose values have no escapes, as every one read here has.
std::string member(std::string_view json, std::string_view name) {
  const std::string key = "\"" + std::string(name) + "\":\"";
  const size_t start = json.find(key);
  if (start == std::string_view::npos) fail("a reply or file lacks " + std::string(name));
  const size_t from = start + key.size();
  const size_t end = json.find('"', from);
  if (end == std::string_view::npos) fail("a reply or file is cut short");
  const std::string_view value = json.substr(from, end - from);
  if (value.find('\\') != std::string_view::npos) fail("a value holds an escape");
  return std::string(value);
}

std::string sha1(std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), out, &size, EVP_sha1(), nullptr) != 1) fail("SHA-1");
  return {reinterpret_cast<char*>(out), size};
}

std::string hmac(std::string_view key, std::string_view data) {
  unsigned char out[EVP_MAX_MD_SIZE];
  size_t size = 0;
  if (EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, key.data(), key.size(),
                reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, sizeof out, &size) == nullptr)
    fail("HMAC");
  return {reinterpret_cast<char*>(out), size};
}

// A sealed message of the service: {"kid", "enc": "A256GCM", "cty", "iv", "data"}, with the tag after the ciphertext.
std::string open(std::string_view key, std::string_view sealed) {
  if (member(sealed, "enc") != "A256GCM") fail("the message is not sealed with A256GCM");
  const std::string iv = decode(member(sealed, "iv"));
  std::string data = decode(member(sealed, "data"));
  if (key.size() != 32 || iv.size() != 12 || data.size() < 16) fail("the message or its key has the wrong size");
  const size_t size = data.size() - 16;
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  std::string plain(size, '\0');
  int written = 0;
  int last = 0;
  const auto bytes = [](std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); };
  const bool opened =
      context != nullptr && EVP_DecryptInit_ex2(context, EVP_aes_256_gcm(), bytes(key), bytes(iv), nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, 16, data.data() + size) == 1 &&
      EVP_DecryptUpdate(context, reinterpret_cast<unsigned char*>(plain.data()), &written, bytes(data),
                        static_cast<int>(size)) == 1 &&
      EVP_DecryptFinal_ex(context, reinterpret_cast<unsigned char*>(plain.data()) + written, &last) == 1;
  EVP_CIPHER_CTX_free(context);
  if (!opened) fail("the message does not open");
  return plain;
}

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  if (!file || text.str().size() > kMaxFile) fail("cannot read " + path);
  return text.str();
}

struct Session {
  std::string ID;
  std::string Key;
  std::string Address;
};

// As qx finds it: the token is the file's key, and its digest names the file.
Session readSession() {
  const char* account = std::getenv("QX_ACCOUNT");
  if (account == nullptr || *account == '\0') fail("QX_ACCOUNT is not set");
  const char* token = std::getenv(("QX_SESSION_" + std::string(account)).c_str());
  if (token == nullptr || std::strlen(token) != 43)
    fail("QX_SESSION_" + std::string(account) + " holds no session token");
  const std::string fileKey = decode(token);
  const char* temporary = std::getenv("TMPDIR");
  const std::string path = std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") +
                           "/com.drummalin.qx." + std::to_string(getuid()) + "/." + encode(sha1(fileKey));
  const std::string stored = open(fileKey, readFile(path));
  return {member(stored, "uuid"), decode(member(stored, "encodedKey")), member(stored, "rawUrl")};
}

// Names under localhost are the loopback addresses, with no lookup, as qx and curl take them.
int connectTo(std::string host, const std::string& port) {
  if (host == "localhost" || host.ends_with(".localhost")) host = "127.0.0.1";
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) fail("cannot resolve " + host);
  int fd = -1;
  for (const addrinfo* each = found; each != nullptr && fd < 0; each = each->ai_next) {
    fd = socket(each->ai_family, each->ai_socktype, each->ai_protocol);
    if (fd < 0) continue;
    const timeval timeout{kTimeoutSeconds, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (connect(fd, each->ai_addr, each->ai_addrlen) != 0) {
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  if (fd < 0) fail("cannot connect to " + host);
  return fd;
}

}  // namespace

int main() {
  // Started as qx starts it: without the configuration file, the clean-up at exit or the ciphers' old names.
  if (OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_ATEXIT | OPENSSL_INIT_NO_ADD_ALL_CIPHERS,
                       nullptr) != 1)
    fail("cannot start OpenSSL");
  const Session session = readSession();
  if (!session.Address.starts_with("https://")) fail("the session's address is not https");
  const std::string authority = session.Address.substr(8, session.Address.find('/', 8) - 8);
  const size_t colon = authority.rfind(':');
  if (colon == std::string::npos || authority.front() == '[') fail("the address needs a port, and no IPv6 literal");
  const std::string host = authority.substr(0, colon);
  const std::string port = authority.substr(colon + 1);

  // The roots of SSL_CERT_FILE or SSL_CERT_DIR, as qx takes them.
  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  if (context == nullptr || SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1 ||
      SSL_CTX_set_default_verify_paths(context) != 1)
    fail("cannot make the TLS settings");
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  SSL* tls = SSL_new(context);
  const bool numeric = host.find_first_not_of("0123456789.") == std::string::npos;
  if (tls == nullptr ||
      (numeric ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(tls), host.c_str()) != 1
               : SSL_set1_host(tls, host.c_str()) != 1 || SSL_set_tlsext_host_name(tls, host.c_str()) != 1))
    fail("cannot name the server");
  SSL_set_fd(tls, connectTo(host, port));
  if (SSL_connect(tls) != 1) fail("the TLS handshake failed");

  const std::string target = "/api/v2/overview";
  const std::string query = "__t=" + std::to_string(time(nullptr)) + ".000";
  const std::string requestID = "1";
  const std::string message = session.ID + "|GET|" + host + target + "?" + query + "|v1|" + requestID;
  const std::string mac = encode(hmac(hmac(session.Key, qx::settings::kRequestMACLabel), message).substr(0, 12));
  const std::string request = "GET " + target + "?" + query + " HTTP/1.1\r\nHost: " + authority +
                              "\r\nX-Drummalin-Session-ID: " + session.ID + "\r\nX-Drummalin-MAC: v1|" + requestID +
                              "|" + mac + "\r\n\r\n";
  if (SSL_write(tls, request.data(), static_cast<int>(request.size())) != static_cast<int>(request.size()))
    fail("cannot send the request");

  // The head, then as many bytes as it declares.
  std::string reply;
  size_t headEnd = std::string::npos;
  size_t length = 0;
  char buffer[64 << 10];
  while (headEnd == std::string::npos || reply.size() < headEnd + length) {
    const int count = SSL_read(tls, buffer, sizeof buffer);
    if (count <= 0) fail("the reply is cut short");
    reply.append(buffer, static_cast<size_t>(count));
    if (headEnd == std::string::npos && (headEnd = reply.find("\r\n\r\n")) != std::string::npos) {
      headEnd += 4;
      if (!reply.starts_with("HTTP/1.1 200 ")) fail("the reply is not 200 OK: " + reply.substr(0, reply.find('\r')));
      std::string head = reply.substr(0, headEnd);
      for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const size_t at = head.find("\r\ncontent-length:");
      if (at == std::string::npos) fail("the reply declares no length");
      length = std::strtoull(head.c_str() + at + 17, nullptr, 10);
      if (length > kMaxReply) fail("the reply is too large");
    }
    if (reply.size() > kMaxReply + (64 << 10)) fail("the reply is too large");
  }
  const std::string_view sealed = std::string_view(reply).substr(headEnd, length);
  if (member(sealed, "kid") != session.ID) fail("the reply is not sealed under the session's key");
  const std::string overview = open(session.Key, sealed);
  if (!overview.starts_with("{")) fail("the overview is not a JSON object");
  return 0;
}
