"""A misbehaving SMTP server for the mail tests.

Usage: bad_server.py MODE LOG [SECONDS]
Binds 127.0.0.1 on a free port and prints the port; appends each command line it reads to LOG
(credentials replaced by a mark), also while it stalls. Modes:
  silent       accepts the connection and never answers
  multiline    offers AUTH in the middle of a long multi-line EHLO reply
  badlogin     answers the password with 535
  rcpt550      refuses the second RCPT TO with 550
  dropdata     closes the connection after the message, before its reply
  split        sends every reply in two packets, cut inside a line
  noauth       offers no AUTH at all
  silentmail   goes silent after MAIL FROM
  slowdata     answers the end of the message only after SECONDS
  inject       offers STARTTLS and sends fake capabilities in clear text right after its 220
  endless      answers MAIL FROM with a multi-line reply that never ends
  longline     answers MAIL FROM with one line that never ends
"""
import socket
import sys
import threading
import time

mode, log_path = sys.argv[1], sys.argv[2]
delay = float(sys.argv[3]) if len(sys.argv) > 3 else 0.0


def log(line):
    with open(log_path, "a", encoding="latin-1") as f:
        f.write(line + "\n")


def serve(conn):
    reader = conn.makefile("rb")

    def send(data):
        if mode == "split":
            cut = len(data) // 2
            conn.sendall(data[:cut])
            time.sleep(0.2)
            conn.sendall(data[cut:])
        else:
            conn.sendall(data)

    def readline():
        line = reader.readline()
        return line.rstrip(b"\r\n").decode("latin-1") if line else None

    def stall():
        while True:
            line = readline()
            if line is None:
                return
            log(line)

    def flood(chunk):
        sent = 0
        try:
            while True:
                conn.sendall(chunk)
                sent += len(chunk)
        except OSError:
            log("<closed after %d bytes>" % sent)

    if mode == "silent":
        stall()
        return
    send(b"220 bad.test ESMTP\r\n")
    recipients = 0
    while True:
        line = readline()
        if line is None:
            return
        log(line)
        verb = line.split(" ", 1)[0].split(":", 1)[0].upper()
        if verb == "EHLO":
            if mode == "noauth":
                send(b"250-bad.test\r\n250-SIZE 100000\r\n250 HELP\r\n")
            elif mode == "inject":
                send(b"250-bad.test\r\n250-STARTTLS\r\n250 AUTH LOGIN PLAIN\r\n")
            elif mode == "multiline":
                send(b"250-bad.test greets you\r\n250-PIPELINING\r\n250-auth PLAIN login\r\n"
                     b"250-8BITMIME\r\n250 HELP\r\n")
            else:
                send(b"250-bad.test\r\n250 AUTH LOGIN PLAIN\r\n")
        elif verb == "STARTTLS":
            # A man in the middle answers the EHLO that will follow, before TLS begins.
            send(b"220 2.0.0 Ready to start TLS\r\n250-bad.test\r\n250 AUTH LOGIN\r\n")
        elif verb == "HELO":
            send(b"250 bad.test\r\n")
        elif verb == "AUTH":
            if line.upper() != "AUTH LOGIN":
                send(b"504 only LOGIN here\r\n")
                continue
            send(b"334 VXNlcm5hbWU6\r\n")
            readline()
            send(b"334 UGFzc3dvcmQ6\r\n")
            readline()
            log("<credentials>")
            if mode == "badlogin":
                send(b"535 5.7.8 Authentication credentials invalid\r\n")
            else:
                send(b"235 2.7.0 Authentication successful\r\n")
        elif verb == "MAIL":
            if mode == "silentmail":
                stall()
                return
            if mode == "endless":
                flood(b"250-" + b"x" * 60 + b"\r\n")
                return
            if mode == "longline":
                conn.sendall(b"250 ")
                flood(b"y" * 4096)
                return
            send(b"250 2.1.0 Ok\r\n")
        elif verb == "RCPT":
            recipients += 1
            if mode == "rcpt550" and recipients == 2:
                send(b"550-5.1.1 first line of the refusal\r\n"
                     b"550 5.1.1 <second@bad.test>: Recipient address rejected\r\n")
            else:
                send(b"250 2.1.5 Ok\r\n")
        elif verb == "DATA":
            send(b"354 End data with <CR><LF>.<CR><LF>\r\n")
            while True:
                data = readline()
                if data is None or data == ".":
                    break
            log("<message>")
            if mode == "slowdata":
                time.sleep(delay)
            if mode == "dropdata":
                conn.shutdown(socket.SHUT_RDWR)
                conn.close()
                return
            send(b"250 2.0.0 Ok: queued\r\n")
        elif verb == "RSET":
            send(b"250 2.0.0 Ok\r\n")
        elif verb == "QUIT":
            send(b"221 2.0.0 Bye\r\n")
            return
        else:
            send(b"502 5.5.2 Error: command not recognized\r\n")


def main():
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(8)
    print(server.getsockname()[1], flush=True)
    while True:
        conn, _ = server.accept()
        threading.Thread(target=serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    main()
