"""A throwaway certificate authority for tests, made with the openssl command.

make_test_pki(folder) writes ca.pem plus server certificates and keys:
  good       issued by the CA for localhost and 127.0.0.1
  otherhost  issued by the CA for other.example only
  expired    issued by the CA for localhost, valid only in 2020
  selfsigned signed by its own key, for localhost
"""
import os
import subprocess


def _run(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


_CA_CONFIG = """
[ ca ]
default_ca = test_ca
[ test_ca ]
dir = .
database = index.txt
new_certs_dir = .
serial = serial.txt
default_md = sha256
policy = any_policy
copy_extensions = none
unique_subject = no
[ any_policy ]
commonName = supplied
"""


def _issue(folder, name, san, startdate=None, enddate=None):
    _run("req", "-newkey", "rsa:2048", "-nodes", "-keyout", f"{name}.key",
         "-out", f"{name}.csr", "-subj", f"/CN={name}", cwd=folder)
    with open(os.path.join(folder, f"{name}.ext"), "w") as ext:
        ext.write(f"subjectAltName={san}\nbasicConstraints=CA:FALSE\n")
    if startdate:
        _run("ca", "-batch", "-config", "ca.cnf", "-cert", "ca.pem", "-keyfile", "ca.key",
             "-in", f"{name}.csr", "-out", f"{name}.pem", "-notext",
             "-startdate", startdate, "-enddate", enddate, "-extfile", f"{name}.ext", cwd=folder)
    else:
        _run("x509", "-req", "-in", f"{name}.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
             "-CAcreateserial", "-days", "30", "-out", f"{name}.pem", "-extfile", f"{name}.ext",
             cwd=folder)


def make_test_pki(folder):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "ca.cnf"), "w") as cnf:
        cnf.write(_CA_CONFIG)
    open(os.path.join(folder, "index.txt"), "w").close()
    with open(os.path.join(folder, "serial.txt"), "w") as serial:
        serial.write("1000\n")
    _run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
         "-days", "30", "-subj", "/CN=Velmora Test CA",
         "-addext", "basicConstraints=critical,CA:TRUE",
         "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    _issue(folder, "good", "DNS:localhost,IP:127.0.0.1")
    _issue(folder, "otherhost", "DNS:other.example")
    _issue(folder, "expired", "DNS:localhost,IP:127.0.0.1",
           startdate="20200101000000Z", enddate="20200201000000Z")
    _run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "selfsigned.key",
         "-out", "selfsigned.pem", "-days", "30", "-subj", "/CN=localhost",
         "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1", cwd=folder)
    return folder


def windows_path(path):
    """The path as a Wine program sees it (the Linux root is drive Z:)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")
