#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "security/crypto/message.h"

namespace qx::constraints {

// Collects what is wrong with data from outside the process, so that one message can report all of it. A check that
// fails adds its problem and gives false.
class Validator {
 public:
  // Has a record check itself, through its `bool Validate(Validator&) const`.
  bool Validate(const auto& record) { return record.Validate(*this); }

  bool Ok() const { return problems_.empty(); }
  void AddProblem(Error problem);
  bool Refuse(std::string problem);  // adds it and gives false

  // The problems, joined by commas.
  std::string String() const;

  // These two pass only while there is no earlier problem either, except that an empty domain always passes.
  bool ValidateDomain(std::string_view domain);
  bool ValidateJweB(const std::optional<crypto::JweB>& message);

  // "https://" and a host, and nothing else.
  bool ValidateDomainWithProtocol(std::string_view address);
  bool ValidateEmail(std::string_view email);

  // 26 letters of either case or digits.
  bool ValidateClientOrServerUUID(std::string_view uuid);
  bool ValidateUserUUID(std::string_view uuid) { return ValidateClientOrServerUUID(uuid); }
  bool ValidateGroupUUID(std::string_view uuid) { return ValidateClientOrServerUUID(uuid); }

  // 26 lower-case letters or digits. Adds no problem.
  static bool ValidDeviceUUID(std::string_view id);

 private:
  std::vector<Error> problems_;
};

// Quote with every character beyond ASCII escaped, so that look-alikes in an address stand out.
std::string QuoteASCII(std::string_view text);

}  // namespace qx::constraints
