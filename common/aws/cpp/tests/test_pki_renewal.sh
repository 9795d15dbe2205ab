#!/usr/bin/env bash
# make_test_pki.sh remakes a server certificate that has expired in a build tree kept for longer
# than the certificates live, and one that ends within the day (a test run may span its end),
# and leaves a set that is still good alone.
#   test_pki_renewal.sh MAKE_TEST_PKI
set -euo pipefail
make_pki=$(realpath "${1:?usage: test_pki_renewal.sh MAKE_TEST_PKI}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
out=$work/pki
bash "$make_pki" "$out"

# An expired certificate of the same CA in server.pem, as an old build tree holds it.
cd "$work"
openssl req -newkey rsa:2048 -nodes -keyout old.key -out old.csr -subj "/CN=127.0.0.1" 2>/dev/null
touch index.txt
echo 01 >serial
cat >ca.cnf <<'CNF'
[ca]
default_ca = test
[test]
database = index.txt
new_certs_dir = .
serial = serial
unique_subject = no
default_md = sha256
policy = any
[any]
commonName = supplied
CNF
# plant_server START END: a certificate of the same CA valid from START to END in server.pem.
plant_server() {
  openssl ca -batch -config ca.cnf -cert "$out/ca.pem" -keyfile "$out/ca.key" -in old.csr \
    -out old.pem -startdate "$1" -enddate "$2" 2>/dev/null
  cp old.pem "$out/server.pem"
  cp old.key "$out/server.key"
}

# renewed WHAT: make_test_pki.sh replaces server.pem by one that lasts, of the same CA, and keeps
# the signing key.
renewed() {
  local signing_before
  signing_before=$(sha256sum <"$out/signing-pkcs8.pem")
  bash "$make_pki" "$out"
  openssl x509 -in "$out/server.pem" -noout -checkend 86400 >/dev/null ||
    { echo "FAIL: server.pem was not remade ($1)"; exit 1; }
  openssl verify -CAfile "$out/ca.pem" "$out/server.pem" >/dev/null ||
    { echo "FAIL: server.pem and ca.pem do not match ($1)"; exit 1; }
  openssl verify -CAfile "$out/other-ca.pem" "$out/other-server.pem" >/dev/null ||
    { echo "FAIL: other-server.pem and other-ca.pem do not match ($1)"; exit 1; }
  [[ $(sha256sum <"$out/signing-pkcs8.pem") == "$signing_before" ]] ||
    { echo "FAIL: the signing key was remade ($1)"; exit 1; }
}

plant_server 20200101000000Z 20200102000000Z
if openssl x509 -in "$out/server.pem" -noout -checkend 0 >/dev/null; then
  echo "FAIL: the planted certificate has not expired"; exit 1
fi
renewed "expired"

# Good for a few more hours: a run started now may outlive it.
plant_server "$(date -u -d '-2 days' +%Y%m%d%H%M%SZ)" "$(date -u -d '+6 hours' +%Y%m%d%H%M%SZ)"
if ! openssl x509 -in "$out/server.pem" -noout -checkend 0 >/dev/null ||
  openssl x509 -in "$out/server.pem" -noout -checkend 86400 >/dev/null; then
  echo "FAIL: the planted certificate does not end within the day"; exit 1
fi
renewed "ends within the day"

# A set that lasts is kept as it is.
server_before=$(sha256sum <"$out/server.pem")
bash "$make_pki" "$out"
[[ $(sha256sum <"$out/server.pem") == "$server_before" ]] ||
  { echo "FAIL: a usable certificate was remade"; exit 1; }
echo ok
