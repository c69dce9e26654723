"""GlbMaker: small glTF 2.0 files made piece by piece in plain Python (the
JSON, and accessors over data appended to its one buffer), for the fuzz
seeds and the Blender tests.

    g = GlbMaker()
    pos = g.floats([0, 0, 0, 1, 0, 0, 0, 1, 0], "VEC3", bounds=True)
    g.json["meshes"] = [{"primitives": [{"attributes": {"POSITION": pos}}]}]
    g.json["nodes"] = [{"mesh": 0}]
    g.json["scenes"] = [{"nodes": [0]}]
    data = g.glb()
"""
import base64
import json
import struct

_WIDTHS = {"SCALAR": 1, "VEC2": 2, "VEC3": 3, "VEC4": 4, "MAT4": 16}
_FORMATS = {5121: "B", 5123: "H"}


class GlbMaker:
    def __init__(self):
        self.json = {"asset": {"version": "2.0"}, "bufferViews": [], "accessors": []}
        self.bin = bytearray()

    def _view(self, data):
        while len(self.bin) % 4:
            self.bin.append(0)
        self.json["bufferViews"].append({"buffer": 0, "byteOffset": len(self.bin), "byteLength": len(data)})
        self.bin += data
        return len(self.json["bufferViews"]) - 1

    def _accessor(self, accessor):
        self.json["accessors"].append(accessor)
        return len(self.json["accessors"]) - 1

    def floats(self, values, kind, bounds=False):
        """A FLOAT accessor; ``bounds`` adds min and max (POSITION needs them)."""
        n = _WIDTHS[kind]
        accessor = {"bufferView": self._view(struct.pack("<%df" % len(values), *values)), "componentType": 5126,
                    "count": len(values) // n, "type": kind}
        if bounds:
            accessor["min"] = [min(values[i::n]) for i in range(n)]
            accessor["max"] = [max(values[i::n]) for i in range(n)]
        return self._accessor(accessor)

    def ints(self, values, kind, component):
        """An UNSIGNED_BYTE (5121) or UNSIGNED_SHORT (5123) accessor."""
        data = struct.pack("<%d%s" % (len(values), _FORMATS[component]), *values)
        return self._accessor({"bufferView": self._view(data), "componentType": component,
                               "count": len(values) // _WIDTHS[kind], "type": kind})

    def indices(self, values):
        return self.ints(values, "SCALAR", 5123)

    def image(self, name, data, mime="image/png"):
        """A picture held in the buffer; returns its image index."""
        self.json.setdefault("images", []).append({"name": name, "bufferView": self._view(data), "mimeType": mime})
        return len(self.json["images"]) - 1

    def glb(self):
        """The binary file: the JSON chunk and the buffer chunk."""
        data = bytes(self.bin) + b"\0" * (-len(self.bin) % 4)
        text = json.dumps(dict(self.json, buffers=[{"byteLength": len(data)}]), separators=(",", ":")).encode()
        text += b" " * (-len(text) % 4)
        return (b"glTF" + struct.pack("<II", 2, 28 + len(text) + len(data)) + struct.pack("<I", len(text)) + b"JSON" +
                text + struct.pack("<I", len(data)) + b"BIN\0" + data)

    def gltf(self):
        """The text file, its buffer in a data URI."""
        uri = "data:application/octet-stream;base64," + base64.b64encode(bytes(self.bin)).decode()
        return json.dumps(dict(self.json, buffers=[{"byteLength": len(self.bin), "uri": uri}])).encode()
