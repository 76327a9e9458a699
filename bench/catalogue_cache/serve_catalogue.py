#!/usr/bin/env python3
"""Serves two catalogues on 127.0.0.1 in the hosted database's REST form, for
bench/catalogue_cache/catalogue-cache-bench.sh:
  project "ordinary": ten collections of 300 drawings with a few plain fields;
  project "nulls": ten collections of 4 pages of 1,050 drawings (4,200), each
  drawing with a field holding 800 nulls; a page is just under 16 MiB.
Prints the port, then one line per request served."""
import sys
from http.server import ThreadingHTTPServer, BaseHTTPRequestHandler
from urllib.parse import urlparse, parse_qs, unquote

NULLS = ",".join(['{"nullValue":null}'] * 800)


def document(no, heavy):
    fields = ('"url": {"stringValue": "https://img.example/catalogue/%d.png"}, "no": {"stringValue": "%d"}, '
              '"title": {"stringValue": "Drawing %d"}, "tags": {"arrayValue": {"values": '
              '[{"stringValue": "line"}, {"stringValue": "easy"}]}}, "added": {"integerValue": "%d"}') % (no, no, no, no)
    if heavy:
        fields += ', "extra": {"arrayValue": {"values": [%s]}}' % NULLS
    return '{"name": "projects/p/databases/(default)/documents/c/d%d", "fields": {%s}}' % (no, fields)


def page(first, count, heavy, token):
    body = '{"documents": [' + ",".join(document(first + i, heavy) for i in range(count)) + "]"
    if token:
        body += ', "nextPageToken": "%s"' % token
    return (body + "}").encode()


PAGES = {
    "ordinary": [page(0, 300, False, None)],
    "nulls": [page(n * 1050, 1050, True, str(n + 1) if n < 3 else None) for n in range(4)],
}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        url = urlparse(self.path)
        parts = unquote(url.path).split("/")
        project = parts[3] if len(parts) > 3 else ""
        token = parse_qs(url.query).get("pageToken", ["0"])[0]
        pages = PAGES.get(project)
        if pages is None or not token.isdigit() or int(token) >= len(pages):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = pages[int(token)]
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        print("served %s %s %s" % (project, parts[-1], token), flush=True)

    def log_message(self, *args):
        pass


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
