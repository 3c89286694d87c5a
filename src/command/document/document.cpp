/*
 * Assembles the document command group from its five registrars and holds the check for a missing
 * query.
 */
#include "command/document/document.h"

#include "command/query.h"

namespace qx::command {

void RegisterDocument(cli::Command& parent, Dependencies& deps) {
  AddGroup(parent, deps,
           {.Use = "document",
            .Aliases = {"documents"},
            .Short = "Perform CRUD operations on Document items in your vaults",
            .Long = "Perform CRUD operations on Document items in your vaults."},
           {RegisterDocumentGet, RegisterDocumentCreate, RegisterDocumentEdit, RegisterDocumentDelete,
            RegisterDocumentList});
}

// The delete command passes an empty string on purpose when its input named nothing, to get this
// same error.
Status RequireDocument(std::string_view query) {
  return RequireTarget(query, "A document must be specified by name or ID.");
}

}  // namespace qx::command
