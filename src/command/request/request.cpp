#include "command/request/request.h"

#include "base/text/strings.h"
#include "base/text/unicode.h"
#include "core/env/env.h"
#include "records/model/session.h"
#include "terminal/output/write.h"
#include "velmo/auth/static_source.h"
#include "velmo/endpoint/endpoint.h"
#include "velmo/velmo.h"

namespace qx::command {
namespace {

Result<http::Headers> parseHeaders(const std::vector<std::string>& entries) {
  http::Headers headers;
  for (const std::string& entry : entries) {
    const text::Halves halves = text::Cut(entry, ":");
    if (!halves.Found) return Fail("invalid header {}: expected \"Name: value\"", Quote(entry));
    const std::string_view name = text::TrimSpace(halves.Before);
    if (name.empty()) return Fail("invalid header {}: empty header name", Quote(entry));
    headers.Set(name, text::TrimSpace(halves.After));
  }
  return headers;
}

Result<request::Request::Body> parseBody(std::string_view text) {
  if (text.empty()) return request::Request::Body();
  return request::Request::Body(json::Encode(QX_TRY(json::Parse(text), "failed to Unmarshal")));
}

class requestCommand final : public Command {
 public:
  using Command::Command;

  void Register(cli::Command& cmd) override {
    cmd.About = {
        .Use = "request", .Short = "Create a custom request using a path.", .Long = "Make a generic request to velmo."};
    cmd.Flags.Add("encrypted", encrypted_, "Perform an encrypted request.");
    cmd.Flags.Add("account-url", accountURL_, "Use a specific account URL.");
    cmd.Flags.Add("session-id", sessionID_, "Use a specific session ID.");
    cmd.Flags.Add("session-json", sessionJSON_, "Use a specific session JSON.");
    cmd.Flags.AddArray("header", headers_,
                       "Add a request header in \"Name: value\" form. Repeat to add multiple headers.", {.Short = 'H'});
    Bind(Arg(method_, {.Name = "method"}), Arg(uri_, {.Name = "uri"}),
         Arg(body_, {.Use = "[<body>]", .Optional = true}));
  }

  Status Run() override {
    const auto source = auth::NewStaticSessionAuthController(QX_TRY(session()));
    const url::URL target = QX_TRY(url::Parse(uri_), "failed to Parse");
    const request::Request::Body body = QX_TRY(parseBody(body_));
    const http::Headers headers = QX_TRY(parseHeaders(headers_));
    // Whatever the path, the reply is shown as it came, for the user to judge.
    const request::Asked shown = request::Asked::Nothing("a path of the user's own, whose reply is shown as it came");
    request::Request request =
        QX_TRY(endpoint::GenericEndpoint(method_, target, shown, body).Request(source), "failed to GenericEndpoint");

    json::Value reply;
    const Status sent = encrypted_ ? request.DoEncrypted(&reply, headers) : request.DoUnencrypted(&reply, headers);

    // A refusal is an answer too: the command is there to show what the service says.
    qxio::SafeWriter out = deps_.IO().Stdout();
    if (sent) return output::Writeln(out, deps_.Flags.Encoding, json::Encode(reply));
    if (sent.error().Is(request::kNoSealedData) ||
        text::Contains(sent.error().Message(), "unexpected end of JSON input")) {
      return out.Print("Successful {}. Empty response from Velmo.\n", method_);
    }
    return out.Print("Error response from Velmo: {}\n", sent.error());
  }

 private:
  Result<std::shared_ptr<model::Session>> session() {
    if (!sessionJSON_.empty()) {
      auto given = std::make_shared<model::Session>();
      QX_TRY(given->UnmarshalJSON(sessionJSON_), "failed to Unmarshal");
      return given;
    }
    const auto api = QX_TRY(deps_.InitSession(), "failed to initSession");
    auto current = QX_TRY(api->AuthController()->Session());
    if (!accountURL_.empty()) current->RawURL = accountURL_;
    if (!sessionID_.empty()) current->UUID = sessionID_;
    return current;
  }

  std::string method_;
  std::string uri_;
  std::string body_;
  bool encrypted_ = true;
  std::string accountURL_;
  std::string sessionID_;
  std::string sessionJSON_;
  std::vector<std::string> headers_;
};

}  // namespace

void RegisterRequest(cli::Command& parent, Dependencies& deps) {
  if (env::OptionalBool("QX_REQUEST_COMMAND").value_or(false)) Add<requestCommand>(parent, deps);
}

}  // namespace qx::command
