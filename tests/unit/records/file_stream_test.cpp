#include <sys/stat.h>

#include <functional>

#include "base/encoding/encoding.h"
#include "base/os/file.h"
#include "base/os/pending_file.h"
#include "records/local/file.h"
#include "security/crypto/primitives.h"
#include "security/random/random.h"
#include "support/testing.h"

namespace qx::local {
namespace {

using decryptedvaultitem::DocumentAttributes;

// Gives its text in pieces of an awkward size, as a pipe would.
class PieceReader final : public io::Reader {
 public:
  PieceReader(std::string text, size_t piece) : text_(std::move(text)), piece_(piece) {}
  Result<size_t> Read(std::span<char> buffer) override {
    const size_t count = text_.copy(buffer.data(), std::min(buffer.size(), piece_), position_);
    position_ += count;
    return count;
  }

 private:
  std::string text_;
  size_t piece_;
  size_t position_ = 0;
};

// Feeds the bytes in pieces of the given sizes, in turn.
Status writeInPieces(io::Writer& to, std::string_view bytes, std::vector<size_t> pieces) {
  for (size_t done = 0, turn = 0; done < bytes.size(); done += pieces[turn++ % pieces.size()]) {
    QX_TRY(to.Write(bytes.substr(done, pieces[turn % pieces.size()])));
  }
  return {};
}

const size_t kSizes[] = {0, 1, 15, 16, 17, 4099, (size_t{1} << 20) + 3};

TEST(FileStream, EncryptsAsTheInMemoryFormDecrypts) {
  for (const size_t size : kSizes) {
    SCOPED_TRACE(size);
    const std::string content = random::NBytes(size);
    PieceReader source(content, 7919);
    FileEncryptor encryptor = MUST(FileEncryptor::Make("notes.txt", source, size));
    const std::string encrypted = MUST(io::ReadAll(encryptor));
    const EncryptedFile file = MUST(encryptor.Finish());

    EXPECT_EQ(file.Name, "notes.txt");
    EXPECT_EQ(file.UnencryptedSize, size);
    EXPECT_EQ(file.EncryptedSize, encrypted.size());
    EXPECT_EQ(encrypted.size(), size + 16);
    EXPECT_EQ(file.Nonce.size(), 16u);
    EXPECT_TRUE(CheckFileIntegrityHash(encrypted, file.IntegrityHash));
    EXPECT_EQ(MUST(DecryptFile(file.DocumentAttributes(), encrypted)).Content, content);
  }
}

TEST(FileStream, DecryptsWhatTheInMemoryFormEncrypts) {
  for (const size_t size : kSizes) {
    SCOPED_TRACE(size);
    const std::string content = random::NBytes(size);
    io::StringReader source(content);
    const EncryptedFile file = MUST(EncryptFile("a", source));
    for (const std::vector<size_t>& pieces : std::vector<std::vector<size_t>>{{1}, {5, 16, 3}, {65536}, {size + 16}}) {
      io::StringWriter plaintext;
      FileDecryptor decryptor(file.DocumentAttributes(), plaintext);
      EXPECT_OK(writeInPieces(decryptor, file.EncryptedContent, pieces));
      EXPECT_OK(decryptor.Finish());
      EXPECT_EQ(plaintext.Text(), content);
    }
  }
}

TEST(FileStream, RefusesWhatTheInMemoryFormRefuses) {
  io::StringReader source(std::string(100, 'p'));
  const EncryptedFile file = MUST(EncryptFile("a", source));
  const auto rehashed = [](DocumentAttributes& attributes, std::string& bytes) {
    attributes.IntegrityHash = base64::Encode(crypto::SHA256(bytes));  // padded standard alphabet, as some store it
  };
  const struct {
    const char* name;
    std::function<void(DocumentAttributes&, std::string&)> damage;
    const char* error;
  } cases[] = {
      {"a changed byte", [](auto&, std::string& bytes) { bytes[40] ^= 1; }, "file is incomplete or damaged"},
      {"cut short", [](auto&, std::string& bytes) { bytes.pop_back(); }, "file is incomplete or damaged"},
      {"one byte more", [](auto&, std::string& bytes) { bytes += 'x'; }, "file is incomplete or damaged"},
      {"a changed hash", [](auto& attributes, auto&) { attributes.IntegrityHash[3] ^= 1; },
       "file is incomplete or damaged"},
      {"damage with a good hash",
       [&](auto& attributes, std::string& bytes) { bytes[40] ^= 1, rehashed(attributes, bytes); },
       "message authentication failed"},
      {"a changed tag with a good hash",
       [&](auto& attributes, std::string& bytes) { bytes.back() ^= 1, rehashed(attributes, bytes); },
       "message authentication failed"},
      {"only a tag's worth",
       [&](auto& attributes, std::string& bytes) { bytes.resize(10), rehashed(attributes, bytes); },
       "message authentication failed"},
      {"a long nonce", [](auto& attributes, auto&) { attributes.Nonce = base64::Encode(std::string(16, 'x')); },
       "Invalid iv in the message: 16"},
      {"a long nonce and damage",
       [](auto& attributes, std::string& bytes) {
         attributes.Nonce = base64::Encode(std::string(16, 'x')), bytes[0] ^= 1;
       },
       "file is incomplete or damaged"},
      {"another key",
       [](auto& attributes, auto&) { attributes.EncryptionKey.K = base64::RawURLEncode(std::string(32, 'k')); },
       "message authentication failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DocumentAttributes attributes = file.DocumentAttributes();
    std::string bytes = file.EncryptedContent;
    c.damage(attributes, bytes);
    EXPECT_TRUE(FailsWith(DecryptFile(attributes, bytes), c.error));
    io::StringWriter plaintext;
    FileDecryptor decryptor(attributes, plaintext);
    EXPECT_OK(writeInPieces(decryptor, bytes, {7}));
    EXPECT_TRUE(FailsWith(decryptor.Finish(), c.error));
  }
}

TEST(FileStream, RefusesContentThatChangesSize) {
  for (const uint64_t declared : {uint64_t{99}, uint64_t{101}}) {
    SCOPED_TRACE(declared);
    PieceReader source(std::string(100, 'p'), 30);
    FileEncryptor encryptor = MUST(FileEncryptor::Make("a", source, declared));
    EXPECT_TRUE(FailsWith(io::ReadAll(encryptor), "the file changed while it was read"));
    EXPECT_FALSE(encryptor.Finish().ok());
  }
  PieceReader source("", 1);
  EXPECT_TRUE(FailsWith(FileEncryptor::Make("a", source, uint64_t{4294967295}), "too large"));
}

// A second attempt reads the body again from the start: the same bytes for spilled content, new ones for a file.
TEST(FileStream, UploadsCanBeReadAgain) {
  const TempDir dir;
  const std::string content = random::NBytes(300000);
  os::File regular = MUST(os::File::Open(dir.Write("doc", content)));
  os::Pipe pipe = MUST(os::MakePipe());
  EXPECT_OK(pipe.WriteEnd.Write(content.substr(0, 30000)));
  EXPECT_OK(pipe.WriteEnd.Close());

  for (const auto& [source, size] : {std::pair<os::File*, size_t>{&regular, 300000}, {&pipe.ReadEnd, 30000}}) {
    EncryptedUpload upload = MUST(EncryptedUpload::Prepare("doc", *source));
    EXPECT_EQ(upload.Size(), size + 16);
    std::string bodies[2];
    for (std::string& body : bodies) {
      body = MUST(io::ReadAll(*MUST(upload.Body())));
      const EncryptedFile file = MUST(upload.Finish());
      EXPECT_EQ(body.size(), upload.Size());
      EXPECT_EQ(MUST(DecryptFile(file.DocumentAttributes(), body)).Content, content.substr(0, size));
    }
    EXPECT_EQ(bodies[0] == bodies[1], source == &pipe.ReadEnd);
  }
  EXPECT_EQ(MUST(os::ReadDir(dir.Path())), std::vector<std::string>{"doc"});
}

// Decrypted beside its target, a file appears under its name only once it is complete and authenticated.
TEST(FileStream, PendingFileAppearsOnlyWhenLinked) {
  const TempDir dir;
  io::StringReader source("the content");
  const EncryptedFile file = MUST(EncryptFile("a", source));
  for (const bool damaged : {true, false}) {
    os::PendingFile pending = MUST(os::PendingFile::Create(dir / "out"));
    FileDecryptor decryptor(file.DocumentAttributes(), pending.Content());
    EXPECT_OK(decryptor.Write(file.EncryptedContent.substr(0, damaged ? 20 : std::string::npos)));
    EXPECT_EQ(MUST(os::ReadDir(dir.Path())), std::vector<std::string>{});
    if (damaged) {
      EXPECT_TRUE(FailsWith(decryptor.Finish(), "file is incomplete or damaged"));
      continue;
    }
    EXPECT_OK(decryptor.Finish());
    EXPECT_OK(pending.Link(dir / "out", 0640));
    const auto linked = pending.Link(dir / "out", 0640);
    EXPECT_TRUE(!linked.ok() && os::IsExist(linked.error()));
  }
  EXPECT_EQ(MUST(os::ReadDir(dir.Path())), std::vector<std::string>{"out"});
  EXPECT_EQ(MUST(os::ReadFile(dir / "out")), "the content");
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(MUST(os::Stat(dir / "out")).Permissions(), 0640 & ~mask);
}

}  // namespace
}  // namespace qx::local
