#include "records/model/device.h"

namespace qx::model {

std::string Device::Descriptor() const { return ClientName + "/" + ClientVersion; }

}  // namespace qx::model
