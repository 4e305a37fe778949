# A loopback SMTP server for the mail module's tests: records every message it accepts as JSON
# lines in the given file; with a certificate it offers STARTTLS and takes AUTH only inside TLS.
import json, socket, ssl, sys, time
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult

record, certfile, keyfile = sys.argv[1], sys.argv[2], sys.argv[3]

def note(entry):
    with open(record, "a") as f:
        f.write(json.dumps(entry) + "\n")

class Handler:
    async def handle_DATA(self, server, session, envelope):
        note({"from": envelope.mail_from, "to": envelope.rcpt_tos,
              "content": envelope.original_content.decode("latin-1")})
        return "250 Message accepted for delivery"

def authenticator(server, session, envelope, mechanism, auth_data):
    note({"auth": mechanism, "user": auth_data.login.decode(), "password": auth_data.password.decode(),
          "tls": session.ssl is not None})
    return AuthResult(success=auth_data.password == b"secret")

probe = socket.socket()
probe.bind(("127.0.0.1", 0))
port = probe.getsockname()[1]
probe.close()

kwargs = dict(authenticator=authenticator, auth_require_tls=True)
if certfile != "-":
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(certfile, keyfile)
    kwargs["tls_context"] = ctx
else:
    kwargs["auth_require_tls"] = False
controller = Controller(Handler(), hostname="127.0.0.1", port=port, server_kwargs=kwargs)
controller.start()
print("READY %d" % port, flush=True)
try:
    sys.stdin.read()
finally:
    controller.stop()
