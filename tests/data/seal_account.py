"""Seals an account without any of qx's code, and prints it as JSON.

    seal_account.py EMAIL PASSWORD SECRET_KEY

The password opens a version 1 keyset, that one a version 2 keyset, that one a vault, and the vault holds one login
with one file.
"""

import base64
import hashlib
import json
import os
import sys
import unicodedata

from cryptography.hazmat.primitives import hashes
from cryptography.hazmat.primitives.asymmetric import ec, padding, rsa
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF

CONTENT_TYPE = "velmo+jwk+json"
ITERATIONS = 1000


def b64(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def b64_int(number, size=None):
    return b64(number.to_bytes(size or (number.bit_length() + 7) // 8, "big"))


def encode(value):
    return json.dumps(value).encode()


def hkdf(secret, salt, info):
    return HKDF(hashes.SHA256(), 32, salt.encode(), info.encode()).derive(secret)


class Symmetric:
    def __init__(self, kid, key=None):
        self.kid, self.key = kid, key or os.urandom(32)

    def jwk(self):
        return dict(alg="A256GCM", kid=self.kid, k=b64(self.key), key_ops=["encrypt", "decrypt"], ext=True, kty="oct")

    def seal(self, value):
        iv = os.urandom(12)
        data = AESGCM(self.key).encrypt(iv, encode(value), None)
        return dict(kid=self.kid, enc="A256GCM", cty=CONTENT_TYPE, iv=b64(iv), data=b64(data))


class RSA:
    def __init__(self, kid, alg, digest):
        self.kid, self.alg, self.key = kid, alg, rsa.generate_private_key(65537, 2048)
        self.oaep = padding.OAEP(padding.MGF1(digest), digest, None)

    def jwk(self):
        key = self.key.private_numbers()
        numbers = dict(n=key.public_numbers.n, e=65537, d=key.d, p=key.p, q=key.q, dp=key.dmp1, dq=key.dmq1, qi=key.iqmp)
        members = {name: b64_int(number) for name, number in numbers.items()}
        return dict(alg=self.alg, kid=self.kid, ext=True, kty="RSA", key_ops=["decrypt"], **members)

    def wrap(self, data):
        return b64(self.key.public_key().encrypt(data, self.oaep))

    def seal(self, value):
        return dict(kid=self.kid, enc=self.alg, cty=CONTENT_TYPE, data=self.wrap(encode(value)))

    def seal_jwe(self, value):
        protected = b64(encode(dict(typ="jose+json", alg=self.alg, enc="A256GCM", kid=self.kid)))
        key, iv = os.urandom(32), os.urandom(12)
        sealed = AESGCM(key).encrypt(iv, encode(value), protected.encode())
        return dict(
            protected=protected, encrypted_key=self.wrap(key), iv=b64(iv), ciphertext=b64(sealed[:-16]), tag=b64(sealed[-16:])
        )


def signing_jwk(kid):
    key = ec.generate_private_key(ec.SECP256R1()).private_numbers()
    x, y, d = (b64_int(number, 32) for number in (key.public_numbers.x, key.public_numbers.y, key.private_value))
    return dict(kid=kid, ext=True, kty="EC", crv="P-256", key_ops=["sign"], x=x, y=y, d=d)


def master_unlock_key(email, password, secret_key, salt):
    version, account, *groups = secret_key.split("-")
    password = unicodedata.normalize("NFKD", password).strip().encode()
    stretched = hashlib.pbkdf2_hmac("sha256", password, hkdf(salt, email.lower(), "PBES2g-HS256"), ITERATIONS)
    mask = hkdf("".join(groups).encode(), account, version)
    return Symmetric("mp", bytes(a ^ b for a, b in zip(stretched, mask)))


def seal_file(name, content):
    key, nonce = Symmetric("file"), os.urandom(12)
    sealed = AESGCM(key.key).encrypt(nonce, content, None)
    attributes = dict(
        documentId="file1",
        fileName=name,
        nonce=base64.b64encode(nonce).decode(),
        integrityHash=base64.b64encode(hashlib.sha256(sealed).digest()).decode(),
        encryptedSize=len(sealed),
        unencryptedSize=len(content),
        encryptionKey=key.jwk(),
    )
    return attributes, b64(sealed)


def main(email, password, secret_key):
    salt = os.urandom(16)
    unlock = master_unlock_key(email, password, secret_key, salt)
    primary, primary_rsa = Symmetric("primary"), RSA("primary", "RSA-OAEP", hashes.SHA1())
    group_rsa = RSA("group", "RSA-OAEP-256", hashes.SHA256())
    vault = Symmetric("vaultkey")
    attributes, file = seal_file("codes.txt", b"1234 5678\n")

    keysets = [
        dict(
            uuid="primary",
            encryptedBy="mp",
            sn=1,
            encSymKey=dict(unlock.seal(primary.jwk()), alg="PBES2g-HS256", p2c=ITERATIONS, p2s=b64(salt)),
            encPriKey=primary.seal(primary_rsa.jwk()),
        ),
        dict(uuid="group", sn=1, encKeyData=primary_rsa.seal_jwe(dict(ePriKey=group_rsa.jwk(), sPriKey=signing_jwk("group")))),
    ]
    access = dict(accessorType="group", encryptedBy="group", encVaultKey=group_rsa.seal(vault.jwk()))
    details = dict(
        fields=[dict(designation="password", name="password", type="P", value="s3cr\u00e9t \U0001f511")],
        sections=[dict(name="s", title="Recovery", fields=[dict(k="file", n="f", t="codes", v=attributes)])],
    )
    account = dict(
        keysets=keysets,
        vault=dict(uuid="vault1", type="U", access=[access], encAttrs=vault.seal(dict(name="Shared"))),
        item=dict(uuid="item1", templateUuid="001", encOverview=vault.seal(dict(title="Mail")), encDetails=vault.seal(details)),
        file=file,
    )
    json.dump(account, sys.stdout)


main(*sys.argv[1:])
