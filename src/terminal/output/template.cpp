#include "terminal/output/template.h"

#include "records/model/templates.h"

namespace qx::output {

Human PartialTemplate::HumanReadable(TimeFormatter) const { return Human::Row({{"UUID", UUID}, {"Name", Name}}); }

PartialTemplate PartialTemplateFromLocal(const model::Template& source) { return {source.UUID, source.SingularName}; }

}  // namespace qx::output
