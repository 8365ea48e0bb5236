"""A small client of the Chrome DevTools protocol over a pipe (--remote-debugging-pipe),
enough to load a page with scripts and the network off, query its DOM and take
screenshots, and a PNG reader to look at the pixels. Standard library only."""

import base64
import fcntl
import json
import os
import shutil
import struct
import subprocess
import tempfile
import time
import zlib


def find_chromium():
    """The browser named by $CHROMIUM, else chromium or chromium-browser on PATH."""
    named = os.environ.get("CHROMIUM")
    if named:
        return shutil.which(named) or named
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


class Browser:
    def __init__(self, chromium, width=1200, height=900):
        self.profile = tempfile.mkdtemp(prefix="oligotally-chromium-")
        to_browser_r, self._to_browser = os.pipe()
        self._from_browser, from_browser_w = os.pipe()
        args = [chromium, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--disable-extensions", "--host-resolver-rules=MAP * ~NOTFOUND",
                "--proxy-server=127.0.0.1:9", "--user-data-dir=" + self.profile,
                "--window-size=%d,%d" % (width, height), "--remote-debugging-pipe", "about:blank"]
        # Chromium refuses to start as root without its sandbox turned off.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            args.insert(1, "--no-sandbox")

        # The browser reads commands on fd 3 and writes answers on fd 4; the
        # ends are moved out of the way first, so that dup2 never meets an
        # fd already in place (which would keep it close-on-exec).
        child_r = fcntl.fcntl(to_browser_r, fcntl.F_DUPFD_CLOEXEC, 10)
        child_w = fcntl.fcntl(from_browser_w, fcntl.F_DUPFD_CLOEXEC, 10)

        def plumb():
            os.dup2(child_r, 3)
            os.dup2(child_w, 4)

        self.proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL if not os.environ.get("CDP_DEBUG") else None,
                                     preexec_fn=plumb, close_fds=False)
        for fd in (to_browser_r, from_browser_w, child_r, child_w):
            os.close(fd)
        self._buf = b""
        self._next_id = 0
        self.events = []
        self.session = None

    def close(self):
        try:
            self.call("Browser.close", session=False)
        except Exception:
            pass
        # The checks are made by now: a browser slow to close is ended, which
        # changes no verdict.
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        os.close(self._to_browser)
        os.close(self._from_browser)
        shutil.rmtree(self.profile, ignore_errors=True)

    # A message is waited for until it comes or the browser closes its
    # pipe, never for a time a slow machine could exceed (ctest's timeout
    # ends a test whose browser hangs).
    def _read_message(self):
        while b"\0" not in self._buf:
            chunk = os.read(self._from_browser, 1 << 20)
            if not chunk:
                raise RuntimeError("the browser closed its pipe")
            self._buf += chunk
        message, self._buf = self._buf.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=True):
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self._to_browser, json.dumps(message).encode() + b"\0")
        while True:
            answer = self._read_message()
            if answer.get("id") == self._next_id:
                if "error" in answer:
                    raise RuntimeError("%s: %s" % (method, answer["error"]))
                return answer.get("result", {})
            self.events.append(answer)

    def wait_event(self, method):
        for k, e in enumerate(self.events):
            if e.get("method") == method:
                del self.events[k]
                return e
        while True:
            e = self._read_message()
            if e.get("method") == method:
                return e
            self.events.append(e)

    def open_page(self):
        """Attaches to the first page target; scripts and the network off."""
        targets = self.call("Target.getTargets", session=False)["targetInfos"]
        page = next(t for t in targets if t["type"] == "page")
        self.session = self.call("Target.attachToTarget",
                                 {"targetId": page["targetId"], "flatten": True},
                                 session=False)["sessionId"]
        self.call("Page.enable")
        self.call("Network.enable")
        self.call("Network.emulateNetworkConditions",
                  {"offline": True, "latency": 0, "downloadThroughput": -1, "uploadThroughput": -1})
        self.call("Emulation.setScriptExecutionDisabled", {"value": True})

    def load(self, url):
        """Navigates and waits for the load event; returns the seconds it took."""
        self.events.clear()
        start = time.monotonic()
        self.call("Page.navigate", {"url": url})
        self.wait_event("Page.loadEventFired")
        seconds = time.monotonic() - start
        # Node ids hold until the document is asked for again.
        self.root = self.call("DOM.getDocument", {"depth": 0})["root"]["nodeId"]
        return seconds

    def count(self, selector, node=None):
        return len(self.query(selector, node))

    def query(self, selector, node=None):
        if node is None:
            node = self.root
        return self.call("DOM.querySelectorAll", {"nodeId": node, "selector": selector})["nodeIds"]

    def text(self, node):
        html = self.call("DOM.getOuterHTML", {"nodeId": node})["outerHTML"]
        out, inside = [], False
        for ch in html:
            if ch == "<":
                inside = True
            elif ch == ">":
                inside = False
            elif not inside:
                out.append(ch)
        return "".join(out)

    def screenshot(self, width, height, clip=None):
        """PNG bytes of the page laid out at width x height (the full page when height is 0)."""
        if height == 0:
            metrics = self.call("Page.getLayoutMetrics")
            height = int(metrics["cssContentSize"]["height"])
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})
        params = {"format": "png"}
        if clip:
            params["clip"] = dict(clip, scale=clip.get("scale", 1))
        return base64.b64decode(self.call("Page.captureScreenshot", params)["data"])


def png_pixels(data):
    """(width, height, channels, rows) of an 8-bit RGB or RGBA PNG; rows are bytearrays."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, idat, width = 8, [], None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour not in (2, 6):
                raise ValueError("unsupported PNG kind")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat.append(body)
        pos += 12 + length
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if f == 1:
            for i in range(channels, stride):
                line[i] = (line[i] + line[i - channels]) & 255
        elif f == 2:
            line = bytearray((a + b) & 255 for a, b in zip(line, prev))
        elif f == 3:
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 255
        elif f == 4:
            for i in range(stride):
                a = line[i - channels] if i >= channels else 0
                b = prev[i]
                c = prev[i - channels] if i >= channels else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        rows.append(line)
        prev = line
    return width, height, channels, rows
