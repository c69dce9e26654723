"""Test models of the Blender tests, made with plain Python and our own
programs: a small glTF scene written here, built by ``qormvm build`` into a
model with two skins (one loose in a data directory, one inside its
package) and two sequences; and a reader of MVM files for the checks."""

import json
import os
import struct
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from glbmaker import GlbMaker  # noqa: E402,F401  (the tests make glTF files with it too)


# ---- Pictures ----

def png(width, height, pixel):
    """An 8-bit RGB PNG whose pixel (x, y) is ``pixel(x, y)``."""
    rows = b"".join(b"\0" + bytes(c for x in range(width) for c in pixel(x, y)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


# ---- glTF ----

def box(x0, y0, z0, x1, y1, z1, u0, v0, u1, v1):
    """A box as glTF lists it (y up): per face four corners of its own, the
    face's texture over (u0, v0)-(u1, v1); triangles counter-clockwise seen
    from outside. Returns (positions, uvs, indices)."""
    faces = [
        [(x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)],  # +z
        [(x1, y0, z0), (x0, y0, z0), (x0, y1, z0), (x1, y1, z0)],  # -z
        [(x1, y0, z1), (x1, y0, z0), (x1, y1, z0), (x1, y1, z1)],  # +x
        [(x0, y0, z0), (x0, y0, z1), (x0, y1, z1), (x0, y1, z0)],  # -x
        [(x0, y1, z1), (x1, y1, z1), (x1, y1, z0), (x0, y1, z0)],  # +y
        [(x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1)],  # -y
    ]
    positions, uvs, indices = [], [], []
    for n, face in enumerate(faces):
        # Each face its own strip of the texture, so that seams split vertices.
        a = u0 + (u1 - u0) * n / 6
        b = u0 + (u1 - u0) * (n + 1) / 6
        for p, (u, v) in zip(face, [(a, v1), (b, v1), (b, v0), (a, v0)]):
            positions += p
            uvs += [u, v]
        first = 4 * n
        indices += [first, first + 1, first + 2, first, first + 2, first + 3]
    return positions, uvs, indices


SKINS = ("models/testman/body.wal", "models/testman/head.wal")
# Frames of the test model: "walk" lifts the whole figure, "wave" turns its head.
SEQUENCES = (("walk", 4), ("wave", 7))


def figure_glb():
    """The source of the test model: a body box and a head box on it, each
    with a skin of its own (32 x 16 and 16 x 16 pixels), as two nodes.
    "walk" lifts both by 0.3 over 0.2 s, "wave" turns the head a quarter
    round over 0.4 s: at 15 frames a second, 4 and 7 frames."""
    g = GlbMaker()
    meshes, materials = [], []
    pictures = [png(32, 16, lambda x, y: (8 * x, 16 * y, 128)), png(16, 16, lambda x, y: (255 - 16 * y, 16 * x, 40))]
    shapes = [box(-0.5, 0.0, -0.25, 0.5, 1.5, 0.25, 0.0, 0.0, 1.0, 1.0),
              box(-0.25, 1.5, -0.25, 0.25, 2.0, 0.25, 0.0, 0.0, 1.0, 1.0)]
    for n, (positions, uvs, indices) in enumerate(shapes):
        image = g.image(SKINS[n], pictures[n])
        g.json.setdefault("textures", []).append({"source": image})
        materials.append({"name": "part%d" % n, "pbrMetallicRoughness": {"baseColorTexture": {"index": n}}})
        meshes.append({"name": "part%d" % n, "primitives": [{
            "attributes": {"POSITION": g.floats(positions, "VEC3", True), "TEXCOORD_0": g.floats(uvs, "VEC2")},
            "indices": g.indices(indices), "material": n}]})
    g.json["materials"] = materials
    g.json["meshes"] = meshes
    g.json["nodes"] = [{"name": "body", "mesh": 0, "children": [1]}, {"name": "head", "mesh": 1}]
    g.json["scenes"] = [{"nodes": [0]}]
    g.json["scene"] = 0
    lift = g.floats([0.0, 0.2], "SCALAR", True)
    heights = g.floats([0.0, 0.0, 0.0, 0.0, 0.3, 0.0], "VEC3")
    turn = g.floats([0.0, 0.4], "SCALAR", True)
    s = 2 ** -0.5
    rotations = g.floats([0.0, 0.0, 0.0, 1.0, 0.0, s, 0.0, s], "VEC4")
    g.json["animations"] = [
        {"name": "walk", "channels": [{"sampler": 0, "target": {"node": 0, "path": "translation"}}],
         "samplers": [{"input": lift, "output": heights, "interpolation": "LINEAR"}]},
        {"name": "wave", "channels": [{"sampler": 0, "target": {"node": 1, "path": "rotation"}}],
         "samplers": [{"input": turn, "output": rotations, "interpolation": "LINEAR"}]},
    ]
    return g.glb()


def run(argv):
    done = subprocess.run(argv, stdin=subprocess.DEVNULL, capture_output=True, text=True, check=False)
    if done.returncode != 0:
        raise AssertionError("%s failed (%d):\n%s%s" % (" ".join(argv), done.returncode, done.stdout, done.stderr))
    return done.stdout


def make_figure(build, folder):
    """The test model ``folder``/testman.mvm and its data directory
    ``folder``/data: the body's skin loose, the head's inside pak1.pak.
    Returns (model path, data directory)."""
    os.makedirs(folder, exist_ok=True)
    source = os.path.join(folder, "testman.glb")
    with open(source, "wb") as f:
        f.write(figure_glb())
    data = os.path.join(folder, "data")
    model = os.path.join(folder, "testman.mvm")
    run([os.path.join(build, "qormvm"), "build", "-q", "--skin", SKINS[0], "--skin", SKINS[1],
         "--skins-out", data, "-o", model, source])
    packed = os.path.join(folder, "packed")
    os.makedirs(os.path.join(packed, "models", "testman"))
    os.rename(os.path.join(data, SKINS[1]), os.path.join(packed, SKINS[1]))
    run([os.path.join(build, "qorpak"), "create", os.path.join(data, "pak1.pak"), packed])
    return model, data


# ---- Reading models back ----

class Mvm:
    """An MVM file as the checks need it: frames (name, scale, translate,
    positions), skins, texture coordinates in pixels, and the triangles the
    GL command lists draw, each as three (vertex, s, t) corners in drawing
    order with its skin slot."""

    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        (magic, version, _, _, _, frame_size, num_skins, _, num_texcos, num_tris, num_gl, num_frames, _,
         off_skins, off_texcos, off_tris, off_frames, off_gl, _, _) = struct.unpack_from("<4si3f15i", data, 0)
        self.version = version
        self.skins = [data[off_skins + 64 * i:off_skins + 64 * (i + 1)].split(b"\0")[0].decode("latin-1")
                      for i in range(num_skins)]
        self.texcoords = [struct.unpack_from("<hh", data, off_texcos + 4 * i) for i in range(num_texcos)]
        self.triangle_texcoords = [struct.unpack_from("<8h", data, off_tris + 16 * i)[5:8] for i in range(num_tris)]
        size = 4 if version == 1 else 5
        count = (frame_size - 40) // size
        self.frames = []
        for f in range(num_frames):
            at = off_frames + f * frame_size
            scale = struct.unpack_from("<3f", data, at)
            translate = struct.unpack_from("<3f", data, at + 12)
            name = data[at + 24:at + 40].split(b"\0")[0].decode("latin-1")
            positions = []
            for v in range(count):
                p = at + 40 + v * size
                if version == 1:
                    q = data[p:p + 3]
                else:
                    word = struct.unpack_from("<I", data, p)[0]
                    q = (word >> 21, (word >> 11) & 1023, word & 2047)
                positions.append(tuple(q[a] * scale[a] + translate[a] for a in range(3)))
            self.frames.append((name, scale, translate, positions))
        self.triangles = []
        words = struct.unpack_from("<%di" % num_gl, data, off_gl)
        at = 0
        while at + 3 <= len(words) and words[at] != 0:
            n, slot = words[at], words[at + 1]
            fan = n < 0
            n = abs(n)
            corners = []
            for k in range(n):
                vertex = words[at + 3 + 3 * k]
                s, t = struct.unpack_from("<2f", data, off_gl + 4 * (at + 3 + 3 * k + 1))
                corners.append((vertex, s, t))
            at += 3 + 3 * n
            for k in range(n - 2):
                if fan:
                    tri = (corners[0], corners[k + 1], corners[k + 2])
                elif k % 2 == 0:
                    tri = (corners[k], corners[k + 1], corners[k + 2])
                else:
                    tri = (corners[k + 1], corners[k], corners[k + 2])
                self.triangles.append((slot, tri))

    def frame_names(self):
        return [name for name, _, _, _ in self.frames]


def _turned(corners):
    """The corners started at the smallest (s, t): one triangle drawn the
    same way round compares equal whichever corner a list starts at."""
    keys = [(round(s, 5), round(t, 5)) for _, s, t in corners]
    first = keys.index(min(keys))
    return tuple(keys[first:] + keys[:first]), corners[first:] + corners[:first]


def compare_models(original, built):
    """The differences between two models that should be one: frames and
    their names, skins, texture coordinates (pixels and the lists'), each
    triangle drawn the same way round, every position within half a step of
    the original's packing. Returns a list of texts; empty when alike."""
    problems = []
    if original.frame_names() != built.frame_names():
        problems.append("frames %s became %s" % (original.frame_names(), built.frame_names()))
    if original.skins != built.skins:
        problems.append("skins %s became %s" % (original.skins, built.skins))
    used = sorted(original.texcoords[i] for tri in original.triangle_texcoords for i in tri)
    used_built = sorted(built.texcoords[i] for tri in built.triangle_texcoords for i in tri)
    if sorted(set(used)) != sorted(set(used_built)):
        problems.append("texture coordinates in pixels %s became %s" % (sorted(set(used)), sorted(set(used_built))))
    if problems:
        return problems
    by_key = {}
    for slot, corners in built.triangles:
        key, turned = _turned(corners)
        by_key.setdefault((slot, key), []).append(turned)
    worst = 0.0
    for slot, corners in original.triangles:
        key, turned = _turned(corners)
        candidates = by_key.get((slot, key))
        if not candidates:
            problems.append("triangle %s of slot %d is not drawn (so)" % (list(key), slot))
            continue
        best = None
        for other in candidates:
            error = 0.0
            for f, (_, scale, _, positions) in enumerate(original.frames):
                moved = built.frames[f][3]
                for (v, _, _), (w, _, _) in zip(turned, other):
                    for a in range(3):
                        if scale[a] > 0:
                            error = max(error, abs(positions[v][a] - moved[w][a]) / scale[a])
            best = error if best is None else min(best, error)
        worst = max(worst, best)
    if worst > 0.5 + 1e-3:
        problems.append("a position moved %.3f steps" % worst)
    return problems
