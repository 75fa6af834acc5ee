"""A site of another owner, over HTTPS the engine trusts: a second stand-in
on its own loopback address, with a certificate for its own name from the
sandbox's throwaway authority. Its pages report to it, not to the service's
stand-in, and tests steer them the same way (run_script)."""

import os
import pathlib
import subprocess
import tempfile

from .standin import StandIn

HOST = "another-owner.example"
ADDRESS = "127.0.0.2"


def _certificate(folder, host):
    ca = pathlib.Path(os.environ["TAMBLIN_TEST_CA"])
    ca_key = ca.with_name("ca.key")
    key, request, cert = folder / "site.key", folder / "site.csr", folder / "site.pem"
    extensions = folder / "site.ext"
    extensions.write_text("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,keyEncipherment\n"
                          f"extendedKeyUsage=serverAuth\nsubjectAltName=DNS:{host}\n")
    subprocess.run(["openssl", "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", key, "-out", request, "-subj", f"/CN={host}"],
                   check=True, capture_output=True, timeout=30)
    subprocess.run(["openssl", "x509", "-req", "-in", request, "-CA", ca, "-CAkey", ca_key, "-CAcreateserial",
                    "-CAserial", folder / "ca.srl", "-out", cert, "-days", "2", "-extfile", extensions],
                   check=True, capture_output=True, timeout=30)
    return cert, key


def start_third_party(test, host=HOST):
    """Serves https://<host>/ until the test ends; returns the stand-in."""
    folder = pathlib.Path(tempfile.mkdtemp(prefix="third-party-"))
    cert, key = _certificate(folder, host)
    test.add_hosts_entry(f"{ADDRESS} {host}")
    site = StandIn(str(cert), str(key), host=ADDRESS, domain=host)
    site.start()
    test.addCleanup(site.stop)
    return site
