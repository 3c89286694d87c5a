"""Judges a token as a Zivizer server would, with none of qx's code.

Usage: open_zivizer.py PUBLIC_JWK TOKEN [CREDENTIALS_FILE]
Prints the token's header and verified claims, and the credentials that the token opens.
"""
import base64
import hashlib
import hmac
import json
import sys

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import ec, utils
from cryptography.hazmat.primitives.ciphers.aead import AESGCM


def decode(text):
    return base64.urlsafe_b64decode(text + "=" * (-len(text) % 4))


def number(data):
    return int.from_bytes(data, "big")


def verify(jwk, token):
    header, claims, signature = token.split(".")
    key = ec.EllipticCurvePublicNumbers(number(decode(jwk["x"])), number(decode(jwk["y"])), ec.SECP256R1()).public_key()
    raw = decode(signature)
    der = utils.encode_dss_signature(number(raw[:32]), number(raw[32:]))
    key.verify(der, f"{header}.{claims}".encode(), ec.ECDSA(hashes.SHA256()))
    return {"header": json.loads(decode(header)), "claims": json.loads(decode(claims))}


def open_credentials(file, bearer):
    master = hashlib.pbkdf2_hmac("sha256", bearer.encode(), decode(file["verifier"]["salt"]), 100_000)
    assert hmac.digest(master, b"qx-token-hash", "sha256") == decode(file["verifier"]["localHash"])
    sealed = file["encCredentials"]
    cipher = AESGCM(hmac.digest(master, b"qx-token-key", "sha256"))
    return json.loads(cipher.decrypt(decode(sealed["iv"]), decode(sealed["data"]), None))


result = verify(json.loads(sys.argv[1]), sys.argv[2])
if len(sys.argv) > 3:
    with open(sys.argv[3]) as source:
        result["credentials"] = open_credentials(json.load(source), result["claims"]["torvane.example/token"])
print(json.dumps(result))
