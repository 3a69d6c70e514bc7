#!/usr/bin/env python3
"""A signed payment request file paid from zorvane-qt on a virtual X server. The test makes its own CA
and merchant certificate (openssl), runs its own HTTPS merchant on 127.0.0.1 and writes a request
(network "regtest") paying node B (zorvaned -algo=sha256d on the chain fixture), signed "x509+sha256"
by the merchant. zorvane-qt (-rootcertificates=<the CA>) is paid by B; a second start with the file
path hands it over, the send page shows the merchant's verified entry (image "payment-request"),
Send and Yes pay it, B receives it after a block, the merchant gets the Payment POST
("application/zorvane-payment", its merchant_data echoed, the one transaction B holds) and answers
with a PaymentACK whose memo the program shows in a box (image "payment-ack"). Run under xvfb-run
(the script starts it itself); without xvfb-run, xdotool or openssl the test is skipped (status 77)."""

import hashlib
import http.server
import os
import re
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from decimal import Decimal

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.addresses import address_script
from test_framework.daemon import Daemon
from test_framework.fixture_blocks import fixture_key
from test_framework.gui_harness import SKIP_STATUS, GuiNode, later_start, run_tests_under_xvfb
from test_framework.screen import Screen
from test_framework.test_node import FIXTURE_BLOCKS
from test_framework.util import wait_until

ZORVANE_QT = None  # set from the command line
ZORVANED = None
SHOTS = None
RPC_TIMEOUT = 300
MERCHANT = "Zorvane Test Merchant"
MERCHANT_DATA = b"order 7781"
ACK_MEMO = "Thank you for order 7781"
PRICE = 150000000  # 1.5 coins in base units


# --- the protocol buffer wire format, as much as the payment messages need ---

def varint(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def field_varint(number, value):
    return varint(number << 3) + varint(value)


def field_bytes(number, data):
    if isinstance(data, str):
        data = data.encode()
    return varint(number << 3 | 2) + varint(len(data)) + data


def decode_fields(data):
    """{field number: [values]}: ints for varints, bytes for length-delimited fields."""
    fields, pos = {}, 0

    def read_varint():
        nonlocal pos
        value, shift = 0, 0
        while True:
            byte = data[pos]
            pos += 1
            value |= (byte & 0x7F) << shift
            shift += 7
            if not byte & 0x80:
                return value

    while pos < len(data):
        key = read_varint()
        if key & 7 == 0:
            value = read_varint()
        elif key & 7 == 2:
            length = read_varint()
            value, pos = data[pos:pos + length], pos + length
        else:
            raise ValueError("wire type %d" % (key & 7))
        fields.setdefault(key >> 3, []).append(value)
    return fields


# --- the merchant: certificates, the signed request and the HTTPS server ---

def openssl(*args, cwd):
    subprocess.run(["openssl"] + list(args), cwd=cwd, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE)


def make_certificates(workdir):
    """A CA (ca.pem) and a merchant certificate it signed (merchant.pem, merchant.der, merchant.key), the
    latter for 127.0.0.1 so that it serves the HTTPS server too."""
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
            "-subj", "/CN=Zorvane Test Root", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=workdir)
    openssl("req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", "merchant.key", "-out", "merchant.csr",
            "-subj", "/CN=" + MERCHANT, cwd=workdir)
    with open(os.path.join(workdir, "merchant.ext"), "w") as f:
        f.write("basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", "merchant.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-out", "merchant.pem", "-days", "2", "-extfile", "merchant.ext", cwd=workdir)
    openssl("x509", "-in", "merchant.pem", "-outform", "DER", "-out", "merchant.der", cwd=workdir)


def signed_request(workdir, script, payment_url):
    """A PaymentRequest paying PRICE to script, signed by the merchant's key over the request with an
    empty signature field (the fields in number order, as the program re-serialises them)."""
    now = int(time.time())
    details = (field_bytes(1, "regtest") + field_bytes(2, field_varint(1, PRICE) + field_bytes(2, script))
               + field_varint(3, now) + field_varint(4, now + 3600) + field_bytes(5, "Order 7781 from the test shop")
               + field_bytes(6, payment_url) + field_bytes(7, MERCHANT_DATA))
    with open(os.path.join(workdir, "merchant.der"), "rb") as f:
        certificates = field_bytes(1, f.read())
    unsigned = (field_varint(1, 1) + field_bytes(2, "x509+sha256") + field_bytes(3, certificates)
                + field_bytes(4, details))
    with open(os.path.join(workdir, "unsigned.bin"), "wb") as f:
        f.write(unsigned + field_bytes(5, b""))
    openssl("dgst", "-sha256", "-sign", "merchant.key", "-out", "signature.bin", "unsigned.bin", cwd=workdir)
    with open(os.path.join(workdir, "signature.bin"), "rb") as f:
        return unsigned + field_bytes(5, f.read())


class Merchant(http.server.BaseHTTPRequestHandler):
    """Records each POST (content type and body) and answers with a PaymentACK of ACK_MEMO."""
    posts = []

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        self.posts.append((self.headers.get("Content-Type"), body))
        ack = field_bytes(1, body) + field_bytes(2, ACK_MEMO)
        self.send_response(200)
        self.send_header("Content-Type", "application/zorvane-paymentack")
        self.send_header("Content-Length", str(len(ack)))
        self.end_headers()
        self.wfile.write(ack)

    def log_message(self, *args):
        pass


class GuiPaymentRequestTest(unittest.TestCase):
    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="zorvane-qt-home-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.certs = os.path.join(self.home, "certs")
        os.makedirs(self.certs)
        make_certificates(self.certs)
        self.screen = Screen(os.environ["ZORVANE_GUI_FBDIR"], SHOTS)

        Merchant.posts = []
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Merchant)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(self.certs, "merchant.pem"), os.path.join(self.certs, "merchant.key"))
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.addCleanup(self.server.server_close)
        self.addCleanup(self.server.shutdown)

        self.payer = Daemon(ZORVANED, extra_args=[
            "-algo=sha256d", "-bind=127.0.0.1", "-listenonion=0", "-loadblock=" + FIXTURE_BLOCKS], wallet=True)
        self.addCleanup(self.payer.cleanup)
        self.payer.start(timeout=120)
        self.payer.wait_for_blocks(150)
        self.payer.rpc("importprivkey", fixture_key()["wif"], "", True, timeout=RPC_TIMEOUT)
        self.datadir = os.path.join(self.home, "data")
        os.makedirs(self.datadir)
        self.gui = GuiNode(ZORVANE_QT, self.home, self.datadir, self.payer.port,
                           ["-algo=sha256d", "-rootcertificates=" + os.path.join(self.certs, "ca.pem")])
        self.addCleanup(self.gui.close)

    def mine(self):
        height = self.payer.rpc("getblockcount")
        self.payer.rpc("generate", 1, timeout=RPC_TIMEOUT)
        self.assertTrue(wait_until(lambda: self.gui.rpc.call("getblockcount") == height + 1, 60))

    def dialog(self, title):
        window = self.screen.find(title, timeout=30)
        self.assertIsNotNone(window, "no window %r:\n%s" % (title, self.gui.log()[-3000:]))
        return window

    def hand_over(self, path):
        status, output = later_start(ZORVANE_QT, self.home, self.datadir, path)
        self.assertEqual(status, 0, output)

    def test_signed_request_file_is_paid_and_acknowledged(self):
        gui = self.gui
        gui.start()
        window = self.dialog("Zorvane Core")
        self.mine()  # a fresh tip ends the initial download
        self.payer.rpc("sendtoaddress", gui.rpc.call("getnewaddress"), 10)
        self.mine()
        self.assertTrue(wait_until(lambda: Decimal(str(gui.rpc.call("getbalance"))) == Decimal(10), 30))

        merchant_address = self.payer.rpc("getnewaddress")
        url = "https://127.0.0.1:%d/pay" % self.server.server_address[1]
        path = os.path.join(self.home, "order.zorvanepaymentrequest")
        with open(path, "wb") as f:
            f.write(signed_request(self.certs, address_script(merchant_address), url))
        self.hand_over(path)
        secure = re.compile(r"PaymentServer::processPaymentRequest: Secure payment request from .*%s" % MERCHANT)
        self.assertTrue(wait_until(lambda: secure.search(gui.log()), 30), gui.log()[-3000:])
        self.screen.shot("payment-request")

        self.screen.keys(window, "alt+e")
        self.screen.keys(self.dialog("^Confirm send coins$"), "alt+y")
        self.assertTrue(wait_until(lambda: Merchant.posts, 60), gui.log()[-3000:])
        content_type, body = Merchant.posts[0]
        self.assertEqual(content_type, "application/zorvane-payment")
        payment = decode_fields(body)
        self.assertEqual(payment[1], [MERCHANT_DATA])
        self.assertEqual(len(payment[2]), 1)
        self.assertEqual(len(payment.get(3, [])), 1)  # a refund output
        txid = hashlib.sha256(hashlib.sha256(payment[2][0]).digest()).digest()[::-1].hex()
        self.assertTrue(wait_until(lambda: txid in self.payer.rpc("getrawmempool"), 30))
        self.mine()
        self.assertEqual(Decimal(str(self.payer.rpc("getreceivedbyaddress", merchant_address))), Decimal("1.5"))

        ack = self.dialog("^Zorvane - Payment acknowledged$")
        self.screen.shot("payment-ack")
        self.screen.keys(ack, "Return")
        self.assertEqual(len(Merchant.posts), 1)
        gui.rpc.call("stop")
        self.assertEqual(gui.wait(), 0)


def main():
    global ZORVANE_QT, ZORVANED, SHOTS
    ZORVANE_QT, ZORVANED, SHOTS = sys.argv[1], sys.argv[2], sys.argv[3]
    if shutil.which("openssl") is None:
        print("SKIP: openssl not installed")
        sys.exit(SKIP_STATUS)
    run_tests_under_xvfb(3)


if __name__ == "__main__":
    main()
