#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "base/json/record.h"

namespace qx::proto {

// A tagged union of the desktop app's protocol: {"type": name, "content": payload}, without content for a variant that
// has none. A variant that we do not know is kept, with its content as a json::Value, for its holder to pass over.
class Union {
 public:
  Union() = default;
  explicit Union(std::string_view type) : type_(type) {}
  template <class T>
  Union(std::string_view type, T payload) : type_(type), content_(std::make_shared<Holder<T>>(std::move(payload))) {}

  const std::string& Type() const { return type_; }
  void WriteJSON(json::Writer& writer) const;

 protected:
  struct Content {
    virtual ~Content() = default;
    virtual void Write(json::Writer& writer) const = 0;
  };
  using ContentPtr = std::shared_ptr<const Content>;

  struct Variant {
    std::string_view Name;
    Result<ContentPtr> (*Read)(std::string_view text) = nullptr;  // null: no payload
  };

  template <class T>
  static Result<ContentPtr> with(std::string_view text) {
    return std::make_shared<Holder<T>>(QX_TRY(json::Decode<T>(text)));
  }

  Status read(json::Reader& reader, std::initializer_list<Variant> variants);

  // Null unless the payload is of that type.
  template <class T>
  const T* get() const {
    const auto* holder = dynamic_cast<const Holder<T>*>(content_.get());
    return holder != nullptr ? &holder->Payload : nullptr;
  }

  // A text has no type of its own, so it goes by its variant.
  const std::string* text(std::string_view type) const { return type_ == type ? get<std::string>() : nullptr; }

 private:
  template <class T>
  struct Holder final : Content {
    explicit Holder(T payload) : Payload(std::move(payload)) {}
    void Write(json::Writer& writer) const override { json::Write(writer, Payload); }

    T Payload;
  };

  std::string type_;
  ContentPtr content_;
};

}  // namespace qx::proto
