#!/bin/bash
# Seeds for the cloud fuzz targets: an error document with a skew and one without, a full
# configuration file, object names plain and hostile, and update manifests. Usage: seeds.sh CORPUS_DIR.
set -euo pipefail
corpus=$1
if compgen -G "$corpus/*" >/dev/null; then exit 0; fi
case "$(basename "$corpus")" in
  cloud_error_document_fuzz)
    printf '%s' '<?xml version="1.0" encoding="UTF-8"?><Error><Code>RequestTimeTooSkewed</Code><RequestTime>20160101T120000Z</RequestTime><ServerTime>2016-01-01T12:01:30Z</ServerTime></Error>' >"$corpus/skew.xml"
    printf '%s' '<Error><Code>AccessDenied</Code><Message>Access Denied</Message></Error>' >"$corpus/denied.xml"
    ;;
  cloud_config_fuzz)
    printf 'AccessId=AKIDEXAMPLE\nAccessKey="a,b"\nPrivateKeyFile=keys/cdn.pem\nKeyPairId=APKA\nCaCertificates=/etc/ca.pem\n[app_update]\nDEFAULT_DISTRIBUTION=d1\nDEFAULT_FILE=a.json\nBASE_URL=https://127.0.0.1:9/x/\n' >"$corpus/full.ini"
    ;;
  cloud_target_name_fuzz)
    for name in manifest.json sub/dir/a.bin 'a%2F..%2F..%2Fx' '%2E%2E' 'a%5Cb' 'a%00b' 'x?y=1#z'; do
      printf '%s' "$name" >"$corpus/$(printf '%s' "$name" | md5sum | cut -c1-12)"
    done
    ;;
  cloud_manifest_fuzz)
    printf '%s' '{"version":"0.1","Vek_Viewer":{"versionString":"1.4.0_RC2"}}' >"$corpus/newer.json"
    printf '%s' '{"version":0.1,"Vek_Viewer":{"versionString":"1.3._"}}' >"$corpus/odd.json"
    printf '%s' '1.3.0__BETA10' >"$corpus/version.txt"
    ;;
esac
