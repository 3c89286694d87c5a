/*
 * Maps the icon keywords that users type to icon file names, through one constant table, and
 * formats the icon records as text. Both keyword functions walk that table, so a new row shows up
 * in the list and in the lookup at once.
 */
#include "records/model/vault_icons.h"

#include <utility>

namespace qx::model {
namespace {

// Sorted by keyword.
constexpr std::pair<std::string_view, std::string_view> kIconFiles[] = {
    {"airplane", "03600-plane.png"},
    {"application", "01100-code.png"},
    {"art-supplies", "01000-brush.png"},
    {"bankers-box", "03100-box.png"},
    {"brown-briefcase", "00600-briefcase.png"},
    {"brown-gate", "05800-gate.png"},
    {"buildings", "01700-green-skyscraper.png"},
    {"cabin", "00300-hut.png"},
    {"castle", "04500-chess-pawn.png"},
    {"circle-of-dots", "05500-galaxy.png"},
    {"coffee", "05900-barrel.png"},
    {"color-wheel", "03400-colorwheel.png"},
    {"curtained-window", "03700-round-window.png"},
    {"document", "00900-pen.png"},
    {"doughnut", "06200-donut.png"},
    {"fence", "05800-gate.png"},
    {"galaxy", "05500-galaxy.png"},
    {"gears", "01800-gear.png"},
    {"globe", "04200-globe.png"},
    {"green-backpack", "05200-backpack.png"},
    {"green-gem", "06000-20-sided-die.png"},
    {"handshake", "01900-speech-bubbles.png"},
    {"heart-with-monitor", "03300-heartbeat.png"},
    {"house", "00100-red-house.png"},
    {"id-card", "02500-office-folders.png"},
    {"jet", "03600-plane.png"},
    {"large-ship", "04000-paper-ship.png"},
    {"luggage", "00600-briefcase.png"},
    {"plant", "05600-plant.png"},
    {"porthole", "03800-porthole.png"},
    {"puzzle", "02800-dna.png"},
    {"rainbow", "05400-rainbow.png"},
    {"record", "03500-record.png"},
    {"round-door", "05700-hobbit-doors.png"},
    {"sandals", "06100-waves.png"},
    {"scales", "00700-scales.png"},
    {"screwdriver", "00800-systems-and-tools.png"},
    {"shop", "00400-shop.png"},
    {"tall-window", "03700-round-window.png"},
    {"treasure-chest", "02900-coin.png"},
    {"vault-door", "04400-camera.png"},
    {"vehicle", "04700-car.png"},
    {"wallet", "03000-wallet.png"},
    {"wrench", "00800-systems-and-tools.png"},
};

}  // namespace

// Doubled braces print as single ones, giving text such as "Icon {URL: u, Description: d}".
std::string Icon::String() const { return fmt::format("Icon {{URL: {}, Description: {}}}", URL, Description); }

// Gives the number of icons, not the icons, so the text stays short for a large set.
std::string IconSet::String() const {
  return fmt::format("IconSet {{Version: {}, Icons count: {}}}", Version, Icons.size());
}

std::vector<std::string> IconKeywordList() {
  std::vector<std::string> keywords;
  // Keeps the table's order, so the result is sorted only as long as the rows are.
  for (const auto& [keyword, file] : kIconFiles) keywords.emplace_back(keyword);
  return keywords;
}

// The match is exact: "Jet" finds nothing. Several words may share a file, as "airplane" and "jet"
// do, so a file name does not lead back to one keyword. The view points into a string literal and
// stays valid for the whole run.
std::optional<std::string_view> IconFileForKeyword(std::string_view keyword) {
  for (const auto& [known, file] : kIconFiles) {
    if (known == keyword) return file;
  }
  return std::nullopt;
}

}  // namespace qx::model
