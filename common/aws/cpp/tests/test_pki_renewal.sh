#!/usr/bin/env bash
# make_test_pki.sh remakes a server certificate that has expired in a build tree kept for longer
# than the certificates live, and leaves a set that is still good alone.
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
default_md = sha256
policy = any
[any]
commonName = supplied
CNF
openssl ca -batch -config ca.cnf -cert "$out/ca.pem" -keyfile "$out/ca.key" -in old.csr \
  -out old.pem -startdate 20200101000000Z -enddate 20200102000000Z 2>/dev/null
cp old.pem "$out/server.pem"
cp old.key "$out/server.key"
if openssl x509 -in "$out/server.pem" -noout -checkend 0 >/dev/null; then
  echo "FAIL: the planted certificate has not expired"; exit 1
fi

signing_before=$(sha256sum <"$out/signing-pkcs8.pem")
bash "$make_pki" "$out"
openssl x509 -in "$out/server.pem" -noout -checkend 86400 >/dev/null ||
  { echo "FAIL: server.pem was not remade"; exit 1; }
openssl verify -CAfile "$out/ca.pem" "$out/server.pem" >/dev/null ||
  { echo "FAIL: server.pem and ca.pem do not match"; exit 1; }
openssl verify -CAfile "$out/other-ca.pem" "$out/other-server.pem" >/dev/null ||
  { echo "FAIL: other-server.pem and other-ca.pem do not match"; exit 1; }
[[ $(sha256sum <"$out/signing-pkcs8.pem") == "$signing_before" ]] ||
  { echo "FAIL: the signing key was remade"; exit 1; }

# A set that lasts is kept as it is.
server_before=$(sha256sum <"$out/server.pem")
bash "$make_pki" "$out"
[[ $(sha256sum <"$out/server.pem") == "$server_before" ]] ||
  { echo "FAIL: a usable certificate was remade"; exit 1; }
echo ok
