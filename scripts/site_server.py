#!/usr/bin/env python3
"""scripts/web's file server: a static site on 127.0.0.1, a thread for each connection and a
long listen queue, so that a burst of fetches is answered at once rather than retried later.

    python3 scripts/site_server.py NAME DIRECTORY PORT

NAME begins the messages. Once it listens it says its address on stdout, with the port it got
(PORT 0 takes a free one); a port it cannot take is said in one line, status 1. Ctrl+C ends it.
"""

import errno
import functools
import http.server
import sys


class SiteServer(http.server.ThreadingHTTPServer):
    # listen()'s backlog: the kernel caps it at net.core.somaxconn.
    request_queue_size = 1024
    daemon_threads = True


def main(name, directory, port):
    handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=directory)
    try:
        server = SiteServer(("127.0.0.1", port), handler)
    except OSError as error:
        if error.errno == errno.EADDRINUSE:
            print(f"{name}: port {port} of 127.0.0.1 is in use: SIXTEEN_WEB_PORT chooses another",
                  file=sys.stderr)
        else:
            print(f"{name}: cannot serve on 127.0.0.1:{port}: {error.strerror}", file=sys.stderr)
        return 1
    with server:
        print(f"{name}: serving the programs at http://127.0.0.1:{server.server_port}/"
              " (Ctrl+C ends)", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 4 or not (sys.argv[3].isascii() and sys.argv[3].isdigit()
                                  and int(sys.argv[3]) <= 65535):
        sys.exit("usage: python3 scripts/site_server.py NAME DIRECTORY PORT")
    sys.exit(main(sys.argv[1], sys.argv[2], int(sys.argv[3])))
