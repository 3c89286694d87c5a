#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <set>
#include <thread>

#include "base/os/file.h"
#include "base/os/socket.h"
#include "base/text/strings.h"
#include "e2e/plugin_fixture.h"

// The clients that Debian ships judge what the plugins hand them.
namespace qx::e2e {
namespace {

using namespace std::string_literals;

// With everything that an option file, a shell or a URL might take for its own.
constexpr char kPassword[] = R"(p#a;s"s'w\n=$o%41rdé\)";

// A port of 127.0.0.1 that no other test is given while this lives. A server can bind it all the same.
class Port {
 public:
  Port() {
    const int on = 1;
    socklen_t size = sizeof address_;
    if (setsockopt(Socket.Descriptor(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        bind(Socket.Descriptor(), address(), size) != 0 || getsockname(Socket.Descriptor(), address(), &size) != 0) {
      throw std::runtime_error("cannot reserve a port");
    }
  }

  std::string Number() const { return std::to_string(ntohs(address_.sin_port)); }
  bool Answers() { return connect(newSocket().Descriptor(), address(), sizeof address_) == 0; }

  os::File Socket = newSocket();

 private:
  static os::File newSocket() { return {socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0), "socket"}; }
  sockaddr* address() { return reinterpret_cast<sockaddr*>(&address_); }

  sockaddr_in address_ = {.sin_family = AF_INET, .sin_addr = {htonl(INADDR_LOOPBACK)}};
};

// Enough of PostgreSQL to check a password and to answer any query with "user@database". The real server's package
// cannot be installed without starting a system service.
class Postgres {
 public:
  explicit Postgres(Port& port) : listener_(port.Socket) {
    if (listen(listener_.Descriptor(), SOMAXCONN) != 0) throw std::runtime_error("cannot listen");
    thread_ = std::jthread([this] {
      while (Result<os::File> client = os::Accept(listener_)) Ignore(serve(*client));
    });
  }
  ~Postgres() { os::Shutdown(listener_); }

 private:
  static std::string int32(size_t number) {
    const uint32_t big = htonl(static_cast<uint32_t>(number));
    return {reinterpret_cast<const char*>(&big), sizeof big};
  }

  static std::string message(char type, const std::string& body) { return type + int32(4 + body.size()) + body; }

  static Result<std::string> readBody(os::File& client) {
    size_t size = 0;
    for (const unsigned char byte : QX_TRY(io::ReadExactly(client, 4))) size = size << 8 | byte;
    return io::ReadExactly(client, size - 4);
  }

  static Status serve(os::File& client) {
    std::string startup = QX_TRY(readBody(client));
    for (; startup.size() == 4; startup = QX_TRY(readBody(client))) QX_TRY(client.Write("N"));  // no encryption
    const auto parameter = [&](const std::string& name) -> std::string {
      return std::string(text::Cut(startup, '\0' + name + '\0').After).c_str();
    };

    QX_TRY(client.Write(message('R', int32(3))));
    if (QX_TRY(io::ReadExactly(client, 1)) != "p" || QX_TRY(readBody(client)) != kPassword + "\0"s) {
      return client.Write(message('E', "SFATAL\0C28P01\0Mpassword authentication failed\0\0"s));
    }
    QX_TRY(client.Write(message('R', int32(0)) + message('Z', "I")));

    const std::string who = parameter("user") + "@" + parameter("database");
    while (QX_TRY(io::ReadExactly(client, 1)) == "Q") {
      QX_TRY(readBody(client));
      QX_TRY(client.Write(message('T', "\0\1who\0"s + std::string(18, '\0')) +
                          message('D', "\0\1"s + int32(who.size()) + who) + message('C', "SELECT 1\0"s) +
                          message('Z', "I")));
    }
    return {};
  }

  os::File& listener_;
  std::jthread thread_;
};

class RealClients : public PluginTest {
 protected:
  ~RealClients() override {
    if (!server_) return;
    server_->Signal(SIGKILL);
    Ignore(server_->Wait());
  }

  // Returns once the program listens on the port. It ends with the test, even if that crashes.
  void startServer(Args words) {
    words.insert(words.begin(), {"setpriv", "--pdeathsig", "KILL"});
    const os::File log = MUST(os::File::Open(Root.Write("server.log", ""), O_WRONLY));
    os::Command command = CommandOf(std::move(words));
    command.Stdout = command.Stderr = &log;
    server_ = MUST(os::Process::Start(command));

    for (const time::Time deadline = time::Time::Now() + 1min; !port_.Answers();) {
      if (server_->Wait(task::Context().WithTimeout(10ms)) || time::Time::Now() > deadline) {
        throw std::runtime_error("the server did not start: " + MUST(os::ReadFile(Root / "server.log")));
      }
    }
  }

  // Runs the client with an item for the server, which has the given fields besides its address and the password.
  Outcome logIn(const Args& commandLine, Fields fields, const std::string& password) {
    fields.insert(fields.end(), {{"host", "127.0.0.1"}, {"port", port_.Number()}, {"password", password}});
    UseAsDefault(commandLine[0], AddCredential("Orders", fields));
    return RunTool(commandLine);
  }

  Port port_;

 private:
  std::optional<os::Process> server_;
};

TEST_F(RealClients, PsqlLogsIn) {
  const Postgres server(port_);
  const Args psql = {"psql", "--no-psqlrc", "-Atc", "select current_user || '@' || current_database()"};
  const Fields fields = {{"user", "app"}, {"database", "orders"}};

  const Outcome outcome = logIn(psql, fields, kPassword);
  EXPECT_EQ(outcome.Out, "app@orders\n") << outcome;
  EXPECT_TRUE(Failed(logIn(psql, fields, "wrong"), "password authentication failed"));
}

TEST_F(RealClients, MysqlLogsIn) {
  const Outcome installed =
      Sh("mariadb-install-db --no-defaults --datadir=$HOME/data --skip-test-db --skip-name-resolve --skip-innodb "
         "--default-storage-engine=Aria");
  ASSERT_EQ(installed.Code, 0) << installed;
  const std::string setup = Root.Write(
      "setup.sql", fmt::format("SET NAMES utf8mb4, sql_mode = NO_BACKSLASH_ESCAPES;\nCREATE DATABASE orders;\n"
                               "GRANT ALL ON orders.* TO app@'127.0.0.1' IDENTIFIED BY '{}';\n",
                               text::ReplaceAll(kPassword, "'", "''")));
  // It runs as root only if told to, and ignores the option for anyone else.
  startServer({"/usr/sbin/mariadbd", "--no-defaults", "--user=root", "--datadir=" + Home + "/data", "--socket=socket",
               "--bind-address=127.0.0.1", "--port=" + port_.Number(), "--skip-name-resolve", "--skip-innodb",
               "--default-storage-engine=Aria", "--init-file=" + setup});
  const Args mysql = {"mysql", "-Ne", "select current_user(), database()"};
  const Fields fields = {{"user", "app"}, {"database", "orders"}};

  const Outcome outcome = logIn(mysql, fields, kPassword);
  EXPECT_EQ(outcome.Out, "app@127.0.0.1\torders\n") << outcome;
  EXPECT_TRUE(Failed(logIn(mysql, fields, "wrong"), "Access denied for user 'app'"));
}

TEST_F(RealClients, RedisCliLogsIn) {
  // The checker of redis-tools is the server under another name; the server's own package only adds a service.
  const std::string program = Root / "redis-server";
  ASSERT_EQ(symlink(MUST(os::LookPath("redis-check-rdb")).c_str(), program.c_str()), 0);
  startServer({program, "--bind", "127.0.0.1", "--port", port_.Number(), "--requirepass", "another", "--user", "app",
               "on", ">"s + kPassword, "+@all"});
  const Args whoAmI = {"redis-cli", "acl", "whoami"};

  const Outcome named = logIn(whoAmI, {{"username", "app"}}, kPassword);
  EXPECT_EQ(named.Out, "app\n") << named;
  EXPECT_EQ(logIn(whoAmI, {}, "another").Out, "default\n");
  EXPECT_THAT(logIn(whoAmI, {{"username", "app"}}, "wrong").Err, HasSubstr("WRONGPASS"));
}

TEST_F(RealClients, NpmSendsItsTokenToItsOwnRegistryAndToNoOther) {
  Root.Write("package/package.json", R"({"version":"1.0.0"})");
  const std::string tarball = Sh("tar -C .. -cz package").Out;
  // Both know every package, and both have its tarball fetched from the other registry's address.
  std::string tarballURL;
  const auto registry = [&](const sandbox::Request& request) -> sandbox::Response {
    if (request.Target.Path == "/package.tgz") return {.Body = tarball};
    const json::Object release = {{"version", "1.0.0"}, {"dist", json::Object{{"tarball", tarballURL}}}};
    return {.Body = json::Encode(json::Object{{"dist-tags", json::Object{{"latest", "1.0.0"}}},
                                              {"versions", json::Object{{"1.0.0", release}}}})};
  };
  sandbox::Server own(registry);
  sandbox::Server other(registry);
  tarballURL = other.URL() + "/package.tgz";
  Root.Write("home/.npmrc", fmt::format("registry={}\naudit=false\nupdate-notifier=false\n", other.URL()));

  // Installs into an empty project, and gives each distinct request of both registries with its authorization.
  const auto install = [&](const Fields& fields, const Args& packages) {
    UseAsDefault("npm", AddCredential("Registry", fields));
    const TempDir project;
    Args npm = {"npm", "install", "--prefix", project.Path(), "--cache", project / "cache"};
    npm.insert(npm.end(), packages.begin(), packages.end());
    const Outcome outcome = RunTool(npm);
    EXPECT_EQ(outcome.Code, 0) << outcome;

    std::set<std::string> seen;
    for (sandbox::Server* server : {&own, &other}) {
      for (const sandbox::Request& request : server->Requests()) {
        seen.insert(fmt::format("{} {} [{}]", server == &own ? "own" : "other", request.Target.Path,
                                request.Header.Get("Authorization")));
      }
      server->ForgetRequests();
    }
    return seen;
  };

  EXPECT_THAT(install({{"token", "t0ken"}, {"host", own.URL()}}, {"widget"}),
              UnorderedElementsAre("own /widget [Bearer t0ken]", "other /package.tgz []"));
  EXPECT_THAT(
      install({{"token", "t0ken"}, {"host", own.URL() + "/team"}, {"organization", "acme"}},
              {"@acme/widget", "gadget"}),
      UnorderedElementsAre("own /team/@acme/widget [Bearer t0ken]", "other /gadget []", "other /package.tgz []"));
  // A token for the public registry.
  EXPECT_THAT(install({{"token", "t0ken"}}, {"widget"}),
              UnorderedElementsAre("other /widget []", "other /package.tgz []"));
}

}  // namespace
}  // namespace qx::e2e
