"""The password derivations and the server's side of SRP, sharing no code with qx. JSON in, JSON out."""
import base64
import hashlib
import hmac
import json
import secrets
import sys
import unicodedata

given = json.load(sys.stdin)
email = given["email"].lower()
password = unicodedata.normalize("NFKD", given["password"]).strip().encode()
prehashed = base64.urlsafe_b64encode(hashlib.sha256(password).digest()).rstrip(b"=")
method, alg, iterations = (given["auth"][key] for key in ("method", "alg", "iterations"))
salt = base64.urlsafe_b64decode(given["auth"]["salt"] + "==")


def hkdf(secret, salt, info):
    return hmac.digest(hmac.digest(salt.encode(), secret, "sha256"), info.encode() + b"\1", "sha256")


def both_secrets(prepared, salt):
    key_format, account, *groups = given["secretKey"].split("-")
    mask = hkdf("".join(groups).encode(), account, key_format)
    return bytes(a ^ b for a, b in zip(hashlib.pbkdf2_hmac("sha256", prepared, salt, iterations), mask))


def digest_of_hex(*numbers):
    return hashlib.sha256("".join(f"{number:x}" for number in numbers).encode()).hexdigest()


prepared = password if method.startswith("SRPg-") else prehashed
if alg == "PBES2g-HS256":
    muk = both_secrets(password, hkdf(salt, email, alg))
    x = both_secrets(prepared, hkdf(salt, email.strip(), method))
else:
    muk = both_secrets(email.encode() + b":" + prehashed, salt)
    inner = hashlib.sha1(f"{email.strip()}:{both_secrets(prepared, salt).hex()}".encode()).digest()
    x = hashlib.sha1(salt + inner).digest()

N, g, A = int(given["N"], 16), given["g"], int(given["A"], 16)
k = int.from_bytes(given["sessionID"].encode(), "big")
v = pow(g, int.from_bytes(x, "big"), N)

# Search for a secret that gives both B and S an odd number of digits, where padding would show.
while True:
    b = secrets.randbits(32)
    B = (k * v + pow(g, b, N)) % N
    if len(f"{B:x}") % 2 == 1:
        S = pow(A * pow(v, int(digest_of_hex(A, B), 16), N), b, N)
        if len(f"{S:x}") % 2 == 1:
            break

json.dump({"muk": muk.hex(), "v": f"{v:x}", "B": f"{B:x}", "K": digest_of_hex(S)}, sys.stdout)
