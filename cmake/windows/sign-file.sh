#!/usr/bin/env bash
# sign-file.sh OSSLSIGNCODE OPENSSL CERT KEY FILE: Authenticode-signs FILE in place (SHA-256), then
# checks that the signature holds and was made by CERT's leaf certificate; FILE is replaced only
# by a checked signed copy.
set -euo pipefail
osslsigncode=$1 openssl=$2 cert=$3 key=$4 file=$5
signed=$file.signed
trust=$(mktemp)
trap 'rm -f "$signed" "$trust"' EXIT

"$osslsigncode" sign -certs "$cert" -key "$key" -h sha256 -n Lanvex -in "$file" -out "$signed" >/dev/null
# Trusted for the check: the signer's own chain (a certificate the build was given, which may be a
# private one) and the system's authorities; the leaf's hash pins the signer itself.
cat "$cert" >"$trust"
if [ -r /etc/ssl/certs/ca-certificates.crt ]; then cat /etc/ssl/certs/ca-certificates.crt >>"$trust"; fi
leaf=$("$openssl" x509 -in "$cert" -outform DER | sha256sum | cut -d' ' -f1)
if ! report=$("$osslsigncode" verify -CAfile "$trust" -require-leaf-hash "sha256:$leaf" -in "$signed" 2>&1); then
  printf '%s\n' "$report" >&2
  echo "sign-file.sh: the signature of $file does not verify" >&2
  exit 1
fi
mv -f "$signed" "$file"
