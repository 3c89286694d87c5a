#pragma once

#include "command/command.h"

namespace qx::command {

Registrar RegisterDocument;

Registrar RegisterDocumentGet;
Registrar RegisterDocumentCreate;
Registrar RegisterDocumentEdit;
Registrar RegisterDocumentDelete;
Registrar RegisterDocumentList;

// A usage error for an empty or blank query.
Status RequireDocument(std::string_view query);

}  // namespace qx::command
