#pragma once

#include <string>

#include "base/json/record.h"
#include "terminal/output/human.h"

namespace qx::model {
struct Template;
}

namespace qx::output {

struct PartialTemplate {
  std::string UUID;
  std::string Name;

  Human HumanReadable(TimeFormatter) const;
  static void Describe(auto& self, auto& field) {
    field("uuid", self.UUID);
    field("name", self.Name);
  }
};

PartialTemplate PartialTemplateFromLocal(const model::Template& source);

}  // namespace qx::output
