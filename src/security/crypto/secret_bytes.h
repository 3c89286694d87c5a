#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qx::crypto {

// Key material: overwritten before its memory is given back, and compared in constant time. It passes for a
// std::string_view, which must not outlive it.
class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::string_view bytes) : bytes_(bytes.begin(), bytes.end()) {}
  // Wipes the string that it is made from.
  static SecretBytes Take(std::string&& bytes);
  static SecretBytes Zeros(size_t size);
  static SecretBytes Random(size_t size);

  SecretBytes(const SecretBytes&) = default;
  SecretBytes(SecretBytes&&) noexcept = default;
  SecretBytes& operator=(SecretBytes other) noexcept;
  ~SecretBytes();

  std::string_view View() const { return {bytes_.data(), bytes_.size()}; }
  operator std::string_view() const { return View(); }
  std::span<char> Writable() { return bytes_; }
  size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }

  bool operator==(const SecretBytes& other) const;

 private:
  std::vector<char> bytes_;
};

// Overwrites the text, in a way that the compiler cannot drop, and empties it.
void Wipe(std::string& text);

}  // namespace qx::crypto
