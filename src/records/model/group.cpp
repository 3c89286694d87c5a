#include "records/model/group.h"

#include "base/text/strings.h"

namespace qx::model {

bool Group::IsBackofficeType() const { return Type.size() == 1 && text::Contains("CDFVWXYZ", Type[0]); }

}  // namespace qx::model
