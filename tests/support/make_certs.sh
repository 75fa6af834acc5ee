#!/usr/bin/env bash
# Makes a throwaway certificate authority and a server certificate for a
# domain, its wildcard and its status host, and for the sites that are not the
# service's which the tests visit (plain HTTP never loads in the window, so
# they are served over HTTPS too). Only the sandbox trusts the CA.
# Usage: make_certs.sh DIR DOMAIN  ->  DIR/ca.pem DIR/server.pem DIR/server.key
set -euo pipefail
dir=$1
domain=$2
mkdir -p "$dir"
cd "$dir"

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -keyout ca.key -out ca.pem -days 2 -subj "/CN=Tamblin test CA (throwaway)" \
  -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null

openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -keyout server.key -out server.csr -subj "/CN=$domain" 2>/dev/null

cat > server.ext <<EXT
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=DNS:$domain,DNS:*.$domain,DNS:status.$domain,DNS:elsewhere.example,DNS:not$domain,DNS:site0.test,DNS:site1.test,DNS:site2.test
EXT
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial \
  -out server.pem -days 2 -extfile server.ext 2>/dev/null
rm -f server.csr server.ext ca.srl
