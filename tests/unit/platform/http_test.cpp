#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <set>
#include <thread>

#include "base/json/reader.h"
#include "base/os/process.h"
#include "base/task/event.h"
#include "base/task/pool.h"
#include "base/text/strings.h"
#include "platform/http/client.h"
#include "platform/http/proxy.h"
#include "platform/websocket/websocket.h"
#include "sandbox/http/acceptor.h"
#include "sandbox/http/server.h"
#include "support/testing.h"

namespace qx::http {
namespace {

class Http : public testing::Test {
 protected:
  void SetUp() override {
    Shell(
        fmt::format("cd {} && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout key -out "
                    "cert.pem -subj /CN=test -addext subjectAltName=DNS:my.test.localhost,DNS:far.example 2>&1",
                    directory_.Path()));
    os::Pipe output = MUST(os::MakePipe());
    server_ = MUST(os::Process::Start({.Args = {"python3", SourcePath("tests/unit/platform/http_server.py"),
                                                directory_ / "cert.pem", directory_ / "key"},
                                       .Stdin = &lifeline_.ReadEnd,
                                       .Stdout = &output.WriteEnd,
                                       .Stderr = &os::Stderr()}));
    ASSERT_OK(output.WriteEnd.Close());
    plain_ = "http://127.0.0.1:" + MUST(io::ReadLine(output.ReadEnd)).value();
    securePort_ = MUST(io::ReadLine(output.ReadEnd)).value();
    secure_ = "https://my.test.localhost:" + securePort_;
  }

  void TearDown() override {
    ASSERT_OK(lifeline_.WriteEnd.Close());
    if (server_) MUST(server_->Wait());
  }

  // The request as it reached the server.
  static json::Value Seen(Request request, const Client& client = {}) {
    return MUST(json::Parse(MUST(client.Do(std::move(request))).Body));
  }

  static std::vector<std::string> HeaderNames(const json::Value& seen) {
    std::vector<std::string> names;
    for (const auto& [name, value] : seen["headers"].Members()) names.push_back(name);
    return names;
  }

  TempDir directory_;
  ScopedEnv roots_{"SSL_CERT_FILE", directory_ / "cert.pem"};
  ScopedEnv exemptions_[2] = {{"NO_PROXY", ""}, {"no_proxy", ""}};
  os::Pipe lifeline_ = MUST(os::MakePipe());
  std::optional<os::Process> server_;
  std::string plain_;
  std::string securePort_;
  std::string secure_;
};

TEST_F(Http, SendsExactlyWhatItIsGiven) {
  const Client bare = {.Transport = NewTransport({.Compression = false})};
  const json::Value seen = Seen(
      {.Method = "PUT", .URL = secure_ + "/a/../%2F?b=%2C&a", .Header = {{"x-MAC", "1"}, {"Empty", ""}}, .Body = "hi"},
      bare);
  EXPECT_EQ(seen["line"].String(), "PUT /a/../%2F?b=%2C&a HTTP/1.1");
  EXPECT_EQ(seen["body"].String(), "hi");
  EXPECT_THAT(HeaderNames(seen), ElementsAre("Content-Length", "Empty", "Host", "X-Mac"));
  EXPECT_THAT(HeaderNames(Seen({.URL = secure_})), ElementsAre("Accept-Encoding", "Host"));

  const Response missing = MUST(bare.Get(secure_ + "/?status=404"));
  EXPECT_EQ(missing.StatusLine(), "404 Not Found");
  for (const int unknown : {-1, 299, 444, 499, 599, 70000}) EXPECT_EQ(StatusText(unknown), "") << unknown;
  EXPECT_EQ(StatusText(425), "Too Early");
  EXPECT_EQ(missing.Header.Get("X-REPLY"), "yes");

  const std::string large = text::Repeat(std::string("\0\xff\r\n", 4), 2 << 20);
  EXPECT_TRUE(MUST(bare.Do({.Method = "POST", .URL = secure_ + "/mirror", .Body = large})).Body == large);
  EXPECT_EQ(MUST(Client().Get(plain_ + "/gzip")).Body, "unpacked");
  EXPECT_THAT(MUST(bare.Get(plain_ + "/gzip")).Body, StartsWith("\x1f\x8b"));
}

TEST_F(Http, RefusesWhatIsUnsafeOrIncomplete) {
  const Client client;
  EXPECT_EQ(ErrorText(client.Do({.URL = plain_, .Header = {{"Token", "secret\r\nEvil: 1"}}})),
            fmt::format(R"(Get "{}": invalid header field value for "Token")", plain_));
  EXPECT_TRUE(FailsWith(client.Do({.Method = "GET / HTTP/1.1\r\n", .URL = plain_}), "invalid method"));
  EXPECT_TRUE(FailsWith(client.Get("file:///etc/passwd"), "unsupported protocol scheme"));
  EXPECT_TRUE(FailsWith(client.Get(plain_ + "/redirect?to=file:///etc/passwd"), "unsupported protocol scheme"));
  EXPECT_TRUE(FailsWith(client.Get(secure_ + "/redirect?to=" + plain_), "from https to http"));
  EXPECT_TRUE(FailsWith(client.Get(plain_ + "/redirect"), "stopped after 10 redirects"));
  EXPECT_FALSE(client.Get(plain_ + "/cut").ok());
  // Held or streamed, a damaged gzip body is an error, not a shorter body.
  const std::pair<std::string, std::string> damaged[] = {{"flip", "the reply's gzip data is corrupt"},
                                                         {"cut", "the reply's gzip data is cut short"}};
  for (const auto& [damage, error] : damaged) {
    io::StringWriter sink;
    for (io::Writer* into : {static_cast<io::Writer*>(nullptr), static_cast<io::Writer*>(&sink)}) {
      const Result<Response> reply = client.Do({.URL = plain_ + "/gzip?damage=" + damage, .ReplySink = into});
      EXPECT_TRUE(FailsWith(reply, error)) << damage << ": " << ErrorText(reply);
    }
  }

  const Result<Response> refused = client.Get("http://me:hunter2@127.0.0.1:1/");
  EXPECT_TRUE(FailsWith(refused, "connection refused"));
  EXPECT_THAT(ErrorText(refused), Not(HasSubstr("hunter2")));
}

TEST_F(Http, AnExcerptNeedsOnlyTheHeadOfTheReply) {
  const Client client;
  EXPECT_EQ(MUST(client.Do({.URL = plain_ + "/cut", .BodyExcerpt = 50})).Body, "short");
  const std::string large(1 << 20, 'x');
  EXPECT_EQ(MUST(client.Do({.Method = "POST", .URL = plain_ + "/mirror", .Body = large, .BodyExcerpt = 3})).Body,
            "xxx");
  EXPECT_FALSE(client.Do({.Method = "POST", .URL = plain_ + "/drop?excerpt", .BodyExcerpt = 3}).ok());
}

// Bytes that follow a reply, even those the TLS layer has read ahead, keep its connection from another request.
TEST_F(Http, TakesNoReplyForAnother) {
  for (const std::string& server : {plain_, secure_}) {
    EXPECT_THAT(MUST(Client().Get(server + "/extra")).Body, SizeIs(20000));
    EXPECT_THAT(MUST(Client().Get(server + "/after")).Body, HasSubstr("GET /after HTTP/1.1")) << server;
  }
}

TEST_F(Http, RepeatsOnlyReadsWhenAConnectionDies) {
  ASSERT_OK(Client().Get(plain_));
  EXPECT_OK(Client().Get(plain_ + "/drop?read"));
  EXPECT_TRUE(FailsWith(Client().Do({.Method = "POST", .URL = plain_ + "/drop?write"}), "without a reply"));
}

// Whatever throws beneath it, the transport gives an error.
TEST_F(Http, NoExceptionGetsPastTheTransport) {
  struct Throwing final : io::Reader {
    Result<size_t> Read(std::span<char>) override { throw std::length_error("field value too large"); }
  } source;
  EXPECT_TRUE(
      FailsWith(Client().Do({.Method = "POST", .URL = plain_ + "/mirror", .BodySource = &source, .BodySize = 9}),
                "the request failed: field value too large"));
}

TEST_F(Http, VerifiesTheServer) {
  EXPECT_TRUE(FailsWith(Client().Get("https://other.localhost:" + securePort_), "certificate"));
  const ScopedEnv noFile("SSL_CERT_FILE", std::nullopt);
  EXPECT_TRUE(FailsWith(Client().Get(secure_), "certificate"));
  Shell("openssl rehash " + directory_.Path());
  const ScopedEnv hashed("SSL_CERT_DIR", directory_.Path());
  EXPECT_OK(Client().Get(secure_));
}

// Carries bytes both ways between a client and the server on the port, and tells when the client's first come.
void relay(os::File& client, const std::string& port, const task::Event& heard) {
  const os::File server(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), "server");
  sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(std::stoi(port)), .sin_addr = {htonl(INADDR_LOOPBACK)}};
  if (connect(server.Descriptor(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
  pollfd ends[2] = {{.fd = client.Descriptor(), .events = POLLIN}, {.fd = server.Descriptor(), .events = POLLIN}};
  std::vector<char> buffer(64 << 10);
  while (poll(ends, 2, 10'000) > 0) {
    for (int from = 0; from < 2; ++from) {
      if (ends[from].revents == 0) continue;
      const ssize_t count = read(ends[from].fd, buffer.data(), buffer.size());
      if (count <= 0) return;
      if (from == 0) heard.Set();
      for (ssize_t written = 0, step = 0; written < count; written += step) {
        if ((step = write(ends[1 - from].fd, buffer.data() + written, count - written)) <= 0) return;
      }
    }
  }
}

// A connection made while another reads the roots starts its handshake at once, and checks the server's certificate
// once they are in. Roots that cannot be read fail both in their own words, not as an untrusted certificate.
TEST_F(Http, AHandshakeStartsWhileTheRootsAreReadAndChecksTheServerOnceTheyAreIn) {
  const std::string certificate = MUST(os::ReadFile(directory_ / "cert.pem"));
  for (const bool readable : {true, false}) {
    TempDir fifo;
    const std::string roots = fifo / "roots.pem";
    ASSERT_EQ(mkfifo(roots.c_str(), 0600), 0);
    const ScopedEnv file("SSL_CERT_FILE", roots);
    task::Event heard;
    sandbox::LoopbackListener listener;
    const std::string url = fmt::format("https://my.test.localhost:{}", listener.Port);
    const sandbox::Acceptor relays(std::move(listener.Socket),
                                   [&](os::File& client, int) { relay(client, securePort_, heard); });

    std::optional<Result<Response>> reading;
    std::optional<Result<Response>> checking;
    std::thread reader([&] { reading = Client().Get(url); });
    // Opened once the reader has made the settings and opens the roots.
    os::File writer(open(roots.c_str(), O_WRONLY | O_CLOEXEC), "roots");
    std::thread checker([&] { checking = Client().Get(url); });
    EXPECT_TRUE(heard.WaitFor(5s)) << "no handshake began before the roots were in";
    EXPECT_OK(writer.Write(readable ? certificate : "no certificate"));
    EXPECT_OK(writer.Close());
    // Whoever opens the roots again reads none, rather than wait for a writer.
    std::atomic<bool> joined = false;
    std::thread ender([&] {
      while (!joined) {
        if (const int end = open(roots.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); end >= 0) close(end);
        std::this_thread::sleep_for(10ms);
      }
    });
    reader.join();
    checker.join();
    joined = true;
    ender.join();
    for (const auto& got : {*reading, *checking}) {
      if (readable) {
        EXPECT_OK(got);
      } else {
        EXPECT_TRUE(FailsWith(got, "cannot read the trusted certificates of SSL_CERT_FILE"));
      }
    }
  }
}

// A root is found, as OpenSSL finds it, under its subject's hash in the first directory that holds it, in any of the
// files of that hash; a later directory is not read. Handshakes that look it up at once each find the store's copy.
TEST_F(Http, FindsARootInTheFirstHashedDirectoryThatHoldsIt) {
  const ScopedEnv noFile("SSL_CERT_FILE", std::nullopt);
  const std::string hash(text::Trim(Shell("openssl x509 -hash -noout -in " + (directory_ / "cert.pem")), "\n"));
  TempDir held;
  TempDir found;
  // Nobody writes the pipe: a lookup that reads it waits for its patience, and then goes on.
  const std::string gate = held / (hash + ".0");
  ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  Shell(
      fmt::format("cd {} && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout /dev/null "
                  "-out {}.0 -subj /CN=other 2>&1",
                  found.Path(), hash));
  ASSERT_OK(os::WriteFile(found / (hash + ".1"), MUST(os::ReadFile(directory_ / "cert.pem"))));

  {
    // Through an origin of its own, so that the handshakes below find no connection to take up.
    sandbox::LoopbackListener listener;
    const std::string url = fmt::format("https://my.test.localhost:{}", listener.Port);
    const task::Event heard;
    const sandbox::Acceptor relays(std::move(listener.Socket),
                                   [&](os::File& client, int) { relay(client, securePort_, heard); });
    const ScopedEnv hashed("SSL_CERT_DIR", fmt::format("{}:{}", found.Path(), held.Path()));
    const time::Stopwatch stopwatch;
    EXPECT_OK(Client().Get(url));
    EXPECT_LT(stopwatch.Elapsed(), 5s) << "a later directory was read";
  }

  const ScopedEnv hashed("SSL_CERT_DIR", fmt::format(":{}:{}", held.Path(), found.Path()));
  const auto readers = [&] {
    size_t count = 0;
    for (const std::string& fd : os::ReadDir("/proc/self/fd").value_or(std::vector<std::string>{})) {
      if (os::ReadLink("/proc/self/fd/" + fd).value_or("") == gate) ++count;
    }
    return count;
  };
  std::optional<Result<Response>> got[2];
  std::thread clients[2];
  for (int i = 0; i < 2; ++i) clients[i] = std::thread([&, i] { got[i] = Client().Get(secure_); });
  const time::Stopwatch waited;
  while (readers() < 2 && waited.Elapsed() < 5s) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(readers(), 2U) << "the handshakes did not both wait on the first directory";
  // Both see the pipe end at once and read the next directory together: the one that adds the root last finds its
  // own copy dropped.
  Ignore(os::File(open(gate.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC), "gate").Close());
  for (std::thread& client : clients) client.join();
  for (const auto& each : got) EXPECT_OK(*each);
}

// A bundle that did not end within the bound is not waited for again by the next connection, which fails at once.
TEST_F(Http, RootsThatDidNotEndAreNotWaitedForAgain) {
  TempDir fifo;
  const std::string roots = fifo / "roots.pem";
  ASSERT_EQ(mkfifo(roots.c_str(), 0600), 0);
  const ScopedEnv file("SSL_CERT_FILE", roots);
  const time::Stopwatch stopwatch;
  for (int i = 0; i < 2; ++i) {
    EXPECT_TRUE(FailsWith(Client().Get(secure_),
                          fmt::format("cannot read the trusted certificates of SSL_CERT_FILE \"{}\": it did not end "
                                      "within 10s",
                                      roots)));
  }
  EXPECT_LT(stopwatch.Elapsed(), 13s);
}

// As in OpenSSL, a file of a hash that fails ends that directory's files of the hash: a good one after it is not
// trusted, and the next directory is looked through.
TEST_F(Http, StopsAtAHashedFileThatFails) {
  const ScopedEnv noFile("SSL_CERT_FILE", std::nullopt);
  const std::string hash(text::Trim(Shell("openssl x509 -hash -noout -in " + (directory_ / "cert.pem")), "\n"));
  const std::string certificate = MUST(os::ReadFile(directory_ / "cert.pem"));
  TempDir good;
  ASSERT_OK(os::WriteFile(good / (hash + ".0"), certificate));
  struct Case {
    std::string Name, Error;
    std::function<void(const std::string&)> Make;
  };
  std::vector<Case> cases = {
      {"a directory", "read", [](const std::string& path) { ASSERT_OK(os::Mkdir(path)); }},
      {"no certificate", "it holds no certificate",
       [](const std::string& path) { ASSERT_OK(os::WriteFile(path, "no certificate\n")); }},
      {"a broken certificate", "it is not a list of certificates",
       [](const std::string& path) {
         ASSERT_OK(os::WriteFile(path, "-----BEGIN CERTIFICATE-----\n!!\n-----END CERTIFICATE-----\n"));
       }},
  };
  // Whoever may read any file reads one without permissions as well, as OpenSSL would.
  if (geteuid() != 0) {
    cases.push_back({"unreadable", "permission denied", [&](const std::string& path) {
                       ASSERT_OK(os::WriteFile(path, certificate));
                       ASSERT_EQ(chmod(path.c_str(), 0), 0);
                     }});
  }
  // Each through an origin of its own, so that no request takes up a connection that an earlier one made.
  const auto get = [&] {
    sandbox::LoopbackListener listener;
    const std::string url = fmt::format("https://my.test.localhost:{}", listener.Port);
    const task::Event heard;
    const sandbox::Acceptor relays(std::move(listener.Socket),
                                   [&](os::File& client, int) { relay(client, securePort_, heard); });
    return Client().Get(url);
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.Name);
    TempDir hashed;
    const std::string failing = hashed / (hash + ".0");
    each.Make(failing);
    ASSERT_OK(os::WriteFile(hashed / (hash + ".1"), certificate));
    {
      const ScopedEnv only("SSL_CERT_DIR", hashed.Path());
      const Result<Response> refused = get();
      EXPECT_TRUE(FailsWith(refused, fmt::format("tls: cannot read the trusted certificates of \"{}\"", failing)))
          << ErrorText(refused);
      EXPECT_TRUE(FailsWith(refused, each.Error)) << ErrorText(refused);
      // However many checks of the handshake reached it, it is named once.
      const std::string text = ErrorText(refused);
      const std::string named = fmt::format("\"{}\"", failing);
      size_t times = 0;
      for (size_t at = text.find(named); at != std::string::npos; at = text.find(named, at + 1)) ++times;
      EXPECT_EQ(times, 1) << text;
    }
    const ScopedEnv later("SSL_CERT_DIR", fmt::format("{}:{}", hashed.Path(), good.Path()));
    EXPECT_OK(get());
  }
}

TEST_F(Http, RedirectsCarryCredentialsOnlyToTheSameServer) {
  Request request = {.Method = "POST", .Header = {{"X-Session", "s"}, {"User-Agent", "u"}}, .Body = "body"};
  request.URL = plain_ + "/redirect?status=307&to=/here";
  json::Value seen = Seen(request);
  EXPECT_EQ(seen["line"].String() + seen["body"].String(), "POST /here HTTP/1.1body");
  EXPECT_THAT(HeaderNames(seen), Contains("X-Session"));

  // A write goes to no other server, even as a GET.
  for (const std::string_view status : {"302", "303", "307"}) {
    request.URL = fmt::format("{}/redirect?status={}&to={}/there", plain_, status, secure_);
    EXPECT_TRUE(FailsWith(Client().Do(request), "refusing to follow a redirect of a POST request to another server"))
        << status;
  }

  request.Method = "GET";
  request.Body.clear();
  request.URL = plain_ + "/redirect?to=" + secure_ + "/there";
  seen = Seen(request);
  EXPECT_EQ(seen["line"].String() + seen["body"].String(), "GET /there HTTP/1.1");
  EXPECT_THAT(HeaderNames(seen), ElementsAre("Accept-Encoding", "Host", "User-Agent"));
}

TEST_F(Http, GivesUpWhenToldTo) {
  const time::Stopwatch stopwatch;
  const Result<Response> late = Client{.Timeout = 50ms}.Get(plain_ + "/?sleep=60");
  ASSERT_FALSE(late.ok());
  EXPECT_TRUE(IsTimeout(late.error()));

  const task::Context context = task::Context().WithCancel();
  task::Spawn([context] {
    Ignore(context.Sleep(50ms));
    context.Cancel();
  });
  const Result<Response> canceled = Client().Do({.URL = plain_ + "/?sleep=60", .Context = context});
  ASSERT_FALSE(canceled.ok());
  EXPECT_TRUE(canceled.error().Is(task::ErrCanceled));
  EXPECT_FALSE(IsTimeout(canceled.error()));
  EXPECT_LT(stopwatch.Elapsed(), 20s);
}

TEST_F(Http, GivesUpOnSilenceButNotOnASlowReply) {
  const Client client{.Transport = NewTransport({.SilenceLimit = 1s})};
  EXPECT_THAT(MUST(client.Get(plain_ + "/drip?length=15")).Body, SizeIs(15));
  const Result<Response> unfinished = client.Get(plain_ + "/drip?length=16");
  ASSERT_TRUE(FailsWith(unfinished, "the server was silent for 1s"));
  EXPECT_TRUE(IsTimeout(unfinished.error()));
}

TEST_F(Http, GivesUpOnADripButNotOnASteadyPace) {
  const auto paced = [](uint64_t bytes) {
    return Client{.Transport = NewTransport({.PaceGrace = 500ms, .PaceWindow = 500ms, .MinBytesPerWindow = bytes})};
  };
  EXPECT_THAT(MUST(paced(3).Get(plain_ + "/drip?length=15")).Body, SizeIs(15));
  const Result<Response> slow = paced(100).Get(plain_ + "/drip?length=15");
  ASSERT_TRUE(FailsWith(slow, "the server sent fewer than 100 bytes in 500ms"));
  EXPECT_TRUE(IsTimeout(slow.error()));
  // A pause longer than a window is silence, which has a limit of its own, and the grace lasts as long as it is set to,
  // however short the window.
  EXPECT_THAT(MUST(paced(1).Get(plain_ + "/drip?length=2&count=2&every=1.5")).Body, SizeIs(2));
  const Client patient{.Transport = NewTransport({.PaceGrace = 3s, .PaceWindow = 500ms, .MinBytesPerWindow = 100})};
  EXPECT_THAT(MUST(patient.Get(plain_ + "/drip?length=15")).Body, SizeIs(15));
  // Keeping the pace, a drip still ends with the call's deadline, which the error names; the caller's own deadline
  // reads as the caller's.
  const Result<Response> late = Client{.Timeout = 500ms}.Get(plain_ + "/drip?length=15");
  ASSERT_TRUE(FailsWith(late, "the call took longer than its limit of 500ms: i/o timeout"));
  EXPECT_TRUE(IsTimeout(late.error()));
  const Result<Response> ended =
      Client{.Timeout = 1min}.Do({.URL = plain_ + "/drip?length=15", .Context = task::Context().WithTimeout(500ms)});
  ASSERT_TRUE(FailsWith(ended, "context deadline exceeded"));
  EXPECT_THAT(ended.error().Message(), Not(HasSubstr("limit")));
}

// Every call of every peer gets the whole-call deadline unless its context or client has one, or it carries a file.
TEST(Client, GivesEveryCallADeadlineButAFiles) {
  struct Recorder final : Transport {
    Result<Response> RoundTrip(const Request& request) override {
      Remaining.push_back(request.Context.Remaining());
      return Response{.StatusCode = 200};
    }
    std::vector<std::optional<time::Duration>> Remaining;
  };
  const auto recorder = std::make_shared<Recorder>();
  const Client client{.Transport = recorder};
  io::StringReader source("bytes");
  io::StringWriter sink;
  ASSERT_OK(client.Get("http://a.localhost/"));
  ASSERT_OK(client.Do({.URL = "http://a.localhost/", .Context = task::Context().WithTimeout(1s)}));
  ASSERT_OK(Client{.Transport = recorder, .Timeout = 2s}.Get("http://a.localhost/"));
  ASSERT_OK(client.Do({.URL = "http://a.localhost/", .BodySource = &source, .BodySize = 5}));
  ASSERT_OK(client.Do({.URL = "http://a.localhost/", .ReplySink = &sink}));
  ASSERT_OK(client.Do({.URL = "http://a.localhost/", .CarriesFile = true}));
  using testing::AllOf, testing::Gt, testing::Le, testing::Optional;
  EXPECT_THAT(recorder->Remaining,
              ElementsAre(Optional(AllOf(Le(kCallDeadline), Gt(kCallDeadline - 1min))), Optional(Le(1s)),
                          Optional(AllOf(Le(2s), Gt(1s))), std::nullopt, std::nullopt, std::nullopt));
}

// A server that asks for new keys before each byte of a drip makes TLS write an answer each time. The pace holds all
// the same, as it counts only what is read during a reply. Each byte comes in some 50 bytes of TLS records.
TEST(HostileTLS, AsksForNewKeysBeforeEachByteOfADrip) {
  const sandbox::Certificate certificate = sandbox::Certificate::Generate({"named.localhost"});
  TempDir directory;
  const ScopedEnv roots("SSL_CERT_FILE", directory.Write("roots.pem", certificate.PEM));
  sandbox::Server server([](const sandbox::Request&) { return sandbox::Response{.Body = "{}"}; }, certificate);
  const Client paced{.Transport = NewTransport({.PaceGrace = 2s, .PaceWindow = 2s, .MinBytesPerWindow = 1000})};
  // The second connects anew, as the first leaves no connection behind, and so under TLS 1.2.
  for (const auto kind : {sandbox::Fault::kKeyUpdateDrip, sandbox::Fault::kRenegotiationDrip}) {
    server.Inject({.Does = kind});
    const time::Stopwatch stopwatch;
    EXPECT_TRUE(FailsWith(paced.Get(server.URL("named.localhost")), "the server sent fewer than 1000 bytes in 2s"));
    EXPECT_LT(stopwatch.Elapsed(), 10s);
  }
  EXPECT_OK(paced.Get(server.URL("named.localhost")));
  // A sound download that renews its keys now and then, up to the limit, arrives whole.
  server.Inject({.Does = sandbox::Fault::kSixteenKeyUpdates});
  EXPECT_THAT(MUST(Client().Get(server.URL("named.localhost"))).Body, SizeIs(1 << 20));
}

TEST(HostileTLS, NamesTheHostOnlyInItsCertificatesSubject) {
  const sandbox::Certificate named = sandbox::Certificate::Generate({"subject.localhost"});
  const sandbox::Certificate subjectOnly = sandbox::SubjectOnlyCertificate("subject.localhost");
  TempDir directory;
  const ScopedEnv roots("SSL_CERT_FILE", directory.Write("roots.pem", named.PEM + subjectOnly.PEM));
  const auto answer = [](const sandbox::Request&) { return sandbox::Response{.Body = "{}"}; };
  const sandbox::Server good(answer, named);
  const sandbox::Server bad(answer, subjectOnly);
  EXPECT_OK(Client().Get(good.URL("subject.localhost")));
  EXPECT_TRUE(FailsWith(Client().Get(bad.URL("subject.localhost")), "certificate is not trusted: hostname mismatch"));
}

// A wildcard stands for a whole label, never for part of one.
TEST(HostileTLS, TakesAWildcardOnlyForAWholeLabel) {
  const sandbox::Certificate certificate = sandbox::Certificate::Generate({"*.whole.localhost", "w*.sub.localhost"});
  TempDir directory;
  const ScopedEnv roots("SSL_CERT_FILE", directory.Write("roots.pem", certificate.PEM));
  const sandbox::Server server([](const sandbox::Request&) { return sandbox::Response{.Body = "{}"}; }, certificate);
  EXPECT_OK(Client().Get(server.URL("www.whole.localhost")));
  EXPECT_TRUE(
      FailsWith(Client().Get(server.URL("www.sub.localhost")), "certificate is not trusted: hostname mismatch"));
}

TEST_F(Http, BoundsEveryReplyAsItArrives) {
  struct Case {
    std::string Path;
    uint64_t Cap;
    std::string Error;
  };
  const Case cases[] = {
      {"/huge", 0, "the reply declares 10000000000 bytes, more than the limit of "},
      {"/endless", 1 << 20, "the reply is more than the limit of 1 MiB"},
      {"/gzip?size=4194304", 1 << 20, "the reply unpacks to more than the limit of 1 MiB"},
  };
  for (const Case& each : cases) {
    io::StringWriter sink;
    for (io::Writer* into : {static_cast<io::Writer*>(nullptr), static_cast<io::Writer*>(&sink)}) {
      const Result<Response> reply =
          Client().Do({.URL = plain_ + each.Path, .ReplySink = into, .MaxReplySize = each.Cap});
      EXPECT_TRUE(FailsWith(reply, each.Error)) << each.Path << ": " << ErrorText(reply);
    }
    EXPECT_LE(sink.Text().size(), 1 << 20) << each.Path;
  }
  EXPECT_THAT(MUST(Client().Do({.URL = plain_ + "/gzip?size=1048576", .MaxReplySize = 1 << 20})).Body, SizeIs(1 << 20));
}

TEST_F(Http, StreamsBodiesBothWays) {
  const std::string large = text::Repeat(std::string("\0\xff\r\n", 4), 1 << 20);
  io::StringReader source(large);
  io::StringWriter sink;
  const Response mirrored = MUST(Client().Do({.Method = "POST",
                                              .URL = secure_ + "/mirror",
                                              .BodySource = &source,
                                              .BodySize = large.size(),
                                              .ReplySink = &sink}));
  EXPECT_EQ(mirrored.StatusCode, 200);
  EXPECT_EQ(mirrored.Body, "");
  EXPECT_TRUE(sink.Text() == large);

  // A reply that is not a success is held, for its error.
  io::StringWriter unused;
  EXPECT_THAT(MUST(Client().Do({.URL = plain_ + "/?status=404", .ReplySink = &unused})).Body, HasSubstr("GET"));
  EXPECT_EQ(unused.Text(), "");

  // Sent already, the source cannot be sent again, and nothing goes out.
  const Result<Response> again =
      Client().Do({.Method = "POST", .URL = plain_ + "/mirror", .BodySource = &source, .BodySize = large.size()});
  EXPECT_TRUE(FailsWith(again, "already read"));
  EXPECT_THAT(ErrorText(again), Not(HasSubstr("may have taken effect")));
  io::StringReader shorter("abc");
  EXPECT_TRUE(
      FailsWith(Client().Do({.Method = "PUT", .URL = plain_ + "/mirror", .BodySource = &shorter, .BodySize = 4}),
                "1 bytes short"));

  // A redirect that turns the request into a GET leaves the body behind.
  io::StringReader posted("abc");
  const json::Value seen =
      Seen({.Method = "POST", .URL = plain_ + "/redirect?status=303&to=/here", .BodySource = &posted, .BodySize = 3});
  EXPECT_EQ(seen["line"].String() + seen["body"].String(), "GET /here HTTP/1.1");
}

// Gives so many bytes at a time, pausing before each.
class SlowSource final : public io::Reader {
 public:
  SlowSource(uint64_t size, size_t step, time::Duration pause) : left_(size), step_(step), pause_(pause) {}

  Result<size_t> Read(std::span<char> buffer) override {
    if (pause_ > 0s) std::this_thread::sleep_for(pause_);
    const size_t count = static_cast<size_t>(std::min<uint64_t>({buffer.size(), step_, left_}));
    std::fill_n(buffer.data(), count, 'u');
    left_ -= count;
    return count;
  }

 private:
  uint64_t left_;
  size_t step_;
  time::Duration pause_;
};

// An upload keeps its own pace, counted as the server takes it, and the time that it takes is not the call's budget.
TEST_F(Http, PacesAnUploadAsTheServerTakesIt) {
  const Client paced{.Transport = NewTransport({.SilenceLimit = 3s,
                                                .PaceGrace = 500ms,
                                                .PaceWindow = 500ms,
                                                .MinBytesPerWindow = 4 << 10,
                                                .FileCallBudget = 1s})};
  SlowSource steady(40000, 2000, 100ms);
  EXPECT_EQ(MUST(paced.Do({.Method = "POST", .URL = secure_ + "/sink", .BodySource = &steady, .BodySize = 40000})).Body,
            "40000");
  // What the send queue still holds after the last write is the file's too, and the server may take it at the pace.
  SlowSource queued(1 << 20, 1 << 16, 0s);
  EXPECT_EQ(MUST(paced.Do({.Method = "POST",
                           .URL = plain_ + "/sink?piece=65536&pause=0.15&window=65536",
                           .BodySource = &queued,
                           .BodySize = 1 << 20}))
                .Body,
            "1048576");

  // Far more than the socket buffers hold, to a server that reads 80 KiB/s for a few seconds, and then nothing.
  const Client demanding{
      .Transport =
          NewTransport({.SilenceLimit = 3s, .PaceGrace = 500ms, .PaceWindow = 500ms, .MinBytesPerWindow = 1 << 20})};
  SlowSource large(uint64_t{1} << 30, 1 << 16, 0s);
  const time::Stopwatch stopwatch;
  const Result<Response> refused = demanding.Do({.Method = "POST",
                                                 .URL = secure_ + "/sink?piece=4096&pause=0.05&for=4",
                                                 .BodySource = &large,
                                                 .BodySize = uint64_t{1} << 30});
  EXPECT_TRUE(FailsWith(refused, "the server took fewer than 1 MiB in 500ms: i/o timeout")) << ErrorText(refused);
  EXPECT_LT(stopwatch.Elapsed(), 4s);
}

// A call that carries a file has no deadline, but all of it beside the file's bytes has a budget: the head, an error's
// body and the reply to an upload cannot be dripped for ever, while the file's bytes are bounded by their size.
TEST(FileCall, GivesAllButTheFilesBytesABudget) {
  sandbox::Server server([](const sandbox::Request&) { return sandbox::Response{.Body = "{}"}; });
  const Client client{.Transport = NewTransport({.FileCallBudget = 1s})};
  const std::string over = "the call took longer than its limit of 1s, apart from the file's bytes: i/o timeout";
  struct Case {
    sandbox::Fault::Kind Does;
    int Status;
    bool Upload;
  };
  const Case cases[] = {
      {sandbox::Fault::kPacedHead, 200, false},
      {sandbox::Fault::kPacedBody, 500, false},
      {sandbox::Fault::kPacedBody, 200, true},
  };
  for (const Case& each : cases) {
    for (const bool held : {false, true}) {
      SCOPED_TRACE(fmt::format("{} {} {}", static_cast<int>(each.Does), each.Status, held));
      server.Inject({.Does = each.Does, .Reply = {.Status = each.Status}});
      io::StringReader source("file");
      io::StringWriter sink;
      Request request{.URL = server.URL()};
      if (each.Upload) {
        request.Method = "POST";
        if (held) request.Body = "file";
        if (!held) request.BodySource = &source;
        request.BodySize = 4;
      }
      if (!each.Upload && !held) request.ReplySink = &sink;
      request.CarriesFile = held;
      const time::Stopwatch stopwatch;
      const Result<Response> reply = client.Do(std::move(request));
      EXPECT_TRUE(FailsWith(reply, over));
      EXPECT_TRUE(IsTimeout(reply.error()));
      EXPECT_EQ(ErrorText(reply).find("may have taken effect") != std::string::npos, each.Upload);
      EXPECT_LT(stopwatch.Elapsed(), 5s);
    }
  }
  // The bytes of a downloaded file may take longer than the budget: their size and the pace bound them.
  server.Inject({.Does = sandbox::Fault::kPacedBody, .Reply = {.Body = std::string(3 << 10, 'f')}});
  io::StringWriter sink;
  const time::Stopwatch stopwatch;
  EXPECT_OK(client.Do({.URL = server.URL(), .ReplySink = &sink}));
  EXPECT_EQ(sink.Text(), std::string(3 << 10, 'f'));
  EXPECT_GT(stopwatch.Elapsed(), 2s);
}

// The budget is the whole call's: a server cannot renew it by redirecting a download again and again.
TEST_F(Http, AFileCallsBudgetSpansItsRedirects) {
  const Client client{.Transport = NewTransport({.FileCallBudget = 1s})};
  io::StringWriter sink;
  const time::Stopwatch stopwatch;
  const Result<Response> reply = client.Do({.URL = plain_ + "/redirect?sleep=0.4", .ReplySink = &sink});
  EXPECT_TRUE(FailsWith(reply, "the call took longer than its limit of 1s, apart from the file's bytes"))
      << ErrorText(reply);
  EXPECT_TRUE(IsTimeout(reply.error()));
  EXPECT_LT(stopwatch.Elapsed(), 3s);
}

// What comes before the file's bytes counts as much as what comes after them: a slow tunnel or an earlier redirect,
// and then a slow reply, each within the budget but not together. Without a pace, what the send queue holds of the
// file adds nothing to the budget.
TEST_F(Http, AFileCallsBudgetCountsBothSidesOfTheFile) {
  const Client client{.Transport = NewTransport({.MinBytesPerWindow = 0, .FileCallBudget = 1s})};
  const ScopedEnv proxy("HTTPS_PROXY", plain_);
  const auto upload = [&](const std::string& url) {
    return client.Do({.Method = "POST", .URL = url, .Body = "file", .CarriesFile = true});
  };
  // A failed call leaves no connection to take up, so each call here opens its own tunnel.
  for (const char* url : {"https://far.example:8444/?sleep=0.7",
                          "https://far.example/redirect?status=307&sleep=0.7&to=%2F%3Fsleep%3D0.7"}) {
    const time::Stopwatch stopwatch;
    const Result<Response> reply = upload(url);
    EXPECT_TRUE(FailsWith(reply, "the call took longer than its limit of 1s, apart from the file's bytes"))
        << url << ": " << ErrorText(reply);
    EXPECT_LT(stopwatch.Elapsed(), 3s);
  }
  EXPECT_OK(upload("https://far.example:8444/"));
  EXPECT_OK(upload("https://far.example/?sleep=0.7"));
}

TEST_F(Http, ThreadsShareConnectionsWithinTheLimitAndChildrenGetNone) {
  const std::string inheritedBefore = Shell("ls /proc/self/fd");
  const Client client = {.Transport = NewTransport({.MaxConnectionsPerHost = 3})};
  std::vector<int64_t> ports(40);
  ASSERT_OK(task::ForEach(ports.size(), 10, [&](size_t i) -> Status {
    const Response response = QX_TRY(client.Get(secure_ + "/?sleep=0.005"));
    ports[i] = QX_TRY(json::Parse(response.Body))["port"].Int();
    return {};
  }));
  const std::set<int64_t> connections(ports.begin(), ports.end());
  EXPECT_GT(connections.size(), 1);
  EXPECT_LE(connections.size(), 3);
  EXPECT_THAT(connections, Contains(Seen({.URL = secure_})["port"].Int()));
  EXPECT_EQ(Shell("ls /proc/self/fd"), inheritedBefore);
}

TEST_F(Http, TunnelsThroughTheProxy) {
  const ScopedEnv proxy("HTTPS_PROXY", plain_);
  EXPECT_EQ(Seen({.URL = "https://far.example/x"})["headers"]["Host"].String(), "far.example");
  // The proxy's reply is read as any other: an interim reply may come first.
  EXPECT_EQ(Seen({.URL = "https://far.example:8443/x"})["headers"]["Host"].String(), "far.example:8443");
  EXPECT_EQ(MUST(MUST(websocket::Connection::Dial("wss://far.example/socket")).ReadMessage()), "one two");
}

TEST_F(Http, GivesTheProxyItsCredentials) {
  const std::string proxy = text::ReplaceFirst(plain_, "http://", "http://ada:p%40ss@");
  {
    const ScopedEnv https("HTTPS_PROXY", proxy);
    EXPECT_EQ(Seen({.URL = "https://far.example/x"})["headers"]["Host"].String(), "far.example");
  }
  {
    const ScopedEnv https("HTTPS_PROXY", text::ReplaceFirst(plain_, "http://", "http://ada:wrong@"));
    const Result<Response> refused = Client().Get("https://far.example/x");
    EXPECT_TRUE(FailsWith(refused, "the proxy refused the tunnel: 407"));
    EXPECT_THAT(ErrorText(refused), Not(HasSubstr("wrong")));
  }
  // Plain http goes to the proxy whole, with the credentials in each request.
  const ScopedEnv http("HTTP_PROXY", proxy);
  const json::Value seen = Seen({.URL = "http://far.example/y?z"});
  EXPECT_EQ(seen["line"].String(), "GET http://far.example/y?z HTTP/1.1");
  EXPECT_EQ(seen["headers"]["Proxy-Authorization"].String(), "Basic YWRhOnBAc3M=");
  EXPECT_EQ(seen["headers"]["Host"].String(), "far.example");
}

// A proxy it cannot speak to is an error, never a reason to connect directly.
TEST_F(Http, RefusesAProxyOfAnotherKind) {
  for (const std::string proxy : {"socks5://ada:hunter2@127.0.0.1:1080", "socks4a://127.0.0.1", "ftp://127.0.0.1"}) {
    SCOPED_TRACE(proxy);
    const ScopedEnv https("HTTPS_PROXY", proxy);
    const Result<Response> refused = Client().Get("https://far.example/x");
    EXPECT_TRUE(FailsWith(refused, "unsupported proxy scheme"));
    EXPECT_THAT(ErrorText(refused), Not(HasSubstr("hunter2")));
    EXPECT_TRUE(FailsWith(websocket::Connection::Dial("wss://far.example/socket"), "unsupported proxy scheme"));
  }
  const ScopedEnv http("HTTP_PROXY", "http://[::1");
  EXPECT_TRUE(FailsWith(Client().Get("http://far.example/"), "the proxy address is malformed"));
}

TEST_F(Http, WebSocketReadsWholeMessagesAndAnswersPings) {
  for (const std::string& server : {plain_, secure_}) {
    const std::string address = text::ReplaceFirst(server, "http", "ws");
    websocket::Connection connection = MUST(websocket::Connection::Dial(address + "/socket"));
    EXPECT_EQ(MUST(connection.ReadMessage()), "one two");
    EXPECT_EQ(MUST(connection.ReadMessage()).size(), 70000);
    EXPECT_TRUE(FailsWith(connection.ReadMessage(), "closed"));
    EXPECT_TRUE(FailsWith(websocket::Connection::Dial(address + "/page"), "handshake"));
  }
  EXPECT_TRUE(FailsWith(websocket::Connection::Dial("wss://other.localhost:" + securePort_), "certificate"));
  EXPECT_TRUE(FailsWith(websocket::Connection::Dial(plain_), "malformed"));
}

// A hostile server never ends a message. Frames without data are a flood past a limit; data keeps coming only until
// the caller's deadline.
TEST_F(Http, WebSocketGivesUpOnAFloodAndAtItsDeadline) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"pings", "more than 100 control or empty frames within 1s"},
      {"empty", "more than 100 control or empty frames within 1s"},
      {"bytes", "context deadline exceeded"},
  };
  for (const std::string& server : {plain_, secure_}) {
    for (const auto& [flood, error] : cases) {
      SCOPED_TRACE(fmt::format("{} {}", server, flood));
      websocket::Connection connection = MUST(websocket::Connection::Dial(
          fmt::format("{}/socket?flood={}", text::ReplaceFirst(server, "http", "ws"), flood)));
      const time::Stopwatch stopwatch;
      const Result<std::string> message = connection.ReadMessage(task::Context().WithTimeout(300ms));
      EXPECT_TRUE(FailsWith(message, error));
      EXPECT_THAT(message.error().Message(), Not(HasSubstr("websocket: websocket")));
      EXPECT_LT(stopwatch.Elapsed(), 5s);
    }
  }
}

TEST(Proxy, IsNotUsedForThisMachineOrExemptHosts) {
  const ScopedEnv proxy("HTTPS_PROXY", "proxy:3128");
  const ScopedEnv exempt("NO_PROXY", "Corp.example, .sub.example,port.example:8443,10.0.0.0/9,fd00::1");
  for (const char* host : {"localhost", "my.torvane.localhost:1", "127.9.9.9", "[::1]", "corp.example",
                           "a.CORP.example", "a.sub.example", "port.example:8443", "10.127.0.1", "[fd00:0::1]"}) {
    EXPECT_EQ(ProxyFor(MUST(url::Parse(fmt::format("https://{}/", host)))), "") << host;
  }
  for (const char* host :
       {"notlocalhost", "127.0.0.1.example", "xcorp.example", "sub.example", "port.example", "10.128.0.1"}) {
    EXPECT_EQ(ProxyFor(MUST(url::Parse(fmt::format("https://{}/", host)))), "proxy:3128") << host;
  }
}

}  // namespace
}  // namespace qx::http
