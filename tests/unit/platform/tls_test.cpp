#include <array>
#include <thread>

#include "base/os/socket.h"
#include "platform/tls/connection.h"
#include "support/testing.h"

namespace qx::tls {
namespace {

// Records that arrive together are read from the transport at once. One that no read has taken yet still counts as
// held, so that a connection with bytes of an old reply is not given another request.
TEST(TLS, HoldsARecordThatCameWithTheOneRead) {
  const Certificate server = Certificate::Generate({}), client = Certificate::Generate({});
  os::SocketPair sockets = MUST(os::MakeSocketPair());
  std::unique_ptr<Connection> theirs;
  std::jthread peer([&] {
    theirs = MUST(Connection::Establish(sockets.Theirs, Role::kServer, server, client.PEM));
    ASSERT_OK(theirs->Write("first"));
    ASSERT_OK(theirs->Write("second"));
  });
  const auto ours = MUST(Connection::Establish(sockets.Ours, Role::kClient, client, server.PEM));
  peer.join();
  std::array<char, 16> read;
  EXPECT_EQ(std::string_view(read.data(), MUST(ours->Read(read))), "first");
  EXPECT_TRUE(ours->Holding());
  EXPECT_EQ(std::string_view(read.data(), MUST(ours->Read(read))), "second");
  EXPECT_FALSE(ours->Holding());
}

}  // namespace
}  // namespace qx::tls
