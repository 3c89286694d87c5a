#pragma once

#include <string>
#include <string_view>

#include "command/args.h"
#include "platform/cli/flags.h"
#include "records/decryptedvaultitem/document_attributes.h"
#include "terminal/flag/text.h"
#include "terminal/qxio/io.h"
#include "velmo/velmo.h"

namespace qx::command {

// Where a document's content comes from: a file, or a pipe on standard input.
class DocumentSource {
 public:
  ArgValue PathArg() { return Arg(path_, {.Use = "[{ <file> | - }]", .Optional = true}); }
  void AddFlag(cli::FlagSet& flags) { flags.Add("file-name", fileName_, "Set the file's `name`."); }

  Status Validate(const qxio::IO& io) const;

  // Without --file-name, a file keeps its own name and piped content gets the one given here.
  Result<decryptedvaultitem::DocumentAttributes> Upload(velmo::API& api, const qxio::IO& io,
                                                        std::string_view pipedName) const;

 private:
  bool isStdin() const { return path_.empty() || path_ == "-"; }

  std::string path_;
  flag::NonEmptyString fileName_;
};

}  // namespace qx::command
