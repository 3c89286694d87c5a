/*
 * Runs the trust-log module as a WebAssembly instance and carries JSON across its boundary both
 * ways. CallRaw enters an export; while that runs, the module may call the host functions that New
 * registered, and answer turns their blocks into strings for one handler and gives its text back.
 * A handler's failure reaches the module as a general error, while the real one waits in hostErr_
 * until CallRaw attaches it to what the export reports. CallRaw clears hostErr_ before each call,
 * so a cause cannot carry over from an earlier one.
 */
#include "peers/trustlog/host.h"

#include "peers/modules/primitives.h"
#include "velmo/request/request.h"

namespace qx::trustlog {
namespace {

// A list of [name, value], with one pair for each value.
struct WireHeaders : http::Headers {
  Status ReadJSON(json::Reader& reader) {
    std::vector<std::vector<std::string>> pairs;
    QX_TRY(json::Read(reader, pairs));
    for (const std::vector<std::string>& pair : pairs) {
      // The inner lists can have any length, so this must come before the indexing. One bad pair,
      // such as ["a"] or ["a", "b", "c"], fails the whole read.
      if (pair.size() != 2) return Fail("a header must be a name and a value");
      Add(pair[0], pair[1]);
    }
    return {};
  }

  void WriteJSON(json::Writer& writer) const {
    writer.BeginArray();
    for (const auto& [name, values] : All()) {
      // A name with the values "a" and "b" becomes two pairs, [name, "a"] and [name, "b"], which
      // ReadJSON adds back one at a time.
      for (const std::string& value : values) writer.Write(json::Array{name, value});
    }
    writer.EndArray();
  }
};

struct TransportRequest {
  std::string Method;
  std::string Endpoint;
  json::Raw Body;
  WireHeaders Headers;

  static void Describe(auto& self, auto& field) {
    field("method", self.Method);
    field("endpoint", self.Endpoint);
    field("body", self.Body);
    field("headers", self.Headers);
  }
};

struct TransportResponse {
  int Status = 0;
  std::string Body;
  WireHeaders Headers;

  static void Describe(auto& self, auto& field) {
    field("status", self.Status);
    // A reply may hold arbitrary bytes, which a JSON string cannot carry, hence base64. The
    // request's body is itself JSON and is embedded as it stands.
    field("body", self.Body, json::kBase64);
    field("headers", self.Headers);
  }
};

// One flat record for every outcome of a send; Type tells the module which of the other fields
// count. Empty ones are left out, except the headers, which are always written.
struct SendResponse {
  std::string Type;
  json::Raw Body;
  uint32_t Code = 0;
  std::string Message;
  int Status = 0;
  std::string HTTPBody;
  WireHeaders Headers;

  static void Describe(auto& self, auto& field) {
    field("type", self.Type);
    field("body", self.Body, json::kOmitEmpty);
    field("code", self.Code, json::kOmitEmpty);
    field("message", self.Message, json::kOmitEmpty);
    field("status", self.Status, json::kOmitEmpty);
    field("http_body", self.HTTPBody, json::kOmitEmpty | json::kBase64);
    field("headers", self.Headers);
  }
};

struct WireConnectError : ConnectError {
  static void Describe(auto& self, auto& field) {
    field("code", self.Code);
    field("message", self.Message);
  }
};

struct WireError {
  std::string Code;
  std::string Context;
  std::optional<TransportResponse> HTTP;
  std::optional<WireConnectError> Connect;

  static void Describe(auto& self, auto& field) {
    field("code", self.Code);
    field("context", self.Context);
    field("http", self.HTTP);
    field("connect", self.Connect);
  }
};

// The one part of an export's output that CallRaw looks at. On success the whole text goes back,
// and Call decodes it again as the answer's own type.
struct Outcome {
  std::optional<WireError> Failure;

  static void Describe(auto& self, auto& field) { field("error", self.Failure); }
};

qx::Error fromWire(WireError wire) {
  Error error;
  error.Code = std::move(wire.Code);
  error.Context = std::move(wire.Context);
  if (wire.HTTP) error.HTTP = {wire.HTTP->Status, std::move(wire.HTTP->Body), std::move(wire.HTTP->Headers)};
  error.RPC = wire.Connect;
  return error;
}

// A callback's failure is an answer, so that the module can tell a conflict from a broken connection.
SendResponse classify(const Result<std::string>& sent) {
  // The callback's text is already JSON, so it is embedded raw and not quoted as a string.
  if (sent) return {.Type = "success", .Body = {*sent}};
  if (const auto* rpc = sent.error().As<RPCStatusError>()) {
    return {.Type = "connect_error", .Code = rpc->Status.Code, .Message = rpc->Status.Message};
  }
  if (const auto* refused = sent.error().As<request::HTTPSendError>()) {
    const http::Response& reply = refused->Reply;
    return {.Type = "http_error", .Status = reply.StatusCode, .HTTPBody = reply.Body, .Headers = {reply.Header}};
  }
  // The module learns nothing more of such a failure. As the handler itself succeeds, hostErr_ is
  // not set either, so whoever needs the reason must keep it inside the callback.
  return {.Type = "other_error"};
}

}  // namespace

qx::Error NewError(std::string_view code, std::string context, std::optional<qx::Error> cause) {
  Error error;
  error.Code = code;
  error.Context = std::move(context);
  error.Err = std::move(cause);
  return error;
}

qx::Error AttachCause(qx::Error error, const std::optional<qx::Error>& cause) {
  Error* ours = error.As<Error>();
  // Other codes, such as "http", stay without a cause, and a cause that is already there is not
  // replaced. An error of another type passes through unchanged.
  if (ours != nullptr && !ours->Err && (ours->Code == kCodeTransport || ours->Code == kCodeInternal)) ours->Err = cause;
  return error;
}

Result<std::unique_ptr<Plugin>> Plugin::New(std::string_view module, Services services) {
  // The instance must have its final address before the host functions are made, because each of
  // them captures this. The constructor is private, so make_unique could not call it.
  std::unique_ptr<Plugin> plugin(new Plugin(std::move(services)));
  // The parameter has been moved from by now, so the checks below must read the member.
  const Services& given = plugin->services_;
  // Every function is registered even when its service is absent, since a WebAssembly module
  // cannot be instantiated with an import missing. An absent service fails only once the module
  // calls it.
  std::vector<wasm::HostFunction> functions = {
      plugin->hostFunction("http_call", &Plugin::httpCall, given.Transport != nullptr),
      plugin->hostFunction("get_bookmark", &Plugin::getBookmark, given.Storage.GetBookmark != nullptr),
      plugin->hostFunction("write_bookmark", &Plugin::writeBookmark, given.Storage.WriteBookmark != nullptr),
      plugin->hostFunction("send", &Plugin::send),
      plugin->hostFunction("send_service_account", &Plugin::sendServiceAccount),
      plugin->hostFunction("on_new_signing_key", &Plugin::onNewSigningKey),
      plugin->hostFunction("is_feature_enabled", &Plugin::isFeatureEnabled),
  };
  for (wasm::HostFunction& function : modules::PrimitiveFunctions()) functions.push_back(std::move(function));
  plugin->instance_ = QX_TRY(wasm::Plugin::New({.Module = module, .Functions = std::move(functions), .WASI = true}),
                             "trustlog: failed to create plugin");
  return plugin;
}

wasm::HostFunction Plugin::hostFunction(std::string_view name, Handler handle, bool provided) {
  // Only writeBookmark reads two inputs; the other handlers read one. The signature is what lets
  // handlers index their inputs without checking the count. The lambda keeps name as a view, so it
  // must outlive the instance, as the literals in New do.
  return {"trustlog", name, handle == &Plugin::writeBookmark ? "II:I" : "I:I",
          [=, this](wasm::Plugin& instance, wasm::Arguments blocks) -> Result<wasm::Block> {
            // This fails the host function itself, before any block is read and without setting
            // hostErr_. A handler's failure goes back as an ordinary block that holds an "error"
            // object instead.
            if (!provided) return Fail("{} is not available to this instance", name);
            return instance.NewBlock(answer(instance, blocks, name, handle));
          }};
}

// The module learns only that the function failed. The reason stays here, as the cause of what it then reports.
std::string Plugin::answer(wasm::Plugin& instance, wasm::Arguments blocks, std::string_view name, Handler handle) {
  const auto fail = [&](const qx::Error& error, std::string_view what) {
    hostErr_ = error;
    return json::Encode(json::Object{{"error", fmt::format("{} host function {}", name, what)}});
  };
  std::vector<std::string> inputs;
  for (const wasm::Block block : blocks) {
    Result<std::string> input = instance.TakeBlock(block);
    if (!input) return fail(input.error(), "failed to read input");
    inputs.push_back(*std::move(input));
  }
  Result<std::string> output = (this->*handle)(inputs);
  return output ? *std::move(output) : fail(output.error(), "failed");
}

Result<std::string> Plugin::httpCall(wasm::Inputs inputs) {
  auto request = QX_TRY(json::Decode<TransportRequest>(inputs[0]), "parse transport request");
  http::Response reply =
      QX_TRY(services_.Transport(request.Method, request.Endpoint, std::move(request.Body.Text), request.Headers));
  return json::Encode(TransportResponse{reply.StatusCode, std::move(reply.Body), {std::move(reply.Header)}});
}

Result<std::string> Plugin::getBookmark(wasm::Inputs inputs) {
  return json::Encode(QX_TRY(services_.Storage.GetBookmark(inputs[0])));
}

Result<std::string> Plugin::writeBookmark(wasm::Inputs inputs) {
  QX_TRY(services_.Storage.WriteBookmark(inputs[0], inputs[1]));
  // There is no value to give, but the output block still has to hold valid JSON.
  return "null";
}

Result<std::string> Plugin::send(wasm::Inputs inputs) {
  // Tested at the time of the call and not in New, because the callback is set on the finished
  // instance and only for one operation.
  if (!OnSend) return Fail("no send callback registered");
  return json::Encode(classify(OnSend(QX_TRY(json::Decode<Payload>(inputs[0]), "parse send entry"))));
}

Result<std::string> Plugin::sendServiceAccount(wasm::Inputs inputs) {
  if (!OnSendServiceAccount) return Fail("no send SA callback registered");
  const auto payload = QX_TRY(json::Decode<Payload>(inputs[0]), "parse send_service_account entry");
  return json::Encode(classify(OnSendServiceAccount(payload)));
}

Result<std::string> Plugin::onNewSigningKey(wasm::Inputs inputs) {
  if (!services_.OnNewSigningKey) return Fail("on_new_signing_key host fn invoked but no callback registered");
  const auto key = QX_TRY(json::Decode<jwk::ECDSAKey>(inputs[0]), "parse new signing key");
  QX_TRY(services_.OnNewSigningKey(key), "on_new_signing_key callback failed");
  return "null";
}

Result<std::string> Plugin::isFeatureEnabled(wasm::Inputs inputs) {
  // With no callback, every feature reads as off; that is an answer and not a failure.
  return json::Encode(services_.IsFeatureEnabled && services_.IsFeatureEnabled(inputs[0]));
}

qx::Error Plugin::unparsable(std::string_view name) {
  return NewError(kCodeVersionIncompatible, fmt::format("failed to parse {} response", name));
}

Result<std::string> Plugin::CallRaw(std::string_view name, std::string input) {
  hostErr_.reset();
  Result<std::string> output = instance_->Call(name, std::move(input));
  // Here the export itself did not complete, so the error of the call becomes the cause, and
  // hostErr_ is not consulted.
  if (!output) return NewError(kCodeInternal, fmt::format("plugin call {} failed", name), output.error());

  Result<Outcome> outcome = json::Decode<Outcome>(*output);
  if (!outcome) return unparsable(name);
  if (!outcome->Failure) return output;
  // Callers and AttachCause tell errors apart by their code, so one without a code is reported as
  // a mismatch of versions and not passed on.
  if (outcome->Failure->Code.empty()) {
    return NewError(kCodeVersionIncompatible, fmt::format("invalid {} error response", name));
  }
  // If http_call failed to connect and the module then reports "transport", the connection's error
  // becomes the cause. If it reports "http", hostErr_ is left out.
  return AttachCause(fromWire(std::move(*outcome->Failure)), hostErr_);
}

}  // namespace qx::trustlog
