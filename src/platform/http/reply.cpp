/*
 * Parses an HTTP/1.x reply from a stream through a bounded buffer. ReadHead comes first: it skips
 * interim replies, then frame decides from the final head how the body is delimited and sets the
 * state that ReadBody works through. For a chunked body the state goes from size line to data to
 * the line end after it and round again, until a size of 0 leads to the trailers. Bytes read
 * beyond the current step stay in buffer_ for the next one.
 */
#include "platform/http/reply.h"

#include <algorithm>
#include <cstring>

#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "platform/http/socket.h"

namespace qx::http {
namespace {

bool isDigit(char c) { return text::IsDigit(static_cast<unsigned char>(c)); }

bool isHexDigit(char c) { return isDigit(c) || text::Contains("abcdefABCDEF", c); }

bool isTokenChar(char c) { return text::IsAsciiAlnum(c) || text::Contains("!#$%&'*+-.^_`|~", c); }

bool isToken(std::string_view word) { return !word.empty() && std::all_of(word.begin(), word.end(), isTokenChar); }

// Text of a field value or reason phrase: no control character but the tab.
bool isText(std::string_view value) {
  // The unsigned char matters: where char is signed, bytes from 0x80 up would be negative and
  // count as control characters.
  return std::none_of(value.begin(), value.end(), [](unsigned char c) { return (c < ' ' && c != '\t') || c == 0x7f; });
}

// The line without its end: LF, or CR LF.
std::string_view bare(std::string_view line) {
  line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

Error malformed(std::string_view why) { return Fail("the reply is malformed: {}", why); }

// The comma-separated items of every value of the field, in lower case.
std::vector<std::string> itemsOf(const Headers& header, std::string_view name) {
  std::vector<std::string> items;
  const auto found = header.All().find(CanonicalName(name));
  if (found == header.All().end()) return items;
  for (const std::string& value : found->second) {
    for (const std::string_view item : text::Split(value, ",")) {
      const std::string_view trimmed = text::Trim(item, " \t");
      if (!trimmed.empty()) items.push_back(text::ToLower(trimmed));
    }
  }
  return items;
}

Result<uint64_t> lengthOf(const std::vector<std::string>& values) {
  std::optional<uint64_t> length;
  for (const std::string& value : values) {
    // Nineteen digits stay below 2^64, which is about 1.8 x 10^19, so stoull cannot overflow.
    // Signs and spaces, which it would accept, fail the digit test. The same length given twice is
    // accepted.
    if (value.empty() || value.size() > 19 || !std::all_of(value.begin(), value.end(), isDigit)) {
      return malformed("a bad Content-Length");
    }
    const uint64_t each = std::stoull(value);
    if (length && *length != each) return malformed("two different Content-Lengths");
    length = each;
  }
  if (!length) return malformed("a bad Content-Length");
  return *length;
}

}  // namespace

Error ReplyReader::cut() const {
  if (read_ == 0) return Fail("the server closed the connection without a reply");
  return Fail("the server closed the connection before the end of its reply");
}

Status ReplyReader::fill() {
  // The callers keep the buffer below a line's limit, so that this never throws.
  if (buffer_.size() + kReadAhead > buffer_.max_size()) return Fail("the reply overflows its read buffer");
  // This may move what the buffer holds, so a view of an earlier line is not valid after it.
  const auto space = buffer_.prepare(kReadAhead);
  const size_t count = QX_TRY(in_.Read({static_cast<char*>(space.data()), space.size()}));
  if (count == 0) return cut();
  buffer_.commit(count);
  read_ += count;
  return {};
}

// The next line, with its end, still in the buffer; nothing longer than the limit is read.
Result<std::string_view> ReplyReader::line(size_t limit, std::string_view what, size_t named) {
  while (true) {
    const char* data = static_cast<const char*>(buffer_.data().data());
    const size_t within = std::min(buffer_.size(), limit);
    if (scanned_ < within) {
      if (const void* end = std::memchr(data + scanned_, '\n', within - scanned_)) {
        scanned_ = 0;
        return std::string_view(data, static_cast<size_t>(static_cast<const char*>(end) - data) + 1);
      }
      // Remembers how far the search went, so that a line arriving in small pieces is not searched
      // from its start each time. Finding the end sets it back to 0, as the next line starts at
      // the front once this one is consumed.
      scanned_ = within;
    }
    if (buffer_.size() >= limit) return Fail("{} is larger than the limit of {}", what, SizeText(named));
    QX_TRY(fill());
  }
}

Result<std::string_view> ReplyReader::headLine(std::string_view what) {
  // Interim heads, the final head and the trailers share one allowance. No line is longer than
  // what is left of it, so the subtraction cannot wrap. The error names the whole allowance, not
  // the rest.
  const std::string_view got = QX_TRY(line(kMaxReplyHead - headBytes_, what, kMaxReplyHead));
  headBytes_ += got.size();
  // The bytes stay where they are until the next read.
  buffer_.consume(got.size());
  return bare(got);
}

Status ReplyReader::readOne(ReplyHead& head, bool& http11) {
  std::string_view start;
  do {
    start = QX_TRY(headLine("the reply's header"));
  } while (start.empty());  // a stray line end before the reply
  // The shortest line allowed, "HTTP/1.1 200", has 12 characters: the minor version is at index 7,
  // a space at 8 and the code at 9 to 11. A reason needs another space at 12.
  if (start.size() < 12 || !start.starts_with("HTTP/1.") || !isDigit(start[7]) || start[8] != ' ') {
    return malformed("no HTTP/1.x status line");
  }
  http11 = start[7] != '0';
  const std::string_view code = start.substr(9, 3);
  if (!std::all_of(code.begin(), code.end(), isDigit) || code[0] == '0' || (start.size() > 12 && start[12] != ' ')) {
    return malformed("a bad status code");
  }
  const std::string_view reason = start.size() > 12 ? start.substr(13) : "";
  if (!isText(reason)) return malformed("a bad reason phrase");
  head.StatusCode = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
  // Copied because the view points into the buffer, which the next headLine may refill.
  head.Reason = std::string(reason);

  while (true) {
    const std::string_view field = QX_TRY(headLine("the reply's header"));
    if (field.empty()) return {};
    QX_TRY(parseField(field, &head.Header));
  }
}

Status ReplyReader::parseField(std::string_view field, Headers* into) {
  if (field.front() == ' ' || field.front() == '\t') return malformed("a folded header line");
  const size_t colon = field.find(':');
  // A space before the colon fails here too, since it is no token character.
  if (colon == field.npos || !isToken(field.substr(0, colon))) return malformed("a bad header field name");
  const std::string_view value = text::Trim(field.substr(colon + 1), " \t");
  if (!isText(value)) return malformed("a bad header field value");
  // Trailers come with a null pointer: they are checked like other fields, then dropped.
  if (into != nullptr) into->Add(field.substr(0, colon), value);
  return {};
}

Result<ReplyHead> ReplyReader::ReadHead() {
  while (true) {
    // Made anew on each pass, so that the fields of an interim reply do not mix with those of the
    // final one.
    ReplyHead head;
    bool http11 = true;
    QX_TRY(readOne(head, http11));
    const int code = head.StatusCode;
    if (code == 101 && !options_.Upgrades) {
      return Fail("the server switched protocols (101 Switching Protocols), which the request did not ask for");
    }
    if (code / 100 != 1 || code == 101) {
      QX_TRY(frame(head, http11));
      return head;
    }
    if (++interim_ > kMaxInterimReplies) {
      return Fail("the server sent more interim replies than the limit of {}", kMaxInterimReplies);
    }
  }
}

// The order of the cases matters. A reply without a body, such as a 304, may still declare a
// length, so those go first. Transfer-Encoding goes before Content-Length, which it overrides.
// With neither, the body ends where the server closes the connection, which therefore cannot be
// used again.
Status ReplyReader::frame(const ReplyHead& head, bool http11) {
  const std::vector<std::string> connection = itemsOf(head.Header, "Connection");
  const auto has = [&](std::string_view option) { return std::ranges::find(connection, option) != connection.end(); };
  keepAlive_ = http11 ? !has("close") : has("keep-alive");
  const int code = head.StatusCode;
  // What follows 101 is another protocol's.
  if (code == 101) keepAlive_ = false;
  if (options_.Bodiless || code / 100 == 1 || code == 204 || code == 304) {
    state_ = State::kDone;
    return {};
  }
  if (head.Header.Has("Transfer-Encoding")) {
    const std::vector<std::string> codings = itemsOf(head.Header, "Transfer-Encoding");
    // Chunked may be applied only once: a second is a framing fault, not a coding that could be supported.
    if (std::ranges::count(codings, "chunked") > 1) {
      return malformed("the chunked transfer coding applied more than once");
    }
    // "gzip, chunked" fails here, and so does a field with no coding in it.
    if (codings != std::vector<std::string>{"chunked"}) {
      return Fail("the reply's transfer coding {} is not supported",
                  Quote(text::Join(head.Header.All().find("Transfer-Encoding")->second, ", ")));
    }
    // Another reader on the path may have framed it by its length, or as HTTP/1.0 does: what follows is suspect.
    if (head.Header.Has("Content-Length") || !http11) keepAlive_ = false;
    state_ = State::kChunkLine;
    return {};
  }
  if (head.Header.Has("Content-Length")) {
    declared_ = QX_TRY(lengthOf(head.Header.All().find("Content-Length")->second));
    left_ = *declared_;
    state_ = left_ == 0 ? State::kDone : State::kLength;
    return {};
  }
  untilClose_ = true;
  keepAlive_ = false;
  state_ = State::kClose;
  return {};
}

Result<size_t> ReplyReader::copy(std::span<char> into, uint64_t most) {
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(into.size(), most));
  if (buffer_.size() > 0) {
    // Buffered bytes go first, to keep the stream's order. Once they are gone, reads go straight
    // into the caller's span.
    const size_t count = std::min(wanted, buffer_.size());
    std::memcpy(into.data(), buffer_.data().data(), count);
    buffer_.consume(count);
    return count;
  }
  const size_t count = QX_TRY(in_.Read(into.first(wanted)));
  read_ += count;
  // The read asked for at least one byte, as ReadBody returns early for an empty span and leaves
  // the counted states once left_ is 0. So a count of 0 means that the stream ended, which only a
  // body read until close may do.
  if (count == 0 && state_ != State::kClose) return cut();
  return count;
}

// Each byte of data earns one byte of framing beyond the fixed allowance. A chunk of one byte
// takes 3 bytes for its size line and 2 for the line end after it, so a long run of them uses up
// the allowance at 4 bytes each.
Status ReplyReader::spend(size_t framing) {
  overhead_ += framing;
  if (overhead_ > kMaxChunkOverhead + data_) {
    return Fail("the reply's chunk lines are larger than the limit of {} beyond its data", SizeText(kMaxChunkOverhead));
  }
  return {};
}

Status ReplyReader::chunkLine() {
  const std::string_view got = QX_TRY(line(kMaxChunkLine, "a chunk-size line of the reply", kMaxChunkLine));
  buffer_.consume(got.size());
  QX_TRY(spend(got.size()));
  const std::string_view size = bare(got);
  uint64_t value = 0;
  size_t at = 0;
  for (; at < size.size() && isHexDigit(size[at]); ++at) {
    // With any of the top four bits set, the shift below would lose them.
    if (value > (UINT64_MAX >> 4)) return malformed("a chunk size too large");
    const char c = size[at];
    // Setting 0x20 turns a capital into a small letter. For "1A" the value is first 1, then 1 x 16
    // + 10 = 26.
    value = value << 4 | static_cast<uint64_t>(isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  size_t rest = at;
  while (rest < size.size() && (size[rest] == ' ' || size[rest] == '\t')) ++rest;
  // Blanks may follow the size, and after a ";" an extension, which is ignored.
  if (at == 0 || (rest < size.size() && size[rest] != ';')) return malformed("a bad chunk size");
  left_ = value;
  state_ = value == 0 ? State::kTrailers : State::kChunkData;
  return {};
}

Status ReplyReader::chunkEnd() {
  const std::string_view got = QX_TRY(line(kMaxChunkLine, "a chunk-size line of the reply", kMaxChunkLine));
  buffer_.consume(got.size());
  QX_TRY(spend(got.size()));
  if (!bare(got).empty()) return malformed("a chunk longer than its size");
  state_ = State::kChunkLine;
  return {};
}

Status ReplyReader::trailers() {
  while (true) {
    const std::string_view field = QX_TRY(headLine("the reply's header with its trailers"));
    if (field.empty()) break;
    QX_TRY(parseField(field, nullptr));
  }
  state_ = State::kDone;
  return {};
}

Result<size_t> ReplyReader::ReadBody(std::span<char> into) {
  if (into.empty()) return 0;
  // Steps that yield no data go round the loop within one call. For the lines "5", "hello", "0"
  // and an empty one, the first call reads the size and returns up to 5 bytes. Once all 5 are out,
  // the next call reads the line end, the 0 and the end of the trailers, then returns 0. A caller
  // that stops before that 0 leaves this framing unread in the stream.
  while (true) {
    switch (state_) {
      case State::kHead: return Fail("the reply's body was read before its head");
      case State::kDone: return 0;
      case State::kLength: {
        const size_t count = QX_TRY(copy(into, left_));
        left_ -= count;
        // The body is done with its last byte, so the next call returns 0 without a read that
        // could wait on a connection kept open.
        if (left_ == 0) state_ = State::kDone;
        return count;
      }
      case State::kClose: {
        const size_t count = QX_TRY(copy(into, UINT64_MAX));
        if (count == 0) state_ = State::kDone;
        return count;
      }
      case State::kChunkLine: QX_TRY(chunkLine()); break;
      case State::kChunkData: {
        const size_t count = QX_TRY(copy(into, left_));
        left_ -= count;
        data_ += count;
        if (left_ == 0) state_ = State::kChunkEnd;
        return count;
      }
      case State::kChunkEnd: QX_TRY(chunkEnd()); break;
      case State::kTrailers: QX_TRY(trailers()); break;
    }
  }
}

}  // namespace qx::http
