/*
 * Words the error for an ambiguous field reference, listing each match by its label and its name.
 */
#include "records/local/item_edit.h"

namespace qx::local {

std::string TooManyFilesOrFieldsFoundError::Message() const {
  std::string message = fmt::format(
      "The item has more than one {} field. Include the section name to specify which field to modify: "
      "'<section>.<field>=<value>'. Alternatively, specify the field by its id:",
      Quote(FieldOrFileReference));
  for (const decryptedvaultitem::ItemField& field : MatchedFields) {
    // A field port in a section titled Server is listed as Server.port, and as port alone when the
    // section has no title.
    const bool titled = field.Section && !field.Section->Title.empty();
    const std::string label = titled ? field.Section->Title + "." + field.Title : field.Title;
    message += fmt::format("\n\t- for the field {}: {}", Quote(label), field.Name);
  }
  return message;
}

}  // namespace qx::local
