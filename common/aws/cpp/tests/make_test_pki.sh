#!/usr/bin/env bash
# Makes the keys and certificates the cloud client's tests use, at test time, into OUTDIR:
#   ca.pem, server.pem/server.key   a test CA and the loopback server's certificate (127.0.0.1)
#   other-ca.pem, other-server.*    a second CA and a certificate of it the client must refuse
#   signing-pkcs1.pem, signing-pkcs8.pem, signing-pub.pem
#                                   the CDN signing key (RSA 2048) in both PEM forms, its public half
#   signing-encrypted.pem           the same key under a pass phrase, which the client must not ask for
#   corrupt.pem                     a key file whose base64 body is damaged
# Nothing here is a secret: every run makes new ones, and the build tree is their only home.
#   make_test_pki.sh OUTDIR
set -euo pipefail
out=${1:?usage: make_test_pki.sh OUTDIR}
mkdir -p "$out"
cd "$out"

ossl() { openssl "$@" 2>/dev/null; }

# Certificates live for a month, and a build tree keeps them across runs: any that ends within a
# day is remade (with the rest of the set, so that CAs and their certificates match).
days=30
lasts_a_day() { [[ -s $1 ]] && openssl x509 -in "$1" -noout -checkend 86400 >/dev/null 2>&1; }
certificates_usable() {
  for name in ca server other-ca other-server; do lasts_a_day "$name.pem" || return 1; done
}

# make_ca NAME: a self-signed CA.
make_ca() {
  ossl req -x509 -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.pem" -days $days \
    -subj "/CN=Vek loopback test $1" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
}

# make_server NAME CA: a server certificate for 127.0.0.1 issued by CA.
make_server() {
  ossl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "/CN=127.0.0.1"
  printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' \
    >"$1.ext"
  ossl x509 -req -in "$1.csr" -CA "$2.pem" -CAkey "$2.key" -CAcreateserial -out "$1.pem" \
    -days $days -extfile "$1.ext"
  rm -f "$1.csr" "$1.ext"
}

if ! certificates_usable; then
  make_ca ca
  make_server server ca
  make_ca other-ca
  make_server other-server other-ca
  certificates_usable || { echo "make_test_pki.sh: certificates not made" >&2; exit 1; }
fi

[[ -s signing-pub.pem && -s corrupt.pem ]] && exit 0
ossl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out signing-pkcs8.pem
ossl pkey -in signing-pkcs8.pem -traditional -out signing-pkcs1.pem
ossl pkey -in signing-pkcs8.pem -pubout -out signing-pub.pem
ossl pkey -in signing-pkcs8.pem -aes256 -passout pass:vek-test -out signing-encrypted.pem
# Damage the body, keep the markers: the reader must refuse it without a word of its text.
awk 'NR == 5 { gsub(/[A-Za-z]/, "!") } { print }' signing-pkcs8.pem >corrupt.pem
