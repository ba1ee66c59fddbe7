"""Loopback SMTP server for the mail tests.

Usage: smtp_server.py OUT [--mechanisms LOGIN,PLAIN] [--password TEXT]
                         [--tls CERT KEY | --implicit-tls CERT KEY]
Binds 127.0.0.1 on a free port and prints the port. Appends one JSON line per event to OUT:
logins (mechanism, result, whether TLS was on) and messages (envelope, raw bytes and the parts
as Python's email package reads them). --password names a second password, compared as UTF-8
bytes. --tls offers
STARTTLS; --implicit-tls speaks TLS from the first byte.
"""
import argparse
import asyncio
import base64
import email
import json
import ssl
from email import policy
from email.header import decode_header, make_header

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

USER = b"tester"
PASSWORD = b"s3cret pass"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--mechanisms", default="LOGIN,PLAIN")
    parser.add_argument("--password", help="a second password accepted")
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--implicit-tls", nargs=2, metavar=("CERT", "KEY"))
    args = parser.parse_args()
    passwords = {PASSWORD}
    if args.password:
        passwords.add(args.password.encode("utf-8"))

    def record(entry):
        with open(args.out, "a", encoding="utf-8") as f:
            f.write(json.dumps(entry, ensure_ascii=False) + "\n")

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login == USER
              and auth_data.password in passwords)
        record({"event": "auth", "mechanism": mechanism, "ok": ok,
                "tls": session.ssl is not None})
        return AuthResult(success=ok)

    def decoded(value):
        return str(make_header(decode_header(value))) if value is not None else None

    class Handler:
        async def handle_DATA(self, server, session, envelope):
            raw = envelope.original_content
            msg = email.message_from_bytes(raw, policy=policy.compat32)
            # The modern policy unfolds header lines and decodes encoded words.
            modern = email.message_from_bytes(raw, policy=policy.default)

            def addresses(name):
                field = modern[name]
                return [a.addr_spec for a in field.addresses] if field is not None else []

            entry = {
                "event": "message",
                "mail_from": envelope.mail_from,
                "rcpt_tos": envelope.rcpt_tos,
                "authenticated": session.authenticated,
                "raw": base64.b64encode(raw).decode(),
                "subject": str(modern["Subject"]),
                "to_addresses": addresses("To"),
                "cc_addresses": addresses("Cc"),
                "from": msg["From"],
                "to": msg["To"],
                "cc": msg["Cc"],
                "reply_to": msg["Reply-To"],
                "date": msg["Date"],
                "content_type": msg.get_content_type(),
                "defects": [type(d).__name__ for d in msg.defects],
                "parts": [],
            }
            for part in msg.walk():
                if part.is_multipart():
                    continue
                payload = part.get_payload(decode=True)
                charset = part.get_content_charset()
                entry["parts"].append({
                    "content_type": part.get_content_type(),
                    "charset": charset,
                    "filename": decoded(part.get_filename()),
                    "data": base64.b64encode(payload).decode(),
                    "text": payload.decode(charset) if charset else None,
                    "defects": [type(d).__name__ for d in part.defects],
                })
            record(entry)
            return "250 OK queued"

    def tls_context(cert_and_key):
        if not cert_and_key:
            return None
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(cert_and_key[0], cert_and_key[1])
        return ctx

    context = tls_context(args.tls)
    implicit = tls_context(args.implicit_tls)
    offered = set(args.mechanisms.split(","))
    excluded = [m for m in ("LOGIN", "PLAIN") if m not in offered]

    def factory():
        # Login is allowed before STARTTLS so a client that skipped the upgrade would show.
        return SMTP(Handler(), hostname="loopback.test", authenticator=authenticator,
                    auth_require_tls=False, auth_exclude_mechanism=excluded,
                    tls_context=context, decode_data=False)

    async def serve():
        server = await asyncio.get_running_loop().create_server(factory, "127.0.0.1", 0,
                                                                  ssl=implicit)
        print(server.sockets[0].getsockname()[1], flush=True)
        await server.serve_forever()

    asyncio.run(serve())


if __name__ == "__main__":
    main()
