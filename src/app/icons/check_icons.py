#!/usr/bin/env python3
"""Checks the SVG icons in this folder.

Every icon must be a small standalone SVG 1.1 file with a 24 x 24 viewBox that
uses only the elements and attributes Qt's SVG renderer draws reliably.
Monochrome icons must be drawn in opaque black on a transparent background
(the program recolours them through a mask); only the application icon may use
other colours.  The drawing, including half the stroke width, must stay inside
the 24 x 24 box.

Usage: check_icons.py [FOLDER]      (default: the folder of this script)
Exits 1 if any icon has a problem.
"""
import math
import os
import re
import sys
import xml.etree.ElementTree as ET

SVG_NS = "http://www.w3.org/2000/svg"
MAX_BYTES = 2048

EXPECTED = [
    "clipboard", "clipboard-filled", "desktop", "laptop", "antenna", "radiowaves", "link-plus", "link",
    "cursor-motion", "cursor-click", "warning", "search", "clear", "lock-shield", "doc", "photo", "text",
    "pin", "pin-filled", "paperplane", "tray-down", "phone", "phone-waves", "key", "chevron-up",
    "chevron-down", "shield-check", "shield-exclamation", "folder", "network", "bell", "power",
    "checkmark", "doc-copy", "text-bubble", "photo-check", "doc-up", "sync", "app",
]
COLOUR_ICONS = {"app"}

PAINT = {"fill", "fill-rule", "stroke", "stroke-width", "stroke-linecap", "stroke-linejoin", "stroke-miterlimit"}
ALLOWED = {
    "svg": {"width", "height", "viewBox", "version"} | PAINT,
    "g": PAINT,
    "path": {"d"} | PAINT,
    "rect": {"x", "y", "width", "height", "rx", "ry"} | PAINT,
    "circle": {"cx", "cy", "r"} | PAINT,
    "ellipse": {"cx", "cy", "rx", "ry"} | PAINT,
    "line": {"x1", "y1", "x2", "y2"} | PAINT,
    "polyline": {"points"} | PAINT,
    "polygon": {"points"} | PAINT,
}
MONO_COLOURS = {"#000000", "#000", "black", "none"}
HEX_COLOUR = re.compile(r"^#([0-9a-fA-F]{3}|[0-9a-fA-F]{6})$")
KEYWORDS = {
    "fill-rule": {"nonzero", "evenodd"},
    "stroke-linecap": {"butt", "round", "square"},
    "stroke-linejoin": {"miter", "round", "bevel"},
}
MONO_STROKE_WIDTH = 1.8

NUMBER = r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?"
TOKEN = re.compile(r"\s*,?\s*(?:([MmLlHhVvCcSsQqTtAaZz])|(" + NUMBER + "))")
ARGS = {"M": 2, "L": 2, "H": 1, "V": 1, "C": 6, "S": 4, "Q": 4, "T": 2, "A": 7, "Z": 0}


class Problem(Exception):
    pass


def number(value, what):
    try:
        return float(value)
    except (TypeError, ValueError):
        raise Problem("%s is not a number: %r" % (what, value))


def tokenize_path(d):
    pos, out = 0, []
    d = d.strip()
    while pos < len(d):
        m = TOKEN.match(d, pos)
        if not m or m.end() == pos:
            raise Problem("bad path data near %r" % d[pos:pos + 12])
        out.append(m.group(1) if m.group(1) else float(m.group(2)))
        pos = m.end()
        while pos < len(d) and d[pos] in " \t\r\n,":
            pos += 1
    return out


def arc_points(x0, y0, rx, ry, phi, large, sweep, x1, y1, steps=24):
    """Samples an SVG elliptical arc (endpoint form) for bounding purposes."""
    if rx == 0 or ry == 0 or (x0 == x1 and y0 == y1):
        return [(x1, y1)]
    rx, ry = abs(rx), abs(ry)
    cp, sp = math.cos(math.radians(phi)), math.sin(math.radians(phi))
    dx, dy = (x0 - x1) / 2, (y0 - y1) / 2
    x1p, y1p = cp * dx + sp * dy, -sp * dx + cp * dy
    lam = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry)
    if lam > 1:
        rx, ry = rx * math.sqrt(lam), ry * math.sqrt(lam)
    num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p
    den = rx * rx * y1p * y1p + ry * ry * x1p * x1p
    coef = math.sqrt(max(0.0, num / den)) if den else 0.0
    if large == sweep:
        coef = -coef
    cxp, cyp = coef * rx * y1p / ry, -coef * ry * x1p / rx
    cx = cp * cxp - sp * cyp + (x0 + x1) / 2
    cy = sp * cxp + cp * cyp + (y0 + y1) / 2

    def angle(ux, uy, vx, vy):
        return math.atan2(ux * vy - uy * vx, ux * vx + uy * vy)

    t0 = angle(1, 0, (x1p - cxp) / rx, (y1p - cyp) / ry)
    dt = angle((x1p - cxp) / rx, (y1p - cyp) / ry, (-x1p - cxp) / rx, (-y1p - cyp) / ry)
    if not sweep and dt > 0:
        dt -= 2 * math.pi
    elif sweep and dt < 0:
        dt += 2 * math.pi
    pts = []
    for i in range(1, steps + 1):
        t = t0 + dt * i / steps
        ex, ey = rx * math.cos(t), ry * math.sin(t)
        pts.append((cx + cp * ex - sp * ey, cy + sp * ex + cp * ey))
    return pts


def bezier_points(p, steps=16):
    pts = []
    n = len(p) - 1
    for i in range(1, steps + 1):
        t = i / steps
        if n == 2:
            c = [(1 - t) ** 2, 2 * (1 - t) * t, t * t]
        else:
            c = [(1 - t) ** 3, 3 * (1 - t) ** 2 * t, 3 * (1 - t) * t * t, t ** 3]
        pts.append((sum(c[k] * p[k][0] for k in range(n + 1)), sum(c[k] * p[k][1] for k in range(n + 1))))
    return pts


def path_points(d):
    """Points on the outline of path data d (absolute), sampling curves and arcs."""
    toks = tokenize_path(d)
    if not toks or not isinstance(toks[0], str) or toks[0] not in "Mm":
        raise Problem("path data must start with a moveto")
    pts = []
    i, cmd = 0, None
    x = y = sx = sy = 0.0
    last_ctrl = None
    while i < len(toks):
        if isinstance(toks[i], str):
            cmd = toks[i]
            i += 1
        elif cmd is None or cmd in "Zz":
            raise Problem("numbers without a command in path data")
        up = cmd.upper()
        rel = cmd.islower()
        n = ARGS[up]
        args = toks[i:i + n]
        if len(args) < n or any(isinstance(a, str) for a in args):
            raise Problem("path command %s has too few numbers" % cmd)
        i += n
        ox, oy = (x, y) if rel else (0.0, 0.0)
        ctrl = None
        if up == "Z":
            x, y = sx, sy
        elif up == "M":
            x, y = args[0] + ox, args[1] + oy
            sx, sy = x, y
            pts.append((x, y))
            cmd = "l" if rel else "L"
        elif up == "L" or up == "T":
            nx, ny = args[0] + ox, args[1] + oy
            if up == "T":
                c1 = (2 * x - last_ctrl[0], 2 * y - last_ctrl[1]) if last_ctrl else (x, y)
                pts += bezier_points([(x, y), c1, (nx, ny)])
                ctrl = c1
            x, y = nx, ny
            pts.append((x, y))
        elif up == "H":
            x = args[0] + ox
            pts.append((x, y))
        elif up == "V":
            y = args[0] + oy
            pts.append((x, y))
        elif up == "C":
            c1 = (args[0] + ox, args[1] + oy)
            c2 = (args[2] + ox, args[3] + oy)
            end = (args[4] + ox, args[5] + oy)
            pts += bezier_points([(x, y), c1, c2, end])
            x, y = end
            ctrl = c2
        elif up == "S":
            c1 = (2 * x - last_ctrl[0], 2 * y - last_ctrl[1]) if last_ctrl else (x, y)
            c2 = (args[0] + ox, args[1] + oy)
            end = (args[2] + ox, args[3] + oy)
            pts += bezier_points([(x, y), c1, c2, end])
            x, y = end
            ctrl = c2
        elif up == "Q":
            c1 = (args[0] + ox, args[1] + oy)
            end = (args[2] + ox, args[3] + oy)
            pts += bezier_points([(x, y), c1, end])
            x, y = end
            ctrl = c1
        elif up == "A":
            end = (args[5] + ox, args[6] + oy)
            pts += arc_points(x, y, args[0], args[1], args[2], int(args[3]), int(args[4]), end[0], end[1])
            x, y = end
        last_ctrl = ctrl
    return pts


def points_attr(value):
    nums = [float(v) for v in re.findall(NUMBER, value or "")]
    if len(nums) < 4 or len(nums) % 2:
        raise Problem("points attribute needs an even number of coordinates")
    return list(zip(nums[0::2], nums[1::2]))


def shape_extent(tag, a):
    """Bounding box (x0, y0, x1, y1) of a shape's geometry, without stroke."""
    if tag == "path":
        pts = path_points(a.get("d", ""))
    elif tag == "rect":
        x, y = number(a.get("x", 0), "x"), number(a.get("y", 0), "y")
        w, h = number(a.get("width"), "width"), number(a.get("height"), "height")
        if w <= 0 or h <= 0:
            raise Problem("rect has no area")
        pts = [(x, y), (x + w, y + h)]
    elif tag == "circle":
        cx, cy, r = (number(a.get(k, 0), k) for k in ("cx", "cy", "r"))
        pts = [(cx - r, cy - r), (cx + r, cy + r)]
    elif tag == "ellipse":
        cx, cy, rx, ry = (number(a.get(k, 0), k) for k in ("cx", "cy", "rx", "ry"))
        pts = [(cx - rx, cy - ry), (cx + rx, cy + ry)]
    elif tag == "line":
        pts = [(number(a.get("x1", 0), "x1"), number(a.get("y1", 0), "y1")),
               (number(a.get("x2", 0), "x2"), number(a.get("y2", 0), "y2"))]
    else:
        pts = points_attr(a.get("points"))
    xs, ys = [p[0] for p in pts], [p[1] for p in pts]
    return min(xs), min(ys), max(xs), max(ys)


def check_colour(value, attr, colour_icon, problems):
    if "url(" in value or value.lower() == "currentcolor":
        problems.append("%s=%r is not allowed" % (attr, value))
    elif colour_icon:
        if value != "none" and not HEX_COLOUR.match(value):
            problems.append("%s=%r: use #rrggbb or none" % (attr, value))
    elif value not in MONO_COLOURS:
        problems.append("%s=%r: monochrome icons use only #000000 or none" % (attr, value))


def check_file(path, name):
    """Returns (summary dict, list of problems)."""
    problems = []
    info = {"elements": 0, "bytes": os.path.getsize(path), "kind": "colour" if name in COLOUR_ICONS else "mono",
            "box": None}
    if info["bytes"] >= MAX_BYTES:
        problems.append("file is %d bytes (limit %d)" % (info["bytes"], MAX_BYTES))
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError as e:
        return info, ["not well-formed XML: %s" % e]
    if root.tag != "{%s}svg" % SVG_NS:
        return info, ["root element is %s, expected svg in the SVG namespace" % root.tag]
    if root.get("viewBox", "").split() != ["0", "0", "24", "24"]:
        problems.append("viewBox is %r, expected '0 0 24 24'" % root.get("viewBox"))
    for dim in ("width", "height"):
        if root.get(dim) not in ("24", "24px"):
            problems.append("%s is %r, expected 24" % (dim, root.get(dim)))
    colour_icon = name in COLOUR_ICONS
    box = [math.inf, math.inf, -math.inf, -math.inf]

    def walk(el, inherited):
        tag = el.tag.split("}", 1)[-1] if el.tag.startswith("{") else el.tag
        if not el.tag.startswith("{%s}" % SVG_NS):
            problems.append("element %s is outside the SVG namespace" % el.tag)
            return
        if tag not in ALLOWED:
            problems.append("element <%s> is not allowed" % tag)
            return
        info["elements"] += 1
        if el.text and el.text.strip():
            problems.append("<%s> contains text" % tag)
        style = dict(inherited)
        for attr, value in el.attrib.items():
            if attr not in ALLOWED[tag]:
                problems.append("<%s> attribute %s is not allowed" % (tag, attr))
                continue
            value = value.strip()
            if attr in ("fill", "stroke"):
                check_colour(value, attr, colour_icon, problems)
            elif attr in KEYWORDS and value not in KEYWORDS[attr]:
                problems.append("%s=%r is not a valid value" % (attr, value))
            elif attr in ("stroke-width", "stroke-miterlimit"):
                try:
                    float(value)
                except ValueError:
                    problems.append("%s=%r is not a number" % (attr, value))
                    continue
            if attr in PAINT:
                style[attr] = value
        if tag not in ("svg", "g"):
            try:
                x0, y0, x1, y1 = shape_extent(tag, el.attrib)
            except (Problem, ValueError, ZeroDivisionError) as e:
                problems.append("<%s>: %s" % (tag, e))
            else:
                stroked = style.get("stroke", "none") != "none"
                width = float(style.get("stroke-width", "1")) if stroked else 0.0
                if stroked and not colour_icon and abs(width - MONO_STROKE_WIDTH) > 1e-6:
                    problems.append("<%s> stroke-width %g, monochrome icons use %g" %
                                    (tag, width, MONO_STROKE_WIDTH))
                if stroked and not colour_icon:
                    for attr in ("stroke-linecap", "stroke-linejoin"):
                        if style.get(attr) != "round":
                            problems.append("<%s> %s must be round" % (tag, attr))
                if not stroked and style.get("fill", "black") == "none":
                    problems.append("<%s> is invisible (no fill and no stroke)" % tag)
                half = width / 2
                box[0], box[1] = min(box[0], x0 - half), min(box[1], y0 - half)
                box[2], box[3] = max(box[2], x1 + half), max(box[3], y1 + half)
        for child in el:
            walk(child, style)
            if child.tail and child.tail.strip():
                problems.append("stray text after <%s>" % child.tag.split("}")[-1])

    walk(root, {})
    if box[0] == math.inf:
        problems.append("icon draws nothing")
    else:
        info["box"] = box
        if box[0] < -0.01 or box[1] < -0.01 or box[2] > 24.01 or box[3] > 24.01:
            problems.append("drawing leaves the 24 x 24 box (%.2f %.2f %.2f %.2f)" % tuple(box))
    return info, problems


def main(argv):
    folder = argv[1] if len(argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    names = sorted(f[:-4] for f in os.listdir(folder) if f.endswith(".svg"))
    failed = 0
    rows = []
    for name in EXPECTED:
        if name not in names:
            rows.append((name, "-", "-", "-", "-", ["file %s.svg is missing" % name]))
    for name in names:
        info, problems = check_file(os.path.join(folder, name + ".svg"), name)
        box = info["box"]
        extent = "%5.1f %5.1f %5.1f %5.1f" % tuple(box) if box else "-"
        rows.append((name, info["kind"], str(info["elements"]), str(info["bytes"]), extent, problems))
    width = max(len(r[0]) for r in rows)
    print("%-*s  %-6s  %4s  %5s  %-23s  %s" % (width, "icon", "kind", "elts", "bytes", "extent (x0 y0 x1 y1)", "result"))
    for name, kind, elts, size, extent, problems in rows:
        print("%-*s  %-6s  %4s  %5s  %-23s  %s" % (width, name, kind, elts, size, extent,
                                                     "ok" if not problems else "FAIL"))
        for p in problems:
            print("    - " + p)
        failed += bool(problems)
    print("%d icons, %d with problems" % (len(rows), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
