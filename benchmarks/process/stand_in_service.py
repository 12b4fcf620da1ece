"""A location service on 127.0.0.1 that answers every GET at once with one fixed place.

    python3 stand_in_service.py --longitude -75 --port-file PORT --hits-file HITS

startup.sh runs it to measure a start that asks a service without the network's delay.  The
port is chosen by the system and written to the port file once the server takes connections;
every request that is answered adds one line to the hits file, written before the answer goes
out, so a client that has its answer finds its line there.  Standard library only.
"""

import argparse
import http.server
import json
import os
import sys


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--latitude", type=float, default=1.0)
    parser.add_argument("--longitude", type=float, required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--hits-file", required=True)
    args = parser.parse_args()

    body = json.dumps({"latitude": args.latitude, "longitude": args.longitude,
                       "city": "Bench", "country_name": "Equator"}).encode("ascii")
    hits = open(args.hits_file, "a", buffering=1, encoding="ascii")

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            hits.write("GET %s\n" % self.path)
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, format, *args):  # noqa: A002 - the base class's name
            pass  # the hits file is the record; a line per request on stderr is noise

    server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
    with open(args.port_file + ".tmp", "w", encoding="ascii") as f:
        f.write("%d\n" % server.server_address[1])
    # Renamed into place, so the reader never sees a half-written number.
    os.replace(args.port_file + ".tmp", args.port_file)
    server.serve_forever()  # until the script that started us ends us with SIGTERM


if __name__ == "__main__":
    sys.exit(main())
