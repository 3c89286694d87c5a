#!/usr/bin/python3
"""A local plugin written from docs/local-plugins.md alone. FAULT in its environment makes it misbehave."""

import base64, json, os, socket, ssl, struct, subprocess, tempfile

FAULT = os.environ.get("FAULT", "")

RECORD = {
    "Plugin": {
        "Name": "tally",
        "Platform": {"Name": "Tally"},
        "Credentials": [{"Name": "API Token", "Fields": [{"Name": "Token", "Secret": True}]}],
        "Executables": [{"Runs": ["tally"], "Name": "Tally CLI", "Uses": [{"Name": "API Token"}]}],
    },
    "CredentialHasImporter": {"plugin.Credentials[0]": True},
    "ExecutableHasNeedAuth": {"plugin.Executables[0]": True},
    "CredentialUsageHasProvisioner": {"plugin.Executables[0].Uses[0]": True},
}
if FAULT == "as github":
    RECORD["Plugin"]["Name"] = "github"
    RECORD["Plugin"]["Executables"][0]["Runs"] = ["gh"]
if FAULT == "no usages":
    del RECORD["Plugin"]["Executables"][0]["Uses"]
FORGED = "denied\r\nqx: forged line\n" + "x" * (8 << 20)
if FAULT == "forged names":
    RECORD["Plugin"]["Platform"]["Name"] = FORGED
    RECORD["Plugin"]["Executables"][0]["Name"] = "Tally\nCLI"
    RECORD["Plugin"]["Credentials"][0]["Fields"][0]["Name"] = "Token\nqx: forged field"


def provision(request):
    """Adds the token and, by way of the cache, one mark for each run so far."""
    assert request["ProvisionerID"]["IsDefaultProvisioner"] is False
    given, out = request["ProvisionInput"], request["ProvisionOutput"]
    marks = base64.b64decode(given["Cache"]["Entries"].get("marks", {}).get("Data", "")) + b"|"
    out["Cache"]["Puts"]["marks"] = {"Data": base64.b64encode(marks).decode(), "ExpiresAt": "2999-01-01T00:00:00Z"}
    out["CommandLine"] += [given["ItemFields"]["Token"], marks.decode()]
    if FAULT.startswith("file:"):
        out.setdefault("Files", {})[FAULT[5:]] = {"Contents": base64.b64encode(b"x").decode()}
    if FAULT.startswith("env:"):
        out.setdefault("Environment", {})[FAULT[4:]] = "x"
    if FAULT == "forged diagnostic":
        out["Diagnostics"] = {"Errors": [{"Message": FORGED}]}
    return {"CommandLine": []} if FAULT == "no command" else out


def import_credential(_):
    candidate = {"Fields": {"Token": "tally-s3cret", "Extra": "x"}, "NameHint": "hq", "ExpiresAt": "2031-02-03T12:00:00Z"}
    if FAULT == "forged hint":
        candidate["NameHint"] = "hq\nqx: forged hint " + "x" * 4096
    return {"Attempts": [{"Source": {"Other": {"Type": "Drawer", "Value": ["top"]}}, "Candidates": [candidate]}]}


METHODS = {
    "Plugin.GetPlugin": lambda _: dict(RECORD, Padding="x" * (20 << 20)) if FAULT == "huge reply" else RECORD,
    "Plugin.ExecutableNeedsAuth": lambda request: request["NeedsAuthenticationInput"]["CommandArgs"] != ["free"],
    "Plugin.CredentialProvisionerProvision": provision,
    "Plugin.CredentialImport": import_credential,
}


def connect():
    host = os.environ["QX_PLUGIN_HOST_CERTIFICATE"]
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.verify_mode = ssl.CERT_REQUIRED
    context.load_verify_locations(cadata=host)
    with tempfile.TemporaryDirectory() as scratch:
        subprocess.run("openssl req -x509 -newkey ed25519 -nodes -subj /CN=tally -keyout key -out cert".split(),
                       cwd=scratch, stdin=subprocess.DEVNULL, check=True)
        context.load_cert_chain(f"{scratch}/cert", f"{scratch}/key")
        own = open(f"{scratch}/cert").read()
    print(json.dumps({"protocol": 3, "certificate": host if FAULT == "wrong certificate" else own}), flush=True)
    return context.wrap_socket(socket.socket(fileno=0), server_side=True).makefile("rwb")


stream = connect()
while length := stream.read(4):
    call = stream.read(*struct.unpack("<I", length))
    number, size = struct.unpack_from("<II", call)
    method = call[8:8 + size].decode()
    if FAULT == method:
        os._exit(3)
    if FAULT == "forged error" and method == "Plugin.CredentialProvisionerProvision":
        reply = struct.pack("<II", number, 1) + FORGED.encode()
    else:
        reply = struct.pack("<II", number, 0) + json.dumps(METHODS[method](json.loads(call[8 + size:]))).encode()
    stream.write(struct.pack("<I", len(reply)) + reply)
    stream.flush()
