/*
 * Loads libsystemd at run time and uses it to make blocking calls on the session bus, turning each
 * reply into a tree of BusValue. Bus::Connect has to succeed first: it is where a failed load is
 * reported, and the rest of the code uses the function table without asking again. Call builds the
 * message letter by letter with append and reads the reply with readItems; Property and
 * CallAndAwait are built on it. Results are copies, so they outlive the messages they came from.
 */
#include "platform/keyring/bus.h"

#include <systemd/sd-bus.h>

#include <optional>

#include "base/os/error.h"
#include "base/os/shared_library.h"
#include "base/result/cleanup.h"
#include "base/time/time.h"

namespace qx::keyring {
namespace {

// Long enough for a person to type a password into the dialog that a call may open.
constexpr std::chrono::microseconds kTimeout = 2min;

// clang-format off
#define QX_BUS_FUNCTIONS(X) \
  X(open_user) X(close_unref) X(call) X(match_signal) X(slot_unref) X(process) X(wait) X(error_free) \
  X(message_new_method_call) X(message_unref) X(message_append) X(message_peek_type) X(message_read_basic) \
  X(message_read_array) X(message_enter_container) X(message_exit_container)
// clang-format on

struct Library {
// Only the type of each function is taken, from the header, so the program needs no link to the
// library. A new function has to be added to the list above before sd() offers it.
#define QX_BUS_DECLARE(name) decltype(&sd_bus_##name) name;
  QX_BUS_FUNCTIONS(QX_BUS_DECLARE)
#undef QX_BUS_DECLARE
};

Result<Library> load() {
  const auto shared = QX_TRY(os::SharedLibrary::Open("libsystemd.so.0"), "loading libsystemd");
  Library functions;
#define QX_BUS_BIND(name) QX_TRY(shared.Bind("sd_bus_" #name, functions.name), "loading libsystemd");
  QX_BUS_FUNCTIONS(QX_BUS_BIND)
#undef QX_BUS_BIND
  return functions;
}

// Loaded once, and a failure is kept as well: later calls get the same error without another
// attempt.
const Result<Library>& sd() {
  static const Result<Library> loaded = load();
  return loaded;
}

// The library reports failure as a negative errno. Other codes pass through, since peek, process
// and wait tell their callers something by zero or more.
Result<int> check(int code) {
  if (code < 0) return os::SystemError("D-Bus", {}, -code);
  return code;
}

Status append(sd_bus_message* message, char letter, const Bus::Argument& argument) {
  if (const auto* number = std::get_if<int64_t>(&argument)) {
    // message_append is variadic, so the argument's width must match the letter exactly: eight
    // bytes for x, four for i. Hence the cast.
    QX_TRY(check(letter == 'x' ? sd()->message_append(message, "x", *number)
                               : sd()->message_append(message, "i", static_cast<int32_t>(*number))));
    return {};
  }
  const char* text = std::get<std::string>(argument).c_str();
  QX_TRY(check(letter == 'O'   ? sd()->message_append(message, "ao", 1, text)
               : letter == 'V' ? sd()->message_append(message, "v", "s", text)
                               : sd()->message_append(message, letter == 'o' ? "o" : "s", text)));
  return {};
}

Result<BusValue> readBasic(sd_bus_message* message, char type) {
  // The library writes only as many bytes as the type has, and zeroing Large clears the rest.
  // Signed 32-bit values are read through Small to keep their sign: on a little-endian machine, -1
  // read through Large would come out as 4294967295.
  union {
    const char* Text;
    int32_t Small;
    int64_t Large = 0;
  } value;
  QX_TRY(check(sd()->message_read_basic(message, type, &value)));
  if (type == 's' || type == 'o' || type == 'g') return BusValue{.Text = value.Text};
  return BusValue{.Number = type == 'i' || type == 'b' ? value.Small : value.Large};
}

// The rest of the message, or of the container that has been entered. The library limits the depth.
Result<BusValue> readItems(sd_bus_message* message) {
  BusValue all;
  char type = 0;
  const char* contents = nullptr;
  while (QX_TRY(check(sd()->message_peek_type(message, &type, &contents))) > 0) {
    // A basic value has no contents. Containers add a level each, variants too: a map a{ss} with
    // one pair k, v becomes all[0][0], whose items are k and v.
    if (contents == nullptr) {
      all.Items.push_back(QX_TRY(readBasic(message, type)));
    } else if (type == 'a' && contents == std::string_view("y")) {
      const void* bytes = nullptr;
      size_t size = 0;
      QX_TRY(check(sd()->message_read_array(message, 'y', &bytes, &size)));
      all.Items.push_back({.Text = size == 0 ? "" : std::string(static_cast<const char*>(bytes), size)});
    } else {
      QX_TRY(check(sd()->message_enter_container(message, type, contents)));
      all.Items.push_back(QX_TRY(readItems(message)));
      // Leaving fails unless the container was read to its end, which the recursive call has done.
      QX_TRY(check(sd()->message_exit_container(message)));
    }
  }
  return all;
}

Error callError(const sd_bus_error& error, const char* method) {
  const std::string_view name = error.name == nullptr ? "" : error.name;
  // Compared by ending, because services put prefixes of their own before these names.
  if (name.ends_with(".ServiceUnknown") || name.ends_with(".UnknownObject") || name.ends_with(".NoSuchObject")) {
    return ErrNoSuchObject;
  }
  return Fail("D-Bus call {}: {}", method, error.message == nullptr ? name : error.message);
}

}  // namespace

const BusValue& BusValue::operator[](size_t index) const {
  static const BusValue none;
  // The shared empty value lets a chain such as reply[0][0] run past a missing item without a
  // check at each step.
  return index < Items.size() ? Items[index] : none;
}

Result<Bus> Bus::Connect() {
  QX_TRY(sd());
  sd_bus* connection = nullptr;
  QX_TRY(check(sd()->open_user(&connection)));
  return Bus({connection, sd()->close_unref});
}

Result<BusValue> Bus::Call(const BusObject& object, const char* method, std::string_view signature,
                           const std::vector<Argument>& arguments) {
  sd_bus_message* request = nullptr;
  sd_bus_message* reply = nullptr;
  sd_bus_error error = {};
  // All three start out null or empty, so this also works after an early return. The reply and the
  // error are copied into the result before it runs.
  const Cleanup release = [&] {
    sd()->message_unref(request);
    sd()->message_unref(reply);
    sd()->error_free(&error);
  };

  QX_TRY(check(sd()->message_new_method_call(connection_.get(), &request, object.Service.c_str(), object.Path.c_str(),
                                             object.Interface.c_str(), method)));
  // There must be at least as many arguments as letters in the signature.
  for (size_t i = 0; i < signature.size(); ++i) QX_TRY(append(request, signature[i], arguments[i]));
  if (sd()->call(connection_.get(), request, kTimeout.count(), &error, &reply) < 0) return callError(error, method);
  return readItems(reply);
}

Result<BusValue> Bus::Property(const BusObject& object, const char* name) {
  const BusObject properties = {object.Service, object.Path, "org.freedesktop.DBus.Properties"};
  const BusValue reply = QX_TRY(Call(properties, "Get", "ss", {object.Interface, name}));
  // The reply holds one variant, and the variant holds the property's value.
  return reply[0][0];
}

Result<BusValue> Bus::CallAndAwait(const BusObject& object, const char* method, const std::string& argument,
                                   const char* signal) {
  using Outcome = std::optional<Result<BusValue>>;
  const auto receive = [](sd_bus_message* message, void* target, sd_bus_error*) {
    static_cast<Outcome*>(target)->emplace(readItems(message));
    return 1;
  };
  Outcome received;
  sd_bus_slot* slot = nullptr;
  // Declared after received, so it runs first and the callback never outlives its target.
  const Cleanup unsubscribe = [&] { sd()->slot_unref(slot); };
  // Subscribed before the call: a signal sent right after the reply would otherwise be missed. One
  // that arrives during the call is queued until process runs the callback, on this same thread.
  QX_TRY(check(sd()->match_signal(connection_.get(), &slot, object.Service.c_str(), object.Path.c_str(),
                                  object.Interface.c_str(), signal, receive, &received)));

  QX_TRY(Call(object, method, "s", {argument}));
  while (!received) {
    // More than zero means that something was handled and more may be queued, so waiting comes
    // only after zero. Each wait has the full two minutes, so other traffic can extend the total.
    if (QX_TRY(check(sd()->process(connection_.get(), nullptr))) > 0) continue;
    if (QX_TRY(check(sd()->wait(connection_.get(), kTimeout.count()))) == 0)
      return Fail("D-Bus call {}: timed out", method);
  }
  return *std::move(received);
}

}  // namespace qx::keyring
