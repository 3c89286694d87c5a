/*
 * Declares the icon records, the preflight data for creating a vault, and the lookup from keyword
 * to icon file.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/record.h"

namespace qx::model {

struct Icon {
  std::string URL;
  std::string Description;

  std::string String() const;

  static void Describe(auto& self, auto& field) {
    field("url", self.URL);
    field("description", self.Description);
  }
};

struct IconSet {
  std::string Version;
  std::vector<Icon> Icons;

  // A summary with the version and the icon count.
  std::string String() const;

  static void Describe(auto& self, auto& field) {
    field("version", self.Version);
    field("icons", self.Icons, json::kNullIfEmpty);
  }
};

struct CreateVaultPreflight {
  // The two group lists are separate members, and nothing here keeps a group from appearing in
  // both.
  std::vector<std::string> MandatoryGroupUUIDs;
  std::vector<std::string> AdminGroupUUIDs;
  bool EnableAdminGroupsByDefault = false;
  // Qualified because the member shares its type's name. An absent set differs from one that is
  // present with no icons.
  std::optional<model::IconSet> IconSet;

  static void Describe(auto& self, auto& field) {
    field("mandatoryGroupUuids", self.MandatoryGroupUUIDs, json::kNullIfEmpty);
    field("adminGroupUuids", self.AdminGroupUUIDs, json::kNullIfEmpty);
    field("enableAdminGroupsByDefault", self.EnableAdminGroupsByDefault);
    field("iconSet", self.IconSet, json::kOmitEmpty);
  }
};

// The words by which users choose a vault's icon, sorted.
std::vector<std::string> IconKeywordList();

// The file name with which that icon's address ends.
std::optional<std::string_view> IconFileForKeyword(std::string_view keyword);

}  // namespace qx::model
