#!/usr/bin/env python3
"""Writes the seed corpus of gltfbuild_fuzz: small glTF files of each kind
the import handles (a still mesh, morph targets sampled, morph targets keyed
one at a time, a skin with joints, JSON with its buffer in a data URI).

    fuzz/make-gltfbuild-seeds.py [OUT_DIR]   (default fuzz/corpus/gltfbuild_fuzz)
"""
import hashlib
import struct
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
from glbmaker import GlbMaker as Maker  # noqa: E402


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
