/*
 * Follows documents through qx as whole files: created from a path or stdin, read back to a pipe,
 * a file or a terminal, edited, moved, archived and deleted. SetUp signs in first, so a test
 * starts with a session and either seeds documents into the service through Box().Seed or uploads
 * them with qx. Transfers are compared byte by byte, and faults injected through HTTP() check that
 * a failed command leaves the stored document, the target file and the temporary directory as they
 * were.
 */
#include "base/os/file.h"
#include "e2e/harness.h"
#include "support/terminal.h"

namespace qx::e2e {
namespace {

constexpr char kWrite[] = "PATCH /api/v3/vault/*/*/items";

class DocumentTest : public QxTest {
 protected:
  void SetUp() override { SignIn(); }
};

TEST_F(DocumentTest, BinaryContentComesBackByteForByte) {
  std::string bytes;
  // The multiplication wraps at 32 bits and the shift keeps its top byte: index 0 gives 0x00,
  // index 1 gives 0x9E and index 2 gives 0x3C. The data is the same on each run and is not text.
  for (unsigned index = 0; index < 3'000'000; ++index) bytes += static_cast<char>(index * 2654435761u >> 24);
  Root.Write("home/in/blob.bin", bytes);
  const json::Value receipt = MUST(json::Parse(Ok({"document", "create", "in/blob.bin"})));
  EXPECT_THAT(receipt.Members(), SizeIs(4));
  EXPECT_EQ(receipt["vaultUuid"], Box().Personal.UUID);
  EXPECT_NE(Box().Service.Lock()->Files.begin()->second.Content.substr(0, 16), bytes.substr(0, 16));

  // Compared with == inside EXPECT_TRUE, because EXPECT_EQ would print megabytes on a mismatch.
  EXPECT_TRUE(Ok({"document", "get", receipt["uuid"].String()}) == bytes);
  EXPECT_EQ(Ok({"document", "get", "blob.bin", "-o", "saved", "--file-mode", "0640"}), Home + "/saved\n");
  EXPECT_EQ(MUST(os::Stat(Home + "/saved")).Permissions(), 0640u);
  // Binary content passes when captured, as above, but a redirect into a file is refused until
  // --force is given, as in the script below.
  EXPECT_TRUE(Failed(Sh("qx document get blob.bin > refused"), "contains unprintable characters"));

  Ok({"item", "move", "blob.bin", "--destination-vault", "Shared"});
  const Outcome compared = Sh(R"(set -e
      qx item get blob.bin --format json | qx item edit blob.bin
      qx document get blob.bin --force > redirected
      cmp in/blob.bin saved; cmp in/blob.bin redirected)");
  EXPECT_EQ(compared.Code, 0) << compared;
}

TEST_F(DocumentTest, OnlyATerminalGetsFilteredText) {
  Box().Seed.AddDocument(Box().Shared, "Banner", "banner.txt", "a\x1b[2Jb");
  EXPECT_EQ(Sh("qx document get Banner > copy; cat copy").Out, "a\x1b[2Jb");
  Terminal shown(CommandOf({"qx", "document", "get", "Banner"}));
  EXPECT_EQ(shown.Wait().Code, 0);
  // Just the escape byte is dropped: the sequence that would clear the screen arrives as the plain
  // text [2J, while the redirect above kept it intact.
  EXPECT_EQ(shown.Transcript(), "a[2Jb");

  Root.Write("home/kept", "mine");
  Terminal asked(CommandOf({"qx", "document", "get", "Banner", "-o", "kept"}));
  asked.Expect("overwrite it?");
  asked.SendLine("n");
  EXPECT_EQ(asked.Wait().Code, 0);
  EXPECT_EQ(MUST(os::ReadFile(Home + "/kept")), "mine");
}

// Text stored in UTF-8 is converted into the output encoding; text already in it is not converted twice.
TEST_F(DocumentTest, ChineseTextPrintsInGBKWhicheverWayItWasStored) {
  constexpr std::string_view kGBK = "\xC3\xDC\xC2\xEB\n";  // 密码
  Box().Seed.AddDocument(Box().Shared, "Stored in GBK", "gbk.txt", kGBK);
  Box().Seed.AddDocument(Box().Shared, "Stored in UTF-8", "utf8.txt", "密码\n");
  Box().Seed.AddDocument(Box().Shared, "Banner", "banner.txt", "\xC3\xDC\x1b[2J");
  // The explicit length keeps the zero byte, at which a plain literal would end.
  Box().Seed.AddDocument(Box().Shared, "Blob", "blob.bin", std::string("\xFF\x00\xC3", 3));
  for (const std::string title : {"Stored in GBK", "Stored in UTF-8"}) {
    SCOPED_TRACE(title);
    EXPECT_EQ(Sh("qx --encoding gbk document get '" + title + "' | cat").Out, kGBK);
    Terminal shown(CommandOf({"qx", "--encoding", "gbk", "document", "get", title}));
    EXPECT_EQ(shown.Wait().Code, 0);
    EXPECT_EQ(shown.Transcript(), kGBK);
  }

  Terminal filtered(CommandOf({"qx", "--encoding", "gbk", "document", "get", "Banner"}));
  EXPECT_EQ(filtered.Wait().Code, 0);
  // The filter takes out the escape byte and leaves the two-byte GBK character before it whole.
  EXPECT_EQ(filtered.Transcript(), "\xC3\xDC[2J");
  // Bytes that are text in neither pass a pipe unchanged, and a terminal refuses them.
  EXPECT_EQ(Sh("qx --encoding gbk document get Blob | od -An -tx1").Out, " ff 00 c3\n");
  Terminal refused(CommandOf({"qx", "--encoding", "gbk", "document", "get", "Blob"}));
  EXPECT_EQ(refused.Wait().Code, 1);
  EXPECT_THAT(refused.Transcript(), HasSubstr("contains unprintable characters"));
}

TEST_F(DocumentTest, IsEditedListedArchivedAndDeleted) {
  Ok({"document", "create", "--vault", "Shared", "--tags", "a"}, "first");
  // A single conflict: the edit has to repeat its write and succeed. FailuresLoseNothing sends two
  // in a row, and there the command gives up.
  HTTP().Inject({.Route = kWrite, .Reply = {.Status = 409}});
  EXPECT_EQ(Ok({"document", "edit", "untitled-file", "-", "--title", "Lease"}, "second"), "");
  EXPECT_EQ(Ok({"read", "-n", "qx://Shared/Lease/untitled-file"}), "second");
  EXPECT_EQ(Json({"document", "list"})[0]["tags"], json::Array{"a"});

  // The file name follows the new source, so the document is now read as lease.txt, whereas the
  // edit from stdin kept untitled-file. An empty --tags= removes the tags; leaving the flag out,
  // as before, keeps them.
  Ok({"document", "edit", "Lease", Root.Write("lease.txt", "third"), "--tags="});
  EXPECT_EQ(Ok({"read", "-n", "qx://Shared/Lease/lease.txt"}), "third");
  EXPECT_TRUE(Json({"document", "list"})[0]["tags"].IsNull());
  EXPECT_TRUE(Failed(Qx({"item", "share", "Lease"}), "Document items can't be shared"));

  Ok({"document", "delete", "Lease", "--archive"});
  EXPECT_EQ(Json({"document", "list", "--vault", "Shared"}), json::Array());
  Env["QX_INCLUDE_ARCHIVE"] = "true";
  EXPECT_EQ(Json({"document", "list"})[0]["state"], "ARCHIVED");
  EXPECT_EQ(Ok({"document", "get", "Lease"}), "third");
  // Archived items are included by the variable set above, so the empty list afterwards shows a
  // real deletion and not one more archiving.
  EXPECT_EQ(Sh("qx document list --format json | qx document delete -").Code, 0);
  EXPECT_EQ(Json({"document", "list"}), json::Array());
}

TEST_F(DocumentTest, FailuresLoseNothing) {
  const std::string id = Box().Seed.AddDocument(Box().Shared, "", "untitled", "content");
  const std::pair<const char*, const char*> cases[] = {
      {"echo {} | qx document delete", "A document must be specified by name or ID."},
      {"echo {} | qx document delete -", "A document must be specified by name or ID."},
      {"echo {} | qx item delete -", "You must specify the item"},
      {"qx document delete Mail", "The item you requested (\"Mail\") is not a document."},
      {"qx document get Mail", " is not a document"},
      {"echo x | qx document edit Mail", "is not a document."},
      {"qx document create", "expected data on stdin but none found"},
      {"qx document create missing", "no such file"},
      {"qx document create .", "is a directory"},
  };
  for (const auto& [script, message] : cases) EXPECT_TRUE(Failed(Sh(script), message)) << script;
  // Mistaken calls must fail before they write, so the log of writes is still empty after the
  // whole table.
  EXPECT_THAT(HTTP().Requests(kWrite), IsEmpty());

  HTTP().Inject({.Route = kWrite, .Reply = {.Status = 409}, .Times = 2});
  EXPECT_TRUE(Failed(Qx({"document", "edit", id}, "lost"), "409"));
  HTTP().Inject({.Route = "GET /api/v2/file/*/*/*", .Does = sandbox::Fault::kCorrupt});
  EXPECT_TRUE(Failed(Qx({"document", "get", id, "-o", "damaged"}), "incomplete or damaged"));
  EXPECT_FALSE(os::Exists(Home + "/damaged"));
  EXPECT_EQ(Ok({"document", "get", id}), "content");
}

TEST_F(DocumentTest, LargeDocumentsTravelWhole) {
  std::string bytes;
  for (unsigned index = 0; index < 48u << 20; ++index) bytes += static_cast<char>(index * 2654435761u >> 13);
  Root.Write("home/in/large.bin", bytes);
  const std::string id = MUST(json::Parse(Ok({"document", "create", "in/large.bin"})))["uuid"].String();
  const Outcome piped = Sh("cat in/large.bin | qx document create - --title Piped --file-name piped.bin");
  EXPECT_EQ(piped.Code, 0) << piped;
  EXPECT_EQ(Box().Service.Lock()->Files.size(), 2u);

  const Outcome compared = Sh(fmt::format(R"(set -e
      mkdir out
      qx document get {} -o out/file.bin
      qx document get Piped | cmp in/large.bin -
      cmp in/large.bin out/file.bin)",
                                          id));
  EXPECT_EQ(compared.Code, 0) << compared;
  // A finished download leaves no temporary file beside its target.
  EXPECT_EQ(MUST(os::ReadDir(Home + "/out")), std::vector<std::string>{"file.bin"});
}

TEST_F(DocumentTest, DamagedDownloadsLeaveNothing) {
  Box().Seed.AddDocument(Box().Shared, "Notes", "notes.txt", std::string(200000, 'n'));
  Root.Write("home/out/kept", "mine");
  // Runs first so that whatever an ordinary command leaves in TMPDIR is part of the snapshot, and
  // a later difference comes from the failed downloads.
  Ok({"document", "list"});
  const std::vector<std::string> temporary = MUST(os::ReadDir(Env["TMPDIR"]));
  for (const sandbox::Fault::Kind fault : {sandbox::Fault::kCorrupt, sandbox::Fault::kTruncate}) {
    SCOPED_TRACE(fault);
    for (const char* target : {"out/new", "out/kept"}) {
      HTTP().Inject({.Route = "GET /api/v2/file/*/*/*", .Does = fault});
      EXPECT_FALSE(Qx({"document", "get", "Notes", "-o", target, "--force"}).Code == 0) << target;
    }
    HTTP().Inject({.Route = "GET /api/v2/file/*/*/*", .Does = fault});
    // The pipe must report the failure of qx although cat succeeds, and the empty output shows
    // that nothing is printed before the content has been verified.
    const Outcome printed = Sh("qx document get Notes | cat");
    EXPECT_NE(printed.Code, 0);
    EXPECT_EQ(printed.Out, "");
  }
  EXPECT_EQ(MUST(os::ReadDir(Home + "/out")), std::vector<std::string>{"kept"});
  EXPECT_EQ(MUST(os::ReadFile(Home + "/out/kept")), "mine");
  EXPECT_EQ(MUST(os::ReadDir(Env["TMPDIR"])), temporary);
}

}  // namespace
}  // namespace qx::e2e
