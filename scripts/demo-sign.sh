#!/usr/bin/env bash
# Signs a small XML document through the signing library, driven by pagehost as a page would
# drive it, then checks the signature with xmlsec1. Everything it makes (a throw-away test
# authority and certificate, the layer root) lives in a temporary folder removed at the end.
# Usage: scripts/demo-sign.sh [BUILD-DIR]   (default: build/ next to this script)
set -euo pipefail
source "$(dirname "$0")/lib/cmdline.sh" "$0" "$@"
case ${1:-} in -*) cmdline_unknown "$1" ;; esac
[ $# -le 1 ] || cmdline_unknown "$2"
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cmdline_folder "${1:-$top/build}" "build folder") || exit 1
pagehost="$build/tools/pagehost/pagehost"
for f in "$pagehost" "$build/sigmora/Sigmora.so" "$build/components/signer/server/libsigner.so"; do
  [ -e "$f" ] || { echo "demo-sign: $f is missing; build first" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A test authority and a holder certificate it issues, with the holder's key in a PKCS#12 file.
password=$(openssl rand -hex 12)
(
  cd "$work"
  openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 \
    -subj "/CN=Demo Test Authority" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -keyout me.key -out me.csr \
    -subj "/C=JP/O=Demo Office/CN=Demo Signer" 2>/dev/null
  openssl x509 -req -in me.csr -CA ca.pem -CAkey ca.key -set_serial 0x2024 -days 1 \
    -out me.pem 2>/dev/null
  openssl pkcs12 -export -inkey me.key -in me.pem -certfile ca.pem -out me.p12 \
    -passout "pass:$password"
  rm -f ca.key me.key me.csr
)

# The page: register the libraries into a fresh layer root, choose the certificate file in the
# selection dialog and give its password in the password dialog (both answered by the script),
# sign one item and read it back.
cat >"$work/page.txt" <<PAGE
register $build/components/signer/server/libsigner.so
register $build/sigmora/Sigmora.so
create Sigmora.QrvWebSign
call AddData "form1" "<Form><Item>demo</Item></Form>"
answer ok bFileRadio=1 eFileEdit=$work/me.p12
answer ok "$password"
call SetCertificate "" "" 1
get SetCertificate.ErrorCode
get Certificate.SubjectName
get Certificate.IssuerName
get Certificate.SerialNumber
get Certificate.NotBefore
get Certificate.NotAfter
call DoSign "form1" 1 false false
get DoSign.Status
get DoSign.ErrorCode
call GetData "form1"
release
PAGE
VS_PLAT_ROOT="$work/root" VS_PLAT_NAME_PREFIX="demosign$$" \
  "$pagehost" "$work/page.txt" </dev/null >"$work/out.txt" 2>"$work/err.txt" || {
  cat "$work/err.txt" >&2
  echo "demo-sign: the page failed" >&2
  exit 1
}
# GetData comes last: its value (the signed XML) spans several lines, up to the end.
sed '/^GetData=/,$d' "$work/out.txt" | grep -v '^\(AddData\|SetCertificate\|DoSign\)=' || true
sed -n '/^GetData=/,$p' "$work/out.txt" | sed '1s/^GetData=//' >"$work/signed.xml"
echo "signed XML: $(wc -c <"$work/signed.xml") bytes, $(grep -c "<X509Certificate>" "$work/signed.xml") certificate in KeyInfo"
if xmlsec1 --verify --trusted-pem "$work/ca.pem" "$work/signed.xml" >/dev/null 2>"$work/verify.txt"; then
  echo "xmlsec1 --verify: OK"
else
  cat "$work/verify.txt" >&2
  echo "xmlsec1 --verify: FAILED" >&2
  exit 1
fi
