"""Opens a page of peld's 3D view in headless Chromium with WebGL (SwiftShader) and looks at what
it draws, through the DevTools protocol on a pipe (no package beyond PIL):

    view_3d_check.py page.html expected.json screenshot.png

expected.json holds {"atoms": [[x, y, z], ...], "near": [[x, y, z], ...], "holes": [...]} in
Angstrom, Cartesian as the cube file gives them: `atoms` the atoms whose density must show as
blue surface, `near` every position that blue may lie near (the atoms and their lattice
translations), `holes` the places of the red surface (none for a map that is no difference
map), `edges` the cell's edges a, b and c, `labels` the atoms' labels. The script waits for the view, saves its screenshot, clicks and hovers over each atom by script (3Dmol's
callbacks) and looks for its label, then hides the atoms and labels and
counts the surfaces' pixels: blue within 0.6 A (in projection) of each atom, none of either
colour farther than 1.8 A from what it belongs to; then moves the level slider up and down by
script and counts again; last it presses the buttons that look down a, b and c, and checks that
the view's rotation turns that edge towards the viewer. It fails on any console error, exception, or request for anything but
the page. Prints what it counted; exit status 1 on a problem.
"""
import base64
import io
import json
import math
import os
import subprocess
import sys
import tempfile
import time

from PIL import Image


class Browser:
    def __init__(self, profile):
        self.to_chrome_r, self.to_chrome_w = os.pipe()
        self.from_chrome_r, self.from_chrome_w = os.pipe()
        arguments = ["chromium", "--headless", "--enable-unsafe-swiftshader",
                     "--use-angle=swiftshader", "--remote-debugging-pipe", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--user-data-dir=" + profile, "--window-size=1280,1000"]
        if os.geteuid() == 0:
            arguments.append("--no-sandbox")  # Chromium's sandbox refuses root

        def pipes():  # the child's fds 3 and 4, inherited through the wrapper script
            commands, answers = os.dup(self.to_chrome_r), os.dup(self.from_chrome_w)
            os.dup2(commands, 3)
            os.dup2(answers, 4)

        self.process = subprocess.Popen(arguments, preexec_fn=pipes, close_fds=False,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(self.to_chrome_r)
        os.close(self.from_chrome_w)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        self.session = None

    def receive(self, deadline):
        while b"\0" not in self.buffer:
            if time.time() > deadline:
                raise TimeoutError("Chromium did not answer")
            chunk = os.read(self.from_chrome_r, 1 << 20)
            if not chunk:
                raise RuntimeError("Chromium closed its pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=True, timeout=120):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_chrome_w, json.dumps(message).encode() + b"\0")
        deadline = time.time() + timeout
        while True:
            answer = self.receive(deadline)
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError(f"{method}: {answer['error']}")
                return answer["result"]
            self.events.append(answer)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                "returnByValue": True})
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def close(self):
        try:
            self.call("Browser.close", session=False, timeout=10)
        except Exception:
            pass
        self.process.wait(timeout=30)


FRAMES = "new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))"


def screenshot(browser, rect):
    browser.evaluate(FRAMES)
    shot = browser.call("Page.captureScreenshot", {
        "format": "png", "captureBeyondViewport": True,
        "clip": {"x": rect["x"], "y": rect["y"], "width": rect["width"],
                 "height": rect["height"], "scale": 1}})
    return Image.open(io.BytesIO(base64.b64decode(shot["data"]))).convert("RGB")


def colours(picture):
    """The blue and the red pixels, (x, y) lists: a channel well above the other two."""
    blue, red = [], []
    width, height = picture.size
    data = picture.load()
    for y in range(height):
        for x in range(width):
            r, g, b = data[x, y]
            if b - max(r, g) > 40:
                blue.append((x, y))
            elif r - max(g, b) > 40:
                red.append((x, y))
    return blue, red


def main():
    page, expected_file, screenshot_file = sys.argv[1:4]
    expected = json.load(open(expected_file))
    problems = []
    with tempfile.TemporaryDirectory() as profile:
        browser = Browser(profile)
        try:
            target = browser.call("Target.createTarget", {"url": "about:blank"}, session=False)
            browser.session = browser.call("Target.attachToTarget", {
                "targetId": target["targetId"], "flatten": True}, session=False)["sessionId"]
            for domain in ("Page", "Runtime", "Log", "Network"):
                browser.call(domain + ".enable")
            browser.call("Emulation.setDeviceMetricsOverride", {
                "width": 1280, "height": 1000, "deviceScaleFactor": 1, "mobile": False})
            url = "file://" + os.path.abspath(page)
            browser.call("Page.navigate", {"url": url})
            deadline = time.time() + 120
            while not browser.evaluate("document.readyState === 'complete' && "
                                       "window.peld_view_3d !== undefined"):
                if time.time() > deadline:
                    raise TimeoutError("the view did not appear")
                time.sleep(0.2)
            rect = browser.evaluate(
                "(() => { const e = document.getElementById('view-3d-canvas');"
                " e.scrollIntoView(); const r = e.getBoundingClientRect();"
                " return {x: r.left + scrollX, y: r.top + scrollY,"
                " width: r.width, height: r.height}; })()")
            full = screenshot(browser, rect)
            full.save(screenshot_file)

            # Where the positions fall in the picture: 3Dmol's projection, in page pixels.
            def project(points):
                if not points:
                    return []
                given = json.dumps([{"x": p[0], "y": p[1], "z": p[2]} for p in points])
                at = browser.evaluate(f"window.peld_view_3d.modelToScreen({given})")
                return [(q["x"] - rect["x"], q["y"] - rect["y"]) for q in at]

            atoms = project(expected["atoms"])
            near = project(expected["near"])
            holes = project(expected["holes"])
            # Pixels per Angstrom, from the longest projected cell edge (no edge is longer on
            # the screen than it is).
            edges = browser.evaluate(
                "(() => { const v = window.peld_view_3d; const m = v.getModel().selectedAtoms({});"
                " return m.length; })()")
            drawn_atoms = edges
            ends = project([[0, 0, 0], [1, 0, 0], [0, 1, 0], [0, 0, 1]])
            scale = max(math.dist(ends[0], e) for e in ends[1:])
            # A click shows an atom's label and a second click takes it away; so do hovering
            # over it and leaving it.
            shown = browser.evaluate(
                "(() => { const v = window.peld_view_3d; const seen = [];"
                " for (const a of v.getModel().selectedAtoms({})) {"
                "  const n = v.labels.length; a.callback(a, v);"
                "  const clicked = v.labels.length === n + 1 ? v.labels[n].text : null;"
                "  a.callback(a, v); const gone = v.labels.length === n;"
                "  a.hover_callback(a, v); const hovered = v.labels.length === n + 1 ?"
                "   v.labels[n].text : null;"
                "  a.unhover_callback(a, v);"
                "  seen.push([clicked, gone, hovered, v.labels.length === n]); }"
                " return seen; })()")
            wrong = [n for n, (clicked, gone, hovered, left) in enumerate(shown)
                     if clicked not in expected["labels"] or not gone or hovered != clicked
                     or not left]
            print(f"labels on click and hover: {sorted(set(s[0] for s in shown if s[0]))}")
            if wrong:
                problems.append(f"atoms {wrong} do not show their labels on click and hover")
            browser.evaluate("(() => { const v = window.peld_view_3d;"
                             " v.getModel().setStyle({}, {}); v.removeAllLabels(); v.render();"
                             " })()")

            def counts(picture):
                blue, red = colours(picture)
                far_blue = [p for p in blue if min(math.dist(p, q) for q in near) > 1.8 * scale]
                far_red = [p for p in red
                           if not holes or min(math.dist(p, q) for q in holes) > 1.8 * scale]
                return blue, red, far_blue, far_red

            surfaces = screenshot(browser, rect)
            blue, red, far_blue, far_red = counts(surfaces)
            print(f"{full.size[0]} x {full.size[1]} pixels, {scale:.1f} per A; "
                  f"{drawn_atoms} atoms drawn; at 3 sigma {len(blue)} blue, {len(red)} red, "
                  f"{len(far_blue)} blue and {len(far_red)} red far from what they belong to")
            if drawn_atoms != len(expected["atoms"]):
                problems.append(f"{drawn_atoms} atoms drawn, not {len(expected['atoms'])}")
            if not holes and red:
                problems.append(f"{len(red)} red pixels in a map that is no difference map")
            if far_blue or far_red:
                problems.append("surface pixels far from all atoms")

            # The level by script, as a user's drag of the slider sets it.
            def at_level(value):
                browser.evaluate("(() => { const s = document.getElementById('view-3d-level');"
                                 f" s.value = '{value}'; s.dispatchEvent(new Event('input'));"
                                 " })()")
                picture = screenshot(browser, rect)
                picture.save(screenshot_file.replace(".png", f"-{value}.png"))
                return colours(picture)

            high_blue, high_red = at_level(4.5)
            # Where each atom and hole is: at 2 sigma, where quartz's oxygens show too.
            radius = max(2.0, 0.6 * scale)
            check_blue, check_red = at_level(2)
            missing = [n for n, a in enumerate(atoms)
                       if not any(math.dist(a, p) <= radius for p in check_blue)]
            unseen = [n for n, h in enumerate(holes)
                      if not any(math.dist(h, p) <= radius for p in check_red)]
            far = [p for p in check_blue if min(math.dist(p, q) for q in near) > 1.8 * scale]
            far += [p for p in check_red
                    if not holes or min(math.dist(p, q) for q in holes) > 1.8 * scale]
            print(f"at 2 sigma {len(check_blue)} blue, {len(check_red)} red, {len(far)} far; "
                  f"atoms without blue within {radius:.1f} pixels: {missing}; holes without "
                  f"red: {unseen}")
            if missing:
                problems.append(f"no blue surface where atoms {missing} project")
            if unseen:
                problems.append(f"no red surface where holes {unseen} project")
            if far:
                problems.append("surface pixels far from all atoms at 2 sigma")
            low_blue, low_red = at_level(1.5)
            field = browser.evaluate("document.getElementById('view-3d-level-number').value")
            print(f"at 4.5 sigma {len(high_blue)} blue, {len(high_red)} red; at 1.5 sigma "
                  f"{len(low_blue)} blue, {len(low_red)} red; number field {field}")
            if not len(high_blue) < len(blue) < len(low_blue):
                problems.append("the blue surface does not shrink as the level rises")
            if holes and not len(high_red) < len(red) < len(low_red):
                problems.append("the red surface does not shrink as the level rises")
            if field != "1.5":
                problems.append(f"the number field says {field}, not 1.5")
            # A level typed into the number field moves the slider and the caption's words; one
            # beyond the slider's range is taken as its end.
            typed = browser.evaluate(
                "(() => { const f = document.getElementById('view-3d-level-number');"
                " const seen = []; for (const v of ['7', '12']) { f.value = v;"
                " f.dispatchEvent(new Event('change'));"
                " seen.push([document.getElementById('view-3d-level').value, f.value,"
                " document.getElementById('view-3d-level-words').textContent]); }"
                " return seen; })()")
            print(f"typed 7 and 12: slider, field and caption {typed}")
            if typed != [["7", "7", "7"], ["10", "10", "10"]]:
                problems.append(f"the number field does not set the level: {typed}")

            # Each button turns its edge to +z, towards the viewer: the rotation of the view's
            # quaternion (x, y, z, w), v' = v + 2w (q x v) + 2 q x (q x v).
            def cross(u, v):
                return [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2],
                        u[0] * v[1] - u[1] * v[0]]

            for name, edge in zip("abc", expected["edges"]):
                browser.evaluate(f"document.getElementById('view-3d-down-{name}').click()")
                view = browser.evaluate("window.peld_view_3d.getView()")
                q, w = view[4:7], view[7]
                length = math.sqrt(sum(e * e for e in edge))
                v = [e / length for e in edge]
                t = cross(q, v)
                s = cross(q, t)
                turned = [v[n] + 2 * w * t[n] + 2 * s[n] for n in range(3)]
                print(f"down {name}: the edge turned to ({turned[0]:.6f}, {turned[1]:.6f}, "
                      f"{turned[2]:.6f})")
                if math.dist(turned, [0, 0, 1]) > 1e-5:
                    problems.append(f"the button 'down {name}' does not turn {name} to the viewer")

            for event in browser.events:
                method, params = event.get("method"), event.get("params", {})
                if method == "Runtime.consoleAPICalled" and params.get("type") in ("error",
                                                                                   "assert"):
                    problems.append("console error: " + json.dumps(params.get("args"))[:300])
                elif method == "Runtime.exceptionThrown":
                    problems.append("exception: " + json.dumps(params)[:300])
                elif method == "Log.entryAdded" and params["entry"].get("level") == "error":
                    problems.append("log error: " + params["entry"].get("text", "")[:300])
                elif method == "Network.requestWillBeSent":
                    requested = params["request"]["url"]
                    if requested != url and not requested.startswith("data:"):
                        problems.append("request for " + requested)
        finally:
            browser.close()
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
