#!/usr/bin/python3
"""Loopback web server for the external-information tests.

Serves the files of the folder given as the first argument, plus:
  /status/N        answers with HTTP status N
  /slow/S          waits S seconds before answering (a stalled server)
  /redirect?to=U   answers 302 to U
  /big/N           a body of N bytes
Prints "PORT <port> <pid>" once it listens on 127.0.0.1 (port chosen free).
With "--tls CERT KEY" after the folder it speaks https with that certificate.
"""
import http.server
import os
import ssl
import sys
import time
import urllib.parse


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        url = urllib.parse.urlparse(self.path)
        parts = url.path.strip("/").split("/")
        if parts[0] == "status" and len(parts) == 2:
            self.send_error(int(parts[1]))
            return
        if parts[0] == "slow" and len(parts) == 2:
            time.sleep(float(parts[1]))
            self.answer(b"<temp_c>1</temp_c>\n")
            return
        if parts[0] == "redirect":
            to = urllib.parse.parse_qs(url.query).get("to", ["/"])[0]
            self.send_response(302)
            self.send_header("Location", to)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if parts[0] == "big" and len(parts) == 2:
            n = int(parts[1])
            self.send_response(200)
            self.send_header("Content-Length", str(n))
            self.end_headers()
            chunk = b"x" * 65536
            try:
                while n > 0:
                    self.wfile.write(chunk[: min(n, len(chunk))])
                    n -= len(chunk)
            except (BrokenPipeError, ConnectionResetError):
                pass
            return
        if parts[0] == "headers":
            self.answer(("<cache>%s</cache>\n" % self.headers.get("Cache-Control", "")).encode())
            return
        super().do_GET()

    def answer(self, body):
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main():
    os.chdir(sys.argv[1])
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if len(sys.argv) == 5 and sys.argv[2] == "--tls":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[3], sys.argv[4])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT %d %d" % (server.server_address[1], os.getpid()), flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
