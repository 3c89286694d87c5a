#include "command/item/categories.h"

#include "terminal/output/item_category.h"
#include "terminal/qxio/table_writer.h"
#include "velmo/api/templates.h"

namespace qx::command {
namespace {

constexpr char kCategoryNames[][24] = {"API Credential",
                                       "Bank Account",
                                       "Credit Card",
                                       "Database",
                                       "Document",
                                       "Driver License",
                                       "Email Account",
                                       "Identity",
                                       "Login",
                                       "Membership",
                                       "Outdoor License",
                                       "Passport",
                                       "Password",
                                       "Reward Program",
                                       "Secure Note",
                                       "Server",
                                       "Social Security Number",
                                       "Software License",
                                       "SSH Key",
                                       "Wireless Router"};

std::string stringsToTable(const std::vector<std::string_view>& cells) {
  std::string rows;
  for (size_t count = 1; count <= cells.size(); ++count) {
    rows.append("\t").append(cells[count - 1]);
    if (count % 3 == 0 || count == cells.size()) rows += '\n';
  }
  return qxio::AlignColumns(rows, {.MinWidth = 1});
}

}  // namespace

Result<model::Templates> FetchSupportedTemplates(velmo::API& api) {
  model::Templates templates = QX_TRY(api.Templates().GetAll());
  templates.List = output::OfferableTemplates(templates.List);
  return templates;
}

std::string CategoryTable() { return stringsToTable({std::begin(kCategoryNames), std::end(kCategoryNames)}); }

}  // namespace qx::command
