#include "records/model/group.h"

#include "base/text/strings.h"
#include "base/text/unicode.h"

namespace qx::model {

bool Group::IsBackofficeType() const { return Type.size() == 1 && text::Contains("CDFVWXYZ", Type[0]); }

bool Group::AnswersTo(std::string_view query) const { return text::EqualFold(Name, query); }

}  // namespace qx::model
