#!/usr/bin/env python3
"""Writes the seed corpus of gltfbuild_fuzz: small glTF files of each kind
the import handles (a still mesh, morph targets sampled, morph targets keyed
one at a time, a skin with joints, JSON with its buffer in a data URI).

    fuzz/make-gltfbuild-seeds.py [OUT_DIR]   (default fuzz/corpus/gltfbuild_fuzz)
"""
import base64
import hashlib
import json
import os
import struct
import sys


class Maker:
    def __init__(self):
        self.bin = bytearray()
        self.json = {"asset": {"version": "2.0"}, "bufferViews": [], "accessors": []}

    def _view(self, data):
        while len(self.bin) % 4:
            self.bin.append(0)
        self.json["bufferViews"].append({"buffer": 0, "byteOffset": len(self.bin), "byteLength": len(data)})
        self.bin += data
        return len(self.json["bufferViews"]) - 1

    def floats(self, values, kind, bounds=False):
        n = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT4": 16}[kind]
        a = {"bufferView": self._view(struct.pack("<%df" % len(values), *values)), "componentType": 5126,
             "count": len(values) // n, "type": kind}
        if bounds:
            a["min"] = [min(values[i::n]) for i in range(n)]
            a["max"] = [max(values[i::n]) for i in range(n)]
        self.json["accessors"].append(a)
        return len(self.json["accessors"]) - 1

    def ints(self, values, kind, component):
        n = {"SCALAR": 1, "VEC4": 4}[kind]
        fmt = {5121: "B", 5123: "H"}[component]
        self.json["accessors"].append({"bufferView": self._view(struct.pack("<%d%s" % (len(values), fmt), *values)),
                                       "componentType": component, "count": len(values) // n, "type": kind})
        return len(self.json["accessors"]) - 1

    def glb(self):
        data = bytes(self.bin) + b"\0" * (-len(self.bin) % 4)
        j = dict(self.json, buffers=[{"byteLength": len(data)}])
        text = json.dumps(j, separators=(",", ":")).encode()
        text += b" " * (-len(text) % 4)
        return (b"glTF" + struct.pack("<II", 2, 28 + len(text) + len(data)) + struct.pack("<I", len(text)) + b"JSON" +
                text + struct.pack("<I", len(data)) + b"BIN\0" + data)

    def gltf(self):
        uri = "data:application/octet-stream;base64," + base64.b64encode(bytes(self.bin)).decode()
        return json.dumps(dict(self.json, buffers=[{"byteLength": len(self.bin), "uri": uri}])).encode()


def triangle(m, targets=0):
    pos = m.floats([0, 0, 0, 1, 0, 0, 0, 1, 0], "VEC3", True)
    uv = m.floats([0, 0, 1, 0, 0, 1], "VEC2")
    prim = {"attributes": {"POSITION": pos, "TEXCOORD_0": uv}, "indices": m.ints([0, 1, 2], "SCALAR", 5123)}
    if targets:
        prim["targets"] = [{"POSITION": m.floats([0, 0, 0, 0, 0, 0, 0, 0, t + 1.0], "VEC3", True)} for t in range(targets)]
    mesh = {"primitives": [prim]}
    if targets:
        mesh["weights"] = [0.0] * targets
        mesh["extras"] = {"targetNames": ["pose%d" % (t + 1) for t in range(targets)]}
    m.json["meshes"] = [mesh]
    m.json["nodes"] = [{"name": "body", "mesh": 0}]
    m.json["scenes"] = [{"nodes": [0]}]


def weights_animation(m, name, times, weights):
    return {"name": name, "samplers": [{"input": m.floats(times, "SCALAR", True), "output": m.floats(weights, "SCALAR")}],
            "channels": [{"sampler": 0, "target": {"node": 0, "path": "weights"}}]}


def seeds():
    still = Maker()
    triangle(still)
    yield still.glb()

    blend = Maker()
    triangle(blend, 2)
    blend.json["animations"] = [weights_animation(blend, "", [0, 1, 2], [0, 0, 1, 0, 0, 1])]
    yield blend.glb()

    frames = Maker()
    triangle(frames, 3)
    frames.json["animations"] = [weights_animation(frames, "stand", [0, 1 / 15], [1, 0, 0, 0, 1, 0]),
                                 weights_animation(frames, "jump", [0], [0, 0, 1])]
    yield frames.glb()

    skin = Maker()
    pos = skin.floats([0, 0, 0, 0, 1, 0, 2, 0, 0], "VEC3", True)
    joints = skin.ints([0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0], "VEC4", 5121)
    wts = skin.floats([1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0], "VEC4")
    ibm = skin.floats([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                       1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 1], "MAT4")
    skin.json["meshes"] = [{"primitives": [{"attributes": {"POSITION": pos, "JOINTS_0": joints, "WEIGHTS_0": wts}}]}]
    skin.json["nodes"] = [{"name": "body", "mesh": 0, "skin": 0}, {"name": "A", "children": [2]},
                          {"name": "B", "translation": [1, 0, 0]}]
    skin.json["skins"] = [{"joints": [1, 2], "inverseBindMatrices": ibm}]
    skin.json["scenes"] = [{"nodes": [0, 1]}]
    times = skin.floats([0, 1], "SCALAR", True)
    skin.json["animations"] = [{
        "name": "wave",
        "samplers": [{"input": times, "output": skin.floats([0, 0, 0, 0, 2, 0], "VEC3")},
                     {"input": times, "output": skin.floats([0, 0, 0, 1, 0, 0, 0.7071, 0.7071], "VEC4")}],
        "channels": [{"sampler": 0, "target": {"node": 1, "path": "translation"}},
                     {"sampler": 1, "target": {"node": 2, "path": "rotation"}}]}]
    yield skin.glb()

    text = Maker()
    triangle(text, 1)
    yield text.gltf()

    # A texture coordinate near 1e32: the writer once converted its pixel
    # count to an integer for its error message.
    far = Maker()
    triangle(far)
    far.json["accessors"][1]["bufferView"] = far._view(struct.pack("<6f", 0, 0, 1e32, 0, 0, 1))
    yield far.glb()


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus", "gltfbuild_fuzz")
    os.makedirs(out, exist_ok=True)
    for data in seeds():
        with open(os.path.join(out, hashlib.sha1(data).hexdigest()), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
