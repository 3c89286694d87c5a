#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result/result.h"

namespace qx::model {
struct DuoDevice;
struct DuoDeviceMethod;
}  // namespace qx::model

// The questions of a sign-in. At the end of the input they give an empty answer, unless they say otherwise.
namespace qx::ask {

Result<std::string> ReadSigninAddress();
Result<std::string> ReadEmail(std::string_view address);
Result<std::string> ReadSecretKey(std::string_view email, std::string_view address);

// A piped password is read without a prompt; a pipe that holds none is a failure.
Result<std::string> ReadPassword(std::string_view email, std::string_view address);

Result<std::string> ReadTOTP(uint8_t digits);
Result<std::string> ReadCode(uint8_t digits, std::string_view channel);

// Offers every push and phone method of the devices. Fails at the end of the input.
Result<model::DuoDeviceMethod> ChooseDuoDeviceAndMethod(const std::vector<model::DuoDevice>& devices);

}  // namespace qx::ask
