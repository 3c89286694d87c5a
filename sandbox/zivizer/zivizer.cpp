/*
 * Serves vaults, items and files from memory over HTTP, and lets its owner put records in
 * directly. A request goes from serve, which checks the token, to route, which finds the vault and
 * the item, and on to routeItem for what concerns a single item. The items of all vaults share one
 * map, and each names its vault in its own record. Requests and the methods that touch the maps or
 * the version take the same mutex; route, routeItem and store expect it to be held already.
 */
#include "sandbox/zivizer/zivizer.h"

#include "base/json/record.h"
#include "base/text/strings.h"
#include "sandbox/service/state.h"

namespace qx::sandbox {
namespace {

Response answer(const json::Value& body) { return {.Body = json::Encode(body)}; }

Response refuse(int status, std::string_view message) {
  return {.Status = status, .Body = json::Encode(json::Object{{"status", status}, {"message", message}})};
}

// The title in `title eq "..."`.
std::optional<std::string> parseFilter(std::string_view filter) {
  // A backslash makes the next byte literal, so title eq "a\"b" gives a"b, while a bare quote
  // inside the title is refused.
  constexpr std::string_view kStart = "title eq \"";
  if (!filter.starts_with(kStart)) return std::nullopt;
  std::string title;
  for (size_t at = kStart.size(); at + 1 < filter.size(); ++at) {
    if (filter[at] == '"') return std::nullopt;
    // The last byte must be the closing quote, so a backslash right before it leaves the title
    // without an end.
    if (filter[at] == '\\' && ++at + 1 == filter.size()) return std::nullopt;
    title += filter[at];
  }
  return filter.ends_with('"') ? std::optional(title) : std::nullopt;
}

Response list(const Request& request, json::Array records, std::string_view titleKey) {
  const url::Values query = request.Target.Query();
  if (!query.Has("filter")) return answer(records);
  const std::optional<std::string> title = parseFilter(query.Get("filter"));
  if (!title) return refuse(400, "Invalid filter");
  // The comparison is exact, case included. Without a match the answer is an empty list, not a
  // refusal.
  std::erase_if(records, [&](const json::Value& record) { return record[titleKey].String() != *title; });
  return answer(records);
}

json::Value summary(const json::Value& item) {
  // Works on a copy, so the stored item keeps its fields. The title stays in, as the filter in
  // list still needs it.
  json::Object members = item.Members();
  for (const char* key : {"sections", "fields", "files"}) members.erase(key);
  return members;
}

}  // namespace

Zivizer::Zivizer(const std::optional<Certificate>& certificate)
    : server_([this](const Request& request) { return serve(request); }, certificate) {}

void Zivizer::SetVersion(std::string version) {
  const std::lock_guard lock(mutex_);
  version_ = std::move(version);
}

std::string Zivizer::AddVault(std::string_view name) {
  const std::lock_guard lock(mutex_);
  const std::string id = NewID();
  vaults_[id] = json::Object{{"id", id}, {"name", name}, {"type", "USER_CREATED"}, {"contentVersion", 1}};
  return id;
}

std::string Zivizer::AddItem(const std::string& vaultID, json::Value item) {
  const std::lock_guard lock(mutex_);
  // The ID is copied out under the lock, since store gives a reference into items_.
  return store(vaultID, std::move(item))["id"].String();
}

std::string Zivizer::AddFile(const std::string& itemID, std::string_view name, std::string content,
                             json::Value section) {
  const std::lock_guard lock(mutex_);
  // An unknown item throws std::out_of_range before anything is changed.
  json::Value& item = items_.at(itemID);
  const std::string id = NewID();
  const std::string path =
      fmt::format("/v1/vaults/{}/items/{}/files/{}/content", item["vault"]["id"].String(), itemID, id);
  json::Array files = item["files"].Elements();
  // The size must be taken before content is moved away below. The path is the one under which
  // routeItem gives the content.
  files.push_back(
      json::Object{{"id", id}, {"name", name}, {"size", content.size()}, {"section", section}, {"content_path", path}});
  item.Set("files", files);
  contents_[id] = std::move(content);
  return id;
}

json::Value Zivizer::Item(const std::string& id) {
  const std::lock_guard lock(mutex_);
  return items_.at(id);
}

Response Zivizer::List(size_t count, std::string_view element) {
  std::string body = "[";
  // Room for the bracket and for each element with its comma: three times "{}" need 3 * 3 + 1 = 10
  // bytes. The closing bracket later takes the place of the last comma.
  body.reserve(count * (element.size() + 1) + 1);
  for (size_t i = 0; i < count; ++i) (body += element) += ',';
  if (count > 0) body.pop_back();
  return {.Body = body + "]"};
}

Response Zivizer::Refusal(int status, std::string_view message) { return refuse(status, message); }

json::Value& Zivizer::store(const std::string& vaultID, json::Value item) {
  const std::string id = item["id"].String().empty() ? NewID() : item["id"].String();
  item.Set("id", id);
  item.Set("vault", json::Object{{"id", vaultID}});
  // The version counts on from the stored record, whatever the new one says: over a stored 3 it
  // becomes 4. It must be read before the assignment below replaces that record.
  item.Set("version", items_[id]["version"].Int() + 1);
  // Members that the new record lacks are gone. The reference lasts until the item is erased, as a
  // std::map does not move its elements.
  return items_[id] = std::move(item);
}

Response Zivizer::serve(const Request& request) {
  // Held for the whole request, so requests are answered one at a time and the item passed to
  // routeItem cannot vanish meanwhile.
  const std::lock_guard lock(mutex_);
  const bool authorised = request.Header.Get("Authorization") == fmt::format("Bearer {}", kToken);
  Response response = authorised ? route(request) : refuse(401, "Invalid bearer token");
  if (!version_.empty()) response.Header.Set("Torvane-Zivizer-Version", version_);
  return response;
}

Response Zivizer::route(const Request& request) {
  json::Array records;
  if (request.Match("GET /v1/vaults")) {
    for (const auto& [id, vault] : vaults_) records.push_back(vault);
    return list(request, records, "name");
  }

  const std::vector<std::string> segments = text::Split(request.Target.Path, "/");  // "", v1, vaults, ID, items, ID
  // /v1/vaults/V splits into four segments, with the ID at index 3. The list of vaults has no ID,
  // so it had to be matched before this check.
  if (segments.size() < 4 || !vaults_.contains(segments[3])) return refuse(404, "Vault not found");
  const std::string& vaultID = segments[3];
  if (request.Match("GET /v1/vaults/*")) return answer(vaults_[vaultID]);
  if (request.Match("GET /v1/vaults/*/items")) {
    for (const auto& [id, item] : items_) {
      if (item["vault"]["id"].String() == vaultID) records.push_back(summary(item));
    }
    return list(request, records, "title");
  }
  if (request.Match("POST /v1/vaults/*/items")) {
    const Result<json::Value> item = json::Parse(request.Body);
    return item ? answer(store(vaultID, *item)) : refuse(400, "Invalid item");
  }

  const auto item = segments.size() < 6 ? items_.end() : items_.find(segments[5]);
  // An item of another vault is answered like one that does not exist.
  if (item == items_.end() || item->second["vault"]["id"].String() != vaultID) return refuse(404, "Item not found");
  return routeItem(request, item->second);
}

Response Zivizer::routeItem(const Request& request, json::Value& item) {
  if (request.Match("GET /v1/vaults/*/items/*")) return answer(item);
  if (const auto ids = request.Match("PUT /v1/vaults/*/items/*")) {
    const Result<json::Value> sent = json::Parse(request.Body);
    // The body must carry the ID of the item in the path, or store would write to another item or
    // make a new one.
    return sent && (*sent)["id"] == item["id"] ? answer(store((*ids)[0], *sent)) : refuse(400, "Invalid item");
  }
  if (const auto ids = request.Match("DELETE /v1/vaults/*/items/*")) {
    // This destroys what item refers to, so nothing may use it afterwards.
    items_.erase((*ids)[1]);
    return {.Status = 204};
  }
  if (request.Match("GET /v1/vaults/*/items/*/files")) return answer(item["files"].Elements());
  for (const json::Value& file : item["files"].Elements()) {
    // The file's own ID stands in the pattern where the others have a star, so a match means this
    // very file.
    const std::string route = "GET /v1/vaults/*/items/*/files/" + file["id"].String();
    if (request.Match(route)) return answer(file);
    if (request.Match(route + "/content")) return {.Body = contents_[file["id"].String()]};
  }
  return refuse(404, "Not found");
}

}  // namespace qx::sandbox
