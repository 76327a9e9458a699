#!/usr/bin/env python3
"""A small local text-to-image service for trying Velumo without the real one.

It speaks the same exchange as the service the app is built for:

    POST /v1/flux-schnell/text-to-image/
        {"prompt": "...", "width": 960, "height": 1280, "steps": 3, "seed": 42, ...}
    ->  {"status": 0, "url": "http://127.0.0.1:<port>/images/<n>.png"}

and serves the pictures it draws itself: simple black line art on white,
chosen and varied by the prompt and the seed, so every answer is something
that can be traced. Only the Python 3 standard library is used.

    scripts/local-art-service.py                      # port 8787, no key check
    scripts/local-art-service.py --port 9000 --key sk-local-123
    VELUMO_API_BASE_URL=http://127.0.0.1:8787 VELUMO_API_KEY=sk-local-123 ./run.sh

With --key, every generation request must carry the header
"authorization: Bearer <key>"; others get a 403 JSON answer. The key is never
written to the log.
"""

import argparse
import hashlib
import json
import math
import random
import re
import struct
import sys
import threading
import time
import zlib
from collections import OrderedDict
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

GENERATION_PATH = "/v1/flux-schnell/text-to-image/"
IMAGE_PATH = re.compile(r"^/images/(\d{1,9})\.png$")

# Pictures are drawn at the requested size or smaller: large enough to trace,
# small enough to draw quickly in pure Python.
MAX_SIDE = 1024
MIN_SIDE = 16
MAX_REQUESTED_SIDE = 4096
MAX_BODY_BYTES = 64 * 1024
MAX_PROMPT_CHARS = 2000
# Only the latest pictures are kept; older addresses answer 404.
MAX_STORED_IMAGES = 500
MAX_CACHED_PNGS = 16


# ---------------------------------------------------------------------------
# PNG writing


def png_bytes(width, height, pixels):
    """An 8-bit grey PNG of the given rows-first pixel bytes."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = bytearray()
    stride = width
    for y in range(height):
        raw.append(0)  # filter: none
        raw += pixels[y * stride:(y + 1) * stride]
    header = struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 6)) + chunk(b"IEND", b""))


# ---------------------------------------------------------------------------
# Line art


class Canvas:
    def __init__(self, width, height, line_width):
        self.width = width
        self.height = height
        self.pixels = bytearray(b"\xff" * (width * height))
        radius = max(1.0, line_width / 2.0)
        r = int(math.ceil(radius))
        # The pen: offsets of a filled disc.
        self.pen = [(dx, dy) for dy in range(-r, r + 1) for dx in range(-r, r + 1)
                    if dx * dx + dy * dy <= radius * radius + 0.25]
        self.spacing = max(1.0, radius * 0.7)

    def dot(self, x, y):
        cx = int(round(x))
        cy = int(round(y))
        w = self.width
        h = self.height
        px = self.pixels
        for dx, dy in self.pen:
            xx = cx + dx
            yy = cy + dy
            if 0 <= xx < w and 0 <= yy < h:
                px[yy * w + xx] = 0

    def line(self, x0, y0, x1, y1):
        length = math.hypot(x1 - x0, y1 - y0)
        steps = max(1, int(length / self.spacing))
        for i in range(steps + 1):
            t = i / steps
            self.dot(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t)

    def polyline(self, points, closed=False):
        for a, b in zip(points, points[1:]):
            self.line(a[0], a[1], b[0], b[1])
        if closed and len(points) > 2:
            self.line(points[-1][0], points[-1][1], points[0][0], points[0][1])

    def ellipse(self, cx, cy, rx, ry, rotation=0.0, start=0.0, end=2 * math.pi):
        circumference = math.pi * (rx + ry)
        steps = max(12, int(circumference / 4))
        cos_r = math.cos(rotation)
        sin_r = math.sin(rotation)
        points = []
        for i in range(steps + 1):
            a = start + (end - start) * i / steps
            x = rx * math.cos(a)
            y = ry * math.sin(a)
            points.append((cx + x * cos_r - y * sin_r, cy + x * sin_r + y * cos_r))
        self.polyline(points)

    def rect(self, x, y, w, h):
        self.polyline([(x, y), (x + w, y), (x + w, y + h), (x, y + h)], closed=True)


def draw_flower(c, rng, cx, cy, size, detail):
    petals = rng.randint(5, 9)
    core = size * 0.18
    turn = rng.random() * math.pi
    for i in range(petals):
        a = turn + 2 * math.pi * i / petals
        d = core + size * 0.28
        c.ellipse(cx + d * math.cos(a), cy + d * math.sin(a), size * 0.3, size * 0.13, a)
    c.ellipse(cx, cy, core, core)
    if detail > 2:
        c.ellipse(cx, cy, core * 0.5, core * 0.5)
    # Stem and two leaves.
    bottom = cy + size * 1.6
    c.line(cx, cy + core + size * 0.58, cx, bottom)
    c.ellipse(cx - size * 0.25, cy + size * 1.05, size * 0.25, size * 0.09, -0.5)
    c.ellipse(cx + size * 0.25, cy + size * 1.25, size * 0.25, size * 0.09, 0.5)


def draw_house(c, rng, cx, cy, size, detail):
    w = size * 1.6
    h = size * 1.1
    left = cx - w / 2
    top = cy - h / 3
    c.rect(left, top, w, h)
    c.polyline([(left - size * 0.12, top), (cx, top - size * 0.8), (left + w + size * 0.12, top)])
    door_w = w * 0.2
    c.rect(cx - door_w / 2, top + h - h * 0.45, door_w, h * 0.45)
    for side in (-1, 1):
        wx = cx + side * w * 0.3 - w * 0.09
        c.rect(wx, top + h * 0.2, w * 0.18, w * 0.18)
        c.line(wx + w * 0.09, top + h * 0.2, wx + w * 0.09, top + h * 0.2 + w * 0.18)
        c.line(wx, top + h * 0.2 + w * 0.09, wx + w * 0.18, top + h * 0.2 + w * 0.09)
    if detail > 1:
        chimney_x = cx + w * 0.22
        c.polyline([(chimney_x, top - size * 0.35), (chimney_x, top - size * 0.65),
                    (chimney_x + size * 0.16, top - size * 0.65), (chimney_x + size * 0.16, top - size * 0.23)])


def draw_mountains(c, rng, cx, cy, size, detail):
    left = cx - size * 1.6
    right = cx + size * 1.6
    base = cy + size * 0.9
    points = [(left, base)]
    peaks = rng.randint(3, 5)
    for i in range(peaks):
        x = left + (right - left) * (i + 0.5) / peaks
        points.append((x, base - size * rng.uniform(0.8, 1.6)))
        points.append((left + (right - left) * (i + 1) / peaks, base - size * rng.uniform(0.1, 0.4)))
    points[-1] = (right, base)
    c.polyline(points)
    c.line(left, base, right, base)
    c.ellipse(cx + size * rng.uniform(-1.2, 1.2), cy - size * 1.3, size * 0.3, size * 0.3)
    for i in range(detail):
        y = base + size * 0.2 * (i + 1)
        wave = [(left + (right - left) * k / 40, y + math.sin(k * 0.9 + i) * size * 0.04) for k in range(41)]
        c.polyline(wave)


def draw_cat(c, rng, cx, cy, size, detail):
    r = size * 0.8
    c.ellipse(cx, cy, r, r * 0.85)
    for side in (-1, 1):
        ear = [(cx + side * r * 0.35, cy - r * 0.75), (cx + side * r * 0.8, cy - r * 1.35),
               (cx + side * r * 0.85, cy - r * 0.45)]
        c.polyline(ear)
        c.ellipse(cx + side * r * 0.35, cy - r * 0.1, r * 0.14, r * 0.1)
        for k in (-1, 0, 1):
            c.line(cx + side * r * 0.2, cy + r * 0.3 + k * r * 0.08, cx + side * r * 1.1, cy + r * 0.2 + k * r * 0.18)
    c.polyline([(cx - r * 0.08, cy + r * 0.15), (cx + r * 0.08, cy + r * 0.15), (cx, cy + r * 0.25)], closed=True)
    c.ellipse(cx - r * 0.1, cy + r * 0.35, r * 0.1, r * 0.08, 0, 0, math.pi)
    c.ellipse(cx + r * 0.1, cy + r * 0.35, r * 0.1, r * 0.08, 0, 0, math.pi)


def draw_star_field(c, rng, cx, cy, size, detail):
    for _ in range(3 + detail):
        x = cx + rng.uniform(-1.2, 1.2) * size
        y = cy + rng.uniform(-1.2, 1.2) * size
        outer = size * rng.uniform(0.2, 0.5)
        inner = outer * 0.45
        tips = rng.choice((5, 5, 6, 8))
        turn = rng.random() * math.pi
        points = []
        for k in range(tips * 2):
            radius = outer if k % 2 == 0 else inner
            a = turn + math.pi * k / tips
            points.append((x + radius * math.cos(a), y + radius * math.sin(a)))
        c.polyline(points, closed=True)
    c.ellipse(cx, cy, size * 0.5, size * 0.5)
    c.ellipse(cx, cy, size * 0.9, size * 0.18, 0.3)


def draw_spiral(c, rng, cx, cy, size, detail):
    turns = 3 + detail
    points = []
    steps = 90 * turns
    for i in range(steps + 1):
        t = i / steps
        a = t * turns * 2 * math.pi
        radius = size * 1.5 * t
        points.append((cx + radius * math.cos(a), cy + radius * math.sin(a)))
    c.polyline(points)


MOTIFS = OrderedDict([
    ("flower", (("flower", "rose", "tulip", "garden", "plant", "leaf", "bloom"), draw_flower)),
    ("house", (("house", "home", "building", "castle", "city", "hut", "cabin"), draw_house)),
    ("mountains", (("mountain", "landscape", "hill", "sunset", "sunrise", "nature", "lake"), draw_mountains)),
    ("cat", (("cat", "kitten", "animal", "pet", "fox", "dog"), draw_cat)),
    ("stars", (("star", "space", "night", "sky", "galaxy", "moon"), draw_star_field)),
    ("spiral", (("spiral", "abstract", "pattern", "swirl", "mandala"), draw_spiral)),
])


def choose_motif(prompt, rng):
    words = prompt.lower()
    for name, (keywords, painter) in MOTIFS.items():
        if any(word in words for word in keywords):
            return name, painter
    name = rng.choice(list(MOTIFS.keys()))
    return name, MOTIFS[name][1]


def picture_size(width, height):
    scale = min(1.0, MAX_SIDE / max(width, height))
    return max(MIN_SIDE, int(width * scale)), max(MIN_SIDE, int(height * scale))


def draw_picture(prompt, seed, steps, width, height):
    """PNG bytes of a line drawing for the request."""
    digest = hashlib.sha256(f"{prompt}\x00{seed}".encode("utf-8")).digest()
    rng = random.Random(int.from_bytes(digest[:8], "big"))
    w, h = picture_size(width, height)
    canvas = Canvas(w, h, line_width=max(2.0, min(w, h) / 160.0))
    _, painter = choose_motif(prompt, rng)
    detail = max(1, min(6, steps))
    size = min(w, h) * 0.28
    painter(canvas, rng, w / 2.0, h / 2.0 - size * 0.2, size, detail)
    # A simple frame, as on a colouring page.
    margin = min(w, h) * 0.05
    canvas.rect(margin, margin, w - 2 * margin, h - 2 * margin)
    return png_bytes(w, h, canvas.pixels)


# ---------------------------------------------------------------------------
# The service


class Store:
    """The pictures handed out so far (their recipes; PNGs drawn on demand)."""

    def __init__(self):
        self.lock = threading.Lock()
        self.next_number = 1
        self.recipes = OrderedDict()
        self.pngs = OrderedDict()

    def add(self, recipe):
        with self.lock:
            number = self.next_number
            self.next_number += 1
            self.recipes[number] = recipe
            while len(self.recipes) > MAX_STORED_IMAGES:
                old, _ = self.recipes.popitem(last=False)
                self.pngs.pop(old, None)
            return number

    def png(self, number):
        with self.lock:
            if number in self.pngs:
                self.pngs.move_to_end(number)
                return self.pngs[number]
            recipe = self.recipes.get(number)
        if recipe is None:
            return None
        data = draw_picture(*recipe)
        with self.lock:
            self.pngs[number] = data
            while len(self.pngs) > MAX_CACHED_PNGS:
                self.pngs.popitem(last=False)
        return data


def int_field(body, name, default, low, high):
    value = body.get(name, default)
    if isinstance(value, bool) or not isinstance(value, int) or not (low <= value <= high):
        raise ValueError(f'"{name}" must be a whole number from {low} to {high}.')
    return value


class Handler(BaseHTTPRequestHandler):
    server_version = "LocalArtService/1.0"
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        # Request lines only; headers (and with them the key) are never logged.
        sys.stderr.write("%s %s\n" % (time.strftime("%H:%M:%S"), format % args))

    def send_json(self, status, payload):
        data = json.dumps(payload).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        if self.path.split("?", 1)[0] != GENERATION_PATH:
            self.send_json(404, {"status": 1, "detail": "Not found."})
            return
        try:
            length = int(self.headers.get("content-length", "0"))
        except ValueError:
            length = -1
        if length < 0 or length > MAX_BODY_BYTES:
            # The body stays unread, so the connection cannot carry another request.
            self.close_connection = True
            self.send_json(413, {"status": 1, "detail": "The request body is too large."})
            return
        raw = self.rfile.read(length)
        key = self.server.service_key
        if key is not None and self.headers.get("authorization", "") != "Bearer " + key:
            self.log_message("refused: missing or wrong service key")
            self.send_json(403, {"status": 1, "detail": "Invalid or missing service key."})
            return
        try:
            body = json.loads(raw.decode("utf-8") or "null")
            if not isinstance(body, dict):
                raise ValueError("The request body must be a JSON object.")
            prompt = body.get("prompt")
            if not isinstance(prompt, str) or not prompt.strip():
                raise ValueError('"prompt" must be a non-empty text.')
            if len(prompt) > MAX_PROMPT_CHARS:
                raise ValueError(f'"prompt" is longer than {MAX_PROMPT_CHARS} characters.')
            width = int_field(body, "width", 960, MIN_SIDE, MAX_REQUESTED_SIDE)
            height = int_field(body, "height", 1280, MIN_SIDE, MAX_REQUESTED_SIDE)
            steps = int_field(body, "steps", 4, 1, 50)
            seed = int_field(body, "seed", 1, 0, 2 ** 63 - 1)
        except (ValueError, UnicodeDecodeError) as error:
            self.send_json(400, {"status": 1, "detail": str(error)})
            return

        if self.server.delay > 0:
            time.sleep(self.server.delay)
        number = self.server.store.add((prompt, seed, steps, width, height))
        host, port = self.server.server_address[:2]
        url = f"http://{host}:{port}/images/{number}.png"
        shown = prompt if len(prompt) <= 60 else prompt[:57] + "..."
        self.log_message('generated %d: %dx%d steps %d seed %d prompt "%s"',
                         number, width, height, steps, seed, shown.replace("\n", " "))
        self.send_json(200, {"status": 0, "url": url})

    def do_GET(self):
        match = IMAGE_PATH.match(self.path.split("?", 1)[0])
        data = self.server.store.png(int(match.group(1))) if match else None
        if data is None:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(200)
        self.send_header("Content-Type", "image/png")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "max-age=86400")
        self.end_headers()
        self.wfile.write(data)


def main(argv=None):
    parser = argparse.ArgumentParser(description="Local stand-in for the text-to-image service (127.0.0.1 only).")
    parser.add_argument("port", nargs="?", type=int, help="port to listen on (default 8787)")
    parser.add_argument("--port", dest="port_option", type=int, help="port to listen on (default 8787)")
    parser.add_argument("--key", help='require "authorization: Bearer KEY" on generation requests')
    parser.add_argument("--delay", type=float, default=0.0, help="seconds to wait before answering a generation")
    args = parser.parse_args(argv)

    port = args.port_option if args.port_option is not None else args.port
    if port is None:
        port = 8787
    if not (0 < port < 65536):
        parser.error("the port must be from 1 to 65535")
    if args.key is not None and not args.key.strip():
        parser.error("--key must not be blank")

    server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
    server.daemon_threads = True
    server.service_key = args.key
    server.delay = max(0.0, args.delay)
    server.store = Store()
    sys.stderr.write("Local art service on http://127.0.0.1:%d (%s)\n"
                     % (port, "key required" if args.key else "no key check"))
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
