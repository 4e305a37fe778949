#!/usr/bin/python3
# A PC/SC daemon with the virtual reader driver and a virtual card, for the smart-card tests.
#
# Started by the test as
#   unshare --user --map-root-user --mount --net --pid --fork --kill-child \
#       /usr/bin/python3 pcscdsandbox.py <work folder>
# so it runs as the first process of private namespaces:
# - mount: pcscd's client socket is fixed at /run/pcscd/pcscd.comm; a bind mount puts
#   <work folder>/run there, so the test reaches the daemon at <work folder>/run/pcscd.comm
#   (PCSCLITE_CSOCK_NAME) and never meets the daemon of the machine or of another test run;
# - network: the reader driver listens for cards on a fixed port on every interface; here the
#   only interface is loopback, and the port is ours alone;
# - pid: when this script ends, for whatever reason, the kernel ends pcscd with it.
#
# Lines on stdout: "READY" once pcscd accepts clients; "SKIP <reason>" where this machine cannot
# run the sandbox; "ERROR <reason>" for a fault (pcscd ended or never became ready);
# "INSERTED" / "REMOVED" after each command. Commands on stdin, one a line:
#   insert <ATR hex> <UID hex>   a card answering GET DATA (FF CA 00 00 00) with the UID
#   remove                       the card leaves the reader
# End of stdin stops pcscd and ends the sandbox.

import fcntl
import logging
import os
import shutil
import socket
import struct
import subprocess
import sys
import threading
import time

VPCD_DRIVER = "/usr/lib/pcsc/drivers/serial/libifdvpcd.so"
VPCD_PORT = 35963
# Debian 12 installs the card library outside Python's search path.
VICC_LIBRARY_FOLDERS = ["/usr/lib/python3/site-packages/virtualsmartcard"]


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


def skip(reason):
    say("SKIP " + reason)
    sys.exit(0)


def fail(reason):
    say("ERROR " + reason)
    sys.exit(1)


def import_card_library():
    # The library wants PyCrypto's "Crypto" package; Debian ships the same code as
    # "Cryptodome" (python3-pycryptodome), and without either it falls back to Python 2 modules.
    try:
        import Crypto.Cipher  # noqa: F401
    except ImportError:
        try:
            import importlib
            for name, target in (("Crypto", "Cryptodome"), ("Crypto.Cipher", "Cryptodome.Cipher"),
                                 ("Crypto.Hash", "Cryptodome.Hash"), ("Crypto.Hash.SHA", "Cryptodome.Hash.SHA1")):
                sys.modules[name] = importlib.import_module(target)
        except ImportError as error:
            skip("python3-pycryptodome is missing (%s)" % error)
    for folder in VICC_LIBRARY_FOLDERS:
        if os.path.isdir(folder) and folder not in sys.path:
            sys.path.append(folder)
    try:
        from virtualsmartcard import VirtualSmartcard
    except ImportError as error:
        skip("python3-virtualsmartcard cannot be imported (%s)" % error)
    return VirtualSmartcard


def loopback_up():
    SIOCGIFFLAGS, SIOCSIFFLAGS, IFF_UP = 0x8913, 0x8914, 0x1
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        request = struct.pack("16sH14x", b"lo", 0)
        flags = struct.unpack("16sH14x", fcntl.ioctl(s, SIOCGIFFLAGS, request))[1]
        fcntl.ioctl(s, SIOCSIFFLAGS, struct.pack("16sH14x", b"lo", flags | IFF_UP))


def accepts_clients(path):
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as client:
        try:
            client.connect(path)
            return True
        except OSError:
            return False


def mount(*arguments):
    result = subprocess.run(["mount"] + list(arguments), stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            universal_newlines=True)
    if result.returncode != 0:
        skip("mount %s failed: %s" % (" ".join(arguments), result.stdout.strip()))


class Daemon:
    """pcscd in the foreground; its log is kept so that an early end can be explained."""

    def __init__(self, program, config):
        self.lines = []
        self.ready = threading.Event()
        self.ended = threading.Event()
        self.stopping = False
        self.process = subprocess.Popen([program, "--foreground", "--info", "--config", config],
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, universal_newlines=True, errors="replace")
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for line in self.process.stdout:
            self.lines = (self.lines + [line.rstrip()])[-20:]
            if "daemon ready" in line:
                self.ready.set()
        code = self.process.wait()
        if not self.stopping:
            # From this thread sys.exit would end only the thread.
            say("ERROR pcscd ended with %s: %s" % (code, " | ".join(self.lines)))
            os._exit(1)
        self.ended.set()
        self.ready.set()

    def stop(self):
        self.stopping = True
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait()


def make_card_class(library):
    class UidCard(library.SmartcardOS):
        """Answers GET DATA for the UID; every other command is not supported."""

        def __init__(self, atr, uid):
            self.atr = atr
            self.uid = uid

        def getATR(self):
            return self.atr

        def execute(self, msg):
            if msg == bytes.fromhex("FFCA000000"):
                return self.uid + b"\x90\x00"
            return b"\x6d\x00"

    return UidCard


class Card:
    def __init__(self, library, card_class, atr, uid):
        # The library's card connects to the reader driver at once.
        self.icc = library.VirtualICC(None, "iso7816", "127.0.0.1", VPCD_PORT, logginglevel=logging.ERROR)
        self.icc.os = card_class(atr, uid)
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        try:
            self.icc.run()
        except SystemExit:
            pass

    def remove(self):
        # Shutting the socket down wakes the card's blocking read; the driver sees the card go.
        try:
            self.icc.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.thread.join()
        self.icc.sock.close()


def main():
    if len(sys.argv) != 2:
        fail("usage: pcscdsandbox.py <work folder>")
    work = sys.argv[1]
    program = shutil.which("pcscd") or ("/usr/sbin/pcscd" if os.access("/usr/sbin/pcscd", os.X_OK) else None)
    if not program:
        skip("pcscd is not installed")
    if not os.path.exists(VPCD_DRIVER):
        skip("the virtual reader driver (vsmartcard-vpcd) is not installed")
    library = import_card_library()
    card_class = make_card_class(library)

    run = os.path.join(work, "run")
    config = os.path.join(work, "reader.conf.d")
    os.makedirs(run, exist_ok=True)
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "vpcd"), "w") as conf:
        # "/dev/null" makes the driver listen for cards rather than connect to one.
        conf.write('FRIENDLYNAME "Virtual PCD"\nDEVICENAME /dev/null:%d\nLIBPATH %s\n' % (VPCD_PORT, VPCD_DRIVER))
    try:
        loopback_up()
    except OSError as error:
        skip("loopback of the private network cannot be brought up (%s)" % error)
    if not os.path.isdir("/run/pcscd"):
        mount("-t", "tmpfs", "tmpfs", "/run")
        os.makedirs("/run/pcscd")
    mount("--bind", run, "/run/pcscd")

    daemon = Daemon(program, config)
    # pcscd logs that it is ready a moment before its socket takes clients. Bounded only so that
    # a hung start reports instead of holding the test until its own limit.
    deadline = time.monotonic() + 60
    daemon.ready.wait(60)
    while not accepts_clients(os.path.join(run, "pcscd.comm")):
        if daemon.ended.is_set() or time.monotonic() > deadline:
            daemon.stop()
            fail("pcscd did not become ready: " + " | ".join(daemon.lines))
        time.sleep(0.02)
    say("READY")

    card = None
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        try:
            if words[0] == "insert" and len(words) == 3:
                if card:
                    card.remove()
                card = Card(library, card_class, bytes.fromhex(words[1]), bytes.fromhex(words[2]))
                say("INSERTED")
            elif words[0] == "remove":
                if card:
                    card.remove()
                    card = None
                say("REMOVED")
            else:
                say("ERROR unknown command: " + line.strip())
        except SystemExit:
            # The library's card ends the program when it cannot connect; its log says why.
            say("ERROR %s: the card could not connect to the reader" % line.strip())
        except (OSError, ValueError) as error:
            say("ERROR %s: %s" % (line.strip(), error))
    if card:
        card.remove()
    daemon.stop()


if __name__ == "__main__":
    main()
